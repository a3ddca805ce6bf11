#pragma once
// The credits window: logo, version, system, the credits text and the support site link. Typing
// the hidden word while it is open shows a second picture and changes the caption.
//
//   credits_ = std::make_unique<CreditsWindow>(appDir, shell);
//   ... Editors::ShowCredits(): credits_->ShowCredits();
#include <memory>
#include <string>

#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/app/CreditsForm.h"
#include "core/platform/Shell.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class CreditsDialog final : public SkinnedDialog {
  public:
    // form keeps the hidden-word buffer across openings; skinFolder is the program folder's
    // "current/". Both and shell must outlive the window.
    CreditsDialog(wxWindow* parent, CreditsForm& form, Shell& shell, const std::string& skinFolder);

    MoverBinding mover{this};
    wxStaticBitmap* logoImage;
    wxStaticBitmap* dogImage;
    wxStaticText* copyrightLabel;  // copyright
    wxStaticText* versionLabel;    // version
    wxTextCtrl* creditsText;
    wxStaticText* systemLabel;        // system
    wxStaticText* distributionLabel;  // distribution
    wxGenericHyperlinkCtrl* supportLink;

    // Shows the form's state: caption, labels, pictures.
    void MirrorForm();

  private:
    void OnWindowActivate(wxActivateEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnSupportLink(wxHyperlinkEvent& event);

    CreditsForm& form_;
    Shell& shell_;
};

// Owns the credits form for the whole run and opens the window modally.
class CreditsWindow {
  public:
    // appDir ends in "/"; shell opens the support site and must outlive this object.
    CreditsWindow(const std::string& appDir, Shell& shell);

    // Modal, over the program's top window.
    void ShowCredits();

    CreditsForm& Form() { return form_; }
    const std::string& SkinFolder() const { return skinFolder_; }

  private:
    std::string skinFolder_;
    Shell& shell_;
    CreditsForm form_;
};

}  // namespace agendix
