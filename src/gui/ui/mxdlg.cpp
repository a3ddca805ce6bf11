/*
 * Builds and runs the skinned message dialog, with a message from a MexdlgForm and two buttons.
 * MexDialog makes the form, parents the dialog to the application's top window and takes the skin
 * from the program folder's "current/". It then shows the dialog modally and reduces its return
 * code to the first or second button. Every way out goes through Finish: either button, Escape,
 * Enter or closing the window. The program folder is one lazily filled static that
 * SetMexdlgProgramFolder can replace, and the next dialog reads it.
 */
#include "ui/mxdlg.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/stdpaths.h>

#include "platform/AppDir.h"
#include "ui/imganimations.h"

namespace agendix {

namespace {

// The folder is resolved from the executable path only while it is empty, so setting an empty
// folder makes the next call resolve it again.
std::string& ProgramFolder() {
    static std::string folder;
    if (folder.empty())
        folder = ResolveAppDir(wxStandardPaths::Get().GetExecutablePath().utf8_string());
    return folder;
}

wxPoint At(const TRect& r) {
    return {r.Left, r.Top};
}
wxSize SizeOf(const TRect& r) {
    return {r.Width(), r.Height()};
}

// When the art provider has no bitmap, the button keeps only its text.
void SetGlyph(wxButton* button, const wxArtID& art) {
    const wxBitmap glyph = wxArtProvider::GetBitmap(art, wxART_BUTTON);
    if (glyph.IsOk()) button->SetBitmap(glyph);
}

}  // namespace

TMexdlgForm::TMexdlgForm(wxWindow* parent, const MexdlgForm& form, const std::string& skinFolder)
    : TIformDialog(parent, MexdlgForm::kCaption,
                   wxSize(MexdlgForm::kClientSize.Width, MexdlgForm::kClientSize.Height)) {
    // Creation handler.
    SetSkinpath(skinFolder);
    SetBlink(true);
    SetCaption(MexdlgForm::kCaption);
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);

    BitBtn1 = new wxButton(this, wxID_OK, wxString::FromUTF8(form.FirstCaption().c_str()),
                           At(MexdlgForm::kFirstButtonRect), SizeOf(MexdlgForm::kFirstButtonRect));
    BitBtn2 =
        new wxButton(this, wxID_CANCEL, wxString::FromUTF8(MexdlgForm::kDefaultSecondCaption),
                     At(MexdlgForm::kSecondButtonRect), SizeOf(MexdlgForm::kSecondButtonRect));
    SetGlyph(BitBtn1, wxART_TICK_MARK);
    SetGlyph(BitBtn2, wxART_CROSS_MARK);
    BitBtn1->SetDefault();

    SetMessageText(form.MessageText());
    // Hiding the second button leaves Escape and closing the window still returning the second
    // result.
    BitBtn2->Show(form.SecondVisible());
    BitBtn1->SetLabel(wxString::FromUTF8(form.FirstCaption().c_str()));
    BitBtn2->SetLabel(wxString::FromUTF8(form.SecondCaption().c_str()));
    BitBtn1->SetFocus();

    BitBtn1->Bind(wxEVT_BUTTON, &TMexdlgForm::BitBtn1Click, this);
    BitBtn2->Bind(wxEVT_BUTTON, &TMexdlgForm::BitBtn2Click, this);
    Bind(wxEVT_CLOSE_WINDOW, &TMexdlgForm::FormClose, this);
    Bind(wxEVT_CHAR_HOOK, &TMexdlgForm::FormKeyDown, this);
}

void TMexdlgForm::BitBtn1Click(wxCommandEvent&) {
    Finish(kMexFirstButton);
}

void TMexdlgForm::BitBtn2Click(wxCommandEvent&) {
    Finish(kMexSecondButton);
}

// Closing a modal dialog counts as pressing the second button; a non-modal one is allowed to close
// normally.
void TMexdlgForm::FormClose(wxCloseEvent& event) {
    if (IsModal())
        Finish(kMexSecondButton);
    else
        event.Skip();
}

void TMexdlgForm::FormKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            Finish(kMexSecondButton);
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // Enter presses the focused button, else the default one.
            Finish(FindFocus() == BitBtn2 ? kMexSecondButton : kMexFirstButton);
            break;
        default:
            event.Skip();
    }
}

// A non-modal dialog only records the result, leaving it to be read from the return code.
void TMexdlgForm::Finish(int result) {
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

int MexDialog(const std::string& text, const std::string& first, const std::string& second) {
    const MexdlgForm form(text, first, second);
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    TMexdlgForm dialog(parent, form, ProgramFolder() + "current/");
    dialog.CentreOnScreen();
    const int result = dialog.ShowModal();
    // Any code other than the first button's, such as one set by the toolkit, is reported as the
    // second button.
    return result == kMexFirstButton ? kMexFirstButton : kMexSecondButton;
}

// This overrides the resolved folder for every later dialog.
void SetMexdlgProgramFolder(const std::string& appDir) {
    ProgramFolder() = appDir;
}

int SkinnedMexDialog::MexDialog(const std::string& text, const std::string& first,
                                const std::string& second) {
    return agendix::MexDialog(text, first, second);
}

}  // namespace agendix
