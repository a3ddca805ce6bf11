#include "core/agenda/ReminderForm.h"

#include <algorithm>
#include <string_view>

#include "core/archive/Archive.h"
#include "core/text/Translate.h"

namespace agendix {

namespace {

bool IsBlankOrNul(char c) {
    return c == ' ' || c == '\0';
}

std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Lines as a list box takes them: CR LF, LF or CR end a line; a break at the very end adds no
// empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start =
            end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

// Characters 3 to 12 of an event Id; empty unless they are a DayKey (an Id read from a file
// names the archive to open, so it must not reach outside the day folder).
std::string DayKeyOfId(std::string_view id) {
    std::string key = EventRefDayKey(id);
    return IsDayKey(key) ? key : std::string();
}

int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits)
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    return value;
}

}  // namespace

bool IsEventDue(const EventRecord& record, DateTime now) {
    return record.Notify != 0 && record.Done == 0 &&
           record.Start - record.Advance / 24.0 / 60.0 < now;
}

std::vector<std::string> AlertLines(const EventRecord& record, const RegionalSettings& regional) {
    std::vector<std::string> lines;
    const TimeParts time = DecodeTime(record.Start);
    // TRANSLATORS: a long date and a time, "Saturday 12 December 2026" and "14:05".
    lines.push_back(
        FormatText(Tr("%s at %s"), regional.FormatLongDate(record.Start),
                   TwoDigits(time.hour) + regional.TimeSeparator() + TwoDigits(time.minute)));
    if (record.Advance > 0)
        lines.push_back(FormatText(TrPlural("Notice: %d minute", "Notice: %d minutes",
                                            static_cast<unsigned long>(record.Advance)),
                                   static_cast<int>(record.Advance)));
    lines.push_back(record.Title.str());

    std::string_view description = record.Description.view();
    // The record pads its description to 1000 bytes; the padding is no text of the user's.
    std::size_t last = description.size();
    while (last > 0 && IsBlankOrNul(description[last - 1])) --last;
    std::size_t first = 0;
    while (first < last && IsBlankOrNul(description[first])) ++first;
    if (first < last) {
        lines.push_back(kAlertSeparator);
        for (std::string& line : SplitLines(description.substr(0, last)))
            lines.push_back(std::move(line));
    }
    return lines;
}

ReminderForm::ReminderForm(DayStore& days, ReminderView& view, const Clock& clock,
                           const RegionalSettings& regional)
    : days_(days), view_(view), clock_(clock), regional_(regional) {}

void ReminderForm::Start() {
    RefreshAlerts();
    SetTimer(true, kFirstCheckMilliseconds);
}

bool ReminderForm::ReadDay(PendingDay& day) {
    int count = 0;
    try {
        count = days_.LoadDay(DayKey(day.date), false, false);
    } catch (const ArchiveError&) {
        // In use by another program, or damaged: what was read before stays, and the day is read
        // again at the next check. Its page reports a damage when it is opened.
        day.read = false;
        return false;
    }
    count = std::min<int>(count, static_cast<int>(days_.DayEvents.size()));
    day.events.assign(days_.DayEvents.begin(), days_.DayEvents.begin() + count);
    if (repeats_)
        for (const Occurrence& occurrence : repeats_->OccurrencesOn(DayNumberOf(day.date)))
            day.events.push_back(ToEventRecord(occurrence));
    day.read = true;
    return true;
}

void ReminderForm::ReadUnreadDays() {
    bool changed = false;
    for (PendingDay& day : pendingDays_)
        if (!day.read && ReadDay(day)) changed = true;
    if (changed) Flatten();
}

void ReminderForm::Flatten() {
    pendingEvents_.clear();
    for (const PendingDay& day : pendingDays_)
        pendingEvents_.insert(pendingEvents_.end(), day.events.begin(), day.events.end());
}

void ReminderForm::RefreshAlerts() {
    const DateTime now = clock_.Now();
    pendingFirstDay_ = DateOf(now);
    std::vector<PendingDay> next;
    // An alert not yet seen through (dismissed, held back by an open window, its day in use)
    // must not vanish because midnight passed or another day was edited.
    for (PendingDay& day : pendingDays_) {
        if (day.date >= pendingFirstDay_) continue;
        std::erase_if(day.events, [&](const EventRecord& r) { return !IsEventDue(r, now); });
        if (!day.read || !day.events.empty()) next.push_back(std::move(day));
    }
    for (DateTime date : {pendingFirstDay_, pendingFirstDay_ + 1}) {
        PendingDay day;
        day.date = date;
        for (PendingDay& old : pendingDays_)
            if (old.date == date) day.events = std::move(old.events);
        ReadDay(day);
        next.push_back(std::move(day));
    }
    pendingDays_ = std::move(next);
    Flatten();
}

std::string ReminderForm::FindDueEvent() const {
    return FindDueEvent({});
}

std::string ReminderForm::FindDueEvent(const std::vector<std::string>& skippedDays) const {
    const DateTime now = clock_.Now();
    for (const EventRecord& record : pendingEvents_) {
        if (!DueNow(record, now)) continue;
        const std::string key = DayKeyOfId(record.Id.view());
        if (!key.empty() &&
            std::find(skippedDays.begin(), skippedDays.end(), key) == skippedDays.end())
            return record.Id.str();
    }
    return {};
}

void ReminderForm::SetTimer(bool enabled, int milliseconds) {
    timerEnabled_ = enabled;
    timerInterval_ = milliseconds;
    view_.SetTimer(enabled, milliseconds);
}

ReminderForm::DueState ReminderForm::LoadDueEvent(const std::string& due, EventRecord& record) {
    const EventRecord* stored = nullptr;
    EventRecord occurrenceRecord;
    SeriesId series = -1;
    DayNumber day = 0;
    if (ReadOccurrenceId(due, series, day)) {
        Occurrence occurrence;
        if (repeats_ && repeats_->FindOccurrence(series, day, occurrence)) {
            occurrenceRecord = ToEventRecord(occurrence);
            stored = &occurrenceRecord;
        }
    } else {
        try {
            days_.LoadDay(DayKeyOfId(due), false, false);
        } catch (const ArchiveError&) {
            return DueState::Unreadable;
        }
        for (const EventRecord& r : days_.DayEvents) {
            if (r.Id.view() == due) {
                stored = &r;
                break;
            }
        }
    }
    // The pending copy follows the day: dropped when the day no longer holds the event (emptied
    // from a page), else replaced, so that a start moved later still alerts at its new time and
    // a stale copy hides no later alert.
    for (PendingDay& day : pendingDays_) {
        if (stored) {
            for (EventRecord& r : day.events)
                if (r.Id.view() == due) r = *stored;
        } else {
            std::erase_if(day.events, [&](const EventRecord& r) { return r.Id.view() == due; });
        }
    }
    Flatten();
    if (!stored || !DueNow(*stored, clock_.Now())) return DueState::NotDue;
    record = *stored;
    return DueState::Due;
}

void ReminderForm::OnTimer() {
    if (AlertShown() || view_.AlertVisible()) return;
    if (!view_.MainIsActiveForm()) return;
    // The two days follow the calendar: after midnight, tomorrow's events are today's and the
    // new tomorrow is read.
    if (DateOf(clock_.Now()) != pendingFirstDay_)
        RefreshAlerts();
    else
        ReadUnreadDays();
    SetTimer(timerEnabled_, kNextCheckMilliseconds);

    // A due event whose day is in use elsewhere waits for a later check; the events of other
    // days are not held up by it.
    std::vector<std::string> skippedDays;
    std::string due;
    EventRecord record;
    for (;;) {
        due = FindDueEvent(skippedDays);
        if (due.empty()) return;
        const DueState state = LoadDueEvent(due, record);
        if (state == DueState::Due) break;
        if (state == DueState::Unreadable) skippedDays.push_back(DayKeyOfId(due));
    }

    const std::vector<std::string> lines = AlertLines(record, regional_);
    SetTimer(false, kNextCheckMilliseconds);
    shownDue_ = due;
    view_.ShowAlert(lines);
}

void ReminderForm::AlertAnswered(bool accepted) {
    if (!AlertShown()) return;
    const std::string due = std::move(shownDue_);
    shownDue_.clear();
    if (accepted) OpenEvent(due);
    SetTimer(true, kNextCheckMilliseconds);
}

bool ReminderForm::MarkOccurrenceDone(const std::string& id) {
    SeriesId series = -1;
    DayNumber day = 0;
    Occurrence occurrence;
    if (!repeats_ || !ReadOccurrenceId(id, series, day) ||
        !repeats_->FindOccurrence(series, day, occurrence))
        return false;
    OccurrenceOverride change;
    change.original = day;
    change.fields.start = occurrence.start;
    change.fields.end = occurrence.end;
    change.fields.title = occurrence.title;
    change.fields.description = occurrence.description;
    change.fields.notify = occurrence.notify;
    change.fields.advance = occurrence.advance;
    change.done = true;
    if (const RepeatingEvent* stored = repeats_->Find(series))
        for (const OccurrenceOverride& old : stored->overrides)
            if (old.original == day) change.extra = old.extra;
    try {
        if (!repeats_->OverrideOccurrence(series, change)) return false;
    } catch (const ArchiveError&) {
        // The store cannot be written now: the alert comes back while the occurrence is due.
        return false;
    }
    for (PendingDay& pending : pendingDays_)
        for (EventRecord& r : pending.events)
            if (r.Id.view() == id) r.Done = 1;
    Flatten();
    return true;
}

bool ReminderForm::OpenEvent(const std::string& id) {
    if (DayKeyOfId(id).empty()) return false;
    MarkOccurrenceDone(id);
    AlertDay = Number(std::string_view(id).substr(2, 2));
    AlertMonth = Number(std::string_view(id).substr(5, 2));
    AlertYear = Number(std::string_view(id).substr(8, 4));
    AlertEventRef = id;
    view_.RequestOpen(AlertTarget{AlertDay, AlertMonth, AlertYear, AlertEventRef});
    return true;
}

bool ReminderForm::DueNow(const EventRecord& record, DateTime now) const {
    if (!IsEventDue(record, now)) return false;
    const auto snoozed = snoozedUntil_.find(record.Id.str());
    return snoozed == snoozedUntil_.end() || !(now < snoozed->second);
}

void ReminderForm::Snooze(const std::string& id, int minutes) {
    const DateTime now = clock_.Now();
    // Snoozes that ran out are of no use any more.
    std::erase_if(snoozedUntil_, [&](const auto& entry) { return !(now < entry.second); });
    if (minutes > 0) snoozedUntil_[id] = now + minutes / 24.0 / 60.0;
}

std::vector<EventRecord> ReminderForm::DueEvents() const {
    const DateTime now = clock_.Now();
    std::vector<EventRecord> due;
    for (const EventRecord& record : pendingEvents_)
        if (DueNow(record, now)) due.push_back(record);
    return due;
}

}  // namespace agendix
