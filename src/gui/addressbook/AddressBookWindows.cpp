/*
 * Connects the contact form and the skin manager form to the windows that show them, and turns
 * archive errors from either into a question in the dialog so they do not leave these calls. The
 * object is itself the form's ContactView, so the form opens its window through ShowModal, which
 * builds a fresh ContactDialog from parent_ and skinFolder_. Both members are declared before
 * contactForm_, so they are already set when the form receives *this.
 */
#include "gui/addressbook/AddressBookWindows.h"

#include "core/archive/Archive.h"
#include "core/trash/KeepDeleted.h"
#include "gui/skins/SkinManagerDialog.h"

namespace agendix {

AddressBookWindows::AddressBookWindows(const std::string& appDir, AddressBook& addressBook,
                                       ProgramSkinSetup& skins, TemplateSet& templates,
                                       MessageDialogView& dialog, Shell& shell, wxWindow* parent)
    : skinFolder_(appDir + "current/"),
      dialog_(dialog),
      parent_(parent),
      contactForm_(addressBook, *this, dialog, shell),
      skinForm_(
          appDir, dialog,
          [&skins, &templates, &dialog] {
              try {
                  skins.ActivateSkin(templates);
              } catch (const ArchiveError& error) {
                  dialog.Ask(error.what());
              }
          },
          [&skins] { return skins.ActiveSkinInfo().SkinId; }) {
    // appDir is captured by copy because the hook can run after the constructor's argument is
    // gone; the hook returns whatever TrashProblemOf makes of keeping the deleted number.
    contactForm_.BeforeDeletingContact = [appDir](int32_t number) {
        return TrashProblemOf([&] { KeepDeletedContactNumber(appDir, number); });
    };
}

// An address book that cannot be opened (damaged beyond repair, unreadable) is reported; the page
// is made again all the same.
int AddressBookWindows::NewContact() {
    try {
        return contactForm_.NewContact();
    } catch (const ArchiveError& error) {
        dialog_.Ask(error.what());
        return -1;
    }
}

int AddressBookWindows::EditContact(int number) {
    try {
        return contactForm_.EditContact(number);
    } catch (const ArchiveError& error) {
        dialog_.Ask(error.what());
        return -1;
    }
}

ContactOutcome AddressBookWindows::ShowModal(ContactForm& form) {
    ContactDialog window(parent_, form, skinFolder_);
    return window.Run();
}

int AddressBookWindows::ShowSkinManager() {
    SkinManagerDialog window(parent_, skinForm_, skinFolder_);
    return window.ShowSkinManager();
}

}  // namespace agendix
