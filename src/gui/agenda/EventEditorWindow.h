#pragma once
// The event editor's skinned dialog (" Event Editor "): draws the fields of an EventEditorForm,
// forwards what the user does to its handlers and mirrors its state after each of them.
#include <memory>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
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

    // The dates take typing (made whole on leaving), the up and down arrows (a day later or
    // earlier) and a calendar dropped down by the button at their right or Alt+Down.
    wxTextCtrl* startDateEdit;
    wxButton* startCalendarButton;
    wxTextCtrl* startTimeEdit;
    wxTextCtrl* endTimeEdit;
    wxTextCtrl* endDateEdit;
    wxButton* endCalendarButton;
    std::unique_ptr<SpinEdit> durationSpin;
    wxStaticText* durationLabel;  // the duration in words
    std::unique_ptr<SpinEdit> advanceSpin;
    wxStaticText* advanceLabel;  // the advance notice in words
    wxCheckBox* doneCheck;       // "Effettuato": its caption toggles it
    wxCheckBox* notifyCheck;     // "Avvisami"
    wxTextCtrl* titleEdit;
    wxTextCtrl* descriptionEdit;
    wxChoice* repeatChoice;  // "Repeat": none, daily, weekly, monthly, yearly
    wxTextCtrl* untilEdit;   // the last day of the repeat; empty: for ever
    wxButton* printButton;   // "Stampa", hidden
    wxButton* deleteButton;  // "Elimina": kModalAbort
    wxButton* cancelButton;  // "Annulla": kModalCancel
    wxButton* okButton;      // "OK": kModalOk once the form agrees
    MoverBinding mover{this};

  private:
    wxTextCtrl* AddEdit(EventField field, int x, int y, int width, int height, long style = 0);
    wxStaticText* AddLabel(const std::string& text, int x, int y);
    wxButton* AddCalendarButton(EventField field, wxTextCtrl* edit, int x, int y);
    void ShowCalendar(EventField field, wxTextCtrl* edit);
    void SetTabOrder();
    void OnOk(wxCommandEvent& event);
    void Finish(int result);

    EventEditorForm& form_;
    std::unique_ptr<ByteLimitedText> titleLimit_;
    std::unique_ptr<ByteLimitedText> descriptionLimit_;
    wxFont labelFont_;
    wxWindow* calendar_ = nullptr;  // the calendar shown, if any
    bool mirroring_ = false;
};

}  // namespace agendix
