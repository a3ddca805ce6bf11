/*
 * Turns a due event record into a desktop notice, and keeps the notices on screen in step with the
 * current due list. A notice holds a summary of time and title, a body of date, advance notice and
 * the first description lines, and three actions. ReminderNotices::Update shows new or changed
 * notices through the NoticeService and withdraws those whose event is no longer due. It keeps in
 * out_ what it last showed for each event Id.
 */
#include "core/agenda/ReminderNotices.h"
#include "core/text/Translate.h"

#include <set>

namespace agendix {

namespace {

// Notification bubbles are small: the description's first lines only.
constexpr int kDescriptionLines = 3;

std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    // Inserted rather than "0" + text, which GCC 12 warns on wrongly in optimised builds.
    if (text.size() < 2) text.insert(text.begin(), '0');
    return text;
}

bool IsBlankOrNul(char c) {
    return c == ' ' || c == '\0' || c == '\t';
}

std::string Trimmed(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && IsBlankOrNul(text[first])) ++first;
    while (last > first && IsBlankOrNul(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

// The description's first non-empty lines, each trimmed.
std::vector<std::string> DescriptionLines(std::string_view description) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start may equal the size, so a final empty segment is still visited; the loop stops once
    // three lines are kept, even if more remain.
    while (start <= description.size() && static_cast<int>(lines.size()) < kDescriptionLines) {
        std::size_t end = description.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = description.size();
        std::string line = Trimmed(description.substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        // For CR LF, the LF begins a segment of its own, which trims to empty and is dropped.
        start = end + 1;
    }
    return lines;
}

}  // namespace

Notice ReminderNotice(const EventRecord& record, const RegionalSettings& regional) {
    const TimeParts time = DecodeTime(record.Start);
    const std::string clock =
        TwoDigits(time.hour) + regional.TimeSeparator() + TwoDigits(time.minute);
    Notice notice;
    notice.event = record.Id.str();
    notice.summary = clock + " " + Trimmed(record.Title.view());
    notice.body = regional.FormatLongDate(record.Start) + ", " + clock;
    if (record.Advance > 0)
        notice.body += "\n" + FormatText(TrPlural("Reminder %d minute before",
                                                  "Reminder %d minutes before", record.Advance),
                                         static_cast<int>(record.Advance));
    const std::vector<std::string> lines = DescriptionLines(record.Description.view());
    // A blank line separates the heading lines from the description lines.
    if (!lines.empty()) notice.body += "\n";
    for (const std::string& line : lines) notice.body += "\n" + line;
    notice.actions = {{kNoticeOpen, Tr("Open")},
                      {kNoticeSnooze5, Tr("Snooze 5 min")},
                      {kNoticeSnooze15, Tr("Snooze 15 min")}};
    return notice;
}

std::optional<int> SnoozeMinutes(std::string_view action) {
    if (action == kNoticeSnooze5) return 5;
    if (action == kNoticeSnooze15) return 15;
    return std::nullopt;
}

bool OpensEvent(std::string_view action) {
    // kNoticeDefault opens the event just as the Open action does.
    return action == kNoticeOpen || action == kNoticeDefault;
}

ReminderNotices::ReminderNotices(NoticeService& service, const RegionalSettings& regional)
    : service_(service), regional_(regional) {}

void ReminderNotices::Update(const std::vector<EventRecord>& due) {
    std::set<std::string> dueNow;
    for (const EventRecord& record : due) {
        Notice notice = ReminderNotice(record, regional_);
        // Records with no Id are skipped, and for a repeated Id only the first record counts.
        if (notice.event.empty() || !dueNow.insert(notice.event).second) continue;
        const auto out = out_.find(notice.event);
        // A notice already out with identical content is not shown again, so unchanged events do
        // not pop up on every update.
        if (out != out_.end() && out->second == notice) continue;
        service_.Show(notice);
        out_[notice.event] = std::move(notice);
    }
    // Every notice out whose Id is not in this due list is withdrawn and forgotten.
    for (auto it = out_.begin(); it != out_.end();) {
        if (dueNow.count(it->first) == 0) {
            service_.Withdraw(it->first);
            it = out_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace agendix
