/*
 * Reads the date-times kept in an item's original content lines, converts each from its own zone
 * to the machine's zone, and writes the results back into the item's wall-clock fields. A value's
 * zone is UTC for a trailing Z, or else its TZID; the item's own zone definition is offered only
 * when that TZID is the item's. ProjectToMachineZone drives the work: MachineTime and MachineTimes
 * turn one line into wall times, Assign reports whether a field really changed, and ProjectList
 * refreshes RDATE and EXDATE lists only while their count still matches. ZoneNameOf names the
 * start's zone from the same lines without converting anything.
 */
#include "core/interchange/ICalendarZones.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/interchange/ContentLine.h"
#include "core/platform/DateTime.h"
#include "core/platform/TimeZone.h"

namespace agendix {
namespace {

// Reads exactly count ASCII digits at position at into out and moves at past them. On a short text
// or a non-digit it returns false with at unchanged, and out may then hold a partial value.
bool ReadDigits(std::string_view text, std::size_t& at, int count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    at += count;
    return true;
}

// A date-time value with its "Z" ("20240105T090000Z"; also "2024-01-05T09:00:00" and no
// seconds); false for a date or anything else.
bool ReadDateTimeValue(std::string_view text, LocalDateTime& wall, bool& utc) {
    std::size_t at = 0;
    auto skip = [&](char c) {
        if (at < text.size() && text[at] == c) ++at;
    };
    if (!ReadDigits(text, at, 4, wall.year)) return false;
    skip('-');
    if (!ReadDigits(text, at, 2, wall.month)) return false;
    skip('-');
    if (!ReadDigits(text, at, 2, wall.day)) return false;
    // The time part is required, so a bare date such as "20240105" stops here, and DATE values are
    // never converted.
    if (at == text.size() || (text[at] != 'T' && text[at] != 't')) return false;
    ++at;
    wall.second = 0;
    if (!ReadDigits(text, at, 2, wall.hour)) return false;
    skip(':');
    if (!ReadDigits(text, at, 2, wall.minute)) return false;
    skip(':');
    // Seconds are optional, and the digit test comes before reading them: "20240105T0900Z" reads
    // as 09:00:00 UTC.
    if (at < text.size() && text[at] >= '0' && text[at] <= '9' &&
        !ReadDigits(text, at, 2, wall.second))
        return false;
    utc = at < text.size() && (text[at] == 'Z' || text[at] == 'z');
    if (utc) ++at;
    // A leap second of 60 is clamped to 59 so that the range check below accepts it.
    if (wall.second == 60) wall.second = 59;
    return at == text.size() && IsValidDate(wall.year, wall.month, wall.day) && wall.hour < 24 &&
           wall.minute < 60 && wall.second < 60;
}

DateTime ToDateTime(const LocalDateTime& t) {
    return EncodeDate(t.year, t.month, t.day) + EncodeTime(t.hour, t.minute, t.second);
}

LocalDateTime ToLocal(DateTime value) {
    // Scales to seconds (86400 a day) and rounds first, so that a floating-point fraction just
    // below a whole second does not decode one second early.
    const DateTime rounded = std::round(value * 86400.0) / 86400.0;
    const DateParts d = DecodeDate(rounded);
    const TimeParts t = DecodeTime(rounded);
    return {d.year, d.month, d.day, t.hour, t.minute, t.second};
}

// The zone a line's values are in: UTC for "Z", the TZID's zone, or nullptr (floating, unknown).
const TimeZone* ZoneOf(const ContentLine& line, bool utc, const CalendarItem& item) {
    if (utc) return TimeZone::Find("UTC");
    const std::string* tzid = line.Find("TZID");
    if (!tzid) return nullptr;
    // The item's stored zone text is offered only for the TZID it was stored with; any other TZID
    // is looked up by name alone.
    return TimeZone::Find(
        *tzid, *tzid == item.tzid ? std::string_view(item.timezoneDefinition) : std::string_view());
}

// Every value of the line (a list for RDATE and EXDATE; a PERIOD counts by its start) as the
// machine's wall-clock time; false when one of them gives no instant.
bool MachineTimes(std::string_view text, const CalendarItem& item,
                  std::vector<LocalDateTime>& out) {
    ContentLine line;
    if (!SplitContentLine(text, line)) return false;
    // Any VALUE parameter other than DATE-TIME makes the whole line give false.
    if (const std::string* type = line.Find("VALUE");
        type && !EqualsIgnoringCase(*type, "DATE-TIME"))
        return false;
    for (std::string_view one : SplitUnescaped(line.value, ',')) {
        // A PERIOD written as "start/end" or "start/duration" keeps only its start.
        one = one.substr(0, one.find('/'));
        LocalDateTime wall;
        bool utc = false;
        if (!ReadDateTimeValue(one, wall, utc)) return false;
        const TimeZone* zone = ZoneOf(line, utc, item);
        // A floating time or an unknown TZID fails the whole line, so the caller leaves the
        // matching fields as they are.
        if (!zone) return false;
        out.push_back(ToLocal(ConvertWallTime(ToDateTime(wall), *zone, TimeZone::Machine())));
    }
    // An empty value list gives false.
    return !out.empty();
}

bool MachineTime(std::string_view text, const CalendarItem& item, LocalDateTime& out) {
    std::vector<LocalDateTime> times;
    // A line holding more than one value is refused where a single instant is expected.
    if (!MachineTimes(text, item, times) || times.size() != 1) return false;
    out = times[0];
    return true;
}

// Writes only when the value differs, so the result tells the caller whether the item really
// changed.
template <typename T>
bool Assign(T& target, const T& value) {
    if (target == value) return false;
    target = value;
    return true;
}

// All lines must read before anything is replaced. If stored dates were kept for three EXDATEs but
// the lines now give four values, or there are no lines, the list stays as it is.
bool ProjectList(std::vector<LocalDateTime>& dates, const std::vector<std::string>& lines,
                 const CalendarItem& item) {
    std::vector<LocalDateTime> read;
    for (const std::string& line : lines)
        if (!MachineTimes(line, item, read)) return false;
    // Only a list that still stands for the same dates is worked out anew.
    if (lines.empty() || read.size() != dates.size()) return false;
    // Replaces the whole list at once, in the order the lines gave.
    return Assign(dates, read);
}

}  // namespace

bool ProjectToMachineZone(CalendarItem& item) {
    bool changed = false;
    LocalDateTime t;
    // All-day items keep their dates. A start that does not read as an instant leaves start, end
    // and length untouched.
    if (!item.allDay && MachineTime(item.startLine, item, t)) {
        // The length is taken before start moves, so that a DURATION end can be rebuilt. For
        // example, a 90-minute event moved from 09:00 to 15:00 ends at 16:30.
        const DateTime length = ToDateTime(item.end) - ToDateTime(item.start);
        changed |= Assign(item.start, t);
        ContentLine end;
        // An end line that gives an instant is used first; only a DURATION line falls back to the
        // kept length.
        if (MachineTime(item.endLine, item, t))
            changed |= Assign(item.end, t);
        else if (SplitContentLine(item.endLine, end) && end.name == "DURATION")
            changed |= Assign(item.end, ToLocal(ToDateTime(item.start) + length));
    }
    // The recurrence id is refreshed only when it already exists and its line reads as an instant.
    if (item.recurrenceId && MachineTime(item.recurrenceIdLine, item, t))
        changed |= Assign(*item.recurrenceId, t);
    changed |= ProjectList(item.rdates, item.rdateLines, item);
    changed |= ProjectList(item.exdates, item.exdateLines, item);
    for (CalendarAlarm& alarm : item.alarms)
        if (alarm.absolute && MachineTime(alarm.triggerLine, item, t))
            changed |= Assign(alarm.at, t);
    return changed;
}

std::string ZoneNameOf(const CalendarItem& item) {
    if (item.allDay) return {};
    // A stored TZID is returned without reading the start line.
    if (!item.tzid.empty()) return item.tzid;
    ContentLine line;
    LocalDateTime wall;
    bool utc = false;
    // Only a start written with Z reports "UTC"; a floating start gives an empty name.
    if (SplitContentLine(item.startLine, line) && ReadDateTimeValue(line.value, wall, utc) && utc)
        return "UTC";
    return {};
}

}  // namespace agendix
