#pragma once
// The event editor's dialog form: its fields, the coupling of start time, duration and end time
// while the user types, the checks on OK, and the two entry operations that create an event for a
// day or change (or delete) one event. The window only draws the fields, forwards what the user
// does to the handlers below and mirrors Fields() after each of them.
//
//   EventEditorForm editor(days, window, dialog);
//   editor.RefreshAlerts = [&] { alerts.RefreshAlerts(); };
//   editor.NewEventForDate(EncodeDate(2003, 3, 7));

#include <cstddef>
#include <functional>
#include <string>

#include "core/agenda/DayStore.h"
#include "core/agenda/EventRecord.h"
#include "core/agenda/RepeatStore.h"
#include "core/platform/Clock.h"
#include "core/platform/DateTime.h"
#include "core/platform/RegionalSettings.h"
#include "core/platform/Settings.h"
#include "core/text/Translate.h"
#include "core/ui/Geometry.h"
#include "core/ui/MessageDialogForm.h"

namespace agendix {

// Modal results of the editors' dialogs.
enum : int { kModalNone = 0, kModalOk = 1, kModalCancel = 2, kModalAbort = 3 };

// What the dialog shows. Times are hh:mm and dates dd/mm/yyyy in the regional separators.
struct EventEditorFields {
    std::string startDate;  // the event's day: typing another one moves the event there
    std::string startTime;
    std::string endTime;
    std::string endDate;
    int durationMinutes = 0;     // End - Start
    int advanceMinutes = 0;      // advance notice (Advance)
    bool done = false;           // "Effettuato"
    bool notify = true;          // "Avvisami"
    std::string title;           // short description (Title), at most 40 bytes
    std::string description;     // long description, lines separated by "\n"
    std::string durationText;    // the duration in words
    std::string advanceText;     // the advance notice in words
    bool okEnabled = false;      // "OK"
    bool deleteEnabled = false;  // "Elimina"
    bool notifyEnabled = true;   // the notify box and its caption
    // The "Repeat" row: the start's weekday for weekly, its day of the month for monthly; a
    // series read from elsewhere keeps its finer rule while the frequency stays as it is.
    RepeatFrequency repeat = RepeatFrequency::None;
    std::string
        repeatUntil;  // dd/mm/yyyy, the last day that may hold an occurrence; empty: forever
    bool repeatEnabled = false;  // the row, while the editor has a repeat store
};

// The fields that take typed text.
enum class EventField { StartDate, StartTime, EndTime, EndDate, Title, Description, RepeatUntil };

class EventEditorForm;

class EventEditorView {
  public:
    virtual ~EventEditorView() = default;
    // Shows the dialog modally over form.Fields(); returns kModalOk (only after OnOk
    // said so), kModalCancel, kModalAbort ("Elimina") or kModalNone.
    virtual int ShowModal(EventEditorForm& form) = 0;
};

class EventEditorForm {
  public:
    static constexpr const char* kCaption = TrNoop(" Event Editor ");
    static constexpr Size kClientSize{402, 257};
    static constexpr const char* kNoTitleMessage = TrNoop("Please enter a short description.");
    static constexpr std::size_t kTitleBytes = 40;
    static constexpr std::size_t kDescriptionBytes = kDescriptionSize;
    static constexpr int kMaxAdvance = 1440;

    // days: the program's one day store (not owned), which holds the day being edited.
    EventEditorForm(DayStore& days, EventEditorView& view, MessageDialogView& dialog,
                    const RegionalSettings& regional = DefaultRegional(),
                    const Clock& clock = DefaultClock());

    // The program's repeating events (not owned); without it the "Repeat" row is disabled and
    // occurrences do not open.
    void UseRepeats(RepeatStore* repeats);
    // The program's settings (not owned), where a new event's "Remind me" is kept as the user
    // last stored one; without them it starts unticked.
    void UseSettings(Settings* settings) { settings_ = settings; }

    // Called after every change stored (the alert window reloads its events); may be empty.
    std::function<void()> RefreshAlerts;
    // Asked before the event is deleted (the plain event by its day and record Id, or the
    // series): an empty answer lets the deletion go on, a text says why the event was kept (the
    // trash could not take it). May stay empty.
    std::function<std::string(const std::string& dayKey, const std::string& recordId)>
        BeforeDeletingEvent;
    std::function<std::string(SeriesId)> BeforeDeletingSeries;
    // The main window's debug message; may be empty.
    std::function<void(const std::string&)> ShowDebugMessage;

    // A new event for the day of date, its time part the proposed start. 1 stored, 2 cancelled,
    // -1 closed with "Elimina", 0 otherwise (also when the day is full or cannot be read).
    int NewEventForDate(DateTime date);
    // The event named by ref ("03" + DayKey, or an occurrence's id); fromAlert checks
    // "Effettuato". No dialog for a ref that names no event. Always -1. On an occurrence, OK and
    // "Elimina" ask whether the change is for this occurrence or for the whole series; a change
    // of the "Repeat" row is always for the whole series, and "none" turns the series into the
    // opened occurrence as a plain event. A plain event given a repeat becomes a series.
    int EditEvent(const EventRef& ref, bool fromAlert);

    // "Clear" on a day page, for the day named by the ref's DayKey. The question it is asked with
    // when the day holds occurrences of repeating events (they are skipped on that day, the
    // series stay), else empty; and the clearing: the day's own events deleted, its occurrences
    // skipped. A day that cannot be read or written is said and left alone. Returns 0.
    std::string ClearDayQuestion(const EventRef& ref);
    int ClearDay(const EventRef& ref);

    // The record the fields describe: false (record untouched) when a date or time field cannot
    // be read.
    bool FieldsToRecord(EventRecord& record) const;
    void RecordToFields(const EventRecord& stored);

    const EventEditorFields& Fields() const { return fields_; }

    // What the user does, as the window reports it.
    void TypeText(EventField field, const std::string& text);
    void EnterField(EventField field);
    void LeaveField(EventField field);
    void SetDuration(int minutes);
    // The arrow keys in a date field (StartDate or EndDate): a day later or earlier; the end
    // follows the start as it does for a typed one.
    void StepDate(EventField field, int days);
    // A day picked on the calendar for a date field (StartDate or EndDate).
    void SetDate(EventField field, const DateParts& date);
    // The day a date field shows, as the calendar opens on it; false when it cannot be read.
    bool FieldDate(EventField field, DateParts& date) const;
    void SetAdvance(int minutes);
    void SetDone(bool done);
    void SetNotify(bool notify);  // ignored while the notify box is disabled
    void SetRepeat(RepeatFrequency frequency);
    void ToggleDone();    // the caption "Effettuato" clicked
    void ToggleNotify();  // the caption "Avvisami" clicked
    // OK pressed: finishes the field being edited, repairs an end that cannot be read, and checks
    // the short description. True: close with OK. False: the dialog stays open, also when
    // finishing the field moved the start or the end from what the dialog showed (it shows the
    // result, and the next OK stores it).
    bool OnOk();
    // The OK button went down under the mouse: what the dialog shows now is what the user
    // confirms, before the focus leaves the field being typed.
    void OkPressed();

    // The handlers of the dialog.
    void OnDurationChange();
    void OnEndTimeExit();
    void OnDoneClick();
    void OnTitleChange();
    void OnDescriptionChange();

    // The question asked on an occurrence, and its buttons.
    static constexpr const char* kChangeScopeMessage = TrNoop(
        "This is one occurrence of a repeating event.\nChange only this occurrence, or all of "
        "them?");
    static constexpr const char* kDeleteScopeMessage = TrNoop(
        "This is one occurrence of a repeating event.\nDelete only this occurrence, or all of "
        "them?");
    static constexpr const char* kThisOccurrence = TrNoop("This occurrence");
    static constexpr const char* kAllOccurrences = TrNoop("All occurrences");
    static constexpr const char* kScopeCancel = TrNoop("Cancel");
    static constexpr const char* kDeleteEventMessage = TrNoop("Delete this event?");
    static constexpr const char* kClearOccurrencesMessage = TrNoop(
        "This day holds only occurrences of repeating events.\nSkip them on this day? The "
        "repeating events stay on their other days.");
    static constexpr const char* kClearDayWithOccurrencesMessage = TrNoop(
        "Delete the events of this day?\nRepeating events are only skipped on this day; "
        "they stay on their other days.");

  private:
    // The rule the "Repeat" row gives for a series starting on startDay, base the series' rule
    // (or a default one); false with problem filled when the until date cannot be used.
    bool RowToRule(DayNumber startDay, const RepeatRule& base, RepeatRule& rule,
                   std::string& problem) const;
    void RuleToRow(const RepeatRule& rule);
    // OK on a new event or a plain one with a repeat: adds the series. 1 stored; 0 when the
    // store refused it (said to the user), -2 for a store fault (said, the dialog shows again).
    int AddSeries(const EventRecord& record);
    int EditOccurrence(SeriesId series, DayNumber day, bool fromAlert);
    // The occurrences shown on the day of key, and the number of the day's own events; false
    // (said to the user) when the day cannot be read.
    bool DayContents(const std::string& key, std::vector<Occurrence>& occurrences, int& own);
    void ShowRepeatError(const std::string& reason);
    // Asks whether a change is for the occurrence or the series: kFirstButton (this one),
    // kSecondButton (all) or kCancelled (Escape, the dialog closed or "Cancel": nothing).
    int AskScope(const char* message, int enterGives);
    char DateSeparator() const { return regional_.DateSeparator(); }
    char TimeSeparator() const { return regional_.TimeSeparator(); }
    std::string NormaliseEndDate(const std::string& text) const;
    // Leaving the start date: the typed day made whole, or the last good one.
    void FinishStartDate();
    // The start and end the fields show, each read as leaving it would tidy it, without the
    // coupling; false when either cannot be read.
    bool ShownTimes(long long& start, long long& end) const;
    // Minutes since day 0 of the date and time texts; false when either cannot be read.
    bool ReadMinutes(const std::string& date, const std::string& time, long long& minutes) const;
    // Sets the fields for a new event of the day of date.
    void ClearForNew(DateTime date);
    // Tells the user that the day could not be read or written; nothing was changed.
    void ShowDayError(const std::string& dayKey, const std::string& reason, bool storing);
    // The last record of the loaded day whose Id begins with idStart; -1 for none.
    int FindLoadedEvent(const std::string& idStart, bool wholeId) const;

    DayStore& days_;
    EventEditorView& view_;
    MessageDialogView& dialog_;
    const RegionalSettings& regional_;
    const Clock& clock_;
    EventEditorFields fields_;
    bool editing_ = false;  // a text field has the focus
    // The start and end shown when OK went down (OkPressed), until OK is handled or the user
    // types again.
    bool okPressed_ = false;
    bool pressedReadable_ = false;
    long long pressedStart_ = 0;
    long long pressedEnd_ = 0;
    EventField focused_ = EventField::Title;
    std::string goodStartDate_;  // the last start date that could be read
    RepeatStore* repeats_ = nullptr;
    Settings* settings_ = nullptr;
    // The row as the dialog opened, so that an unchanged row keeps the series' own rule.
    RepeatFrequency shownRepeat_ = RepeatFrequency::None;
    std::string shownUntil_;
    // The first day of the series opened; the event's own day when a plain event is open.
    bool seriesOpen_ = false;
    DayNumber seriesStart_ = 0;
};

// The start of a new event on day when the page gives no time: the next full hour after now's
// time of day, at most the day's last hour.
DateTime NewEventStart(DateTime day, DateTime now);

// The texts of the messages about a day archive that cannot be used.
std::string DayReadErrorText(const std::string& dayKey, const std::string& reason);
std::string DayWriteErrorText(const std::string& dayKey, const std::string& reason);

}  // namespace agendix
