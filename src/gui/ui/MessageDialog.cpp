/*
 * Builds the skinned modal message window from a MessageDialogForm and runs it. The constructor
 * creates the three buttons at the form's fixed rectangles and takes the Enter and Escape results
 * from the form. It then measures the message font, the buttons' best sizes and the skin's edge
 * parts through the frame painter, and applies the layout the form computes from them. Buttons,
 * the close box and the keys all end the run through Finish. ShowForm, behind Ask, AskQuestion and
 * SkinnedMessageDialog, parents the window on the application's top window, takes its skin from
 * the program folder's "current/" and maps the return code back onto the form's results.
 */
#include "gui/ui/MessageDialog.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/display.h>
#include <wx/stdpaths.h>

#include "core/platform/AppDir.h"
#include "gui/ui/ModalWindow.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

namespace {

// The folder is resolved from the executable path on first use and kept in a function-local
// static. SetMessageDialogProgramFolder writes the same string, so a folder set before the first
// dialog skips that lookup; a folder set to empty is resolved again on the next call.
std::string& ProgramFolder() {
    static std::string folder;
    if (folder.empty()) folder = ResolveAppDir(FromWx(wxStandardPaths::Get().GetExecutablePath()));
    return folder;
}

// At and SizeOf split a core Rect into the toolkit's position and size; ToSize turns a toolkit
// best size back into a core Size.
wxPoint At(const Rect& r) {
    return {r.Left, r.Top};
}
wxSize SizeOf(const Rect& r) {
    return {r.Width(), r.Height()};
}
Size ToSize(const wxSize& size) {
    return {size.GetWidth(), size.GetHeight()};
}

// The room a dialog over this window may take: the work area of its display, less a margin.
Size ScreenRoom(const wxWindow* window) {
    // With no window, or one on no known display, the first display's work area is used. Example:
    // a work area of 1920 by 1040 gives room of 1880 by 1000.
    const int found = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    const wxRect area =
        wxDisplay(found == wxNOT_FOUND ? 0u : static_cast<unsigned>(found)).GetClientArea();
    constexpr int kMargin = 40;
    return {area.GetWidth() - kMargin, area.GetHeight() - kMargin};
}

// When the art provider has no such stock glyph, the button keeps its caption alone.
void SetGlyph(wxButton* button, const wxArtID& art) {
    const wxBitmap glyph = wxArtProvider::GetBitmap(art, wxART_BUTTON);
    if (glyph.IsOk()) button->SetBitmap(glyph);
}

}  // namespace

MessageDialog::MessageDialog(wxWindow* parent, const MessageDialogForm& form,
                             const std::string& skinFolder)
    : SkinnedDialog(
          parent, Tr(MessageDialogForm::kCaption),
          wxSize(MessageDialogForm::kClientSize.Width, MessageDialogForm::kClientSize.Height)) {
    // Creation handler.
    SetSkinFolder(skinFolder);
    SetBlink(true);
    SetCaption(Tr(MessageDialogForm::kCaption));
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);

    // Sized below to what their glyph and caption need.
    firstButton = new wxButton(this, wxID_OK, ToWx(form.FirstCaption()),
                               At(MessageDialogForm::kFirstButtonRect),
                               SizeOf(MessageDialogForm::kFirstButtonRect), wxBU_EXACTFIT);
    // The second and cancel buttons start in the same rectangle. The layout below gives each one
    // its own place, and Show hides whichever the form does not offer.
    secondButton =
        new wxButton(this, wxID_CANCEL, ToWx(Tr(MessageDialogForm::kDefaultSecondCaption)),
                     At(MessageDialogForm::kSecondButtonRect),
                     SizeOf(MessageDialogForm::kSecondButtonRect), wxBU_EXACTFIT);
    cancelButton = new wxButton(this, wxID_ANY, ToWx(form.CancelCaption()),
                                At(MessageDialogForm::kSecondButtonRect),
                                SizeOf(MessageDialogForm::kSecondButtonRect), wxBU_EXACTFIT);
    SetGlyph(firstButton, wxART_TICK_MARK);
    SetGlyph(secondButton, wxART_CROSS_MARK);
    enterResult_ = form.EnterResult();
    escapeResult_ = form.EscapeResult();
    // The Enter result picks the default button; any result other than the second button or
    // cancelled falls to the first button.
    wxButton* const enterButton = enterResult_ == kSecondButton ? secondButton
                                  : enterResult_ == kCancelled  ? cancelButton
                                                                : firstButton;
    enterButton->SetDefault();

    secondButton->Show(form.SecondVisible());
    cancelButton->Show(form.CancelVisible());
    // The second button was created with the default caption. It takes the form's own caption
    // here, before the best sizes are read below, so the measures match the captions actually
    // shown.
    firstButton->SetLabel(ToWx(form.FirstCaption()));
    secondButton->SetLabel(ToWx(form.SecondCaption()));

    // The dialog fits its message and its buttons their glyph and caption.
    SkinnedFramePainter& painter = Painter();
    MessageDialogMeasures measures;
    // The lambda holds the painter by reference; it is only called inside form.Layout below, while
    // the constructor still runs.
    measures.TextWidth = [&painter](std::string_view line) {
        return painter.MeasureText(FrameFont::Message, std::string(line)).Width;
    };
    // A line's height is taken from one capital letter in the message font.
    measures.LineHeight = painter.MeasureText(FrameFont::Message, "O").Height;
    measures.FirstButton = ToSize(firstButton->GetBestSize());
    measures.SecondButton = ToSize(secondButton->GetBestSize());
    measures.CancelButton = ToSize(cancelButton->GetBestSize());
    measures.TopHeight = painter.PartBitmap(SkinBitmap::Top).GetHeight();
    measures.LowHeight = painter.PartBitmap(SkinBitmap::Low).GetHeight();
    measures.LeftWidth = painter.PartBitmap(SkinBitmap::Left).GetWidth();
    measures.RightWidth = painter.PartBitmap(SkinBitmap::Right).GetWidth();
    measures.Screen = ScreenRoom(parent);
    // The layout supplies the client size, the three button rectangles and the text to show; the
    // text set below is the layout's, not the form's raw message.
    const MessageDialogLayout layout = form.Layout(measures);
    SetClientSize(layout.Client.Width, layout.Client.Height);
    firstButton->SetSize(At(layout.FirstButton).x, At(layout.FirstButton).y,
                         layout.FirstButton.Width(), layout.FirstButton.Height());
    secondButton->SetSize(At(layout.SecondButton).x, At(layout.SecondButton).y,
                          layout.SecondButton.Width(), layout.SecondButton.Height());
    cancelButton->SetSize(At(layout.CancelButton).x, At(layout.CancelButton).y,
                          layout.CancelButton.Width(), layout.CancelButton.Height());
    SetMessageText(layout.Text);
    // With the default button focused, Enter pressed before any Tab gives the Enter result through
    // the focus test in OnKeyDown.
    enterButton->SetFocus();

    firstButton->Bind(wxEVT_BUTTON, &MessageDialog::OnFirstButton, this);
    secondButton->Bind(wxEVT_BUTTON, &MessageDialog::OnSecondButton, this);
    cancelButton->Bind(wxEVT_BUTTON, &MessageDialog::OnCancelButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &MessageDialog::OnClose, this);
    // The char hook sees keys before the focused button does, so Escape and Enter are settled here
    // and never reach the button's own handling.
    Bind(wxEVT_CHAR_HOOK, &MessageDialog::OnKeyDown, this);
}

void MessageDialog::OnFirstButton(wxCommandEvent&) {
    Finish(kFirstButton);
}

void MessageDialog::OnSecondButton(wxCommandEvent&) {
    Finish(kSecondButton);
}

void MessageDialog::OnCancelButton(wxCommandEvent&) {
    Finish(kCancelled);
}

// While the dialog runs modally, a close request ends it with the Escape result; otherwise the
// event goes on so the window closes normally.
void MessageDialog::OnClose(wxCloseEvent& event) {
    if (IsModal())
        Finish(escapeResult_);
    else
        event.Skip();
}

void MessageDialog::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            Finish(escapeResult_);
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: {
            // Enter presses the focused button, else the default one.
            const wxWindow* focus = FindFocus();
            // Example: the default is the first button, but Tab has moved focus to the second
            // button; Enter then returns kSecondButton.
            Finish(focus == firstButton    ? kFirstButton
                   : focus == secondButton ? kSecondButton
                   : focus == cancelButton ? kCancelled
                                           : enterResult_);
            break;
        }
        default:
            event.Skip();
    }
}

void MessageDialog::Finish(int result) {
    // FinishModal also covers a dialog shown without a modal run, which keeps the result as its
    // return code.
    FinishModal(*this, result);
}

namespace {

// First and second results pass through unchanged. Cancelled counts only when the form shows its
// cancel button. Any other code, such as one left by the toolkit, becomes the form's Escape
// result.
int ShowForm(const MessageDialogForm& form) {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // The dialog lives on the stack; ShowModal returns once Finish has ended the run, and the
    // window is destroyed when this function returns.
    MessageDialog dialog(parent, form, ProgramFolder() + "current/");
    dialog.CentreOnScreen();
    const int result = dialog.ShowModal();
    if (result == kFirstButton || result == kSecondButton) return result;
    return result == kCancelled && form.CancelVisible() ? kCancelled : form.EscapeResult();
}

}  // namespace

int Ask(const std::string& text, const std::string& first, const std::string& second) {
    return ShowForm(MessageDialogForm(text, first, second));
}

int AskQuestion(const Question& question) {
    return ShowForm(MessageDialogForm(question));
}

void SetMessageDialogProgramFolder(const std::string& appDir) {
    ProgramFolder() = appDir;
}

int SkinnedMessageDialog::Ask(const std::string& text, const std::string& first,
                              const std::string& second) {
    // The free function must be named with its namespace: inside this member, an unqualified Ask
    // would find the member itself and recurse.
    return agendix::Ask(text, first, second);
}

int SkinnedMessageDialog::AskQuestion(const Question& question) {
    return agendix::AskQuestion(question);
}

}  // namespace agendix
