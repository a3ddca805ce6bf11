#pragma once
// The event editor's skinned dialog (" Event Editor "): draws the fields of an EventEditorForm,
// forwards what the user does to its handlers and mirrors its state after each of them.
#include <memory>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/agenda/EventEditorForm.h"
#include "gui/agenda/SpinEdit.h"
#include "gui/ui/ByteLimitedText.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"

namespace agendix {

class EventEditorWindow final : public SkinnedDialog {
  public:
    // skinFolder is the program folder's "current/". form must outlive the window.
    EventEditorWindow(wxWindow* parent, EventEditorForm& form, const std::string& skinFolder);

    // Sets every control from the form's fields.
    void Mirror();

    wxTextCtrl* data_inizio;
    wxTextCtrl* ora_inizio;
    wxTextCtrl* ora_termine;
    wxTextCtrl* data_termine;
    std::unique_ptr<SpinEdit> durata;
    wxStaticText* Label6;  // the duration in words
    std::unique_ptr<SpinEdit> SpinEdit1;
    wxStaticText* Label10;  // the advance notice in words
    wxCheckBox* CheckBox1;  // "Effettuato": its caption toggles it
    wxCheckBox* CheckBox2;  // "Avvisami"
    wxTextCtrl* Edit1;
    wxTextCtrl* Memo1;
    wxButton* BitBtn4;  // "Stampa", hidden
    wxButton* BitBtn1;  // "Elimina": kModalAbort
    wxButton* BitBtn2;  // "Annulla": kModalCancel
    wxButton* BitBtn3;  // "OK": kModalOk once the form agrees
    MoverBinding move1{this};

  private:
    wxTextCtrl* AddEdit(EventField field, int x, int y, int width, int height, long style = 0);
    wxStaticText* AddLabel(const char* text, int x, int y);
    void BitBtn3Click(wxCommandEvent& event);
    void Finish(int result);

    EventEditorForm& form_;
    std::unique_ptr<ByteLimitedText> titleLimit_;
    std::unique_ptr<ByteLimitedText> memoLimit_;
    wxFont labelFont_;
    bool mirroring_ = false;
};

}  // namespace agendix
