/*
 * Connects the address book store and the skin manager to their windows. The constructor builds
 * the contact form and view, registers the view with the store, and gives the skin form two
 * callbacks: one activates the current skin into the templates, the other reads the active skin's
 * id. new_rubrica and edit_rubrica pass through to the store and turn an EFAError into a message.
 * ShowSkinManager builds a new skin window on each call.
 */
#include "addressbook/OfficeWindows.h"

#include "archive/FArchive.h"
#include "skins/OptDialog.h"

namespace agendix {

// skinFolder_ is declared before contactView_, so it is already set when contactView_ receives it;
// contactForm_ is likewise built before the view that takes it by reference.
OfficeWindows::OfficeWindows(const std::string& appDir, TRubrica& rubrica, ProgramSkinSetup& skins,
                             TemplateSet& templates, MexDialogView& dialog, Shell& shell,
                             wxWindow* parent)
    : skinFolder_(appDir + "current/"),
      rubrica_(rubrica),
      dialog_(dialog),
      parent_(parent),
      contactForm_(rubrica, dialog, shell),
      contactView_(contactForm_, parent, skinFolder_),
      skinForm_(
          appDir, dialog,
          [&skins, &templates, &dialog] {
              // An EFAError from activating the skin is shown in the dialog here, so it never
              // leaves the callback into the skin form.
              try {
                  skins.ActivateSkin(templates);
              } catch (const EFAError& error) {
                  dialog.MexDialog(error.what());
              }
          },
          [&skins] { return skins.ActiveSkinInfo().SkinId; }) {
    rubrica_.SetView(&contactView_);
}

OfficeWindows::~OfficeWindows() {
    // Clears the store's view before the members are destroyed, so contactView_ is still alive at
    // this point.
    rubrica_.SetView(nullptr);
}

// An address book that cannot be opened (damaged beyond repair, unreadable) is reported; the page
// is made again all the same.
int OfficeWindows::new_rubrica() {
    try {
        return rubrica_.new_rubrica();
    } catch (const EFAError& error) {
        dialog_.MexDialog(error.what());
        return -1;
    }
}

int OfficeWindows::edit_rubrica(int number) {
    try {
        return rubrica_.edit_rubrica(number);
    } catch (const EFAError& error) {
        dialog_.MexDialog(error.what());
        return -1;
    }
}

int OfficeWindows::ShowSkinManager() {
    TFoptions window(parent_, skinForm_, skinFolder_);
    return window.ShowSkinManager();
}

}  // namespace agendix
