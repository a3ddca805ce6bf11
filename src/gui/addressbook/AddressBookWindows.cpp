#include "gui/addressbook/AddressBookWindows.h"

#include "core/archive/Archive.h"
#include "gui/skins/SkinManagerDialog.h"

namespace agendix {

AddressBookWindows::AddressBookWindows(const std::string& appDir, AddressBook& rubrica,
                                       ProgramSkinSetup& skins, TemplateSet& templates,
                                       MessageDialogView& dialog, Shell& shell, wxWindow* parent)
    : skinFolder_(appDir + "current/"),
      addressBook_(rubrica),
      dialog_(dialog),
      parent_(parent),
      contactForm_(rubrica, dialog, shell),
      contactView_(contactForm_, parent, skinFolder_),
      skinForm_(
          appDir, dialog,
          [&skins, &templates, &dialog] {
              try {
                  skins.ActivateSkin(templates);
              } catch (const ArchiveError& error) {
                  dialog.MexDialog(error.what());
              }
          },
          [&skins] { return skins.ActiveSkinInfo().SkinId; }) {
    addressBook_.SetView(&contactView_);
}

AddressBookWindows::~AddressBookWindows() {
    addressBook_.SetView(nullptr);
}

// An address book that cannot be opened (damaged beyond repair, unreadable) is reported; the page
// is made again all the same.
int AddressBookWindows::new_rubrica() {
    try {
        return addressBook_.new_rubrica();
    } catch (const ArchiveError& error) {
        dialog_.MexDialog(error.what());
        return -1;
    }
}

int AddressBookWindows::edit_rubrica(int number) {
    try {
        return addressBook_.edit_rubrica(number);
    } catch (const ArchiveError& error) {
        dialog_.MexDialog(error.what());
        return -1;
    }
}

int AddressBookWindows::ShowSkinManager() {
    SkinManagerDialog window(parent_, skinForm_, skinFolder_);
    return window.ShowSkinManager();
}

}  // namespace agendix
