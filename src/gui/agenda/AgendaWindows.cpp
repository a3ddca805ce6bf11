#include "agenda/AgendaWindows.h"

#include <wx/app.h>

#include "agenda/Edit_event_window.h"
#include "agenda/Edit_note_window.h"
#include "archive/FArchive.h"

namespace agendix {

AgendaWindows::AgendaWindows(const std::string& appDir, TEvent_editor& days, MexDialogView& dialog,
                             wxWindow* parent)
    : skinFolder_(appDir + "current/"),
      days_(days),
      dialog_(dialog),
      parent_(parent),
      eventForm_(days, *this, dialog),
      memoForm_(appDir, *this, dialog) {
    eventForm_.RefreshAlerts = [this] {
        if (RefreshAlerts) RefreshAlerts();
    };
    eventForm_.ShowDebugMessage = [this](const std::string& text) {
        if (ShowDebugMessage) ShowDebugMessage(text);
    };
}

AgendaWindows::~AgendaWindows() = default;

wxWindow* AgendaWindows::Parent() const {
    if (parent_) return parent_;
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

int AgendaWindows::NewEventForDate(TDateTime date) {
    return eventForm_.NewEventForDate(date);
}

int AgendaWindows::EditEvent(const EventRef& ref, bool fromAlert) {
    return eventForm_.EditEvent(ref, fromAlert);
}

int AgendaWindows::DeleteDayEvents(const EventRef& ref) {
    try {
        days_.DeleteDayEvents(ref);
    } catch (const EFAError& error) {
        dialog_.MexDialog(DayWriteErrorText(EventRefDayKey(ref), error.what()));
    }
    if (RefreshAlerts) RefreshAlerts();
    return 0;
}

bool AgendaWindows::EditDayNotes(const EventRef& ref) {
    return memoForm_.EditDayNotes(ref);
}

bool AgendaWindows::DeleteDayNotes(const EventRef& ref) {
    return memoForm_.DeleteDayNotes(ref);
}

int AgendaWindows::ShowModal(EventEditorForm& form) {
    TEvent_editor_window window(Parent(), form, skinFolder_);
    window.CentreOnScreen();
    if (EventWindowShown) window.CallAfter([this, &window] { EventWindowShown(window); });
    return window.ShowModal();
}

int AgendaWindows::ShowModal(MemoEditorForm& form) {
    TMemo_editor window(Parent(), form, skinFolder_);
    if (MemoWindowShown) window.CallAfter([this, &window] { MemoWindowShown(window); });
    return window.ShowModal();
}

}  // namespace agendix
