/*
 * Serves the agenda's link commands by passing each one to the event form or the note form. It
 * also acts as both forms' view: the forms call back ShowModal, which builds a new skinned editor
 * window over Parent() for every showing. The constructor hooks the event form's deletions to
 * KeepDeletedDayEvent and KeepDeletedSeries through TrashProblemOf.
 */
#include "gui/agenda/AgendaWindows.h"

#include <wx/app.h>

#include "core/archive/Archive.h"
#include "core/trash/KeepDeleted.h"
#include "gui/agenda/EventEditorWindow.h"
#include "gui/agenda/NoteEditorWindow.h"

namespace agendix {

AgendaWindows::AgendaWindows(const std::string& appDir, DayStore& days, MessageDialogView& dialog,
                             wxWindow* parent)
    : skinFolder_(appDir + "current/"),
      days_(days),
      dialog_(dialog),
      parent_(parent),
      eventForm_(days, *this, dialog),
      noteForm_(appDir, *this, dialog) {
    // The forwarding lambdas test the public callbacks only when they run, so RefreshAlerts and
    // ShowDebugMessage may be assigned after construction or left empty.
    eventForm_.RefreshAlerts = [this] {
        if (RefreshAlerts) RefreshAlerts();
    };
    // appDir is captured by value because the referenced string need not outlive the constructor.
    eventForm_.BeforeDeletingEvent = [appDir](const std::string& dayKey, const std::string& id) {
        return TrashProblemOf([&] { KeepDeletedDayEvent(appDir, dayKey, id); });
    };
    eventForm_.BeforeDeletingSeries = [appDir](SeriesId id) {
        return TrashProblemOf([&] { KeepDeletedSeries(appDir, id); });
    };
    eventForm_.ShowDebugMessage = [this](const std::string& text) {
        if (ShowDebugMessage) ShowDebugMessage(text);
    };
}

AgendaWindows::~AgendaWindows() = default;

wxWindow* AgendaWindows::Parent() const {
    if (parent_) return parent_;
    // Without a given parent the dialogs go over the application's top window, or have no parent
    // when no wxApp exists.
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

int AgendaWindows::NewEventForDate(DateTime date) {
    return eventForm_.NewEventForDate(date);
}

int AgendaWindows::EditEvent(const EventRef& ref, bool fromAlert) {
    return eventForm_.EditEvent(ref, fromAlert);
}

int AgendaWindows::DeleteDayEvents(const EventRef& ref) {
    return eventForm_.ClearDay(ref);
}

bool AgendaWindows::EditDayNotes(const EventRef& ref) {
    return noteForm_.EditDayNotes(ref);
}

bool AgendaWindows::DeleteDayNotes(const EventRef& ref) {
    return noteForm_.DeleteDayNotes(ref);
}

int AgendaWindows::ShowModal(EventEditorForm& form) {
    EventEditorWindow window(Parent(), form, skinFolder_);
    window.CentreOnScreen();
    // The hook is queued so that it runs once the modal loop has started; capturing window by
    // reference holds because ShowModal does not return until the window closes.
    if (EventWindowShown) window.CallAfter([this, &window] { EventWindowShown(window); });
    return window.ShowModal();
}

int AgendaWindows::ShowModal(NoteEditorForm& form) {
    NoteEditorWindow window(Parent(), form, skinFolder_);
    if (NoteWindowShown) window.CallAfter([this, &window] { NoteWindowShown(window); });
    return window.ShowModal();
}

}  // namespace agendix
