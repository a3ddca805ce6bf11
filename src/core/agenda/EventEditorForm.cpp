/*
 * Runs the event editor dialog. The handlers keep the start, duration and end in step while the
 * window reports typing, focus changes, arrow steps and calendar picks. OnOk, with the snapshot
 * taken by OkPressed, decides whether the dialog may close. FieldsToRecord and RecordToFields
 * convert between the fields and an EventRecord, and NewEventForDate and EditEvent loop over
 * ShowModal, storing through the shared DayStore. Dates and times are compared as whole minutes
 * since day 0 (ReadMinutes) and turned back into DateTime by MinutesToDateTime. The shared state
 * is fields_, goodStartDate_, the focus flags and the OK snapshot, each of which the entry
 * operations reset before showing the dialog.
 */
#include "core/agenda/EventEditorForm.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/agenda/EventMove.h"
#include "core/agenda/NoteText.h"
#include "core/archive/Archive.h"
#include "core/util/DateEntry.h"
#include "core/util/TimeEntry.h"
#include "core/util/Utf8Cut.h"

namespace agendix {

namespace {

// This serves both to split minutes into days and to scale a DateTime's fraction of a day into
// minutes.
constexpr long long kMinutesPerDay = 1440;

// Control characters and space count as blank. The byte is compared unsigned, so UTF-8 bytes above
// 127 are never blank.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool IsAllBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), IsBlank);
}

// Rounds towards minus infinity. For example, -1 / 1440 gives q = 0, and since the remainder is
// non-zero and the signs differ, q becomes -1.
long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A whole day number plus the minutes left as a fraction of a day. For example, 2000 minutes gives
// 1 + 560/1440, and -60 gives -1 + 1380/1440, so a time before day 0 keeps a non-negative time of
// day.
DateTime MinutesToDateTime(long long minutes) {
    const long long days = FloorDiv(minutes, kMinutesPerDay);
    return static_cast<DateTime>(days) +
           static_cast<DateTime>(minutes - days * kMinutesPerDay) / kMinutesPerDay;
}

// Keeps a minute difference between far-apart dates inside the int fields instead of letting it
// wrap.
int ClampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A date-time the editor can show: a finite value from year 1 to 9999, else fallback.
DateTime SaneDateTime(DateTime value, DateTime fallback) {
    // The upper bound is the day after 31 Dec 9999, so any time on that last day passes. NaN and
    // infinities fail std::isfinite.
    if (!std::isfinite(value) || value < EncodeDate(1, 1, 1) ||
        value >= EncodeDate(9999, 12, 31) + 1)
        return fallback;
    return value;
}

// Only the hour and minute are shown; seconds are dropped.
std::string TimeTextOf(DateTime value, char separator) {
    const TimeParts t = DecodeTime(value);
    return TimeText(t.hour, t.minute, separator);
}

// The stored description back as the memo shows it: the padding after the text goes, and with it
// the line end that ends the last line.
std::string DescriptionToMemo(std::string_view bytes) {
    // Scanning stops at the first byte from the end that is neither space nor NUL, so a
    // description made only of padding becomes empty.
    std::size_t end = bytes.size();
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
    return StoredTextToNote(bytes.substr(0, end));
}

}  // namespace

std::string DayReadErrorText(const std::string& dayKey, const std::string& reason) {
    return FormatText(Tr("The file of day %s cannot be read:\n%s\nNothing was changed."), dayKey,
                      reason);
}

std::string DayWriteErrorText(const std::string& dayKey, const std::string& reason) {
    return FormatText(Tr("The file of day %s cannot be written:\n%s\nThe changes were not saved."),
                      dayKey, reason);
}

// Worked example: at 14:37 the hour is 15, so the start is day + 15/24. From 23:00 on, 24 is
// clamped to 23 and the start stays on the same day. DateOf drops any time part day carries.
DateTime NewEventStart(DateTime day, DateTime now) {
    const int hour = std::min(DecodeTime(now).hour + 1, 23);
    return DateOf(day) + static_cast<DateTime>(hour) / 24;
}

EventEditorForm::EventEditorForm(DayStore& days, EventEditorView& view, MessageDialogView& dialog,
                                 const RegionalSettings& regional, const Clock& clock)
    : days_(days), view_(view), dialog_(dialog), regional_(regional), clock_(clock) {}

// Used for every date field, not only the end date. Callers treat an empty result as a date that
// cannot be read.
std::string EventEditorForm::NormaliseEndDate(const std::string& text) const {
    return NormaliseDate(text, DateEntryVariant::EventEditor, kDefaultYearWindow, clock_,
                         DateSeparator());
}

bool EventEditorForm::ReadMinutes(const std::string& date, const std::string& time,
                                  long long& minutes) const {
    DateTime day = 0;
    ClockTime clock;
    if (!ReadShortDate(date, day, DateSeparator()) || !ReadTimeText(time, clock, TimeSeparator()))
        return false;
    // The day is rounded to a whole number before scaling. For example, day 3 at 10:30 gives
    // 3*1440 + 630 = 4950.
    minutes = std::llround(day) * kMinutesPerDay + clock.hour * 60 + clock.minute;
    return true;
}

// --- handlers ---------------------------------------------------------------------------------

void EventEditorForm::OnDurationChange() {
    // Any field that cannot be read stops the coupling where it is, without a word.
    const char sep = TimeSeparator();
    // A trailing '.' or separator left by unfinished typing is dropped first, so "10:" is
    // normalised as "10".
    for (std::string* time : {&fields_.startTime, &fields_.endTime})
        if (!time->empty() && (time->back() == '.' || time->back() == sep)) time->pop_back();
    fields_.startTime = NormaliseTime(fields_.startTime, MidnightText(sep), sep);
    fields_.endTime = NormaliseTime(fields_.endTime, MidnightText(sep), sep);
    fields_.endDate = NormaliseEndDate(fields_.endDate);
    // A negative duration becomes 0, so the computed end is never before the start.
    if (fields_.durationMinutes < 0) fields_.durationMinutes = 0;

    long long start = 0;
    if (!ReadMinutes(fields_.startDate, fields_.startTime, start)) return;
    const DateTime end = MinutesToDateTime(start + fields_.durationMinutes);
    const DateParts endDay = DecodeDate(end);
    // An end outside years 1 to 9999 leaves the end fields and both texts as they were.
    if (endDay.year < 1 || endDay.year > 9999) return;
    fields_.endTime = TimeTextOf(end, sep);
    // Passed through the same normalising as a typed date, so it looks as if the user had typed
    // and left it.
    fields_.endDate = NormaliseEndDate(ShortDateText(end, DateSeparator()));

    // Both texts are refreshed only when the coupling got this far, so SetAdvance's text waits for
    // a readable start.
    fields_.durationText = DurationText(fields_.durationMinutes);
    fields_.advanceText = DurationText(fields_.advanceMinutes);
}

void EventEditorForm::OnEndTimeExit() {
    const char sep = TimeSeparator();
    fields_.startTime = NormaliseTime(fields_.startTime, MidnightText(sep), sep);
    fields_.endTime = NormaliseTime(fields_.endTime, MidnightText(sep), sep);
    fields_.endDate = NormaliseEndDate(fields_.endDate);

    long long start = 0, end = 0;
    if (!ReadMinutes(fields_.startDate, fields_.startTime, start) ||
        !ReadMinutes(fields_.endDate, fields_.endTime, end))
        return;
    // An end before the start becomes a duration of 0, and so an end equal to the start.
    fields_.durationMinutes = ClampToInt(end - start);
    // The difference is clamped to int range first. OnDurationChange then rewrites the end from
    // start plus duration and fills the texts: start 10:00 with end 09:00 gives -60, which becomes
    // 0 and an end of 10:00.
    OnDurationChange();
}

void EventEditorForm::OnDoneClick() {
    // A done event needs no alert.
    fields_.notifyEnabled = !fields_.done;
}

void EventEditorForm::OnTitleChange() {
    // The title is cut to kTitleBytes through Utf8Cut, and OK is enabled only while the title has
    // a non-blank byte.
    fields_.title = Utf8Cut(fields_.title, kTitleBytes);
    fields_.okEnabled = !IsAllBlank(fields_.title);
}

void EventEditorForm::OnDescriptionChange() {
    fields_.description = LimitNoteText(fields_.description, kDescriptionBytes);
}

void EventEditorForm::TypeText(EventField field, const std::string& text) {
    // Any typing drops the snapshot OkPressed took, so OnOk then reads what the fields show.
    okPressed_ = false;
    switch (field) {
        case EventField::StartDate:
            // Dates, times and the until date are kept raw here and tidied only by LeaveField.
            // Title and description are limited at once.
            fields_.startDate = text;
            break;
        case EventField::StartTime:
            fields_.startTime = text;
            break;
        case EventField::EndTime:
            fields_.endTime = text;
            break;
        case EventField::EndDate:
            fields_.endDate = text;
            break;
        case EventField::Title:
            fields_.title = text;
            OnTitleChange();
            break;
        case EventField::Description:
            fields_.description = text;
            OnDescriptionChange();
            break;
        case EventField::RepeatUntil:
            fields_.repeatUntil = text;
            break;
    }
}

// The focused field is remembered so that OnOk can finish it as leaving it would.
void EventEditorForm::EnterField(EventField field) {
    editing_ = true;
    focused_ = field;
}

void EventEditorForm::LeaveField(EventField field) {
    editing_ = false;
    switch (field) {
        case EventField::StartDate:
            // The start is made readable first (falling back to the last good one), so that the
            // coupling can place the end.
            FinishStartDate();
            OnDurationChange();
            break;
        case EventField::StartTime:
            OnDurationChange();
            break;
        case EventField::EndTime:
        case EventField::EndDate:
            OnEndTimeExit();
            break;
        case EventField::RepeatUntil:
            // A date that cannot be read stays as typed, for OK to point out: empty would
            // silently mean for ever.
            if (!IsAllBlank(fields_.repeatUntil)) {
                std::string normal = NormaliseEndDate(fields_.repeatUntil);
                if (!normal.empty()) fields_.repeatUntil = std::move(normal);
            }
            break;
        case EventField::Title:
        case EventField::Description:
            break;
    }
}

void EventEditorForm::FinishStartDate() {
    // A date that cannot be read gives way to the last one that could: the event keeps a day.
    std::string normal = NormaliseEndDate(fields_.startDate);
    DateTime day = 0;
    if (!normal.empty() && ReadShortDate(normal, day, DateSeparator()))
        goodStartDate_ = std::move(normal);
    // Always assigned: goodStartDate_ is set whenever the dialog is opened and on every calendar
    // pick or step of the start.
    fields_.startDate = goodStartDate_;
}

void EventEditorForm::StepDate(EventField field, int days) {
    const bool start = field == EventField::StartDate;
    // Only the two date fields step; other fields are ignored.
    if (!start && field != EventField::EndDate) return;
    std::string& text = start ? fields_.startDate : fields_.endDate;
    DateTime day = 0;
    // A date that cannot be read is left as it is. For example, 31/01/2003 plus 1 gives
    // 01/02/2003, because the step is done on the day number and decoded again.
    if (!ReadShortDate(NormaliseEndDate(text), day, DateSeparator())) return;
    // Goes through SetDate, so a start step also moves the last good start and the end, and an end
    // step recomputes the duration.
    SetDate(field, DecodeDate(DateOf(day) + days));
}

bool EventEditorForm::FieldDate(EventField field, DateParts& date) const {
    // Any field other than the two dates yields nullptr and so false.
    const std::string* text = field == EventField::StartDate ? &fields_.startDate
                              : field == EventField::EndDate ? &fields_.endDate
                                                             : nullptr;
    DateTime day = 0;
    if (!text || !ReadShortDate(NormaliseEndDate(*text), day, DateSeparator())) return false;
    date = DecodeDate(day);
    return true;
}

void EventEditorForm::SetDate(EventField field, const DateParts& date) {
    // Dates such as 30 February or year 0 are ignored, and the field keeps its text.
    if (date.year < 1 || date.year > 9999 || !IsValidDate(date.year, date.month, date.day)) return;
    const std::string text =
        ShortDateText(EncodeDate(date.year, date.month, date.day), DateSeparator());
    if (field == EventField::StartDate) {
        // A picked start is by definition readable, so it also becomes the fallback for
        // FinishStartDate. The end then follows at the same duration.
        fields_.startDate = goodStartDate_ = text;
        OnDurationChange();
    } else if (field == EventField::EndDate) {
        // A picked end keeps the start and derives the duration from it through OnEndTimeExit.
        fields_.endDate = text;
        OnEndTimeExit();
    }
}

void EventEditorForm::SetDuration(int minutes) {
    fields_.durationMinutes = minutes;
    OnDurationChange();
}

void EventEditorForm::SetAdvance(int minutes) {
    // Clamped to 0 through kMaxAdvance (1440 minutes), the same range FieldsToRecord stores. The
    // coupling runs only to refresh the advance text.
    fields_.advanceMinutes = std::clamp(minutes, 0, kMaxAdvance);
    OnDurationChange();
}

void EventEditorForm::SetDone(bool done) {
    fields_.done = done;
    OnDoneClick();
}

void EventEditorForm::SetNotify(bool notify) {
    if (fields_.notifyEnabled) fields_.notify = notify;
}

void EventEditorForm::ToggleDone() {
    SetDone(!fields_.done);
}

void EventEditorForm::ToggleNotify() {
    // Like SetNotify, this does nothing while the box is disabled, which is the case while the
    // event is done.
    SetNotify(!fields_.notify);
}

// Works on normalised copies, so the fields themselves are untouched and no coupling runs.
bool EventEditorForm::ShownTimes(long long& start, long long& end) const {
    const char sep = TimeSeparator();
    const std::string midnight = MidnightText(sep);
    return ReadMinutes(NormaliseEndDate(fields_.startDate),
                       NormaliseTime(fields_.startTime, midnight, sep), start) &&
           ReadMinutes(NormaliseEndDate(fields_.endDate),
                       NormaliseTime(fields_.endTime, midnight, sep), end);
}

bool EventEditorForm::OnOk() {
    // What the dialog shows now, each field read on its own as its leave handler would tidy it.
    long long shownStart = 0, shownEnd = 0;
    // When OK went down under the mouse, its snapshot is used instead of the present fields, since
    // the focus leaving may already have changed them. The snapshot is used once.
    const bool shownReadable = okPressed_ ? pressedReadable_ : ShownTimes(shownStart, shownEnd);
    if (okPressed_) {
        shownStart = pressedStart_;
        shownEnd = pressedEnd_;
        okPressed_ = false;
    }
    // The field the user is in is finished first, as leaving it would.
    if (editing_) LeaveField(focused_);
    // An end that cannot be read (an emptied end date) is the start plus the duration again.
    long long start = 0, end = 0;
    // Running the coupling here rebuilds the end from the start and the duration.
    if (!ReadMinutes(fields_.endDate, fields_.endTime, end)) OnDurationChange();
    // Finishing the field moved the start or the end (the end follows the start and the
    // duration): the dialog stays open showing the result, so that only what was seen is stored.
    if (!ReadMinutes(fields_.startDate, fields_.startTime, start) ||
        !ReadMinutes(fields_.endDate, fields_.endTime, end) || !shownReadable ||
        start != shownStart || end != shownEnd)
        return false;
    // Checked only after the times matched what was shown, so a moved time is shown before any
    // message about the title.
    if (IsAllBlank(fields_.title)) {
        dialog_.Ask(Tr(kNoTitleMessage), TrContext("message button", "OK"));
        return false;
    }
    EventRecord probe;
    // Reads the fields once more: a date or time that still cannot be read keeps the dialog open
    // without a message.
    if (!FieldsToRecord(probe)) return false;
    if (fields_.repeat != RepeatFrequency::None) {
        RepeatRule rule;
        std::string problem;
        // The row is checked against the first day of the series when one is open, else against
        // the day the fields give. The rule built here is only a check and is thrown away.
        const DayNumber firstDay = seriesOpen_ ? seriesStart_ : DayNumberOf(probe.Start);
        if (!RowToRule(firstDay, RepeatRule{}, rule, problem)) {
            dialog_.Ask(problem, "Ok");
            return false;
        }
    }
    return true;
}

void EventEditorForm::OkPressed() {
    okPressed_ = true;
    // Captures what the fields would read as once tidied, before the focus change can run the
    // coupling.
    pressedReadable_ = ShownTimes(pressedStart_, pressedEnd_);
}

// --- record and fields ------------------------------------------------------------------------

bool EventEditorForm::FieldsToRecord(EventRecord& record) const {
    long long start = 0, end = 0;
    if (!ReadMinutes(fields_.startDate, fields_.startTime, start) ||
        !ReadMinutes(fields_.endDate, fields_.endTime, end))
        return false;
    // The record is reset so that every member the form does not set (the Id among them) has its
    // default. Callers assign the Id themselves.
    record = EventRecord{};
    record.Start = MinutesToDateTime(start);
    record.End = MinutesToDateTime(end);
    record.Done = fields_.done ? 1 : 0;
    record.Notify = fields_.notify ? 1 : 0;
    // Clamped again so that the value fits uint16_t whatever advanceMinutes holds.
    record.Advance = static_cast<uint16_t>(std::clamp(fields_.advanceMinutes, 0, kMaxAdvance));
    record.Title.assign(fields_.title);
    record.Description.assign(NoteToStoredText(fields_.description));
    return true;
}

void EventEditorForm::RecordToFields(const EventRecord& stored) {
    // A damaged record still opens, so that it can be mended or deleted.
    EventRecord record = stored;
    // A bad start falls back to day 0, and a bad end falls back to the repaired start, giving a
    // duration of 0.
    record.Start = SaneDateTime(record.Start, 0);
    record.End = SaneDateTime(record.End, record.Start);
    // Seeds the fallback so that an unreadable start typed later returns to the record's day.
    fields_.startDate = goodStartDate_ = ShortDateText(record.Start, DateSeparator());
    fields_.endDate = ShortDateText(record.End, DateSeparator());
    fields_.endTime = TimeTextOf(record.End, TimeSeparator());
    fields_.startTime = TimeTextOf(record.Start, TimeSeparator());
    // Rounded to the nearest minute, a tie to the even one.
    const double minutes = std::nearbyint((record.End - record.Start) * kMinutesPerDay);
    // For example, End - Start of 0.0625 day gives 90 minutes. A non-finite difference gives 0,
    // and the clamp in double keeps the cast defined.
    fields_.durationMinutes =
        std::isfinite(minutes)
            ? static_cast<int>(std::clamp(minutes, double(INT_MIN), double(INT_MAX)))
            : 0;
    // Going through SetDone also sets whether the notify box is enabled.
    SetDone(record.Done != 0);
    fields_.notify = record.Notify != 0;
    fields_.advanceMinutes = std::min<int>(record.Advance, kMaxAdvance);
    fields_.title = record.Title.str();
    OnTitleChange();
    fields_.description = DescriptionToMemo(record.Description.view());
    OnDescriptionChange();
    // Runs last, after the title and description are limited. It recomputes the end from the start
    // and the rounded duration, and fills both texts.
    OnDurationChange();
}

void EventEditorForm::ClearForNew(DateTime date) {
    fields_.startDate = goodStartDate_ = ShortDateText(date, DateSeparator());
    fields_.endDate = fields_.startDate;
    fields_.startTime = TimeTextOf(date, TimeSeparator());
    fields_.endTime = fields_.startTime;
    fields_.deleteEnabled = false;
    fields_.advanceMinutes = 0;
    SetDone(false);
    // Without settings, a new event starts with notify off.
    fields_.notify = settings_ && RemindNewEvents(*settings_);
    fields_.durationMinutes = 0;
    fields_.title.clear();
    OnTitleChange();
    fields_.description.clear();
    // Resets the repeat row, so that a new event starts with no repeat.
    RuleToRow(RepeatRule{});
    OnDurationChange();
    // Focus and OK snapshot state from an earlier dialog are cleared, so the first OnOk reads the
    // fresh fields.
    editing_ = false;
    okPressed_ = false;
}

// --- entry operations -------------------------------------------------------------------------

void EventEditorForm::ShowDayError(const std::string& dayKey, const std::string& reason,
                                   bool storing) {
    dialog_.Ask(storing ? DayWriteErrorText(dayKey, reason) : DayReadErrorText(dayKey, reason));
}

// Scans every loaded record and keeps the last match. With wholeId false, any Id starting with
// idStart matches.
int EventEditorForm::FindLoadedEvent(const std::string& idStart, bool wholeId) const {
    int found = -1;
    for (std::size_t k = 0; k < days_.DayEvents.size(); ++k) {
        const std::string_view id = days_.DayEvents[k].Id.view();
        if (wholeId ? id == idStart : id.starts_with(idStart)) found = static_cast<int>(k);
    }
    return found;
}

int EventEditorForm::NewEventForDate(DateTime date) {
    const DateParts day = DecodeDate(date);
    // A date outside years 1 to 9999 returns 0 without a message.
    if (day.year < 1 || day.year > 9999) return 0;
    const std::string key = DayKey(date);
    // A day that cannot be read, or has no room left, is said before anything is typed.
    try {
        // A returned number of 0 is taken as a day with no room left.
        if (days_.NewEventNumber(date) == 0) {
            dialog_.Ask(Tr(kDayFullMessage));
            return 0;
        }
    } catch (const ArchiveError& error) {
        ShowDayError(key, error.what(), false);
        return 0;
    }
    ClearForNew(date);

    for (;;) {
        const int result = view_.ShowModal(*this);
        if (result == kModalCancel) return 2;
        if (result == kModalAbort) return -1;
        // Any other result, kModalNone included, returns 0 with nothing stored.
        if (result != kModalOk) return 0;

        EventRecord record;
        if (!FieldsToRecord(record)) return 0;
        // The remind choice is kept as soon as OK gives a record, before storing is tried.
        if (settings_) SetRemindNewEvents(*settings_, fields_.notify);
        if (fields_.repeat != RepeatFrequency::None) {
            const int added = AddSeries(record);
            // -2 from AddSeries means a store fault that was already reported, so the dialog is
            // shown again with the same fields.
            if (added == -2) continue;
            return added;
        }
        // The day the dialog shows, which the user may have changed.
        const DateTime storeDate = DateOf(record.Start);
        const std::string storeKey = DayKey(storeDate);
        try {
            // Asked again because the user may have moved the start to another day than the one
            // checked before the dialog opened.
            const int number = days_.NewEventNumber(storeDate);
            if (number == 0) {
                dialog_.Ask(Tr(kDayFullMessage));
                return 0;
            }
            // The Id is built from the number and the day actually stored.
            record.Id.assign(MakeEventId(number, storeDate));
            days_.DayEvents.push_back(record);
            if (days_.SaveDayEvents(storeKey) == kDayFull) {
                dialog_.Ask(Tr(kDayFullMessage));
                return 0;
            }
        } catch (const ArchiveError& error) {
            // What the user typed stays in the dialog, shown again.
            ShowDayError(storeKey, error.what(), true);
            // The loop shows the dialog again. ClearForNew is not rerun, so the typed fields
            // remain.
            continue;
        }
        if (RefreshAlerts) RefreshAlerts();
        return 1;
    }
}

int EventEditorForm::EditEvent(const EventRef& ref, bool fromAlert) {
    // ShowDebugMessage is optional; it is called only when set.
    if (ShowDebugMessage) ShowDebugMessage(FormatText(Tr("Event ID: %s"), ref));
    // The ref comes from a link: only a real day key may name a file.
    SeriesId series = -1;
    DayNumber occurrenceDay = 0;
    // Occurrence ids go to EditOccurrence, whose result is returned. The plain-event path below
    // returns -1 on every exit.
    if (ReadOccurrenceId(ref, series, occurrenceDay))
        return EditOccurrence(series, occurrenceDay, fromAlert);
    const std::string key = EventRefDayKey(ref);
    // A plain ref must be exactly 12 characters and carry a valid day key.
    if (ref.size() != 12 || !IsDayKey(key)) return -1;
    try {
        days_.LoadDay(key, false, false);
    } catch (const ArchiveError& error) {
        ShowDayError(key, error.what(), false);
        return -1;
    }
    // The notes entry ("FF") is not loaded here, so it never matches.
    const int index = FindLoadedEvent(EventRefPrefix(ref), false);
    if (index < 0) return -1;
    // The whole Id is kept so that later reloads match this record exactly, not by prefix.
    const std::string id = days_.DayEvents[index].Id.str();
    EventRecord shown = days_.DayEvents[index];
    DateTime day = 0;
    // A damaged start falls back to the ref's day instead of day 0.
    if (ReadShortDate(key, day, '-')) shown.Start = SaneDateTime(shown.Start, day);
    RecordToFields(shown);
    RuleToRow(RepeatRule{});
    fields_.deleteEnabled = true;
    // Opening from an alert ticks the done box, which also disables notify.
    if (fromAlert) SetDone(true);
    editing_ = false;
    okPressed_ = false;

    for (;;) {
        const int result = view_.ShowModal(*this);
        // Cancel or kModalNone leaves without storing.
        if (result != kModalOk && result != kModalAbort) return -1;
        // "No", Enter or Escape: back to the dialog, nothing deleted.
        if (result == kModalAbort && !ConfirmDestructive(dialog_, Tr(kDeleteEventMessage)))
            continue;
        EventRecord record;
        // On kModalAbort no record is built. The delete branch below works on the stored record
        // only.
        if (result == kModalOk && !FieldsToRecord(record)) return -1;
        if (result == kModalOk && fields_.repeat != RepeatFrequency::None) {
            // The plain event becomes a series: added first, so that a refusal loses nothing.
            const int added = AddSeries(record);
            if (added == -2) continue;
            if (added != 1) return -1;
            // Once the series is added, the plain event is removed from its day. A failure here is
            // reported, but the series stays.
            try {
                days_.LoadDay(key, false, false);
                const int at = FindLoadedEvent(id, true);
                if (at >= 0) {
                    days_.DayEvents.erase(days_.DayEvents.begin() + at);
                    // When the removed event was the last one and the store counts at most one
                    // stored event, the day's events are deleted instead of saving an empty list.
                    if (days_.DayEvents.empty() && days_.StoredEventCount <= 1)
                        days_.DeleteDayEvents(ref);
                    else
                        days_.SaveDayEvents(key);
                }
            } catch (const ArchiveError& error) {
                ShowDayError(key, error.what(), true);
            }
            if (RefreshAlerts) RefreshAlerts();
            return -1;
        }
        try {
            // The day is read again so that the change applies to what is stored now.
            days_.LoadDay(key, false, false);
            // The record may have gone since the dialog opened, in which case at is -1.
            int at = FindLoadedEvent(id, true);
            if (result == kModalAbort) {
                // No message when the record has already gone.
                if (at < 0) return -1;  // gone already
                if (BeforeDeletingEvent) {
                    if (const std::string kept = BeforeDeletingEvent(key, id); !kept.empty()) {
                        dialog_.Ask(kept);
                        return -1;
                    }
                    days_.LoadDay(key, false, false);  // the trash may have given it a UID
                    at = FindLoadedEvent(id, true);
                    if (at < 0) return -1;
                }
                // at comes from the reload after BeforeDeletingEvent, so it indexes the present
                // list.
                days_.DayEvents.erase(days_.DayEvents.begin() + at);
                if (days_.DayEvents.empty() && days_.StoredEventCount <= 1) {
                    days_.DeleteDayEvents(ref);
                } else if (days_.SaveDayEvents(key) == kDayFull) {
                    dialog_.Ask(Tr(kDayFullMessage));
                    return -1;
                }
            } else if (DayKey(DateOf(record.Start)) != key) {
                // Another day typed: the event moves there (its number is the new day's).
                if (MoveEvent(days_, key, id, record).empty()) {
                    dialog_.Ask(Tr(kDayFullMessage));
                    continue;
                }
            } else {
                record.Id.assign(id);  // the id never changes
                if (at >= 0) {
                    days_.DayEvents[at] = record;
                } else {
                    // A record that vanished while the dialog was open is added back under the
                    // same Id.
                    days_.DayEvents.push_back(record);
                }
                if (days_.SaveDayEvents(key) == kDayFull) {
                    dialog_.Ask(Tr(kDayFullMessage));
                    return -1;
                }
            }
        } catch (const ArchiveError& error) {
            ShowDayError(key, error.what(), true);
            if (result == kModalOk) continue;  // the changes stay in the dialog
            return -1;
        }
        if (RefreshAlerts) RefreshAlerts();
        // Reached after a stored change, a deletion or a move; the alerts are refreshed first.
        return -1;
    }
}

}  // namespace agendix
