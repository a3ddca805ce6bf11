#pragma once
// The "Recently deleted" window: a small skinned modal window listing the trashed items (title,
// when deleted) with Restore. Its rules are in TrashForm (core); this window shows the form's rows
// and message and forwards the selection and the buttons.
#include <functional>
#include <string>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "core/trash/TrashForm.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class TrashDialog final : public SkinnedDialog, private TrashView {
  public:
    // skinFolder is the program folder's "current/". The form must outlive the window.
    TrashDialog(wxWindow* parent, TrashForm& form, const std::string& skinFolder);
    ~TrashDialog() override;

    void Run();

    wxListCtrl* itemList;
    wxStaticText* messageLabel;
    wxButton* restoreButton;
    wxButton* closeButton;
    MoverBinding mover{this};

  private:
    void ListChanged() override;
    // The part of the list that takes the keys: the rows under the header.
    wxWindow* RowsWindow() const;

    TrashForm& form_;
    bool refilling_ = false;
};

// Opens the window over the program folder; afterRestore runs after each item that came back.
void ShowTrashDialog(wxWindow* parent, const std::string& appDir,
                     const std::function<void()>& afterRestore);

}  // namespace agendix
