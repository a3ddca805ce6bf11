#pragma once
// The skin manager window " Options ": a skinned modal window with the list of installed skins,
// its buttons and the "Recently deleted" link. Its rules are in SkinManagerForm (core); this
// window shows the form's rows and forwards its events.
#include <string>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/listctrl.h>

// After wx/hyperlink.h, which it builds on.
#include <wx/generic/hyperlink.h>

#include "core/skins/SkinManagerForm.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class SkinManagerDialog final : public SkinnedDialog, private SkinManagerView {
  public:
    // skinFolder is the program folder's "current/". The form must outlive the window.
    SkinManagerDialog(wxWindow* parent, SkinManagerForm& form, const std::string& skinFolder);
    ~SkinManagerDialog() override;

    // Shows the window modally; -1 when a skin was made current, else 0.
    int ShowSkinManager();

    wxListCtrl* skinList;
    wxButton* addButton;                // "Add new skin"
    wxButton* setDefaultButton;         // "Set default"
    wxButton* removeButton;             // "Remove Skin"
    wxButton* accountButton;            // the sync account window
    wxGenericHyperlinkCtrl* trashLink;  // "Recently deleted": the trash window
    MoverBinding mover{this};

  private:
    // SkinManagerView
    bool ChooseSkinFile(std::string& path) override;
    void ListChanged() override;
    void CloseWindow() override;

    std::string ProgramFolder() const;
    // Selects the row that has the keyboard's focus (the first when none has).
    void SelectFocusedRow();
    // The part of the list that takes the keys: the rows under the header.
    wxWindow* RowsWindow() const;

    SkinManagerForm& form_;
    std::string skinFolder_;
    std::string lastFolder_;
    bool refilling_ = false;
};

}  // namespace agendix
