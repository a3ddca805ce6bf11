#pragma once
// The skinned message dialog.
//
//   if (MexDialog("Sei sicuro?", "Sì", "No") == kMexFirstButton) ...
//
// Core code that must not see the toolkit takes a MexDialogView& and is given a SkinnedMexDialog.
#include <string>

#include <wx/button.h>

#include "ui/Iform.h"
#include "ui/moveform.h"
#include "ui/mxdlgForm.h"

namespace agendix {

class TMexdlgForm final : public TIformDialog {
  public:
    // skinFolder is the program folder's "current/".
    TMexdlgForm(wxWindow* parent, const MexdlgForm& form, const std::string& skinFolder);

    wxButton* BitBtn1;  // first button: default, result 1
    wxButton* BitBtn2;  // second button: Escape, result 2
    Tmove move1{this};

  private:
    void BitBtn1Click(wxCommandEvent& event);
    void BitBtn2Click(wxCommandEvent& event);
    void FormClose(wxCloseEvent& event);
    void FormKeyDown(wxKeyEvent& event);
    void Finish(int result);
};

// Shows the dialog modally over the program's top window: 1 for the first button (or Enter), 2 for
// the second (or Escape, or the dialog closed).
int MexDialog(const std::string& text, const std::string& first = {},
              const std::string& second = {});

// The program folder the dialog takes its skin from; by default the one the executable resolves.
void SetMexdlgProgramFolder(const std::string& appDir);

class SkinnedMexDialog final : public MexDialogView {
  public:
    int MexDialog(const std::string& text, const std::string& first = {},
                  const std::string& second = {}) override;
};

}  // namespace agendix
