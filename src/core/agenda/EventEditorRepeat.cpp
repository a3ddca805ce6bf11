// The event editor's "Repeat" row and the occurrences it opens: what is kept in the RepeatStore
// rather than in a day archive.
#include <algorithm>

#include "core/agenda/EventEditorForm.h"
#include "core/archive/Archive.h"
#include "core/platform/TimeZone.h"
#include "core/util/DateEntry.h"

namespace agendix {

namespace {

// True for empty text and for text made only of spaces and control bytes (every byte at most ' ').
// Bytes are read unsigned, so UTF-8 bytes above 127 count as text.
bool IsBlankText(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

// A null store turns the row off, and SetRepeat then ignores every change.
void EventEditorForm::UseRepeats(RepeatStore* repeats) {
    repeats_ = repeats;
    fields_.repeatEnabled = repeats_ != nullptr;
}

void EventEditorForm::SetRepeat(RepeatFrequency frequency) {
    if (repeats_) fields_.repeat = frequency;
}

// Also remembers the frequency and until text as shown, so RowToRule and EditOccurrence can later
// tell whether the user changed the row. The until text is filled only for a RepeatEnd::Until
// rule.
void EventEditorForm::RuleToRow(const RepeatRule& rule) {
    fields_.repeat = rule.frequency;
    fields_.repeatUntil =
        rule.end == RepeatEnd::Until ? ShortDateText(rule.until, DateSeparator()) : std::string();
    fields_.repeatEnabled = repeats_ != nullptr;
    shownRepeat_ = fields_.repeat;
    shownUntil_ = fields_.repeatUntil;
    seriesOpen_ = rule.frequency != RepeatFrequency::None;
    seriesStart_ = rule.start;
}

// Builds a rule from the row. When the frequency is unchanged and not None, base is the starting
// point, so its other fields survive. When the until text is unchanged as well, base's end is kept
// as it stands. Any other row starts from a default RepeatRule. On failure, problem is set and
// rule is left untouched.
bool EventEditorForm::RowToRule(DayNumber startDay, const RepeatRule& base, RepeatRule& rule,
                                std::string& problem) const {
    const bool sameFrequency =
        base.frequency != RepeatFrequency::None && fields_.repeat == base.frequency;
    // A changed frequency always rereads the until text, even when that text is unchanged.
    const bool sameEnd = sameFrequency && fields_.repeatUntil == shownUntil_;
    RepeatRule made = sameFrequency ? base : RepeatRule{};
    made.frequency = fields_.repeat;
    made.start = startDay;
    if (!sameEnd) {
        // An empty or blank until text means the series never ends.
        if (IsBlankText(fields_.repeatUntil)) {
            made.end = RepeatEnd::Forever;
            made.until = 0;
        } else {
            DateTime until = 0;
            if (!ReadShortDate(NormaliseEndDate(fields_.repeatUntil), until, DateSeparator())) {
                problem =
                    Tr("The date the repeat ends on cannot be read: write it as day, month and "
                       "year, or leave it empty to repeat for ever.");
                return false;
            }
            made.end = RepeatEnd::Until;
            // The read date-time is reduced to its day number, and any count is dropped.
            made.until = DayNumberOf(until);
            made.count = 0;
        }
    }
    // This check also covers a kept base end. A series whose first day has moved past its stored
    // end is refused.
    if (made.end == RepeatEnd::Until && made.until < startDay) {
        problem = Tr("The repeat ends before the event's first day.");
        return false;
    }
    // CheckRule reports a refused rule by returning a non-empty reason.
    if (const std::string reason = CheckRule(made); !reason.empty()) {
        problem = reason;
        return false;
    }
    rule = made;
    return true;
}

void EventEditorForm::ShowRepeatError(const std::string& reason) {
    dialog_.Ask(std::string(Tr("The repeating events cannot be written:")) + "\n" + reason + "\n" +
                Tr("The changes were not stored."));
}

namespace {

// Times, notification and advance come from the record, but the title and description come from
// the form fields.
RepeatEventFields SeriesFields(const EventRecord& record, const EventEditorFields& fields) {
    RepeatEventFields made;
    made.start = record.Start;
    made.end = record.End;
    made.title = fields.title;
    made.description = fields.description;
    made.notify = record.Notify != 0;
    made.advance = record.Advance;
    return made;
}

}  // namespace

// Returns 1 when the series is stored. Returns 0 when there is no store or Add reports a negative
// result. Returns -2 when the row cannot be read or the archive fails. The empty base makes the
// whole row be read, with the rule starting on the day of record.Start.
int EventEditorForm::AddSeries(const EventRecord& record) {
    if (!repeats_) return 0;
    RepeatingEvent series;
    series.fields = SeriesFields(record, fields_);
    std::string problem;
    if (!RowToRule(DayNumberOf(record.Start), RepeatRule{}, series.rule, problem)) {
        dialog_.Ask(problem, "Ok");
        return -2;
    }
    try {
        if (repeats_->Add(series, problem) < 0) {
            dialog_.Ask(problem, "Ok");
            return 0;
        }
    } catch (const ArchiveError& error) {
        ShowRepeatError(error.what());
        return -2;
    }
    if (RefreshAlerts) RefreshAlerts();
    return 1;
}

// Any answer other than the two buttons counts as kCancelled. enterGives is the answer Enter
// produces.
int EventEditorForm::AskScope(const char* message, int enterGives) {
    Question question;
    question.text = Tr(message);
    question.first = Tr(kThisOccurrence);
    question.second = Tr(kAllOccurrences);
    question.cancel = Tr(kScopeCancel);
    question.enterGives = enterGives;
    const int answer = dialog_.AskQuestion(question);
    return answer == kFirstButton || answer == kSecondButton ? answer : kCancelled;
}

// Returns -1 on every path, including after a change is stored. The loop reopens the dialog
// whenever a step is cancelled or fails without losing the typed fields.
int EventEditorForm::EditOccurrence(SeriesId id, DayNumber day, bool fromAlert) {
    Occurrence shown;
    if (!repeats_ || !repeats_->FindOccurrence(id, day, shown)) return -1;
    RecordToFields(ToEventRecord(shown));
    // The row shows the series rule, so shownRepeat_ and shownUntil_ hold it for the change check
    // below.
    RuleToRow(repeats_->Find(id)->rule);
    fields_.deleteEnabled = true;
    if (fromAlert) SetDone(true);
    editing_ = false;
    okPressed_ = false;

    for (;;) {
        const int result = view_.ShowModal(*this);
        // Any close other than OK or Abort (delete) leaves with nothing stored.
        if (result != kModalOk && result != kModalAbort) return -1;
        EventRecord record;
        if (result == kModalOk && !FieldsToRecord(record)) return -1;
        // The series as stored now: another change may have come in while the dialog was open.
        const RepeatingEvent* stored = repeats_->Find(id);
        if (!stored) return -1;
        // Works on a copy, so a refused or failed update leaves the stored series as it was.
        RepeatingEvent series = *stored;
        try {
            if (result == kModalAbort) {
                // Enter deletes nothing either: the question is a destructive one.
                const int scope = AskScope(kDeleteScopeMessage, kCancelled);
                // Cancelling the question reopens the dialog.
                if (scope == kCancelled) continue;
                // When BeforeDeletingSeries is set and returns a text, the text is shown and the
                // series is kept.
                if (scope == kFirstButton)
                    repeats_->DeleteOccurrence(id, day);
                else if (const std::string kept =
                             BeforeDeletingSeries ? BeforeDeletingSeries(id) : std::string();
                         !kept.empty())
                    dialog_.Ask(kept);
                else
                    repeats_->Remove(id);
            } else if (fields_.repeat == RepeatFrequency::None) {
                // No longer repeating: the occurrence opened stays, as a plain event of its day,
                // stored before the series goes so that a fault loses nothing.
                const DateTime date = DateOf(record.Start);
                const std::string key = DayKey(date);
                try {
                    const int number = days_.NewEventNumber(date);
                    // A number of 0 means the day has no room left. The series is then kept.
                    if (number == 0) {
                        dialog_.Ask(kDayFullMessage);
                        return -1;
                    }
                    record.Id.assign(MakeEventId(number, date));
                    days_.DayEvents.push_back(record);
                    if (days_.SaveDayEvents(key) == kDayFull) {
                        dialog_.Ask(kDayFullMessage);
                        return -1;
                    }
                } catch (const ArchiveError& error) {
                    ShowDayError(key, error.what(), true);
                    // The series is kept and the dialog reopens.
                    continue;
                }
                // The series goes only after its occurrence is saved on its day.
                repeats_->Remove(id);
            } else {
                // One occurrence cannot have a rule of its own: a changed row is for all.
                const bool rowChanged =
                    fields_.repeat != shownRepeat_ || fields_.repeatUntil != shownUntil_;
                // A changed row always applies to all occurrences. Otherwise the user is asked,
                // and Enter gives "this occurrence".
                const int scope =
                    rowChanged ? kSecondButton : AskScope(kChangeScopeMessage, kFirstButton);
                if (scope == kCancelled) continue;  // back to the dialog, nothing stored
                const bool all = scope == kSecondButton;
                OccurrenceOverride change;
                change.original = day;
                change.fields = SeriesFields(record, fields_);
                change.done = fields_.done;
                // An override already stored for this day passes its extra on to the new one.
                for (const OccurrenceOverride& old : series.overrides)
                    if (old.original == day) change.extra = old.extra;
                if (all) {
                    // The series keeps its first day; the times of day, the length and the texts
                    // are those of the dialog.
                    const DayNumber firstDay = series.rule.start;
                    const RepeatRule base = series.rule;
                    std::string problem;
                    // The series rule is the base, so an unchanged until text keeps its stored
                    // end.
                    if (!RowToRule(firstDay, base, series.rule, problem)) {
                        dialog_.Ask(problem, "Ok");
                        continue;
                    }
                    series.fields = change.fields;
                    if (const TimeZone* zone = SeriesZone(series)) {
                        // A series with a zone keeps its time of day there: the dialog's time is
                        // read at this occurrence's instant, and its first day is a day there.
                        const DateTime wall =
                            ConvertWallTime(record.Start, TimeZone::Machine(), *zone);
                        // The day part is firstDay and the time of day is that of wall. For
                        // example, a 09:30 wall time gives firstDay at 09:30 in the zone, which is
                        // then converted back to machine time.
                        series.zoneStart = firstDay + (wall - DateOf(wall));
                        series.fields.start =
                            ConvertWallTime(series.zoneStart, *zone, TimeZone::Machine());
                    } else {
                        series.fields.start = firstDay + (record.Start - DateOf(record.Start));
                    }
                    // The length comes from the dialog. For example, 10:00 to 11:30 keeps a
                    // 90-minute length on the new start.
                    series.fields.end = series.fields.start + (record.End - record.Start);
                    // A refused update returns without writing the occurrence override.
                    if (!repeats_->Update(series, problem)) {
                        dialog_.Ask(problem, "Ok");
                        return -1;
                    }
                    // What was typed shows on this occurrence too, and its done state is its own.
                    if (shown.changed || shown.done != fields_.done)
                        repeats_->OverrideOccurrence(id, change);
                } else {
                    repeats_->OverrideOccurrence(id, change);
                }
            }
        } catch (const ArchiveError& error) {
            ShowRepeatError(error.what());
            // After an OK the dialog reopens with the typed changes. After a delete, the method
            // leaves.
            if (result == kModalOk) continue;  // the changes stay in the dialog
            return -1;
        }
        if (RefreshAlerts) RefreshAlerts();
        return -1;
    }
}

}  // namespace agendix
