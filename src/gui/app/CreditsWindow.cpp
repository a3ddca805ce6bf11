/*
 * Builds the credits dialog: a logo and a dog picture painted at run time, bevel-framed labels, a
 * read-only credits text and a support link. CreditsDialog mirrors a CreditsForm. After
 * form_.OnActivate, at construction and on each activation, and after a key that changes the
 * form's caption, MirrorForm copies the caption, texts, logo placement and dog visibility into the
 * controls. Printable keys reach the form through the char hook. CreditsWindow builds the form
 * once from the program version and system info, and ShowCredits creates a new modal dialog on
 * each call.
 */
#include "gui/app/CreditsWindow.h"

#include <memory>

#include <wx/app.h>
#include <wx/graphics.h>
#include <wx/statline.h>
#include <wx/utils.h>

#include "gui/app/ProgramIcon.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

namespace {

constexpr int kWidth = 388;
constexpr int kHeight = 307;
// The area the logo sits in; MirrorForm puts it either at the top-left corner or centred.
const wxRect kLogoBox(14, 21, 353, 67);
const wxPoint kDogAt(290, 17);

// A transparent picture drawn by paint.
template <typename Paint>
wxBitmap Picture(int width, int height, Paint paint) {
    wxImage image(width, height);
    // All alpha is zeroed first, so only what paint draws is opaque.
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), width * height, 0);
    {
        // The context writes its drawing back into the image when it is destroyed, so this block
        // must close before the bitmap is made. If no context can be made, the picture stays fully
        // transparent.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (gc) {
            gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
            paint(*gc);
        }
    }
    return wxBitmap(image);
}

wxBitmap Logo() {
    return Picture(262, 64, [](wxGraphicsContext& gc) {
        gc.DrawBitmap(ProgramIcon().GetBitmap(wxSize(56, 56)), 2, 4, 56, 56);
        wxFont name(wxFontInfo().Bold().FaceName("Sans"));
        name.SetPixelSize(wxSize(0, 34));
        gc.SetFont(name, wxColour(38, 70, 110));
        gc.DrawText("Agendix", 70, 2);
        wxFont tagline(wxFontInfo().FaceName("Sans"));
        tagline.SetPixelSize(wxSize(0, 13));
        gc.SetFont(tagline, wxColour(90, 100, 115));
        gc.DrawText("calendar, notes and address book", 72, 44);
    });
}

// Tobby: a brown dog's face.
wxBitmap Dog() {
    return Picture(75, 75, [](wxGraphicsContext& gc) {
        const wxColour fur(176, 122, 72), dark(110, 70, 40), light(236, 214, 184);
        gc.SetPen(wxPen(dark, 1));
        gc.SetBrush(wxBrush(dark));
        // Shapes are painted in order, so the head drawn next covers the inner part of the ears.
        gc.DrawEllipse(6, 12, 18, 36);  // ears
        gc.DrawEllipse(51, 12, 18, 36);
        gc.SetBrush(wxBrush(fur));
        gc.DrawEllipse(14, 8, 47, 54);  // head
        gc.SetBrush(wxBrush(light));
        gc.DrawEllipse(24, 36, 27, 22);  // muzzle
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(*wxBLACK_BRUSH);
        gc.DrawEllipse(26, 26, 6, 7);  // eyes
        gc.DrawEllipse(43, 26, 6, 7);
        gc.DrawEllipse(32, 39, 11, 8);  // nose
        gc.SetBrush(wxBrush(wxColour(214, 92, 110)));
        gc.DrawEllipse(34, 52, 7, 8);  // tongue
    });
}

// A frame of thin lines around an area, as a bevel draws it; the labels inside stay on the
// window's own background.
void Bevel(wxWindow* parent, const wxRect& r) {
    // Four one-pixel lines; the bottom and right lines sit on the last row and column. For (16,
    // 96, 345, 25) they lie at y 120 and x 360.
    new wxStaticLine(parent, wxID_ANY, r.GetTopLeft(), wxSize(r.width, 1), wxLI_HORIZONTAL);
    new wxStaticLine(parent, wxID_ANY, wxPoint(r.x, r.GetBottom()), wxSize(r.width, 1),
                     wxLI_HORIZONTAL);
    new wxStaticLine(parent, wxID_ANY, r.GetTopLeft(), wxSize(1, r.height), wxLI_VERTICAL);
    new wxStaticLine(parent, wxID_ANY, wxPoint(r.GetRight(), r.y), wxSize(1, r.height),
                     wxLI_VERTICAL);
}

}  // namespace

CreditsDialog::CreditsDialog(wxWindow* parent, CreditsForm& form, Shell& shell,
                             const std::string& skinFolder)
    : SkinnedDialog(parent, Tr(kCreditsCaption), wxSize(kWidth, kHeight)),
      form_(form),
      shell_(shell) {
    // Creation handler.
    SetSkinFolder(skinFolder);
    SetBlink(false);
    SetFrameButtons(fbClose);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetIcons(ProgramIcons());
    mover.Magnetic = true;
    mover.Resizable = false;

    // Placed at the box's corner for now; MirrorForm may move it to the centre.
    logoImage = new wxStaticBitmap(this, wxID_ANY, Logo(), kLogoBox.GetPosition());
    dogImage = new wxStaticBitmap(this, wxID_ANY, Dog(), kDogAt, wxSize(75, 75));
    // Stays hidden until the form reports DogVisible.
    dogImage->Hide();

    Bevel(this, wxRect(16, 96, 345, 25));
    copyrightLabel = new wxStaticText(this, wxID_ANY, ToWx(form.CopyrightLine()), wxPoint(24, 100),
                                      wxSize(200, 17), wxST_NO_AUTORESIZE);
    // Empty until MirrorForm fills it from the form.
    versionLabel = new wxStaticText(this, wxID_ANY, wxString(), wxPoint(213, 100), wxSize(140, 17),
                                    wxALIGN_RIGHT | wxST_NO_AUTORESIZE);

    creditsText =
        new wxTextCtrl(this, wxID_ANY, ToWx(kCreditsText), wxPoint(16, 128), wxSize(345, 84),
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxVSCROLL);
    creditsText->SetBackgroundColour(wxColour(234, 234, 234));
    wxFont creditsFont = creditsText->GetFont();
    creditsFont.SetPixelSize(wxSize(0, 12));
    creditsText->SetFont(creditsFont);
    // Caret and view start at the top of the text.
    creditsText->SetInsertionPoint(0);
    creditsText->ShowPosition(0);
    // The credits text cannot be reached with Tab.
    creditsText->DisableFocusFromKeyboard();

    Bevel(this, wxRect(16, 216, 345, 49));
    systemLabel = new wxStaticText(this, wxID_ANY, wxString(), wxPoint(24, 224), wxSize(329, 17),
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    distributionLabel =
        new wxStaticText(this, wxID_ANY, wxString(), wxPoint(24, 242), wxSize(329, 17),
                         wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    for (wxStaticText* label : {copyrightLabel, versionLabel, systemLabel, distributionLabel}) {
        wxFont small = label->GetFont();
        small.SetPixelSize(wxSize(0, 12));
        label->SetFont(small);
    }

    supportLink =
        new wxGenericHyperlinkCtrl(this, wxID_ANY, ToWx(Tr(kSupportLinkText)), kSupportSite,
                                   wxPoint(216, 272), wxDefaultSize, wxHL_ALIGN_LEFT | wxNO_BORDER);
    // The same colour in every state, so the link does not change colour once visited or hovered.
    supportLink->SetNormalColour(*wxBLUE);
    supportLink->SetVisitedColour(*wxBLUE);
    supportLink->SetHoverColour(*wxBLUE);
    supportLink->SetToolTip(kSupportSite);

    Bind(wxEVT_ACTIVATE, &CreditsDialog::OnWindowActivate, this);
    Bind(wxEVT_CHAR_HOOK, &CreditsDialog::OnCharHook, this);
    supportLink->Bind(wxEVT_HYPERLINK, &CreditsDialog::OnSupportLink, this);

    // The form is activated before the first mirror, so the controls start with its state.
    form_.OnActivate();
    MirrorForm();
}

void CreditsDialog::MirrorForm() {
    SetCaption(form_.Caption());
    versionLabel->SetLabel(ToWx(form_.VersionText()));
    systemLabel->SetLabel(ToWx(form_.SystemText()));
    distributionLabel->SetLabel(ToWx(form_.DistributionText()));
    const wxSize logo = logoImage->GetBitmap().GetSize();
    // Centred example: a 262 by 64 logo in the 353 by 67 box goes to x = 14 + 45 = 59, y = 21 + 1
    // = 22.
    logoImage->SetSize(form_.LogoCentred()
                           ? wxRect(kLogoBox.x + (kLogoBox.width - logo.x) / 2,
                                    kLogoBox.y + (kLogoBox.height - logo.y) / 2, logo.x, logo.y)
                           : wxRect(kLogoBox.GetPosition(), logo));
    dogImage->Show(form_.DogVisible());
    Refresh();
}

void CreditsDialog::OnWindowActivate(wxActivateEvent& event) {
    // Each activation refreshes the form and the controls; deactivation changes nothing.
    if (event.GetActive()) {
        form_.OnActivate();
        MirrorForm();
    }
    event.Skip();
}

void CreditsDialog::OnCharHook(wxKeyEvent& event) {
    // Key presses are seen here before any control. Letter keys arrive in capitals; the shift
    // and caps lock state give the typed case.
    int key = event.GetUnicodeKey();
    // Lower case when Shift and Caps Lock agree: A with neither, or with both, becomes a.
    if (key >= 'A' && key <= 'Z' && event.ShiftDown() == wxGetKeyState(WXK_CAPITAL))
        key += 'a' - 'A';
    // Only printable ASCII, 32 to 127, goes to the form; Escape (27) does not.
    if (key > 0 && key < 128 && key >= ' ') {
        const std::string caption = form_.Caption();
        form_.OnKeyPress(static_cast<char>(key));
        // Redraws only when the key changed the caption.
        if (form_.Caption() != caption) MirrorForm();
    }
    if (event.GetKeyCode() == WXK_ESCAPE) {
        // Escape closes the dialog and is not passed on.
        EndModal(wxID_CANCEL);
        return;
    }
    event.Skip();
}

void CreditsDialog::OnSupportLink(wxHyperlinkEvent&) {
    // A failure to start the browser is not reported.
    shell_.Open(kSupportSite);
}

// The form lives as long as this object, so its state carries over from one showing to the next.
CreditsWindow::CreditsWindow(const std::string& appDir, Shell& shell)
    : skinFolder_(appDir + "current/"),
      shell_(shell),
      form_(BuiltProgramVersion(), ReadSystemInfo()) {}

void CreditsWindow::ShowCredits() {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // The dialog lives on the stack and is destroyed when ShowModal returns; with no application
    // it has no parent.
    CreditsDialog window(parent, form_, shell_, skinFolder_);
    window.CentreOnScreen();
    window.ShowModal();
}

}  // namespace agendix
