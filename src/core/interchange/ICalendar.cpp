/*
 * Reads iCalendar events into CalendarItems and writes items back out as iCalendar. Reading makes
 * two passes through ReadEventsOf: the first gathers VTIMEZONE definitions into a ZoneSet, the
 * second walks VCALENDAR and VEVENT blocks with CollectBlock and hands each complete VEVENT to
 * ReadEvent, which reads its times into local time and passes the item to a sink. Writing goes
 * through WriteEvent, which reuses each line as read while reading it again still gives the item's
 * values and otherwise builds a new one with TimeLine. The TZIDs used are gathered while events
 * are written, so their VTIMEZONE blocks can be placed before the events. libical parses RRULEs
 * and durations.
 */
#include "core/interchange/ICalendar.h"

#include <libical/ical.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/interchange/ContentLine.h"
#include "core/platform/DateTime.h"
#include "core/platform/TimeZone.h"

namespace agendix {
namespace {

// Done once per process: with libical's errors not fatal, an unreadable RRULE or duration comes
// back as an error value instead of ending the program.
void PrepareLibical() {
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// ---- Civil time arithmetic (proleptic Gregorian, days since 1970-01-01).

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // The year is counted from March so a leap day falls at its end; an era is 400 years of 146097
    // days, and 719468 is the day count from 0000-03-01 to 1970-01-01. 2000-03-01 gives 11017.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: 0 gives 1970-01-01.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The wall-clock fields counted as if they were UTC; no zone is applied.
std::int64_t NaiveSeconds(const LocalDateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Floor division keeps rest within 0..86399 for negative input: -1 gives 1969-12-31 23:59:59.
LocalDateTime FromNaiveSeconds(std::int64_t seconds) {
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t rest = seconds - days * 86400;
    LocalDateTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

// Uses the process's local zone; if localtime_r fails, the seconds are read as UTC wall time.
LocalDateTime LocalOfUtc(std::int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return FromNaiveSeconds(utcSeconds);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// tm_isdst -1 lets mktime decide whether summer time applies to the wall time in the process's
// zone.
std::int64_t UtcOfLocal(const LocalDateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Moves the date only; the time of day stays.
LocalDateTime AddDays(const LocalDateTime& t, std::int64_t days) {
    LocalDateTime out = t;
    CivilFromDays(DaysFromCivil(t.year, t.month, t.day) + days, out.year, out.month, out.day);
    return out;
}

// Written dates have four year digits, so only years 1 to 9999 are accepted.
bool InYearRange(const LocalDateTime& t) {
    return t.year >= 1 && t.year <= 9999;
}

// ---- Zones.

bool IsUtcName(std::string_view tzid) {
    // Compared ignoring ASCII case.
    static const std::string_view names[] = {
        "UTC",           "GMT",      "Z",         "Etc/UTC", "Etc/GMT",
        "Etc/Universal", "Etc/Zulu", "Universal", "Zulu",    "Coordinated Universal Time"};
    for (std::string_view name : names)
        if (EqualsIgnoringCase(tzid, name)) return true;
    return false;
}

// The zones one text refers to: the system's zone database (Windows names and vendor prefixes
// mapped to it) and the text's own VTIMEZONEs. The zones themselves are TimeZone's, made once per
// process, so a long VTIMEZONE that every item of a sync repeats is read and expanded once.
class ZoneSet {
  public:
    // definition: a VTIMEZONE, unfolded lines joined by "\n". The first one of a TZID counts.
    bool AddDefinition(const std::string& definition) {
        // Scans the definition's lines until the first TZID property; its unescaped value is the
        // key.
        std::string tzid;
        ContentLine line;
        std::size_t start = 0;
        while (tzid.empty() && start < definition.size()) {
            std::size_t end = definition.find('\n', start);
            if (end == std::string::npos) end = definition.size();
            // Exchange escapes the commas of "Bangkok\, Hanoi\, Jakarta" here and quotes them in
            // the TZID parameter: the unescaped value names the zone.
            if (SplitContentLine(std::string_view(definition).substr(start, end - start), line) &&
                line.name == "TZID")
                tzid = UnescapeText(line.value);
            start = end + 1;
        }
        if (tzid.empty()) return false;
        // A TZID already held keeps its first definition and still counts as added.
        if (texts_.count(tzid)) return true;
        // Only definitions that TimeZone::Defined accepts are held.
        if (!TimeZone::Defined(tzid, definition)) return false;
        texts_[tzid] = definition;
        return true;
    }

    // nullptr when the TZID names no zone known here.
    const TimeZone* Resolve(const std::string& tzid) {
        // Results are cached, nullptr included, so an unknown TZID is looked up once.
        auto found = resolved_.find(tzid);
        if (found != resolved_.end()) return found->second;
        auto own = texts_.find(tzid);
        const TimeZone* zone =
            TimeZone::Find(tzid, own == texts_.end() ? std::string_view() : own->second);
        resolved_[tzid] = zone;
        return zone;
    }

    // The text's own VTIMEZONE for a TZID that the builtin database does not know.
    const std::string* OwnDefinition(const std::string& tzid) {
        // Gives the text's own definition only when the TZID is not a UTC name and the database
        // does not know a zone by exactly that name. A name the database reaches only through a
        // mapping still gets the own text.
        auto text = texts_.find(tzid);
        if (text == texts_.end() || IsUtcName(tzid)) return nullptr;
        const TimeZone* database = TimeZone::Find(tzid);
        if (database && database->DatabaseName() == tzid) return nullptr;
        return &text->second;
    }

  private:
    // TZID to VTIMEZONE text, the first definition of each TZID.
    std::map<std::string, std::string> texts_;
    // Cache for Resolve, nullptr meaning unknown.
    std::map<std::string, const TimeZone*> resolved_;
};

// ---- Date-time values.

struct TimeValue {
    // The fields exactly as written, before any zone is applied.
    LocalDateTime wall;
    bool isDate = false;
    bool isUtc = false;
};

// at moves only on success; too little text or a non-digit fails.
bool ReadDigits(std::string_view text, std::size_t& at, int count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    at += count;
    return true;
}

// "20240105", "20240105T090000", "20240105T090000Z"; also the "2024-01-05T09:00:00" and
// seconds-less "20240105T0900" that some exporters write.
bool ParseTimeValue(std::string_view text, TimeValue& out) {
    // The separators "-" and ":" are optional and seconds may be missing: "2024-01-05T09:00" gives
    // 2024-01-05 09:00:00, neither a date nor UTC.
    out = {};
    std::size_t at = 0;
    LocalDateTime& w = out.wall;
    auto skip = [&](char c) {
        if (at < text.size() && text[at] == c) ++at;
    };
    if (!ReadDigits(text, at, 4, w.year)) return false;
    skip('-');
    if (!ReadDigits(text, at, 2, w.month)) return false;
    skip('-');
    if (!ReadDigits(text, at, 2, w.day)) return false;
    // The day is checked against the month's length, so 20230229 is rejected.
    if (w.year < 1 || w.month < 1 || w.month > 12 || w.day < 1 ||
        w.day > DaysInMonth(w.month, w.year))
        return false;
    if (at == text.size()) {
        out.isDate = true;
        return true;
    }
    if (text[at] != 'T' && text[at] != 't') return false;
    ++at;
    if (!ReadDigits(text, at, 2, w.hour)) return false;
    skip(':');
    if (!ReadDigits(text, at, 2, w.minute)) return false;
    skip(':');
    // Seconds are read only when a digit follows the minutes.
    if (at < text.size() && text[at] >= '0' && text[at] <= '9' &&
        !ReadDigits(text, at, 2, w.second))
        return false;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        out.isUtc = true;
        ++at;
    }
    // Any text left after the value, or an hour, minute or second out of range, rejects it.
    if (at != text.size() || w.hour > 23 || w.minute > 59 || w.second > 60) return false;
    if (w.second == 60) w.second = 59;  // a leap second
    return true;
}

// Encodes the wall fields as a DateTime with no zone applied.
DateTime WallDateTime(const LocalDateTime& t) {
    return EncodeDate(t.year, t.month, t.day) + EncodeTime(t.hour, t.minute, t.second);
}

// Half a second is added before decoding, so a value the zone conversion left just below a whole
// second does not lose that second when the fields are truncated.
LocalDateTime UtcToZone(const LocalDateTime& utc, const TimeZone& zone) {
    const DateTime wall = zone.FromUtc(NaiveSeconds(utc));
    const DateParts d = DecodeDate(wall + 0.5 / 86400.0);
    const TimeParts t = DecodeTime(wall + 0.5 / 86400.0);
    return {d.year, d.month, d.day, t.hour, t.minute, t.second};
}

// One date or date-time as the file means it, and as local time.
struct TimeReading {
    // The parsed value, with any conversion to a date already made.
    TimeValue value;
    // The TZID parameter as written, even when it is not used.
    std::string tzid;
    const TimeZone* zone = nullptr;  // set for a TZID that resolved (the UTC zone included)
    // A TZID was given but names no zone known here.
    bool unknownZone = false;
    // A date-time with no zone to apply: no TZID, or an unknown one.
    bool floating = false;
    // The value in the program's local time.
    LocalDateTime local;
};

// Seconds since the epoch of a zoned or UTC reading (not for dates or floating times).
std::int64_t UtcSecondsOf(const TimeReading& r, const LocalDateTime& wall) {
    // A UTC value, or one without a zone, counts its wall fields as UTC.
    if (r.value.isUtc || !r.zone) return NaiveSeconds(wall);
    return r.zone->ToUtc(WallDateTime(wall));
}

// Dates and floating times stay as written; zoned and UTC values go to UTC and then to the
// process's local time.
LocalDateTime LocalOf(const TimeReading& r, const LocalDateTime& wall) {
    if (r.value.isDate || r.floating) return wall;
    return LocalOfUtc(UtcSecondsOf(r, wall));
}

// Reads one value of a date-time property; why says what is wrong when it fails.
bool ReadTime(const ContentLine& line, std::string_view value, ZoneSet& zones, TimeReading& out,
              std::string& why) {
    out = {};
    if (!ParseTimeValue(value, out.value)) {
        why = "its " + line.name + " value \"" + std::string(value.substr(0, 40)) +
              "\" is not a date or date-time";
        return false;
    }
    const std::string* valueType = line.Find("VALUE");
    // A date-time under VALUE=DATE loses its time: "DTSTART;VALUE=DATE:20240105T090000" reads as
    // the date 2024-01-05.
    if (valueType && EqualsIgnoringCase(*valueType, "DATE") && !out.value.isDate) {
        out.value.isDate = true;  // a date-time written under VALUE=DATE: its date counts
        out.value.isUtc = false;
        out.value.wall.hour = out.value.wall.minute = out.value.wall.second = 0;
    }
    if (const std::string* tzid = line.Find("TZID")) out.tzid = *tzid;
    // The TZID matters only for a zoned date-time; it is ignored on a UTC value, and an unknown
    // zone leaves the time floating.
    if (!out.value.isDate && !out.value.isUtc) {
        if (!out.tzid.empty()) {
            out.zone = zones.Resolve(out.tzid);
            out.unknownZone = out.zone == nullptr;
        }
        out.floating = out.zone == nullptr;
    }
    out.local = LocalOf(out, out.value.wall);
    // The range check is made after conversion, so a UTC value near the year limits can fall
    // outside once shifted to local time.
    if (!InYearRange(out.local)) {
        why = "its " + line.name + " falls outside the years 1 to 9999";
        return false;
    }
    return true;
}

// Parses a whole line and reads its own value.
bool ReadTimeLine(std::string_view text, ZoneSet& zones, TimeReading& out, std::string& why) {
    ContentLine line;
    if (!SplitContentLine(text, line)) {
        why = "a line is not a content line";
        return false;
    }
    return ReadTime(line, line.value, zones, out, why);
}

// Every date of an RDATE or EXDATE line, in local time (a PERIOD counts by its start).
bool ReadDateList(std::string_view text, ZoneSet& zones, std::vector<LocalDateTime>& out,
                  std::string& why) {
    // Appends to out without clearing it, so callers can gather several lines. On a bad value it
    // stops, leaving the earlier values already appended.
    ContentLine line;
    if (!SplitContentLine(text, line)) {
        why = "a line is not a content line";
        return false;
    }
    for (std::string_view one : SplitUnescaped(line.value, ',')) {
        std::size_t slash = one.find('/');
        // A PERIOD such as "start/end" or "start/duration" counts by its start.
        if (slash != std::string_view::npos) one = one.substr(0, slash);
        TimeReading reading;
        if (!ReadTime(line, one, zones, reading, why)) return false;
        out.push_back(reading.local);
    }
    return true;
}

// icalerrno is reset so an error set while parsing does not remain for later libical calls.
// Success is judged by icaldurationtype_is_bad_duration.
bool ReadDuration(std::string_view text, icaldurationtype& out) {
    std::string value(text);
    if (value.empty()) return false;
    out = icaldurationtype_from_string(value.c_str());
    icalerrno = ICAL_NO_ERROR;
    return !icaldurationtype_is_bad_duration(out);
}

// Weeks and days count as 86400 seconds each: P1W2DT3H gives 9 * 86400 + 10800 = 788400.
std::int64_t DurationSeconds(const icaldurationtype& d) {
    std::int64_t s = (static_cast<std::int64_t>(d.weeks) * 7 + d.days) * 86400 +
                     static_cast<std::int64_t>(d.hours) * 3600 + d.minutes * 60 + d.seconds;
    return d.is_neg ? -s : s;
}

// start + duration: days and weeks on the wall clock of the start's zone, the rest in elapsed
// time, as RFC 5545 counts them.
LocalDateTime EndAfter(const TimeReading& start, const icaldurationtype& d) {
    std::int64_t sign = d.is_neg ? -1 : 1;
    std::int64_t days = sign * (static_cast<std::int64_t>(d.weeks) * 7 + d.days);
    std::int64_t seconds =
        sign * (static_cast<std::int64_t>(d.hours) * 3600 + d.minutes * 60 + d.seconds);
    LocalDateTime wall = AddDays(start.value.wall, days);
    // For a date start the time part counts only in whole days, truncated toward zero: PT36H adds
    // one day.
    if (start.value.isDate) return AddDays(wall, seconds / 86400);
    if (start.floating) return FromNaiveSeconds(NaiveSeconds(wall) + seconds);
    return LocalOfUtc(UtcSecondsOf(start, wall) + seconds);
}

// With neither DTEND nor DURATION, an all-day event lasts one day and a timed one ends at its
// start.
LocalDateTime DefaultEnd(const TimeReading& start) {
    return start.value.isDate ? AddDays(start.local, 1) : start.local;
}

// The keyword matches in any case, and the name is upper-cased with trailing spaces and tabs
// removed: "begin:vevent " gives "VEVENT".
bool IsBeginOf(std::string_view line, std::string* name) {
    if (line.size() < 6 || !EqualsIgnoringCase(line.substr(0, 6), "BEGIN:")) return false;
    *name = ToUpper(line.substr(6));
    while (!name->empty() && (name->back() == ' ' || name->back() == '\t')) name->pop_back();
    return true;
}

bool IsEndOf(std::string_view line, std::string* name) {
    if (line.size() < 4 || !EqualsIgnoringCase(line.substr(0, 4), "END:")) return false;
    *name = ToUpper(line.substr(4));
    while (!name->empty() && (name->back() == ' ' || name->back() == '\t')) name->pop_back();
    return true;
}

// Lines from to to-1 joined by "\n", the form the extra lines keep.
std::string Joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out.push_back('\n');
        out.append(lines[i]);
    }
    return out;
}

// A title short enough for a message, cut on a UTF-8 boundary.
std::string ShortTitle(std::string_view title) {
    if (title.size() <= 40) return std::string(title);
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    return std::string(title.substr(0, cut)) + "...";
}

std::string EventLabel(std::size_t lineNumber, std::string_view title) {
    std::string label = "Event at line " + std::to_string(lineNumber);
    if (!title.empty()) label += " (\"" + ShortTitle(title) + "\")";
    return label;
}

// ---- Calendar properties kept with each item, as a block of their own in its extra lines.

constexpr std::string_view kCalendarBlockBegin = "BEGIN:X-AGENDIX-CALENDAR\n";
// Calendar-level lines live in an item's extra wrapped between these two lines, so WriteEvent can
// recognise the block and leave it out of the event.
constexpr std::string_view kCalendarBlockEnd = "\nEND:X-AGENDIX-CALENDAR";

// The calendar properties copied into each item; all others at calendar level are dropped.
bool IsKeptCalendarProperty(const std::string& name) {
    return name == "METHOD" || name == "X-WR-CALNAME" || name == "X-WR-TIMEZONE" ||
           name == "X-WR-CALDESC";
}

// One line "METHOD:REQUEST" gives
// "BEGIN:X-AGENDIX-CALENDAR\nMETHOD:REQUEST\nEND:X-AGENDIX-CALENDAR"; pop_back removes the last
// "\n" before the end line is appended.
std::string CalendarPropertiesBlock(const std::vector<std::string>& lines) {
    std::string block(kCalendarBlockBegin);
    for (const std::string& line : lines) block += line + "\n";
    block.pop_back();
    return block += kCalendarBlockEnd;
}

// Only the begin and end text identify the block.
bool IsCalendarPropertiesBlock(std::string_view extra) {
    return extra.starts_with(kCalendarBlockBegin) && extra.ends_with(kCalendarBlockEnd);
}

// The first kept SUMMARY or DESCRIPTION line with parameters, or nullptr.
const std::string* KeptTextLine(const CalendarItem& item, std::string_view name) {
    // Returns a pointer into item.extra, so WriteEvent can leave out that very element by its
    // address. Only single-line entries with parameters match, which are the ones ReadEvent keeps.
    ContentLine parsed;
    for (const std::string& extra : item.extra)
        if (extra.find('\n') == std::string::npos && SplitContentLine(extra, parsed) &&
            parsed.name == name && !parsed.params.empty())
            return &extra;
    return nullptr;
}

// ---- Reading one VEVENT.

enum class BlockEnd { Complete, EndOfText, Interrupted };

// Collects the lines of the component whose BEGIN line was just read, up to its END. A BEGIN of
// VEVENT or VCALENDAR inside, or the END of VCALENDAR, means the END was lost: that line is left
// for the caller.
BlockEnd CollectBlock(LineReader& reader, const std::string& name, const std::string& beginLine,
                      std::vector<std::string>* lines) {
    // A stack of open component names, starting with the block's own.
    std::vector<std::string> open{name};
    if (lines) lines->assign(1, beginLine);
    std::string line, component;
    while (reader.Next(line)) {
        if (IsBeginOf(line, &component)) {
            if (component == "VEVENT" || component == "VCALENDAR") {
                // The line is pushed back so the caller reads this BEGIN again and starts a new
                // component there.
                reader.PushBack();
                return BlockEnd::Interrupted;
            }
            open.push_back(component);
        } else if (IsEndOf(line, &component)) {
            // The END closes the nearest open component of the same name; if there is none, it
            // closes nothing.
            std::size_t depth = open.size();
            while (depth > 0 && open[depth - 1] != component) --depth;
            if (depth == 0) {
                // An END:VCALENDAR with no matching component open ends the calendar, so the event
                // is reported as cut short.
                if (component == "VCALENDAR") {
                    reader.PushBack();
                    return BlockEnd::Interrupted;
                }
                continue;  // a stray END: not part of anything
            }
            // Inner components left open end with this one.
            while (open.size() > depth) {
                if (lines) lines->push_back("END:" + open.back());
                open.pop_back();
            }
            open.pop_back();
            if (lines) lines->push_back(line);
            if (open.empty()) return BlockEnd::Complete;
            continue;
        }
        if (lines) lines->push_back(std::move(line));
    }
    // The text ran out before the component's END.
    return BlockEnd::EndOfText;
}

// The lines of the sub-component that begins at lines[i], up to its END; i moves past it.
std::size_t SubBlockEnd(const std::vector<std::string>& lines, std::size_t i, std::size_t last) {
    // Counts depth by BEGIN and END whatever their names, and returns the index after the matching
    // END, or last if there is none.
    int depth = 0;
    std::string component;
    for (std::size_t j = i; j < last; ++j) {
        if (IsBeginOf(lines[j], &component))
            ++depth;
        else if (IsEndOf(lines[j], &component) && --depth == 0)
            return j + 1;
    }
    return last;
}

// lines[from] is BEGIN:VALARM and lines[to-1] its END; the loop bounds skip both. The first
// TRIGGER, ACTION and DESCRIPTION are taken, and everything else, nested components whole, goes to
// extra. The alarm fails only when it has no TRIGGER or the TRIGGER cannot be read.
bool ReadAlarm(const std::vector<std::string>& lines, std::size_t from, std::size_t to,
               ZoneSet& zones, CalendarAlarm& alarm, std::string& why) {
    ContentLine line;
    bool haveTrigger = false;
    bool haveAction = false;
    bool haveDescription = false;
    for (std::size_t i = from + 1; i + 1 < to; ++i) {
        std::string component;
        if (IsBeginOf(lines[i], &component)) {
            // Bounded by to-1 so a nested component cannot take the alarm's own END.
            std::size_t end = SubBlockEnd(lines, i, to - 1);
            alarm.extra.push_back(Joined(lines, i, end));
            i = end - 1;
            continue;
        }
        if (!SplitContentLine(lines[i], line)) continue;
        if (line.name == "TRIGGER" && !haveTrigger) {
            const std::string* valueType = line.Find("VALUE");
            // VALUE=DATE-TIME gives an absolute time, read in local time. Otherwise the value is
            // an offset from the start, or from the end under RELATED=END: "TRIGGER:-PT15M" gives
            // -900.
            if (valueType && EqualsIgnoringCase(*valueType, "DATE-TIME")) {
                TimeReading at;
                if (!ReadTime(line, line.value, zones, at, why)) return false;
                alarm.absolute = true;
                alarm.at = at.local;
            } else {
                icaldurationtype d;
                if (!ReadDuration(line.value, d)) {
                    why = "its TRIGGER \"" + line.value.substr(0, 40) + "\" is not a duration";
                    return false;
                }
                alarm.offsetSeconds = DurationSeconds(d);
                const std::string* related = line.Find("RELATED");
                alarm.relativeToEnd = related && EqualsIgnoringCase(*related, "END");
            }
            // The line is kept so WriteEvent can write it unchanged while it still gives the same
            // trigger.
            alarm.triggerLine = lines[i];
            haveTrigger = true;
        } else if (line.name == "ACTION" && !haveAction) {
            alarm.action = ToUpper(line.value);
            haveAction = true;
        } else if (line.name == "DESCRIPTION" && !haveDescription) {
            alarm.description = UnescapeText(line.value);
            haveDescription = true;
        } else {
            alarm.extra.push_back(lines[i]);
        }
    }
    if (!haveTrigger) why = "it has no TRIGGER";
    return haveTrigger;
}

// lines[0] is BEGIN:VEVENT. A first pass sorts the lines and keeps the time lines as text; they
// are read after it, since DTEND or DURATION can come before DTSTART. A missing or unreadable
// DTSTART, an end outside the year range or an unreadable RECURRENCE-ID skips the event; anything
// else only warns.
void ReadEvent(const std::vector<std::string>& lines, std::size_t lineNumber, ZoneSet& zones,
               CalendarParse& result, const CalendarEventSink& take) {
    CalendarItem item;
    CalendarSource source;
    source.line = lineNumber;
    ContentLine line;
    std::string startText, endText, durationText, recurrenceText;
    bool haveUid = false, haveTitle = false, haveDescription = false, haveStatus = false;
    std::vector<std::string> warnings;
    std::vector<std::pair<std::size_t, std::size_t>> alarmBlocks;
    const std::size_t last = lines.size() - 1;  // lines[last] is END:VEVENT

    for (std::size_t i = 1; i < last; ++i) {
        const std::string& text = lines[i];
        // Empty lines are dropped.
        if (text.empty()) continue;
        std::string component;
        if (IsBeginOf(text, &component)) {
            std::size_t end = SubBlockEnd(lines, i, last);
            // VALARM blocks are read after the other lines; other sub-components are kept whole as
            // multi-line extras.
            if (component == "VALARM")
                alarmBlocks.emplace_back(i, end);
            else
                item.extra.push_back(Joined(lines, i, end));
            i = end - 1;
            continue;
        }
        if (!SplitContentLine(text, line)) {
            warnings.push_back("a line that is not a content line was left out (\"" +
                               ShortTitle(text) + "\")");
            continue;
        }
        const std::string& name = line.name;
        // Only the first UID, DTSTART, DTEND, DURATION, SUMMARY, DESCRIPTION, STATUS, RRULE and
        // RECURRENCE-ID are taken; later copies fall through to extra.
        if (name == "UID" && !haveUid) {
            item.uid = UnescapeText(line.value);
            haveUid = true;
        } else if (name == "DTSTART" && startText.empty()) {
            startText = text;
        } else if (name == "DTEND" && endText.empty()) {
            endText = text;
        } else if (name == "DURATION" && durationText.empty()) {
            durationText = text;
        } else if (name == "SUMMARY" && !haveTitle) {
            item.title = UnescapeText(line.value);
            haveTitle = true;
            // LANGUAGE, ALTREP: the line rides along and goes out while it still gives the title.
            if (!line.params.empty()) item.extra.push_back(text);
        } else if (name == "DESCRIPTION" && !haveDescription) {
            item.description = UnescapeText(line.value);
            haveDescription = true;
            if (!line.params.empty()) item.extra.push_back(text);
        } else if (name == "STATUS" && !haveStatus) {
            item.status = ToUpper(line.value);
            // STATUS:COMPLETED sets done, and each X-AGENDIX-DONE line sets it to true or false,
            // so the later of these lines decides.
            if (item.status == "COMPLETED") item.done = true;
            haveStatus = true;
        } else if (name == "X-AGENDIX-DONE") {
            item.done = EqualsIgnoringCase(line.value, "TRUE");
        } else if (name == "RRULE" && item.rrule.empty()) {
            // libical reports an unreadable rule as ICAL_NO_RECURRENCE. The rule is kept as the
            // text read.
            icalrecurrencetype rule = icalrecurrencetype_from_string(line.value.c_str());
            icalerrno = ICAL_NO_ERROR;
            if (rule.freq == ICAL_NO_RECURRENCE) {
                warnings.push_back("its RRULE \"" + ShortTitle(line.value) +
                                   "\" cannot be read, so it is kept aside and the event is "
                                   "read as a single event");
                item.extra.push_back(text);
            } else {
                item.rrule = line.value;
            }
        } else if (name == "RDATE" || name == "EXDATE") {
            std::vector<LocalDateTime> dates;
            std::string why;
            if (ReadDateList(text, zones, dates, why)) {
                // The dates are stored in local time, and the lines as read are kept for writing.
                auto& target = name == "RDATE" ? item.rdates : item.exdates;
                target.insert(target.end(), dates.begin(), dates.end());
                (name == "RDATE" ? item.rdateLines : item.exdateLines).push_back(text);
            } else {
                warnings.push_back(name + ": " + why + "; the line is kept aside");
                item.extra.push_back(text);
            }
        } else if (name == "RECURRENCE-ID" && recurrenceText.empty()) {
            recurrenceText = text;
        } else if (name == "DTSTAMP") {
            // DTSTAMP is kept only on the source.
            source.stamp = line.value;  // written anew on export
        } else {
            // SEQUENCE also stays in extra; atoll gives 0 for a value that is not a number.
            if (name == "SEQUENCE") source.sequence = std::atoll(line.value.c_str());
            item.extra.push_back(text);
        }
    }

    // The label is made after the loop, so it can name the title wherever SUMMARY appeared.
    std::string label = EventLabel(lineNumber, item.title);
    if (startText.empty()) {
        result.problems.push_back(label + " skipped: it has no DTSTART.");
        return;
    }
    TimeReading start;
    std::string why;
    if (!ReadTimeLine(startText, zones, start, why)) {
        result.problems.push_back(label + " skipped: " + why + ".");
        return;
    }
    if (start.unknownZone)
        warnings.push_back("its time zone \"" + start.tzid +
                           "\" is unknown, so its times are read as local times");
    item.startLine = startText;
    item.start = start.local;
    item.allDay = start.value.isDate;
    // Only a zoned start keeps its TZID, an unknown one included; a UTC name does not, so such a
    // start goes out in UTC when rewritten.
    if (!start.value.isDate && !start.value.isUtc && !IsUtcName(start.tzid)) item.tzid = start.tzid;

    // DTEND wins over DURATION when both are present.
    item.end = DefaultEnd(start);
    if (!endText.empty()) {
        TimeReading end;
        if (!ReadTimeLine(endText, zones, end, why)) {
            warnings.push_back(why + "; the event ends at its start");
        } else {
            item.end = end.local;
            item.endLine = endText;
        }
    } else if (!durationText.empty()) {
        ContentLine durationLine;
        icaldurationtype d;
        if (!SplitContentLine(durationText, durationLine) || !ReadDuration(durationLine.value, d)) {
            warnings.push_back("its DURATION is not a duration; the event ends at its start");
        } else {
            item.end = EndAfter(start, d);
            item.endLine = durationText;
        }
    }
    // An end before the start falls back to the default end, and its line is dropped so it is not
    // written again.
    if (item.end < item.start) {
        warnings.push_back("it ends before it starts; it now ends at its start");
        item.end = DefaultEnd(start);
        item.endLine.clear();
    }
    // The start was range-checked in ReadTime; the end is checked here because EndAfter can go
    // beyond the years.
    if (!InYearRange(item.end)) {
        result.problems.push_back(label + " skipped: its end falls outside the years 1 to 9999.");
        return;
    }

    if (!recurrenceText.empty()) {
        TimeReading id;
        if (!ReadTimeLine(recurrenceText, zones, id, why)) {
            result.problems.push_back(label + " skipped: " + why + ".");
            return;
        }
        item.recurrenceId = id.local;
        item.recurrenceIdLine = recurrenceText;
    }

    // An alarm that cannot be read stays in extra as its whole text.
    for (auto [from, to] : alarmBlocks) {
        CalendarAlarm alarm;
        if (ReadAlarm(lines, from, to, zones, alarm, why)) {
            item.alarms.push_back(std::move(alarm));
        } else {
            warnings.push_back("an alarm is kept aside unread: " + why);
            item.extra.push_back(Joined(lines, from, to));
        }
    }

    // The item keeps the file's VTIMEZONE only for a TZID the database does not know by that name,
    // so a later export can write the same zone.
    if (!item.tzid.empty())
        if (const std::string* own = zones.OwnDefinition(item.tzid)) item.timezoneDefinition = *own;
    // Without a UID, the id is a hash of the whole VEVENT text, so importing the same file again
    // gives the same id.
    if (!haveUid || item.uid.empty()) item.uid = StableUid(Joined(lines, 0, lines.size()));
    for (const std::string& warning : warnings)
        result.warnings.push_back(label + ": " + warning + ".");
    source.title = item.title;
    take(std::move(item), std::move(source));
}

std::string SkippedComponentText(const std::string& name, std::size_t lineNumber) {
    std::string at = " at line " + std::to_string(lineNumber) + " skipped: ";
    if (name == "VTODO") return "To-do (VTODO)" + at + "only events are imported.";
    if (name == "VJOURNAL") return "Journal entry (VJOURNAL)" + at + "only events are imported.";
    if (name == "VFREEBUSY")
        return "Free/busy block (VFREEBUSY)" + at + "only events are imported.";
    return "Component " + ShortTitle(name) + at + "only events are imported.";
}

// ---- Writing.

std::string DateText(const LocalDateTime& t) {
    // The % operations keep each field within its width, so the text fits the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year % 10000, t.month % 100, t.day % 100);
    return text;
}

std::string DateTimeText(const LocalDateTime& t) {
    char text[16];
    // Gives for example "20240105T090000".
    std::snprintf(text, sizeof text, "T%02d%02d%02d", t.hour % 100, t.minute % 100, t.second % 100);
    return DateText(t) + text;
}

// Values holding ";", ":" or "," are quoted, as in TZID="Bangkok, Hanoi".
std::string ParameterValue(const std::string& value) {
    if (value.find_first_of(";:,") == std::string::npos) return value;
    return "\"" + value + "\"";
}

// The form a time is written in when its line as read no longer gives it.
struct TimeStyle {
    bool isDate = false;
    bool floating = false;
    std::string tzid;
};

// A date is written with VALUE=DATE and a floating time as its wall fields. Any other time goes
// from the process's local time to UTC, then to wall time in the style's zone with a TZID if that
// zone resolves. Otherwise it is written in UTC: 09:00 local at UTC+1 with no zone gives
// "DTSTART:20240105T080000Z".
std::string TimeLine(std::string_view name, const LocalDateTime& local, const TimeStyle& style,
                     ZoneSet& zones) {
    std::string line(name);
    if (style.isDate) return line + ";VALUE=DATE:" + DateText(local);
    if (style.floating) return line + ":" + DateTimeText(local);
    LocalDateTime utc = FromNaiveSeconds(UtcOfLocal(local));
    if (!style.tzid.empty()) {
        if (const TimeZone* zone = zones.Resolve(style.tzid)) {
            LocalDateTime wall = UtcToZone(utc, *zone);
            return line + ";TZID=" + ParameterValue(style.tzid) + ":" + DateTimeText(wall);
        }
    }
    return line + ":" + DateTimeText(utc) + "Z";
}

// Seconds are clamped to int, since icaldurationtype_from_int takes an int. The text libical
// returns is freed here, and "PT0S" is written if it returns none.
std::string DurationText(std::int64_t seconds) {
    if (seconds > INT_MAX) seconds = INT_MAX;
    if (seconds < -INT_MAX) seconds = -INT_MAX;
    char* text =
        icaldurationtype_as_ical_string_r(icaldurationtype_from_int(static_cast<int>(seconds)));
    std::string out = text ? text : "PT0S";
    icalmemory_free_buffer(text);
    return out;
}

// The kept TRIGGER line is read again in a minimal VALARM. It is reused only when it still gives
// the same kind of trigger and the same time, or the same offset and reference point.
bool TriggerStillHolds(const CalendarAlarm& alarm, ZoneSet& zones) {
    if (alarm.triggerLine.empty()) return false;
    CalendarAlarm again;
    std::vector<std::string> lines{"BEGIN:VALARM", alarm.triggerLine, "END:VALARM"};
    std::string why;
    if (!ReadAlarm(lines, 0, lines.size(), zones, again, why)) return false;
    return again.absolute == alarm.absolute &&
           (alarm.absolute ? again.at == alarm.at
                           : again.offsetSeconds == alarm.offsetSeconds &&
                                 again.relativeToEnd == alarm.relativeToEnd);
}

// Writes each "\n"-separated line of a multi-line extra folded, with one trailing CR dropped and
// empty lines skipped. start <= size also reaches a last line that has no "\n".
void AppendBlock(std::string& out, std::string_view block) {
    std::size_t start = 0;
    while (start <= block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string_view::npos) end = block.size();
        std::string_view one = block.substr(start, end - start);
        if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
        if (!one.empty()) AppendFolded(out, one);
        start = end + 1;
    }
}

// Records each TZID once, in first-seen order; this list decides which VTIMEZONEs are written.
void CollectTzid(std::string_view text, std::vector<std::string>& tzids) {
    ContentLine line;
    if (!SplitContentLine(text, line)) return;
    if (const std::string* tzid = line.Find("TZID"))
        if (std::find(tzids.begin(), tzids.end(), *tzid) == tzids.end()) tzids.push_back(*tzid);
}

// A VTIMEZONE for tzid: the file's own, or the builtin zone's renamed to tzid.
std::string TimezoneBlock(const std::string& tzid, const std::string* own, ZoneSet& zones) {
    // The file's own text is written as read. Otherwise the database zone's definition is written
    // with its TZID line replaced, so the block names the TZID the events use; if the zone is
    // unknown, nothing is written.
    std::string out;
    if (own) {
        AppendBlock(out, *own);
        return out;
    }
    const TimeZone* zone = zones.Resolve(tzid);
    const std::string text = zone ? zone->DatabaseDefinition() : std::string();
    if (text.empty()) return out;
    LineReader reader(text);
    std::string line;
    ContentLine parsed;
    while (reader.Next(line)) {
        if (line.empty()) continue;
        if (SplitContentLine(line, parsed) && parsed.name == "TZID")
            AppendFolded(out, "TZID:" + EscapeText(tzid));
        else
            AppendFolded(out, line);
    }
    return out;
}

void WriteEvent(std::string& out, const CalendarItem& item, const std::string& stamp,
                ZoneSet& zones, std::vector<std::string>& tzids) {
    AppendFolded(out, "BEGIN:VEVENT");
    // An item without an id gets a hash of its title and start.
    AppendFolded(
        out, "UID:" + EscapeText(item.uid.empty() ? StableUid(item.title + DateTimeText(item.start))
                                                  : item.uid));
    AppendFolded(out, "DTSTAMP:" + stamp);

    // The start as read, when it still gives the start in the same zone.
    TimeReading start;
    std::string why;
    // The stored DTSTART is reused only if reading it again gives the same local start, the same
    // all-day state and the same zone.
    bool haveOld = !item.startLine.empty() && ReadTimeLine(item.startLine, zones, start, why);
    std::string oldTzid =
        haveOld && !start.value.isDate && !start.value.isUtc && !IsUtcName(start.tzid)
            ? start.tzid
            : std::string();
    bool startHolds = haveOld && start.local == item.start && start.value.isDate == item.allDay &&
                      oldTzid == item.tzid;
    TimeStyle style;
    style.isDate = item.allDay;
    style.tzid = item.tzid;
    // A floating time stays floating; everything else without a zone goes out in UTC.
    style.floating = haveOld && item.tzid.empty() && !start.value.isDate && start.floating;
    std::string startLine =
        startHolds ? item.startLine : TimeLine("DTSTART", item.start, style, zones);
    AppendFolded(out, startLine);
    CollectTzid(startLine, tzids);

    // The end: nothing when none was read and none is needed, the DTEND or DURATION as read when
    // it still gives the end.
    std::string endLine;
    // For example, an all-day event on 2024-01-05 that was read without an end and still ends on
    // 2024-01-06 gets no DTEND.
    if (startHolds && item.endLine.empty() && item.end == DefaultEnd(start)) {
        // RFC 5545 gives the same end without a line.
    } else if (startHolds && !item.endLine.empty()) {
        // A kept DURATION is reused only if start plus duration still gives the end; a kept DTEND
        // only if it still reads as the same local end.
        ContentLine parsed;
        TimeReading end;
        icaldurationtype d;
        if (SplitContentLine(item.endLine, parsed)) {
            if (parsed.name == "DURATION") {
                if (ReadDuration(parsed.value, d) && EndAfter(start, d) == item.end)
                    endLine = item.endLine;
            } else if (ReadTimeLine(item.endLine, zones, end, why) && end.local == item.end) {
                endLine = item.endLine;
            }
        }
    }
    // Otherwise a new DTEND is made in the start's style; when the start was rewritten, a DTEND is
    // always written.
    if (endLine.empty() && !(startHolds && item.endLine.empty() && item.end == DefaultEnd(start)))
        endLine = TimeLine("DTEND", item.end, style, zones);
    if (!endLine.empty()) {
        AppendFolded(out, endLine);
        CollectTzid(endLine, tzids);
    }

    if (item.recurrenceId) {
        TimeReading id;
        // The kept RECURRENCE-ID line is reused while it still reads as the same local time.
        bool holds = !item.recurrenceIdLine.empty() &&
                     ReadTimeLine(item.recurrenceIdLine, zones, id, why) &&
                     id.local == *item.recurrenceId;
        std::string line = holds ? item.recurrenceIdLine
                                 : TimeLine("RECURRENCE-ID", *item.recurrenceId, style, zones);
        AppendFolded(out, line);
        CollectTzid(line, tzids);
    }
    // The title and description with their parameters as read while they still say the same.
    ContentLine parsedText;
    // Both point into item.extra, so the loop over extras below can skip them by address.
    const std::string* titleLine = KeptTextLine(item, "SUMMARY");
    const std::string* descriptionLine = KeptTextLine(item, "DESCRIPTION");
    // A kept line whose value still unescapes to the current text is reused with its parameters;
    // otherwise a plain line is built, and the kept one is still skipped below.
    auto textLine = [&](const std::string* kept, const char* name, const std::string& value) {
        if (kept && SplitContentLine(*kept, parsedText) && UnescapeText(parsedText.value) == value)
            return *kept;
        return name + (":" + EscapeText(value));
    };
    if (!item.title.empty()) AppendFolded(out, textLine(titleLine, "SUMMARY", item.title));
    if (!item.description.empty())
        AppendFolded(out, textLine(descriptionLine, "DESCRIPTION", item.description));
    // STATUS:COMPLETED is left out for an item not done, since reading it would mark the item
    // done.
    if (!item.status.empty() && !(item.status == "COMPLETED" && !item.done))
        AppendFolded(out, "STATUS:" + item.status);
    if (item.done) AppendFolded(out, "X-AGENDIX-DONE:TRUE");
    if (!item.rrule.empty()) AppendFolded(out, "RRULE:" + item.rrule);

    // Kept lines are reused only when every one reads and together they give exactly the current
    // dates in order. Otherwise each date gets a line of its own in the start's style.
    auto writeDates = [&](std::string_view name, const std::vector<LocalDateTime>& dates,
                          const std::vector<std::string>& lines) {
        std::vector<LocalDateTime> read;
        bool holds = true;
        for (const std::string& line : lines)
            if (!ReadDateList(line, zones, read, why)) holds = false;
        if (holds && read == dates) {
            for (const std::string& line : lines) {
                AppendFolded(out, line);
                CollectTzid(line, tzids);
            }
            return;
        }
        for (const LocalDateTime& date : dates) {
            std::string line = TimeLine(name, date, style, zones);
            AppendFolded(out, line);
            CollectTzid(line, tzids);
        }
    };
    writeDates("RDATE", item.rdates, item.rdateLines);
    writeDates("EXDATE", item.exdates, item.exdateLines);

    // The kept title and description lines were handled above, and the calendar block is written
    // once at calendar level.
    for (const std::string& extra : item.extra)
        if (&extra != titleLine && &extra != descriptionLine && !IsCalendarPropertiesBlock(extra))
            AppendBlock(out, extra);

    for (const CalendarAlarm& alarm : item.alarms) {
        AppendFolded(out, "BEGIN:VALARM");
        // ACTION defaults to DISPLAY.
        AppendFolded(out,
                     "ACTION:" + (alarm.action.empty() ? std::string("DISPLAY") : alarm.action));
        if (TriggerStillHolds(alarm, zones)) {
            AppendFolded(out, alarm.triggerLine);
        } else if (alarm.absolute) {
            // A changed absolute trigger goes out in UTC, converted from local time.
            AppendFolded(out, "TRIGGER;VALUE=DATE-TIME:" +
                                  DateTimeText(FromNaiveSeconds(UtcOfLocal(alarm.at))) + "Z");
        } else {
            AppendFolded(out, std::string("TRIGGER") + (alarm.relativeToEnd ? ";RELATED=END" : "") +
                                  ":" + DurationText(alarm.offsetSeconds));
        }
        std::string description = alarm.description;
        // A display alarm without a description gets the title, or "Reminder" when there is no
        // title.
        if (description.empty() && (alarm.action.empty() || alarm.action == "DISPLAY"))
            description = item.title.empty() ? "Reminder" : item.title;
        if (!description.empty()) AppendFolded(out, "DESCRIPTION:" + EscapeText(description));
        for (const std::string& extra : alarm.extra) AppendBlock(out, extra);
        AppendFolded(out, "END:VALARM");
    }
    AppendFolded(out, "END:VEVENT");
}

}  // namespace

// items[i] and sources[i] belong to the same event.
CalendarParse ParseCalendar(std::string_view text) {
    CalendarParse result;
    ReadCalendarEvents(text, result, [&result](CalendarItem&& item, CalendarSource&& source) {
        result.items.push_back(std::move(item));
        result.sources.push_back(std::move(source));
    });
    return result;
}

namespace {

// open gives a reader at the start of the text, once for the zones and once for the events.
void ReadEventsOf(const std::function<LineReader()>& open, CalendarParse& result,
                  const CalendarEventSink& take) {
    // open is called twice, so both passes start at the beginning of the text.
    PrepareLibical();
    ZoneSet zones;
    std::string line, component;
    bool empty = true;

    // The zones first: a VTIMEZONE may come after the events that use it.
    {
        LineReader reader = open();
        std::vector<std::string> block;
        while (reader.Next(line)) {
            // The first pass looks only at VTIMEZONE blocks; CollectBlock takes their lines so
            // their contents are not read as other lines.
            if (!IsBeginOf(line, &component) || component != "VTIMEZONE") continue;
            std::size_t at = reader.LineNumber();
            if (CollectBlock(reader, component, line, &block) != BlockEnd::Complete ||
                !zones.AddDefinition(Joined(block, 0, block.size())))
                result.warnings.push_back("Time zone at line " + std::to_string(at) +
                                          " cannot be read; events that use it may be read in "
                                          "local time.");
        }
    }

    // The second pass reads from the start again.
    LineReader reader = open();
    bool sawCalendar = false;
    bool inCalendar = false;
    std::vector<std::string> block;
    // The calendar's own properties worth keeping, given before its events as programs write
    // them; each event takes those read so far.
    std::vector<std::string> calendarLines;
    std::string calendarBlock;
    // Calendar properties belong to one VCALENDAR; they are cleared at its END or at the BEGIN of
    // another.
    auto endCalendar = [&] {
        calendarLines.clear();
        calendarBlock.clear();
        inCalendar = false;
    };
    // Each event takes the calendar properties read before it.
    const CalendarEventSink withCalendar = [&](CalendarItem&& item, CalendarSource&& source) {
        if (!calendarBlock.empty()) item.extra.push_back(calendarBlock);
        take(std::move(item), std::move(source));
    };
    while (reader.Next(line)) {
        empty = false;
        // Set before this test, so a text of blank lines alone does not count as empty.
        if (line.empty()) continue;
        if (IsBeginOf(line, &component) && component == "VCALENDAR") {
            if (inCalendar) endCalendar();  // a calendar left open: the next one goes on
            inCalendar = true;
            sawCalendar = true;
            continue;
        }
        if (IsEndOf(line, &component) && component == "VCALENDAR") {
            if (inCalendar) endCalendar();
            continue;
        }
        if (!IsBeginOf(line, &component)) {
            ContentLine parsed;
            // Top-level properties inside a calendar are kept if listed; the block is rebuilt
            // after each one. Other lines outside components are ignored.
            if (inCalendar && SplitContentLine(line, parsed) &&
                IsKeptCalendarProperty(parsed.name)) {
                calendarLines.push_back(line);
                calendarBlock = CalendarPropertiesBlock(calendarLines);
            }
            continue;
        }
        // A VEVENT without a VCALENDAR around it, as some programs hand out one event, comes in
        // too; other components count only inside a calendar.
        if (!inCalendar && component != "VEVENT") continue;
        sawCalendar = true;
        std::size_t at = reader.LineNumber();
        bool isEvent = component == "VEVENT";
        // Non-event blocks are read with nullptr only to skip their lines; VTIMEZONE goes
        // silently, since the first pass has read it.
        BlockEnd end = CollectBlock(reader, component, line, isEvent ? &block : nullptr);
        if (!isEvent) {
            if (component != "VTIMEZONE")
                result.problems.push_back(SkippedComponentText(component, at));
            continue;
        }
        // The title is looked up only for the message. The line that interrupted the event was
        // pushed back, so the loop reads it next.
        if (end != BlockEnd::Complete) {
            std::string title;
            ContentLine parsed;
            for (const std::string& one : block)
                if (SplitContentLine(one, parsed) && parsed.name == "SUMMARY") {
                    title = UnescapeText(parsed.value);
                    break;
                }
            result.problems.push_back(EventLabel(at, title) +
                                      (end == BlockEnd::EndOfText
                                           ? " skipped: the text ends before its END:VEVENT."
                                           : " skipped: it has no END:VEVENT before the next "
                                             "component begins."));
            continue;
        }
        ReadEvent(block, at, zones, result, withCalendar);
    }
    // Reported only when the text had neither a VCALENDAR nor a VEVENT.
    if (!sawCalendar)
        result.problems.push_back(empty ? "The calendar is empty."
                                        : "The text is not a calendar: it has no "
                                          "BEGIN:VCALENDAR.");
}

}  // namespace

void ReadCalendarEvents(std::string_view text, CalendarParse& result,
                        const CalendarEventSink& take) {
    ReadEventsOf([text] { return LineReader(text); }, result, take);
}

void ReadCalendarEvents(std::istream& in, CalendarParse& result, const CalendarEventSink& take) {
    // clear removes the end-of-file state left by the first pass so seekg can go back; the stream
    // must allow seeking.
    const std::streampos start = in.tellg();
    ReadEventsOf(
        [&in, start] {
            in.clear();
            in.seekg(start);
            return LineReader(in);
        },
        result, take);
}

namespace {

// The calendar properties the items brought, once each: the first value of each name, and
// METHOD only when every item came with the same one (a mix is no one invitation).
std::vector<std::string> KeptCalendarLines(const std::vector<CalendarItem>& items) {
    // Items with METHOD:REQUEST and METHOD:CANCEL give no METHOD; two with REQUEST give
    // METHOD:REQUEST at the front of the list.
    std::vector<std::string> lines, names;
    std::optional<std::string> method;
    bool oneMethod = !items.empty();
    ContentLine parsed;
    for (const CalendarItem& item : items) {
        std::string itemMethod;
        for (const std::string& extra : item.extra) {
            if (!IsCalendarPropertiesBlock(extra)) continue;
            std::string_view inner(extra);
            inner.remove_prefix(kCalendarBlockBegin.size());
            inner.remove_suffix(kCalendarBlockEnd.size());
            while (!inner.empty()) {
                // std::min turns npos into the end, so a last line without "\n" is read too.
                const std::size_t cut = std::min(inner.find('\n'), inner.size());
                const std::string_view one = inner.substr(0, cut);
                inner.remove_prefix(std::min(cut + 1, inner.size()));
                if (!SplitContentLine(one, parsed) || !IsKeptCalendarProperty(parsed.name))
                    continue;
                if (parsed.name == "METHOD") {
                    itemMethod = std::string(one);
                } else if (std::find(names.begin(), names.end(), parsed.name) == names.end()) {
                    names.push_back(parsed.name);
                    lines.emplace_back(one);
                }
            }
        }
        // The first item sets method, an empty one included; an item without METHOD or with
        // another one clears oneMethod.
        if (!method) method = itemMethod;
        if (itemMethod.empty() || *method != itemMethod) oneMethod = false;
    }
    if (oneMethod && method && !method->empty()) lines.insert(lines.begin(), *method);
    return lines;
}

// Items' own VTIMEZONEs are loaded first so their TZIDs resolve. Events are written to a separate
// string because the TZIDs they use are known only afterwards, and the VTIMEZONE blocks go before
// the events.
std::string WriteCalendarText(const std::vector<CalendarItem>& items, std::int64_t stampUnixSeconds,
                              bool calendarProperties) {
    PrepareLibical();
    ZoneSet zones;
    for (const CalendarItem& item : items)
        if (!item.timezoneDefinition.empty()) zones.AddDefinition(item.timezoneDefinition);
    // DTSTAMP is the given Unix time written in UTC.
    std::string stamp = DateTimeText(FromNaiveSeconds(stampUnixSeconds)) + "Z";

    std::string events;
    std::vector<std::string> tzids;
    for (const CalendarItem& item : items) WriteEvent(events, item, stamp, zones, tzids);

    std::string out;
    out.reserve(events.size() + 4096);
    AppendFolded(out, "BEGIN:VCALENDAR");
    AppendFolded(out, "VERSION:2.0");
    AppendFolded(out, "PRODID:-//Agendix//Agendix " AGENDIX_VERSION "//EN");
    AppendFolded(out, "CALSCALE:GREGORIAN");
    // Calendar properties are written only for a file export.
    if (calendarProperties)
        for (const std::string& line : KeptCalendarLines(items)) AppendFolded(out, line);
    for (const std::string& tzid : tzids)
        out += TimezoneBlock(tzid, zones.OwnDefinition(tzid), zones);
    out += events;
    AppendFolded(out, "END:VCALENDAR");
    return out;
}

}  // namespace

// Without calendar-level properties; WriteCalendarFile writes them.
std::string WriteCalendar(const std::vector<CalendarItem>& items, std::int64_t stampUnixSeconds) {
    return WriteCalendarText(items, stampUnixSeconds, false);
}

// Stamped with the current time.
std::string WriteCalendar(const std::vector<CalendarItem>& items) {
    return WriteCalendar(items, static_cast<std::int64_t>(std::time(nullptr)));
}

std::string WriteCalendarFile(const std::vector<CalendarItem>& items,
                              std::int64_t stampUnixSeconds) {
    return WriteCalendarText(items, stampUnixSeconds, true);
}

std::string WriteCalendarFile(const std::vector<CalendarItem>& items) {
    return WriteCalendarFile(items, static_cast<std::int64_t>(std::time(nullptr)));
}

std::string SourceLabel(const CalendarSource& source) {
    return EventLabel(source.line, source.title);
}

// Moves the RECURRENCE-ID into the front of extra, as read or as a date-time without zone, so the
// item is written as an event of its own.
CalendarItem StandaloneOccurrence(const CalendarItem& change) {
    CalendarItem item = change;
    if (item.recurrenceId) {
        item.extra.insert(item.extra.begin(),
                          item.recurrenceIdLine.empty()
                              ? "RECURRENCE-ID:" + DateTimeText(*item.recurrenceId)
                              : item.recurrenceIdLine);
        item.recurrenceId.reset();
        item.recurrenceIdLine.clear();
    }
    return item;
}

// Undoes StandaloneOccurrence: the first single-line RECURRENCE-ID in extra is read with the
// item's own zone definition and becomes the recurrence id again. If that line cannot be read, or
// there is none, the result is false.
bool OccurrenceOfStandalone(const CalendarItem& item, CalendarItem& change) {
    PrepareLibical();
    ContentLine parsed;
    for (std::size_t k = 0; k < item.extra.size(); ++k) {
        const std::string& extra = item.extra[k];
        if (extra.find('\n') != std::string::npos || !SplitContentLine(extra, parsed) ||
            parsed.name != "RECURRENCE-ID")
            continue;
        ZoneSet zones;
        if (!item.timezoneDefinition.empty()) zones.AddDefinition(item.timezoneDefinition);
        TimeReading id;
        std::string why;
        if (!ReadTimeLine(extra, zones, id, why)) return false;
        change = item;
        change.recurrenceId = id.local;
        change.recurrenceIdLine = extra;
        change.extra.erase(change.extra.begin() + static_cast<std::ptrdiff_t>(k));
        return true;
    }
    return false;
}

}  // namespace agendix
