#pragma once
// The agenda's windows as the main window's link commands reach them: the event editor and the
// note editor, shown modally over the program's windows. The methods have the meaning and results
// of the Editors interface (app/MainViews.h) of the same names.
//
//   agenda_ = std::make_unique<AgendaWindows>(appDir_, *days_, dialog_, window_);
//   agenda_->RefreshAlerts = [this] { reminders_->RefreshAlerts(); };
//   agenda_->ShowDebugMessage = [this](const std::string& text) { form_->ShowDebugMessage(text); };
//   ... Editors::NewEventForDate(date) { return agenda_->NewEventForDate(date); } and so on.
#include <functional>
#include <memory>
#include <string>

#include <wx/window.h>

#include "core/agenda/DayStore.h"
#include "core/agenda/EventEditorForm.h"
#include "core/agenda/NoteEditorForm.h"
#include "core/ui/MessageDialogForm.h"

namespace agendix {

class EventEditorWindow;
class NoteEditorWindow;

class AgendaWindows final : private EventEditorView, private NoteEditorView {
  public:
    // appDir ends in "/" (skin in appDir + "current/", days in appDir + "day/"). days is the
    // program's one day store, dialog the skinned message dialog; parent owns the dialogs
    // (nullptr: the application's top window). All of them must outlive this object.
    AgendaWindows(const std::string& appDir, DayStore& days, MessageDialogView& dialog,
                  wxWindow* parent = nullptr);
    ~AgendaWindows() override;
    AgendaWindows(const AgendaWindows&) = delete;
    AgendaWindows& operator=(const AgendaWindows&) = delete;

    // The program's repeating events (not owned): the event editor's "Repeat" row and the
    // occurrences it opens.
    void UseRepeats(RepeatStore* repeats) { eventForm_.UseRepeats(repeats); }

    // Called after the event editor stored or deleted an event (the alert window's
    // RefreshAlerts); may stay empty.
    std::function<void()> RefreshAlerts;
    // The main window's ShowDebugMessage; may stay empty.
    std::function<void(const std::string&)> ShowDebugMessage;

    // 1 stored, 2 cancelled, -1 closed with "Elimina", 0 otherwise.
    int NewEventForDate(DateTime date);
    // Always -1.
    int EditEvent(const EventRef& ref, bool fromAlert);
    // Removes every event of the day named by the ref's DayKey, and skips the day's occurrences
    // of repeating events; a day file that cannot be opened is reported and left alone. Returns 0.
    int DeleteDayEvents(const EventRef& ref);
    // True when the last view is to be shown again.
    bool EditDayNotes(const EventRef& ref);
    // True when the day had notes that were deleted.
    bool DeleteDayNotes(const EventRef& ref);

    // Called with each dialog right after it is shown (tests, screenshots).
    std::function<void(EventEditorWindow&)> EventWindowShown;
    std::function<void(NoteEditorWindow&)> NoteWindowShown;

    EventEditorForm& EventForm() { return eventForm_; }
    NoteEditorForm& NoteForm() { return noteForm_; }

  private:
    int ShowModal(EventEditorForm& form) override;
    int ShowModal(NoteEditorForm& form) override;
    wxWindow* Parent() const;

    std::string skinFolder_;
    DayStore& days_;
    MessageDialogView& dialog_;
    wxWindow* parent_;
    EventEditorForm eventForm_;
    NoteEditorForm noteForm_;
};

}  // namespace agendix
