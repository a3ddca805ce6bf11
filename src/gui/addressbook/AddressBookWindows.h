#pragma once
// The contact window and the skin manager, as the link commands reach them:
//
//   AddressBookWindows office(appDir, *rubrica, *skinSetup, startup->Templates(), dialog, shell,
//                        mainWindow);
//   office.new_rubrica();       // -1 when a contact was stored
//   office.edit_rubrica(7);     // -1 when the contact changed or was deleted
//   office.ShowSkinManager();   // -1 when another skin was made current
//
// The constructor makes itself the view of the address book store (rubrica.SetView); each
// showing builds its window afresh, so a newly made current skin paints it at once. Every
// argument must outlive the object; parent may be nullptr.
#include <memory>
#include <string>

#include <wx/window.h>

#include "core/addressbook/AddressBook.h"
#include "core/addressbook/ContactForm.h"
#include "core/app/Defaults.h"
#include "core/pages/TemplateSet.h"
#include "core/platform/Shell.h"
#include "core/skins/SkinManagerForm.h"
#include "core/ui/MessageDialogForm.h"
#include "gui/addressbook/ContactDialog.h"

namespace agendix {

class AddressBookWindows {
  public:
    // appDir ends in "/". skins activates the current skin into templates and keeps the active
    // skin's description; dialog asks the user's questions; shell opens e-mail and web addresses.
    AddressBookWindows(const std::string& appDir, AddressBook& rubrica, ProgramSkinSetup& skins,
                       TemplateSet& templates, MessageDialogView& dialog, Shell& shell,
                       wxWindow* parent);
    ~AddressBookWindows();
    AddressBookWindows(const AddressBookWindows&) = delete;
    AddressBookWindows& operator=(const AddressBookWindows&) = delete;

    int new_rubrica();
    int edit_rubrica(int number);
    int ShowSkinManager();

    ContactForm& ContactFields() { return contactForm_; }
    SkinManagerForm& SkinForm() { return skinForm_; }

  private:
    std::string skinFolder_;
    AddressBook& addressBook_;
    MessageDialogView& dialog_;
    wxWindow* parent_;
    ContactForm contactForm_;
    ContactView contactView_;
    SkinManagerForm skinForm_;
};

}  // namespace agendix
