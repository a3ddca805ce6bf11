#pragma once
// The contact window " Rubrica ": a skinned modal window over the fields of a ContactForm, which
// holds its rules (core); this window draws the controls, forwards their events and mirrors the
// form's state.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/addressbook/ContactForm.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class ContactDialog final : public SkinnedDialog {
  public:
    // skinFolder is the program folder's "current/". The form must outlive the window.
    ContactDialog(wxWindow* parent, ContactForm& form, const std::string& skinFolder);

    // Shows the window modally over the form's fields and tells how it was closed.
    ContactOutcome Run();

    wxTextCtrl* givenNameEdit_;
    wxTextCtrl* surnameEdit_;
    wxTextCtrl* addressEdit_;
    wxTextCtrl* telephoneEdit_;
    wxTextCtrl* mobileEdit_;
    wxTextCtrl* faxEdit_;
    wxTextCtrl* emailEdit_;
    wxTextCtrl* websiteEdit_;
    wxTextCtrl* birthDateEdit_;
    wxTextCtrl* noteEdit_;
    wxCheckBox* birthdayNoticeBox_;
    wxStaticText* emailLabel_;           // "E-Mail", clickable
    wxStaticText* webSiteLabel_;         // "Web Site", clickable
    wxStaticText* birthDateLabel_;       // "Data nascita"
    wxStaticText* birthdayNoticeLabel_;  // "Notifica compleanno", clickable
    wxButton* okButton_;
    wxButton* cancelButton_;  // "Annulla"
    wxButton* deleteButton_;  // "Elimina"
    MoverBinding mover{this};

  private:
    using ControlField = std::pair<wxTextCtrl*, std::string ContactFields::*>;
    // Each text control with the form field it shows.
    std::array<ControlField, 10> ControlFields() const;
    void FieldsToControls();
    // The width the birth date field needs for a whole date.
    int DateFieldWidth() const;
    // Places the last row for a birth date field of that width, widening the window if needed.
    void LayoutLastRow(int dateWidth);
    void ShowLabel(wxStaticText* label, const LabelLook& look);
    void MirrorForm();
    void Finish(int result);
    void OnOk();
    void OnDelete();

    ContactForm& form_;
    std::vector<wxTextCtrl*> toRightEnd_;  // the fields that reach the right edge
    int extra_ = 0;                        // how much wider than its usual width the window is
};

}  // namespace agendix
