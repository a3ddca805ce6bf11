#pragma once
// The note editor's skinned dialog (" Memo Editor "): one memo with the notes of a day.
#include <string>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "core/agenda/NoteEditorForm.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class NoteEditorWindow final : public SkinnedDialog {
  public:
    // skinFolder is the program folder's "current/". Shows form.Text; on OK puts the memo's
    // text back into it. form must outlive the window.
    NoteEditorWindow(wxWindow* parent, NoteEditorForm& form, const std::string& skinFolder);

    wxTextCtrl* textEdit;
    wxButton* cancelButton;  // "&Annulla": kModalCancel
    wxButton* okButton;      // "&OK": kModalOk
    MoverBinding mover{this};

  private:
    void Finish(int result);

    NoteEditorForm& form_;
};

}  // namespace agendix
