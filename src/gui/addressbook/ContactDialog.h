#pragma once
// The contact window " Rubrica ": a skinned modal window over the fields of AddressBook. Its rules
// are in ContactForm (core); this window draws the controls, forwards their events and mirrors the
// form's state.
#include <string>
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

    wxTextCtrl* E_nome;
    wxTextCtrl* E_cognome;
    wxTextCtrl* E_indirizzo;
    wxTextCtrl* E_telefono;
    wxTextCtrl* E_cellulare;
    wxTextCtrl* E_fax;
    wxTextCtrl* E_email;
    wxTextCtrl* E_website;
    wxTextCtrl* E_nascita;
    wxTextCtrl* E_note;
    wxCheckBox* CheckBox1;
    wxStaticText* Label6;   // "E-Mail", clickable
    wxStaticText* Label7;   // "Web Site", clickable
    wxStaticText* Label8;   // "Data nascita"
    wxStaticText* Label10;  // "Notifica compleanno", clickable
    wxButton* BitBtn1;      // OK
    wxButton* BitBtn2;      // Annulla
    wxButton* BitBtn3;      // Elimina
    MoverBinding move1{this};

  private:
    void FieldsToControls();
    // The width the birth date field needs for a whole date.
    int DateFieldWidth() const;
    // Places the last row for a birth date field of that width, widening the window if needed.
    void LayoutLastRow(int dateWidth);
    void ShowLabel(wxStaticText* label, const LabelLook& look);
    void MirrorForm();
    void Finish(int result);

    ContactForm& form_;
    std::vector<wxTextCtrl*> toRightEnd_;  // the fields that reach the right edge
    int extra_ = 0;                        // how much wider than its usual width the window is
};

// The view AddressBook shows its window through.
class ContactView final : public ContactWindowView {
  public:
    // parent may be nullptr; skinFolder is the program folder's "current/".
    ContactView(ContactForm& form, wxWindow* parent, std::string skinFolder)
        : form_(form), parent_(parent), skinFolder_(std::move(skinFolder)) {}
    ContactOutcome ShowModal(AddressBook& store) override;

  private:
    ContactForm& form_;
    wxWindow* parent_;
    std::string skinFolder_;
};

}  // namespace agendix
