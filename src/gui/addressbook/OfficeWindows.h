#pragma once
// The contact window and the skin manager, as the link commands reach them:
//
//   OfficeWindows office(appDir, *rubrica, *skinSetup, startup->Templates(), dialog, shell,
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

#include "addressbook/rbrica.h"
#include "addressbook/rbricaDialog.h"
#include "addressbook/rbricaWindow.h"
#include "app/Defaults.h"
#include "pages/TemplateSet.h"
#include "platform/Shell.h"
#include "skins/SkinManager.h"
#include "ui/mxdlgForm.h"

namespace agendix {

class OfficeWindows {
  public:
    // appDir ends in "/". skins activates the current skin into templates and keeps the active
    // skin's description; dialog asks the user's questions; shell opens e-mail and web addresses.
    OfficeWindows(const std::string& appDir, TRubrica& rubrica, ProgramSkinSetup& skins,
                  TemplateSet& templates, MexDialogView& dialog, Shell& shell, wxWindow* parent);
    ~OfficeWindows();
    OfficeWindows(const OfficeWindows&) = delete;
    OfficeWindows& operator=(const OfficeWindows&) = delete;

    int new_rubrica();
    int edit_rubrica(int number);
    int ShowSkinManager();

    RubricaWindowForm& ContactForm() { return contactForm_; }
    FoptionsForm& SkinForm() { return skinForm_; }

  private:
    std::string skinFolder_;
    TRubrica& rubrica_;
    MexDialogView& dialog_;
    wxWindow* parent_;
    RubricaWindowForm contactForm_;
    RubricaWindowView contactView_;
    FoptionsForm skinForm_;
};

}  // namespace agendix
