#pragma once
// The reminder alert's form: the list of candidate events, the due check, the timer's cadence and
// the alert's text. The window (gui) shows the alert and runs the timer the form asks for; the
// main window opens the accepted event.
//
//   ReminderForm form(days, view);
//   form.Start();        // loads today and tomorrow, starts the 60 s timer
//   ... on every timer tick:  form.OnTimer();
//   ... when the alert shown is answered: form.AlertAnswered(accepted);
//   ... after the event editor stored or deleted an event: form.RefreshAlerts();
#include <map>
#include <string>
#include <vector>

#include "core/agenda/DayStore.h"
#include "core/agenda/EventRecord.h"
#include "core/agenda/RepeatStore.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/text/Translate.h"

namespace agendix {

inline constexpr const char* kAlertCaption = TrNoop(" Reminder ");
// Between the event's heading lines and its description.
inline constexpr const char* kAlertSeparator =
    "_________________________________________________________";

inline constexpr int kFirstCheckMilliseconds = 60000;
inline constexpr int kNextCheckMilliseconds = 5000;
inline constexpr int kAlertKeyGuardMilliseconds = 1000;

// The alert's buttons take keys only once the alert has been on the screen, and has had the
// keyboard, for the guard time: keys typed for another window as it appears never answer it.
// Times are milliseconds of a steady clock.
class AlertKeyGuard {
  public:
    // The alert appeared, or got the keyboard, at now.
    void Restart(long long now) { since_ = now; }
    bool AcceptsKeys(long long now) const { return now - since_ >= kAlertKeyGuardMilliseconds; }

  private:
    long long since_ = 0;
};

// Notify set, not done, and the start less the advance notice strictly earlier than now.
bool IsEventDue(const EventRecord& record, DateTime now);

// The alert's lines: the start as long date and ", ore hh:nn", the advance notice when there is
// one, the title, and, when the description holds more than blanks, the separator and the
// description's own lines (its space padding left out).
std::vector<std::string> AlertLines(const EventRecord& record, const RegionalSettings& regional);

// The event the user accepted, for the main window to open.
struct AlertTarget {
    int Day = 0;
    int Month = 0;
    int Year = 0;
    EventRef Ref;  // the event's Id
};

// What the check asks of the alert window and of the program around it.
class ReminderView {
  public:
    virtual ~ReminderView() = default;
    virtual bool AlertVisible() const = 0;
    // The main window is the program window that has the focus, or had it last; false while an
    // editor or a dialog of the program is open.
    virtual bool MainIsActiveForm() const = 0;
    // Shows the lines on top of the other windows without taking the keyboard from the window
    // the user is in, and returns at once; the user's answer comes through
    // ReminderForm::AlertAnswered.
    virtual void ShowAlert(const std::vector<std::string>& lines) = 0;
    // Hands the event to the main window; it must run after the check has returned (posted).
    virtual void RequestOpen(const AlertTarget& target) = 0;
    // Mirrors the form's timer.
    virtual void SetTimer(bool enabled, int milliseconds) = 0;
};

class ReminderForm {
  public:
    // days is the program's one event store; its loaded day is replaced by every refresh and by
    // a check that shows an alert. All three must outlive the form.
    ReminderForm(DayStore& days, ReminderView& view, const Clock& clock = DefaultClock(),
                 const RegionalSettings& regional = DefaultRegional());

    // The program's repeating events (not owned): the occurrences of today and tomorrow come due
    // as stored events do, under their occurrence ids. Set it before Start().
    void UseRepeats(RepeatStore* repeats) { repeats_ = repeats; }

    // Loads the pending events and starts the timer (first check after 60 seconds).
    void Start();

    // Rebuilds PendingEvents from the days that are today and tomorrow now. Events of earlier
    // days that are still due stay. A day archive that cannot be read now (in use by another
    // program, damaged) keeps the events last read from it and is read again at every check
    // until it can be.
    void RefreshAlerts();

    // The Id of the first due event of PendingEvents, or an empty text.
    std::string FindDueEvent() const;

    // One timer tick.
    void OnTimer();

    // The shown alert was answered: accepted (OK) hands its event to the main window; otherwise
    // (Annulla, or withdrawn because another window of the program opened) it comes back at a
    // later check while it is still due. The timer runs again either way.
    void AlertAnswered(bool accepted);
    // An alert is on the screen, waiting for its answer.
    bool AlertShown() const { return !shownDue_.empty(); }
    // The Id of the event whose alert is on the screen; empty when none is.
    const std::string& ShownEvent() const { return shownDue_; }

    // Holds the event's alerts back for minutes from now; it comes due again then unless it is
    // done by then. A later snooze replaces an earlier one.
    void Snooze(const std::string& id, int minutes);
    // The due events of PendingEvents now, snoozed ones left out, in their order.
    std::vector<EventRecord> DueEvents() const;
    // Hands the event to the main window as an accepted alert does. False (nothing done) for an
    // Id that names no day. An occurrence is marked done in the repeat store first, as it has no
    // record of its own that the editor would tick.
    bool OpenEvent(const std::string& id);

    const std::vector<EventRecord>& PendingEvents() const { return pendingEvents_; }
    bool TimerEnabled() const { return timerEnabled_; }
    int TimerInterval() const { return timerInterval_; }

    // The last accepted alert (read by the main window with the hand-over).
    int AlertDay = 0;
    int AlertMonth = 0;
    int AlertYear = 0;
    EventRef AlertEventRef;

  private:
    // The pending events of one day, as last read from its archive.
    struct PendingDay {
        DateTime date = 0;
        bool read = false;  // false: the last attempt failed; read again at the next check
        std::vector<EventRecord> events;
    };
    enum class DueState { Due, NotDue, Unreadable };

    void SetTimer(bool enabled, int milliseconds);
    // Reads the day's archive into day; false (day left as it was) when it cannot be read.
    bool ReadDay(PendingDay& day);
    void ReadUnreadDays();
    void Flatten();
    // The first due event whose DayKey is not among skippedDays.
    std::string FindDueEvent(const std::vector<std::string>& skippedDays) const;
    // Reads the due event afresh from its day. Due: record holds it. NotDue: the day no longer
    // holds it as a due event (its pending copy is updated or dropped). Unreadable: the day
    // cannot be read now; the event stays pending as it is.
    DueState LoadDueEvent(const std::string& due, EventRecord& record);

    // Marks the occurrence the id names as done; false when it names none or the store failed.
    bool MarkOccurrenceDone(const std::string& id);

    DayStore& days_;
    RepeatStore* repeats_ = nullptr;
    ReminderView& view_;
    const Clock& clock_;
    const RegionalSettings& regional_;
    std::vector<PendingDay> pendingDays_;     // in day order
    std::vector<EventRecord> pendingEvents_;  // their events, flattened
    DateTime pendingFirstDay_ = 0;            // "today" of the last rebuild
    bool timerEnabled_ = false;
    int timerInterval_ = kFirstCheckMilliseconds;
    std::string shownDue_;                          // the Id of the event whose alert is shown
    std::map<std::string, DateTime> snoozedUntil_;  // by event Id
    // Due, and not snoozed at now.
    bool DueNow(const EventRecord& record, DateTime now) const;
};

}  // namespace agendix
