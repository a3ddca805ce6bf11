#pragma once
// The note editor's skinned dialog (" Memo Editor "): one memo with the notes of a day.
#include <string>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "agenda/Edit_note.h"
#include "ui/Iform.h"
#include "ui/moveform.h"

namespace agendix {

class TMemo_editor final : public TIformDialog {
  public:
    // skinFolder is the program folder's "current/". Shows form.Memo1; on OK puts the memo's
    // text back into it. form must outlive the window.
    TMemo_editor(wxWindow* parent, MemoEditorForm& form, const std::string& skinFolder);

    wxTextCtrl* Memo1;
    wxButton* BitBtn1;  // "&Annulla": kModalCancel
    wxButton* BitBtn2;  // "&OK": kModalOk
    Tmove move1{this};

  private:
    void Finish(int result);

    MemoEditorForm& form_;
};

}  // namespace agendix
