#pragma once
// The contact window and the skin manager, as the link commands reach them:
//
//   AddressBookWindows windows(appDir, *addressBook, *skinSetup, startup->Templates(), dialog,
//                              shell, mainWindow);
//   windows.NewContact();        // -1 when a contact was stored
//   windows.EditContact(7);      // -1 when the contact changed or was deleted
//   windows.ShowSkinManager();   // -1 when another skin was made current
//
// Each showing builds its window afresh, so a newly made current skin paints it at once. Every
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

class AddressBookWindows final : private ContactView {
  public:
    // appDir ends in "/". skins activates the current skin into templates and keeps the active
    // skin's description; dialog asks the user's questions; shell opens e-mail and web addresses.
    AddressBookWindows(const std::string& appDir, AddressBook& addressBook, ProgramSkinSetup& skins,
                       TemplateSet& templates, MessageDialogView& dialog, Shell& shell,
                       wxWindow* parent);
    AddressBookWindows(const AddressBookWindows&) = delete;
    AddressBookWindows& operator=(const AddressBookWindows&) = delete;

    int NewContact();
    int EditContact(int number);
    int ShowSkinManager();

    ContactForm& ContactWindowForm() { return contactForm_; }
    SkinManagerForm& SkinForm() { return skinForm_; }

  private:
    ContactOutcome ShowModal(ContactForm& form) override;

    std::string skinFolder_;
    MessageDialogView& dialog_;
    wxWindow* parent_;
    ContactForm contactForm_;
    SkinManagerForm skinForm_;
};

}  // namespace agendix
