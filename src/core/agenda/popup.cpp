#include "agenda/popup.h"

#include <algorithm>
#include <string_view>

#include "archive/FArchive.h"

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

bool IsEventDue(const EventRecord& record, TDateTime now) {
    return record.Notify != 0 && record.Done == 0 &&
           record.Start - record.Advance / 24.0 / 60.0 < now;
}

std::vector<std::string> AlertLines(const EventRecord& record, const RegionalSettings& regional) {
    std::vector<std::string> lines;
    const TimeParts time = DecodeTime(record.Start);
    lines.push_back(regional.FormatLongDate(record.Start) + ", ore " + TwoDigits(time.hour) +
                    regional.TimeSeparator() + TwoDigits(time.minute));
    if (record.Advance > 0)
        lines.push_back("Preavviso: " + std::to_string(record.Advance) + " minuti");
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

TPopupForm::TPopupForm(TEvent_editor& days, PopupView& view, const Clock& clock,
                       const RegionalSettings& regional)
    : days_(days), view_(view), clock_(clock), regional_(regional) {}

void TPopupForm::FormCreate() {
    RefreshAlerts();
    SetTimer(true, kFirstCheckMilliseconds);
}

void TPopupForm::RefreshAlerts() {
    pendingEvents_.clear();
    pendingFirstDay_ = DateOf(clock_.Now());
    for (TDateTime day : {pendingFirstDay_, pendingFirstDay_ + 1}) {
        int count = 0;
        try {
            count = days_.LoadDay(DayKey(day), false, false);
        } catch (const EFAError&) {
            // A damaged day cannot alert; its page reports the damage when it is opened.
            continue;
        }
        count = std::min<int>(count, static_cast<int>(days_.DayEvents.size()));
        pendingEvents_.insert(pendingEvents_.end(), days_.DayEvents.begin(),
                              days_.DayEvents.begin() + count);
    }
}

std::string TPopupForm::FindDueEvent() const {
    const TDateTime now = clock_.Now();
    for (const EventRecord& record : pendingEvents_)
        if (IsEventDue(record, now) && !DayKeyOfId(record.Id.view()).empty())
            return record.Id.str();
    return {};
}

void TPopupForm::SetTimer(bool enabled, int milliseconds) {
    timerEnabled_ = enabled;
    timerInterval_ = milliseconds;
    view_.SetTimer(enabled, milliseconds);
}

bool TPopupForm::LoadDueEvent(const std::string& due, EventRecord& record) {
    bool found = false;
    try {
        days_.LoadDay(DayKeyOfId(due), false, false);
        for (const EventRecord& stored : days_.DayEvents) {
            if (stored.Id.view() == due) {
                record = stored;
                found = IsEventDue(stored, clock_.Now());
                break;
            }
        }
    } catch (const EFAError&) {
        found = false;
    }
    if (!found) {
        // Its day was emptied from a page, or it changed since the list was made: left in the
        // list it would hide every later alert.
        std::erase_if(pendingEvents_, [&](const EventRecord& r) { return r.Id.view() == due; });
    }
    return found;
}

void TPopupForm::Timer1Timer() {
    if (view_.AlertVisible()) return;
    if (!view_.MainIsActiveForm()) return;
    // The two days follow the calendar: after midnight, tomorrow's events are today's and the
    // new tomorrow is read.
    if (DateOf(clock_.Now()) != pendingFirstDay_) RefreshAlerts();

    std::string due = FindDueEvent();
    SetTimer(timerEnabled_, kNextCheckMilliseconds);

    EventRecord record;
    while (!due.empty() && !LoadDueEvent(due, record)) due = FindDueEvent();
    if (due.empty()) return;

    const std::vector<std::string> lines = AlertLines(record, regional_);
    SetTimer(false, kNextCheckMilliseconds);
    const bool accepted = view_.ShowAlert(lines);
    if (accepted) {
        AlertDay = Number(std::string_view(due).substr(2, 2));
        AlertMonth = Number(std::string_view(due).substr(5, 2));
        AlertYear = Number(std::string_view(due).substr(8, 4));
        AlertEventRef = due;
        view_.RequestOpen(AlertTarget{AlertDay, AlertMonth, AlertYear, AlertEventRef});
    }
    SetTimer(true, kNextCheckMilliseconds);
}

}  // namespace agendix
