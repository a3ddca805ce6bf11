#pragma once
// The sync account window: a skinned modal window over the fields of an AccountForm, which holds
// its rules (core). It shows the server address, user, password, plain http, the collections to
// sync and the calendar for new events, the form's message when OK is refused, and why a
// collection's sync waits for its deletions to be confirmed, with the button that confirms them.
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/sync/AccountForm.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class AccountDialog final : public SkinnedDialog {
  public:
    // skinFolder is the program folder's "current/". The form must outlive the window.
    AccountDialog(wxWindow* parent, AccountForm& form, const std::string& skinFolder);

    // Shows the window modally; true when the account was saved.
    bool Run();

    wxTextCtrl* urlEdit_;
    wxTextCtrl* userEdit_;
    wxTextCtrl* passwordEdit_;
    wxCheckBox* plainHttpBox_;
    wxCheckListBox* collectionList_;
    wxChoice* newEventsChoice_;
    wxStaticText* messageLabel_;
    // Shown when a collection's sync waits for its deletions to be confirmed; confirms them and
    // saves like OK, so the program syncs at once.
    wxButton* confirmButton_;
    wxButton* okButton_;
    wxButton* cancelButton_;
    MoverBinding mover{this};

  private:
    void ControlsToForm();
    void OnOk();
    void OnConfirm();

    AccountForm& form_;
    std::vector<std::string> calendarUrls_;  // the choice's entries after the first
};

// Opens the account window over the program folder; true when an account was saved.
bool ShowAccountDialog(wxWindow* parent, const std::string& appDir);

}  // namespace agendix
