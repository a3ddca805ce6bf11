#pragma once
// The skinned message dialog.
//
//   if (Ask("Sei sicuro?", "Sì", "No") == kFirstButton) ...
//
// Core code that must not see the toolkit takes a MessageDialogView& and is given a
// SkinnedMessageDialog.
#include <string>

#include <wx/button.h>

#include "core/ui/MessageDialogForm.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class MessageDialog final : public SkinnedDialog {
  public:
    // skinFolder is the program folder's "current/".
    MessageDialog(wxWindow* parent, const MessageDialogForm& form, const std::string& skinFolder);

    wxButton* firstButton;   // first button: result 1
    wxButton* secondButton;  // second button: result 2
    wxButton* cancelButton;  // a question's way out, hidden when it has none: result 3
    MoverBinding mover{this};

  private:
    void OnFirstButton(wxCommandEvent& event);
    void OnSecondButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void Finish(int result);

    int enterResult_;
    int escapeResult_;
};

// Shows the dialog modally over the program's top window: 1 for the first button (or Enter), 2 for
// the second (or Escape, or the dialog closed).
int Ask(const std::string& text, const std::string& first = {}, const std::string& second = {});
// The same for a question: kFirstButton, kSecondButton or kCancelled.
int AskQuestion(const Question& question);

// The program folder the dialog takes its skin from; by default the one the executable resolves.
void SetMessageDialogProgramFolder(const std::string& appDir);

class SkinnedMessageDialog final : public MessageDialogView {
  public:
    int Ask(const std::string& text, const std::string& first = {},
            const std::string& second = {}) override;
    int AskQuestion(const Question& question) override;
};

}  // namespace agendix
