/*
 * Stores repeating events (series) in one archive file, with one text record per series under its
 * number and an optional identity entry under that number plus ".id", and expands the loaded
 * series into occurrences for a range of days. WriteSeriesRecord and ReadSeriesRecord turn a
 * series into the line format below and back. A zoned series keeps its times in memory as the
 * machine's wall clock and in the record as the zone's, so both functions convert on the way.
 * RepeatStore keeps the loaded series sorted by id in series_; Load fills it, and Add, Update,
 * Remove and the occurrence edits write the file, or the pending batch, before changing memory.
 * Between BeginBatch and CommitBatch, record writes, deletions and identity changes are collected
 * and then written as one archive change.
 */
#include "core/agenda/RepeatStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/agenda/NoteText.h"
#include "core/archive/Archive.h"
#include "core/platform/TimeZone.h"

// The record of one series, a UTF-8 text of lines ended by LF:
//
//   AGENDIX-REPEAT 1                       version line; a higher version is not read
//   start 2024-01-15 09:30:00              first occurrence, local time
//   end 2024-01-15 10:30:00                its end; later occurrences keep the same length
//   title Team meeting
//   description First line\nSecond line   optional
//   notify 1                               optional, 0 or 1
//   advance 15                             optional, minutes 0 to 65535
//   rule FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH   RFC 5545 RRULE value, UNTIL as a date
//   deleted 2024-02-12                     optional, any number, one day each
//   override 2024-02-15                    optional, any number: the day the rule gives, then
//    start 2024-02-16 11:00:00             its fields on lines that begin with one space:
//    end 2024-02-16 12:00:00               start, end, title (required), description,
//    title Team meeting (moved)            notify, advance, done, extra (optional)
//    done 1
//   extra X-COLOUR:red\r\nLOCATION:Room 4  optional, opaque
//
// A series with a zone is written as version 2, with two more fields after the version line:
//
//   AGENDIX-REPEAT 2
//   zone America/New_York                  the TZID the series repeats in
//   zonedefinition BEGIN:VTIMEZONE\n...    optional: the VTIMEZONE of a TZID the system's zone
//                                          database does not know
//
// and then every start and end (the series' and its overrides') is a wall-clock time of that
// zone, and the rule's days are days there. Version 1 records (no zone) are floating: the
// machine's wall-clock time, as they always were.
//
// Each line is a field name, one space and the value. In values "\\" stands for a backslash,
// "\n" and "\r" for LF and CR, and "\xHH" for any other byte below 0x20, so a value is one line.
// Every field but deleted and override is given at most once; an unknown field makes the record
// unreadable, so a field added later needs a new version.

namespace agendix {

namespace {

// The archive path is appDir followed by kFolder, "/" and kFileName; the folder is made on demand
// by EnsureFolder.
constexpr const char* kFolder = "repeat";
constexpr const char* kFileName = "repeat.agd";
// Floating series are written with the version 1 line and zoned ones with the version 2 line;
// records with a version above kRecordVersion are refused on reading.
constexpr const char* kVersionLine = "AGENDIX-REPEAT 1";
constexpr const char* kZonedVersionLine = "AGENDIX-REPEAT 2";
constexpr std::string_view kVersionWord = "AGENDIX-REPEAT ";
constexpr int kRecordVersion = 2;
// The cap matches EventRecord's Advance, which ToEventRecord stores as uint16_t.
constexpr int kMaxAdvance = 65535;
// A series' identity entry is its id followed by this suffix, so series 7 has entries "7" and
// "7.id".
constexpr std::string_view kIdentitySuffix = ".id";

// An occurrence id starts with kIdFirst[id / 62] and kIdSecond[id % 62]; with 48 and 62 characters
// this gives 2976 two-character codes, which the static_assert ties to kMaxSeries.
constexpr std::string_view kIdFirst = "ABCDEGHIJKLMNOPQRSTUVWYZabcdeghijklmnopqrstuvwyz";
constexpr std::string_view kIdSecond =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static_assert(kIdFirst.size() * kIdSecond.size() == kMaxSeries);

// ---- values ----

// Record values share the identity entries' escaping.
std::string Escape(std::string_view text) {
    return EscapeIdentityValue(text);
}

// Fills out and returns false on a bad escape; callers turn the false into a named problem.
bool Unescape(std::string_view text, std::string& out) {
    return UnescapeIdentityValue(text, out);
}

// Pads with leading zeros up to width and never cuts: Digits(7, 2) is "07" and Digits(12345, 4) is
// "12345".
std::string Digits(int value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
    return text;
}

// The "YYYY-MM-DD" form that ReadDate reads back, for example "2024-02-12".
std::string DateText(DayNumber day) {
    const DateParts d = DecodeDate(day);
    return Digits(d.year, 4) + "-" + Digits(d.month, 2) + "-" + Digits(d.day, 2);
}

// The "YYYY-MM-DD hh:mm:ss" form that ReadDateTime reads back; anything below a second is lost.
std::string DateTimeText(DateTime value) {
    // Whole seconds: the day and time of the rounded value, so 23:59:59.6 becomes the next day.
    const double seconds = std::round(value * 86400.0);
    const DateTime rounded = seconds / 86400.0;
    const TimeParts t = DecodeTime(rounded);
    return DateText(DayNumberOf(rounded)) + " " + Digits(t.hour, 2) + ":" + Digits(t.minute, 2) +
           ":" + Digits(t.second, 2);
}

// The whole text must be taken by from_chars, so "12a", " 12" and "" fail, as does a number too
// large for int; from_chars does take a leading minus.
bool ReadNumber(std::string_view text, int& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Fixed positions: four digits, '-', two digits, '-', two digits. IsValidDate refuses days a month
// lacks, so "2023-02-29" fails; on failure day is left as it was.
bool ReadDate(std::string_view text, DayNumber& day) {
    int year = 0, month = 0, dayOfMonth = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        !ReadNumber(text.substr(0, 4), year) || !ReadNumber(text.substr(5, 2), month) ||
        !ReadNumber(text.substr(8, 2), dayOfMonth) || !IsValidDate(year, month, dayOfMonth))
        return false;
    day = static_cast<DayNumber>(EncodeDate(year, month, dayOfMonth));
    return true;
}

bool ReadDateTime(std::string_view text, DateTime& value) {
    DayNumber day = 0;
    int hour = 0, minute = 0, second = 0;
    if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        !ReadDate(text.substr(0, 10), day) || !ReadNumber(text.substr(11, 2), hour) ||
        !ReadNumber(text.substr(14, 2), minute) || !ReadNumber(text.substr(17, 2), second) ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    value = day + EncodeTime(hour, minute, second);
    return true;
}

// Accepts exactly "0" or "1"; any other text, such as "true" or "01", leaves flag untouched and
// fails.
bool ReadFlag(std::string_view text, bool& flag) {
    if (text != "0" && text != "1") return false;
    flag = text == "1";
    return true;
}

// ---- records ----

void WriteFields(const RepeatEventFields& fields, const char* indent, std::string& out) {
    // Fields go out in the documented order. description, notify and advance are written only when
    // they differ from their defaults, which the reader leaves in place when the line is absent.
    // done and extra are not written here: AppendExceptions adds them after the fields.
    out += std::string(indent) + "start " + DateTimeText(fields.start) + "\n";
    out += std::string(indent) + "end " + DateTimeText(fields.end) + "\n";
    out += std::string(indent) + "title " + Escape(fields.title) + "\n";
    if (!fields.description.empty())
        out += std::string(indent) + "description " + Escape(fields.description) + "\n";
    if (fields.notify) out += std::string(indent) + "notify 1\n";
    if (fields.advance != 0)
        out += std::string(indent) + "advance " + std::to_string(fields.advance) + "\n";
}

// Reads the fields of a series (or of one override) line by line, so that each line's problem
// is named, and checks at the end that the required ones came.
class FieldReader {
  public:
    // One reader is used for the series and a fresh one for each override, because the seen flags
    // below belong to one block. isOverride decides whether a "done" line is allowed.
    explicit FieldReader(bool isOverride) : override_(isOverride) {}

    // Empty when the line was taken; otherwise why not.
    std::string Take(std::string_view name, std::string_view value, RepeatEventFields& fields,
                     bool& done, std::string& extra) {
        // Marks a field as seen and names the problem the second time, so two "title" lines in one
        // block fail at the second.
        auto once = [&](bool& seen) -> std::string {
            if (seen) return "\"" + std::string(name) + "\" is given twice";
            seen = true;
            return {};
        };
        std::string problem;
        if (name == "start") {
            if (!(problem = once(start_)).empty()) return problem;
            if (!ReadDateTime(value, fields.start)) return "\"start\" is not a date and time";
        } else if (name == "end") {
            if (!(problem = once(end_)).empty()) return problem;
            if (!ReadDateTime(value, fields.end)) return "\"end\" is not a date and time";
        } else if (name == "title") {
            if (!(problem = once(title_)).empty()) return problem;
            if (!Unescape(value, fields.title)) return "\"title\" has a bad escape";
        } else if (name == "description") {
            if (!(problem = once(description_)).empty()) return problem;
            if (!Unescape(value, fields.description)) return "\"description\" has a bad escape";
        } else if (name == "notify") {
            if (!(problem = once(notify_)).empty()) return problem;
            if (!ReadFlag(value, fields.notify)) return "\"notify\" is not 0 or 1";
        } else if (name == "advance") {
            if (!(problem = once(advance_)).empty()) return problem;
            if (!ReadNumber(value, fields.advance) || fields.advance < 0 ||
                fields.advance > kMaxAdvance)
                return "\"advance\" is not a number of minutes from 0 to 65535";
        } else if (name == "done" && override_) {
            if (!(problem = once(done_)).empty()) return problem;
            if (!ReadFlag(value, done)) return "\"done\" is not 0 or 1";
        } else if (name == "extra") {
            if (!(problem = once(extra_)).empty()) return problem;
            if (!Unescape(value, extra)) return "\"extra\" has a bad escape";
        } else {
            return "unknown field \"" + std::string(name) + "\"";
        }
        return {};
    }

    // Called after the block's last line. It reports the first missing required field, in the
    // order start, end, title, and only then compares end with start, because both are known by
    // that point.
    std::string Missing(const RepeatEventFields& fields) const {
        if (!start_) return "\"start\" is missing";
        if (!end_) return "\"end\" is missing";
        if (!title_) return "\"title\" is missing";
        if (fields.end < fields.start) return "\"end\" is before \"start\"";
        return {};
    }

  private:
    // override_ allows the "done" field; each of the other flags is true once its field has been
    // read in this block.
    bool override_;
    bool start_ = false, end_ = false, title_ = false, description_ = false;
    bool notify_ = false, advance_ = false, done_ = false, extra_ = false;
};

// NaN and infinities fail. The upper bound is one day past kLastRepeatDay, so any time on 31
// December 9999 passes.
bool InYears(DateTime value) {
    return std::isfinite(value) && value >= kFirstRepeatDay && value < kLastRepeatDay + 1.0;
}

// Why a series cannot be stored, or empty.
std::string CheckSeries(const RepeatingEvent& series) {
    // The checks run in order and the first problem is returned. A rule with frequency None is
    // refused before CheckRule, because a stored series must repeat. Each override must have its
    // times within the years, end not before start and an advance within range.
    if (!InYears(series.fields.start) || !InYears(series.fields.end))
        return "the event's dates must be in the years 1 to 9999";
    if (series.fields.end < series.fields.start) return "the event ends before it starts";
    if (series.fields.advance < 0 || series.fields.advance > kMaxAdvance)
        return "the advance notice must be 0 to 65535 minutes";
    if (series.rule.frequency == RepeatFrequency::None) return "the event does not repeat";
    const std::string problem = CheckRule(series.rule);
    if (!problem.empty()) return "the repeat rule is wrong: " + problem;
    for (const OccurrenceOverride& change : series.overrides) {
        if (!InYears(change.fields.start) || !InYears(change.fields.end) ||
            change.fields.end < change.fields.start || change.fields.advance < 0 ||
            change.fields.advance > kMaxAdvance)
            return "the changed occurrence of " + DateText(change.original) + " is wrong";
    }
    return {};
}

// After this, deleted is sorted with no repeats and overrides is sorted by original day with one
// entry per day; the binary searches in the store depend on both.
void SortExceptions(RepeatingEvent& series) {
    std::sort(series.deleted.begin(), series.deleted.end());
    series.deleted.erase(std::unique(series.deleted.begin(), series.deleted.end()),
                         series.deleted.end());
    // One change per day: the last one given wins.
    std::stable_sort(series.overrides.begin(), series.overrides.end(),
                     [](const OccurrenceOverride& a, const OccurrenceOverride& b) {
                         return a.original < b.original;
                     });
    // Example: overrides for 15 Feb, 10 Feb and 15 Feb again come out of the stable sort as 10, 15
    // (first), 15 (second), and the loop keeps 10 and 15 (second).
    std::vector<OccurrenceOverride> kept;
    for (OccurrenceOverride& change : series.overrides) {
        if (!kept.empty() && kept.back().original == change.original)
            kept.back() = std::move(change);
        else
            kept.push_back(std::move(change));
    }
    series.overrides = std::move(kept);
}

// For example, 7 gives "7.id".
std::string IdentityEntry(SeriesId id) {
    return std::to_string(id) + std::string(kIdentitySuffix);
}

// The series id an entry name stands for, or -1 for a name this store does not write.
SeriesId SeriesIdOfEntry(std::string_view name) {
    // Refuses the empty name, leading zeros ("07"), non-numbers such as "7.id", and ids from
    // kMaxSeries up, so Load and Add can tell series entries from identity entries.
    int id = 0;
    if (name.empty() || (name.size() > 1 && name[0] == '0') || !ReadNumber(name, id) || id < 0 ||
        id >= kMaxSeries)
        return -1;
    return id;
}

// Ties on start are broken by title bytes, then by series, then by rule day, so two occurrences
// compare equal only when series and day are the same.
bool OccurrenceLess(const Occurrence& a, const Occurrence& b) {
    if (a.start != b.start) return a.start < b.start;
    // Titles as unsigned bytes, as the day store sorts them.
    if (a.title != b.title)
        return std::lexicographical_compare(
            a.title.begin(), a.title.end(), b.title.begin(), b.title.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    if (a.series != b.series) return a.series < b.series;
    return a.day < b.day;
}

// start and end are passed separately because a changed occurrence keeps its own times, while an
// unchanged one gets times computed for its day.
Occurrence MakeOccurrence(const RepeatingEvent& series, DayNumber day,
                          const RepeatEventFields& fields, bool done, bool changed, DateTime start,
                          DateTime end) {
    Occurrence occurrence;
    occurrence.series = series.id;
    occurrence.day = day;
    occurrence.start = start;
    occurrence.end = end;
    occurrence.title = fields.title;
    occurrence.description = fields.description;
    occurrence.notify = fields.notify;
    occurrence.advance = fields.advance;
    occurrence.done = done;
    occurrence.changed = changed;
    return occurrence;
}

// Declared here because WriteSeriesRecord, outside this namespace, uses it before its definition
// below.
void AppendExceptions(const RepeatingEvent& series,
                      const std::vector<OccurrenceOverride>& overrides, std::string& out);

// Compares both values rounded to whole seconds, which tolerates the small errors that zone
// conversions leave in a fractional day.
bool SameSecond(DateTime a, DateTime b) {
    return std::llround(a * 86400.0) == std::llround(b * 86400.0);
}

}  // namespace

// Null for a floating series, and otherwise whatever TimeZone::Find returns for the TZID and its
// definition; every caller handles a null zone by using the machine's times as they are.
const TimeZone* SeriesZone(const RepeatingEvent& series) {
    if (series.zone.empty()) return nullptr;
    return TimeZone::Find(series.zone, series.zoneDefinition);
}

// Gives the series' start as wall-clock time in its zone. The zoneStart held in memory is kept
// while it still converts to the same machine second as fields.start, so a wall time that a fresh
// conversion back from the machine might not reproduce is not replaced. Once fields.start has
// moved, the zone time is derived again from it.
DateTime SeriesZoneStart(const RepeatingEvent& series) {
    const TimeZone* zone = SeriesZone(series);
    if (!zone) return series.fields.start;
    if (SameSecond(ConvertWallTime(series.zoneStart, *zone, TimeZone::Machine()),
                   series.fields.start))
        return series.zoneStart;
    return ConvertWallTime(series.fields.start, TimeZone::Machine(), *zone);
}

// The rule day plus the time of day of the start. For a zoned series that time is taken from
// zoneStart and the sum is converted to the machine's clock: day D with zoneStart at 09:30 is D +
// 0.3958 in the zone, then moved by the zones' difference on that day.
DateTime OccurrenceStart(const RepeatingEvent& series, DayNumber day) {
    const TimeZone* zone = SeriesZone(series);
    if (!zone) return day + TimeOf(series.fields.start);
    return ConvertWallTime(day + TimeOf(series.zoneStart), *zone, TimeZone::Machine());
}

// The rule day a machine time falls on: for a zoned series, the date of that moment on the zone's
// wall clock.
DayNumber SeriesDayOf(const RepeatingEvent& series, DateTime machineTime) {
    const TimeZone* zone = SeriesZone(series);
    if (!zone) return DayNumberOf(machineTime);
    return DayNumberOf(ConvertWallTime(machineTime, TimeZone::Machine(), *zone));
}

// A floating series is written as version 1 with its times as they are. A zoned one is written as
// version 2 with the zone lines, and its start and its overrides' starts are turned into the
// zone's wall clock.
std::string WriteSeriesRecord(const RepeatingEvent& series) {
    if (series.zone.empty()) {
        std::string out = std::string(kVersionLine) + "\n";
        WriteFields(series.fields, "", out);
        AppendExceptions(series, series.overrides, out);
        return out;
    }
    std::string out = std::string(kZonedVersionLine) + "\n";
    out += "zone " + Escape(series.zone) + "\n";
    if (!series.zoneDefinition.empty())
        out += "zonedefinition " + Escape(series.zoneDefinition) + "\n";
    // When SeriesZone returns null, the overrides below are written with the machine times they
    // have in memory.
    const TimeZone* zone = SeriesZone(series);
    RepeatEventFields fields = series.fields;
    fields.start = SeriesZoneStart(series);
    // The end keeps the length measured in machine time rather than being converted on its own.
    fields.end = fields.start + (series.fields.end - series.fields.start);
    WriteFields(fields, "", out);
    std::vector<OccurrenceOverride> overrides = series.overrides;
    if (zone)
        for (OccurrenceOverride& change : overrides) {
            const DateTime length = change.fields.end - change.fields.start;
            change.fields.start = ConvertWallTime(change.fields.start, TimeZone::Machine(), *zone);
            change.fields.end = change.fields.start + length;
        }
    AppendExceptions(series, overrides, out);
    return out;
}

namespace {

void AppendExceptions(const RepeatingEvent& series,
                      const std::vector<OccurrenceOverride>& overrides, std::string& out) {
    // ToRRule is called with its defaults, so an UNTIL is written as a date, as the record format
    // requires.
    out += "rule " + ToRRule(series.rule) + "\n";
    for (DayNumber day : series.deleted) out += "deleted " + DateText(day) + "\n";
    for (const OccurrenceOverride& change : overrides) {
        out += "override " + DateText(change.original) + "\n";
        WriteFields(change.fields, " ", out);
        if (change.done) out += " done 1\n";
        if (!change.extra.empty()) out += " extra " + Escape(change.extra) + "\n";
    }
    if (!series.extra.empty()) out += "extra " + Escape(series.extra) + "\n";
}

}  // namespace

// Parses into a local series and copies it into series only when every check passes, so on any
// problem series keeps its old value. The id is carried over from the caller, and the result is
// empty or the first problem found, naming its line where it has one.
std::string ReadSeriesRecord(std::string_view text, RepeatingEvent& series) {
    RepeatingEvent read;
    read.id = series.id;
    if (!text.starts_with(kVersionWord)) return "not a repeating event record";
    FieldReader base(false);
    std::unique_ptr<FieldReader> change;  // reads the override begun last
    bool ruleSeen = false;
    std::string ruleText;
    bool baseDone = false;  // never set: "done" belongs to an override
    int lineNumber = 0;
    std::size_t at = 0;
    // Closes the open override: checks its required fields and names its day in the problem.
    auto finishOverride = [&]() -> std::string {
        if (!change) return {};
        std::string problem = change->Missing(read.overrides.back().fields);
        change.reset();
        return problem.empty()
                   ? problem
                   : "override " + DateText(read.overrides.back().original) + ": " + problem;
    };
    // Lines are split on LF. A final LF ends the loop without an empty last line, and text with no
    // final LF still reads its last line.
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // The prefix was checked at the start; here the number after it is read. "AGENDIX-REPEAT
        // 3" is reported as written by a newer program, and "AGENDIX-REPEAT x" or 0 as a bad
        // version line.
        if (lineNumber == 1) {
            int version = 0;
            if (!ReadNumber(line.substr(kVersionWord.size()), version) || version < 1)
                return where + "bad version line";
            if (version > kRecordVersion)
                return "written by a newer version of the program (record version " +
                       std::to_string(version) + ")";
            continue;
        }
        // A blank line anywhere after the first line makes the record unreadable.
        if (line.empty()) return where + "empty line";
        // One leading space marks a field of the current override; it is removed before the name
        // and value are split.
        const bool indented = line[0] == ' ';
        if (indented) line.remove_prefix(1);
        // The name runs to the first space. A line with no space is all name with an empty value,
        // which most fields then refuse.
        const std::size_t space = line.find(' ');
        const std::string_view name = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        std::string problem;
        if (indented) {
            if (!change) return where + "an indented line outside an override";
            OccurrenceOverride& last = read.overrides.back();
            problem = change->Take(name, value, last.fields, last.done, last.extra);
            if (!problem.empty()) return where + problem;
            continue;
        }
        // Any unindented line ends the current override, so its missing fields are reported at the
        // line that follows it.
        problem = finishOverride();
        if (!problem.empty()) return where + problem;
        // An empty target counts as not seen yet; this works because an empty value is refused
        // below.
        if (name == "zone" || name == "zonedefinition") {
            std::string& target = name == "zone" ? read.zone : read.zoneDefinition;
            if (!target.empty()) return where + "\"" + std::string(name) + "\" is given twice";
            if (!Unescape(value, target) || target.empty())
                return where + "\"" + std::string(name) + "\" is empty or has a bad escape";
        } else if (name == "rule") {
            if (ruleSeen) return where + "\"rule\" is given twice";
            ruleSeen = true;
            // The rule is kept as text and read after the loop, because FromRRule needs the start
            // and the zone, which may come later in the record.
            ruleText = std::string(value);
        } else if (name == "deleted") {
            DayNumber day = 0;
            if (!ReadDate(value, day)) return where + "\"deleted\" is not a date";
            read.deleted.push_back(day);
        } else if (name == "override") {
            OccurrenceOverride added;
            if (!ReadDate(value, added.original)) return where + "\"override\" is not a date";
            read.overrides.push_back(std::move(added));
            // A fresh reader for the new override's fields.
            change = std::make_unique<FieldReader>(true);
        } else {
            // Every other name goes to the series' reader, which refuses unknown names and "done".
            problem = base.Take(name, value, read.fields, baseDone, read.extra);
            if (!problem.empty()) return where + problem;
        }
    }
    // Closes an override that ends the record.
    std::string problem = finishOverride();
    if (!problem.empty()) return "at the end: " + problem;
    problem = base.Missing(read.fields);
    if (!problem.empty()) return problem;
    if (!ruleSeen) return "\"rule\" is missing";
    if (read.zone.empty() && !read.zoneDefinition.empty())
        return "\"zonedefinition\" without \"zone\"";
    const TimeZone* zone = SeriesZone(read);
    // The start passed here is still the zone's wall clock, before the conversion below, so the
    // rule's start day and a time UNTIL are taken in the zone as the record means them.
    const RRuleReading rule = FromRRule(ruleText, read.fields.start, zone);
    if (rule.status != RRuleStatus::Read) return "\"rule\" cannot be read: " + rule.reason;
    read.rule = rule.rule;
    if (!read.zone.empty()) {
        // The record holds the zone's wall clock; memory the machine's.
        read.zoneStart = read.fields.start;
        // When the zone cannot be resolved, the times stay as read, which is the zone's wall clock
        // used as machine time.
        if (zone) {
            auto toMachine = [zone](RepeatEventFields& fields) {
                const DateTime length = fields.end - fields.start;
                fields.start = ConvertWallTime(fields.start, *zone, TimeZone::Machine());
                fields.end = fields.start + length;
            };
            toMachine(read.fields);
            for (OccurrenceOverride& change : read.overrides) toMachine(change.fields);
        }
    }
    // The parsed series must also pass the checks a new series must pass, so a record cannot hold
    // what Add would refuse.
    problem = CheckSeries(read);
    if (!problem.empty()) return problem;
    SortExceptions(read);
    series = std::move(read);
    return {};
}

// Empty for an id out of range. Example: series 100 gives kIdFirst[1] 'B' and kIdSecond[38] 'c',
// then the day's key.
std::string OccurrenceId(SeriesId series, DayNumber day) {
    if (series < 0 || series >= kMaxSeries) return {};
    std::string id;
    id += kIdFirst[series / kIdSecond.size()];
    id += kIdSecond[series % kIdSecond.size()];
    return id + DayKey(static_cast<DateTime>(day));
}

// The reverse of OccurrenceId: twelve characters, two for the series and a ten-character day key
// read as "DD-MM-YYYY". "Bc15-02-2024" gives series 1 × 62 + 38 = 100 and 15 February 2024.
// Unknown characters, a malformed key or a date that does not exist give false.
bool ReadOccurrenceId(std::string_view id, SeriesId& series, DayNumber& day) {
    if (id.size() != 12) return false;
    const std::size_t first = kIdFirst.find(id[0]);
    const std::size_t second = kIdSecond.find(id[1]);
    if (first == std::string_view::npos || second == std::string_view::npos) return false;
    const std::string_view key = id.substr(2);
    if (!IsDayKey(key) || key[2] != '-' || key[5] != '-') return false;
    int dayOfMonth = 0, month = 0, year = 0;
    if (!ReadNumber(key.substr(0, 2), dayOfMonth) || !ReadNumber(key.substr(3, 2), month) ||
        !ReadNumber(key.substr(6, 4), year) || !IsValidDate(year, month, dayOfMonth))
        return false;
    series = static_cast<SeriesId>(first * kIdSecond.size() + second);
    day = static_cast<DayNumber>(EncodeDate(year, month, dayOfMonth));
    return true;
}

// The id is the occurrence id, advance is clamped to 0 to 65535 to fit uint16_t, and the
// description goes through NoteToStoredText.
EventRecord ToEventRecord(const Occurrence& occurrence) {
    EventRecord record;
    record.Id.assign(OccurrenceId(occurrence.series, occurrence.day));
    record.Start = occurrence.start;
    record.End = occurrence.end;
    record.Done = occurrence.done ? 1 : 0;
    record.Notify = occurrence.notify ? 1 : 0;
    record.Advance = static_cast<uint16_t>(std::clamp(occurrence.advance, 0, kMaxAdvance));
    record.Title.assign(occurrence.title);
    record.Description.assign(NoteToStoredText(occurrence.description));
    return record;
}

// appDir is joined without a separator, so it must end with one.
RepeatStore::RepeatStore(const std::string& appDir)
    : appDir_(appDir), path_(appDir + kFolder + "/" + kFileName) {}

// series_ is emptied first, so after a failure it holds only what was read. Each entry that is not
// an identity is read as a series; entries that cannot be read, are damaged or hold a bad record
// are left in the file and reported in the returned list, and the others are loaded.
std::vector<std::string> RepeatStore::Load() {
    series_.clear();
    std::vector<std::string> problems;
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return problems;

    Archive archive(path_, false, ArchiveAccess::ReadOnly);
    std::vector<std::string> names;
    archive.ListEntries(names);
    std::vector<RepeatingEvent> loaded;
    std::string text;
    for (const std::string& name : names) {
        // Identities are read only by those who ask for them.
        if (name.ends_with(kIdentitySuffix) && SeriesIdOfEntry(std::string_view(name).substr(
                                                   0, name.size() - kIdentitySuffix.size())) >= 0)
            continue;
        // Names such as "abc" or "07" are reported but stay in the archive.
        const SeriesId id = SeriesIdOfEntry(name);
        const std::string where = path_ + ", entry " + name + ": ";
        if (id < 0) {
            problems.push_back(where + "not a series of this store");
            continue;
        }
        text.clear();
        const int result = archive.ReadEntryText(name, text, false);
        if (result == kEntryNotDone) {
            problems.push_back(where + "cannot be read");
            continue;
        }
        if (result == kEntryCheckDiffers) {
            // Left in the file as it is: the damage may lie in a date, where no check would see it.
            problems.push_back(where + "damaged (data check differs); not shown");
            continue;
        }
        RepeatingEvent series;
        series.id = id;
        const std::string problem = ReadSeriesRecord(text, series);
        if (!problem.empty()) {
            problems.push_back(where + problem);
            continue;
        }
        loaded.push_back(std::move(series));
    }
    // Sorted by id because Find and Add rely on that order; the archive's listing order is not
    // relied on.
    std::sort(loaded.begin(), loaded.end(),
              [](const RepeatingEvent& a, const RepeatingEvent& b) { return a.id < b.id; });
    series_ = std::move(loaded);
    return problems;
}

// Binary search on series_, which is kept sorted by id.
const RepeatingEvent* RepeatStore::Find(SeriesId id) const {
    const auto found = std::lower_bound(
        series_.begin(), series_.end(), id,
        [](const RepeatingEvent& series, SeriesId key) { return series.id < key; });
    return found != series_.end() && found->id == id ? &*found : nullptr;
}

// Goes through the const Find; the cast is sound because this is a non-const member.
RepeatingEvent* RepeatStore::FindMutable(SeriesId id) {
    return const_cast<RepeatingEvent*>(Find(id));
}

void RepeatStore::EnsureFolder() const {
    // A folder that cannot be made shows as the archive's own failure to open the file.
    std::error_code ec;
    std::filesystem::create_directories(appDir_ + kFolder, ec);
}

// A second BeginBatch without a commit does nothing. The ids that have record entries in the file
// at this point, including entries Load could not read, are kept in idsInFile_ for Add, Remove and
// ReadIdentity to consult.
void RepeatStore::BeginBatch() {
    if (batching_) return;
    idsInFile_.assign(kMaxSeries, false);
    std::error_code ec;
    if (std::filesystem::exists(path_, ec)) {
        Archive archive(path_, false, ArchiveAccess::ReadOnly);
        std::vector<std::string> names;
        archive.ListEntries(names);
        for (const std::string& name : names)
            if (const SeriesId taken = SeriesIdOfEntry(name); taken >= 0) idsInFile_[taken] = true;
    }
    batching_ = true;
}

// Turns the pending maps into one list of writes and one of deletions. Removed series also lose
// their identity entries, and a pending identity with empty text means delete. The batch state is
// reset before the archive is opened, and nothing is opened when there is nothing to do.
void RepeatStore::CommitBatch() {
    if (!batching_) return;
    batching_ = false;
    std::vector<std::pair<std::string, std::string>> writes;
    std::vector<std::string> deletes;
    for (auto& [id, record] : pendingWrites_)
        writes.emplace_back(std::to_string(id), std::move(record));
    for (SeriesId id : pendingDeletes_) {
        deletes.push_back(std::to_string(id));
        deletes.push_back(IdentityEntry(id));
    }
    for (auto& [id, text] : pendingIdentities_) {
        if (text.empty())
            deletes.push_back(IdentityEntry(id));
        else
            writes.emplace_back(IdentityEntry(id), std::move(text));
    }
    pendingWrites_.clear();
    pendingDeletes_.clear();
    pendingIdentities_.clear();
    idsInFile_.clear();
    if (writes.empty() && deletes.empty()) return;
    EnsureFolder();
    Archive archive(path_);
    // Records, identities and deletions as one change: a series never shows with another's UID.
    archive.WriteEntries(writes, deletes);
}

// Writes the record, plus the identity when one is given; with dropIdentity and no identity, an
// existing identity entry is deleted. Batched, it only records pending work and cancels a pending
// deletion of the same id.
void RepeatStore::WriteSeries(const RepeatingEvent& series, const RecordIdentity* identity,
                              bool dropIdentity) {
    std::string identityText;
    if (identity) identityText = WriteRecordIdentities({{std::to_string(series.id), *identity}});
    if (batching_) {
        pendingWrites_[series.id] = WriteSeriesRecord(series);
        pendingDeletes_.erase(series.id);
        // Empty identityText marks the identity for deletion at commit; with neither an identity
        // nor dropIdentity, any pending identity change is left as it was.
        if (identity || dropIdentity) pendingIdentities_[series.id] = identityText;
        return;
    }
    EnsureFolder();
    Archive archive(path_);
    std::vector<std::pair<std::string, std::string>> writes{
        {std::to_string(series.id), WriteSeriesRecord(series)}};
    std::vector<std::string> deletes;
    if (identity)
        writes.emplace_back(IdentityEntry(series.id), std::move(identityText));
    else if (dropIdentity && archive.HasEntry(IdentityEntry(series.id)))
        deletes.push_back(IdentityEntry(series.id));
    // A lone record is written with WriteEntryText; anything more goes through WriteEntries as one
    // change.
    if (writes.size() == 1 && deletes.empty())
        archive.WriteEntryText(writes[0].first, writes[0].second);
    else
        archive.WriteEntries(writes, deletes);
}

// Pending batch work is consulted before the file. Returns false when there is no identity, and
// throws ArchiveError when the entry cannot be read, is damaged or does not parse.
bool RepeatStore::ReadIdentity(SeriesId id, RecordIdentity& identity) const {
    std::string text;
    if (auto pending = pendingIdentities_.find(id); pending != pendingIdentities_.end()) {
        if (pending->second.empty()) return false;
        text = pending->second;
    } else if (pendingWrites_.count(id) && !idsInFile_.empty() && !idsInFile_[id]) {
        return false;  // added in this batch without one
    } else {
        std::error_code ec;
        if (!std::filesystem::exists(path_, ec)) return false;
        Archive archive(path_, false, ArchiveAccess::ReadOnly);
        const std::string name = IdentityEntry(id);
        if (!archive.HasEntry(name)) return false;
        const int result = archive.ReadEntryText(name, text, false);
        if (result != kEntryOk)
            throw ArchiveError(
                path_ + ", entry " + name + ": " +
                (result == kEntryNotDone ? "cannot be read" : "damaged (data check differs)"));
    }
    RecordIdentities read;
    const std::string problem = ReadRecordIdentities(text, read);
    if (!problem.empty())
        throw ArchiveError(path_ + ", entry " + IdentityEntry(id) + ": " + problem);
    // The entry's identities are keyed by the series id as text; a missing key means no identity.
    const auto found = read.find(std::to_string(id));
    if (found == read.end()) return false;
    identity = found->second;
    return true;
}

// The identities of the loaded series, batch-aware like ReadIdentity, but an entry that cannot be
// read or parsed is skipped and reported in problems (when given) rather than thrown.
std::map<SeriesId, RecordIdentity> RepeatStore::ReadIdentities(
    std::vector<std::string>* problems) const {
    std::map<SeriesId, RecordIdentity> identities;
    std::error_code ec;
    // With no file and no pending identities there is nothing to read.
    if (!std::filesystem::exists(path_, ec) && pendingIdentities_.empty()) return identities;
    std::unique_ptr<Archive> archive;
    if (std::filesystem::exists(path_, ec))
        archive = std::make_unique<Archive>(path_, false, ArchiveAccess::ReadOnly);
    std::string text;
    for (const RepeatingEvent& series : series_) {
        const std::string name = IdentityEntry(series.id);
        text.clear();
        if (auto pending = pendingIdentities_.find(series.id);
            pending != pendingIdentities_.end()) {
            if (pending->second.empty()) continue;
            text = pending->second;
        } else if (pendingWrites_.count(series.id) && !idsInFile_.empty() &&
                   !idsInFile_[series.id]) {
            continue;
        } else if (!archive || !archive->HasEntry(name)) {
            continue;
        } else if (archive->ReadEntryText(name, text, false) != kEntryOk) {
            if (problems) problems->push_back(path_ + ", entry " + name + ": cannot be read");
            continue;
        }
        RecordIdentities read;
        const std::string problem = ReadRecordIdentities(text, read);
        if (!problem.empty()) {
            if (problems) problems->push_back(path_ + ", entry " + name + ": " + problem);
            continue;
        }
        if (auto found = read.find(std::to_string(series.id)); found != read.end())
            identities[series.id] = found->second;
    }
    return identities;
}

// False for an id not loaded; otherwise the identity is written now, or when the batch is
// committed.
bool RepeatStore::SetIdentity(SeriesId id, const RecordIdentity& identity) {
    const RepeatingEvent* known = Find(id);
    if (!known) return false;
    const std::string text = WriteRecordIdentities({{std::to_string(id), identity}});
    if (batching_) {
        pendingIdentities_[id] = text;
        return true;
    }
    EnsureFolder();
    Archive archive(path_);
    archive.WriteEntryText(IdentityEntry(id), text);
    return true;
}

// Returns the new id, or -1 with problem set. zoneStart and rule.start are derived from
// fields.start, so the caller's values for them are not used. The lowest free id is taken, and the
// series is inserted into series_ in id order.
SeriesId RepeatStore::Add(RepeatingEvent series, std::string& problem,
                          const RecordIdentity* identity) {
    if (!series.zone.empty()) series.zoneStart = SeriesZoneStart(series);
    series.rule.start = DayNumberOf(series.zone.empty() ? series.fields.start : series.zoneStart);
    problem = CheckSeries(series);
    if (!problem.empty()) return -1;
    SortExceptions(series);
    if (batching_) {
        // Ids with entries in the file when the batch began, ids loaded and ids pending deletion
        // are all taken, so no id is reused before the commit.
        std::vector<bool> used = idsInFile_;
        for (const RepeatingEvent& known : series_) used[known.id] = true;
        for (const auto& pending : pendingDeletes_) used[pending] = true;
        const auto free = std::find(used.begin(), used.end(), false);
        if (free == used.end()) {
            problem = "there is no room for more repeating events";
            return -1;
        }
        series.id = static_cast<SeriesId>(free - used.begin());
        WriteSeries(series, identity, true);
    } else {
        EnsureFolder();
        // Ids are read from the file's current entries, so an entry Load could not read keeps its
        // id.
        Archive archive(path_);
        // Ids of entries that could not be read are taken too: their records stay.
        std::vector<std::string> names;
        archive.ListEntries(names);
        std::vector<bool> used(kMaxSeries, false);
        for (const std::string& name : names) {
            const SeriesId taken = SeriesIdOfEntry(name);
            if (taken >= 0) used[taken] = true;
        }
        for (const RepeatingEvent& known : series_) used[known.id] = true;
        const auto free = std::find(used.begin(), used.end(), false);
        if (free == used.end()) {
            problem = "there is no room for more repeating events";
            return -1;
        }
        series.id = static_cast<SeriesId>(free - used.begin());
        std::vector<std::pair<std::string, std::string>> writes{
            {std::to_string(series.id), WriteSeriesRecord(series)}};
        if (identity)
            writes.emplace_back(IdentityEntry(series.id),
                                WriteRecordIdentities({{std::to_string(series.id), *identity}}));
        // An identity left by an earlier series of this id is not this one's.
        archive.WriteEntries(writes, {IdentityEntry(series.id)});
    }
    const SeriesId id = series.id;
    // upper_bound keeps series_ sorted by id.
    series_.insert(
        std::upper_bound(series_.begin(), series_.end(), id,
                         [](SeriesId key, const RepeatingEvent& known) { return key < known.id; }),
        std::move(series));
    return id;
}

// The series must already be loaded. As in Add, zoneStart and rule.start are derived again from
// fields.start. The record is written before the copy in memory is replaced, and an identity is
// written only when one is given.
bool RepeatStore::Update(const RepeatingEvent& series, std::string& problem,
                         const RecordIdentity* identity) {
    RepeatingEvent* known = FindMutable(series.id);
    if (!known) {
        problem = "the repeating event is no longer there";
        return false;
    }
    RepeatingEvent changed = series;
    if (!changed.zone.empty()) changed.zoneStart = SeriesZoneStart(changed);
    changed.rule.start =
        DayNumberOf(changed.zone.empty() ? changed.fields.start : changed.zoneStart);
    problem = CheckSeries(changed);
    if (!problem.empty()) return false;
    SortExceptions(changed);
    WriteSeries(changed, identity, false);
    *known = std::move(changed);
    return true;
}

// Returns false for an id not loaded. Batched, any pending write or identity for the id is
// dropped, and deletion is queued only when the file had its record when the batch began;
// otherwise both entries are deleted at once.
bool RepeatStore::Remove(SeriesId id) {
    RepeatingEvent* known = FindMutable(id);
    if (!known) return false;
    if (batching_) {
        pendingWrites_.erase(id);
        pendingIdentities_.erase(id);
        if (idsInFile_[id]) pendingDeletes_.insert(id);
    } else {
        Archive archive(path_);
        archive.WriteEntries({}, {std::to_string(id), IdentityEntry(id)});
    }
    // The position comes from the pointer Find returned into series_.
    series_.erase(series_.begin() + (known - series_.data()));
    return true;
}

// Refuses a day the rule does not give or that is already deleted. An override of that day is
// dropped with it, and the day is inserted in order so deleted stays sorted.
bool RepeatStore::DeleteOccurrence(SeriesId id, DayNumber day) {
    RepeatingEvent* known = FindMutable(id);
    if (!known || !IsOccurrence(known->rule, day) ||
        std::binary_search(known->deleted.begin(), known->deleted.end(), day))
        return false;
    RepeatingEvent changed = *known;
    changed.deleted.insert(std::lower_bound(changed.deleted.begin(), changed.deleted.end(), day),
                           day);
    std::erase_if(changed.overrides,
                  [day](const OccurrenceOverride& change) { return change.original == day; });
    WriteSeries(changed, nullptr, false);
    *known = std::move(changed);
    return true;
}

// Refuses a day the rule does not give or that is deleted. An earlier change of the same day is
// replaced, and the new one must pass CheckSeries, or nothing changes and false is returned.
bool RepeatStore::OverrideOccurrence(SeriesId id, const OccurrenceOverride& change) {
    RepeatingEvent* known = FindMutable(id);
    if (!known || !IsOccurrence(known->rule, change.original) ||
        std::binary_search(known->deleted.begin(), known->deleted.end(), change.original))
        return false;
    RepeatingEvent changed = *known;
    std::erase_if(changed.overrides,
                  [&](const OccurrenceOverride& old) { return old.original == change.original; });
    changed.overrides.push_back(change);
    if (!CheckSeries(changed).empty()) return false;
    SortExceptions(changed);
    WriteSeries(changed, nullptr, false);
    *known = std::move(changed);
    return true;
}

// False when the day is not an occurrence or is deleted. A change of the day wins; otherwise the
// start is computed for the day and the end keeps the series' length.
bool RepeatStore::FindOccurrence(SeriesId id, DayNumber day, Occurrence& occurrence) const {
    const RepeatingEvent* series = Find(id);
    if (!series || !IsOccurrence(series->rule, day) ||
        std::binary_search(series->deleted.begin(), series->deleted.end(), day))
        return false;
    for (const OccurrenceOverride& change : series->overrides) {
        if (change.original == day) {
            occurrence = MakeOccurrence(*series, day, change.fields, change.done, true,
                                        change.fields.start, change.fields.end);
            return true;
        }
    }
    const DateTime start = OccurrenceStart(*series, day);
    occurrence = MakeOccurrence(*series, day, series->fields, false, false, start,
                                start + (series->fields.end - series->fields.start));
    return true;
}

// One day's occurrences, in OccurrenceLess order.
std::vector<Occurrence> RepeatStore::OccurrencesOn(DayNumber day) const {
    return OccurrencesBetween(day, day);
}

// For each series, the rule's days in range except deleted and changed ones, then the changed
// occurrences that start in the range; the result is sorted by OccurrenceLess.
std::vector<Occurrence> RepeatStore::OccurrencesBetween(DayNumber firstDay,
                                                        DayNumber lastDay) const {
    std::vector<Occurrence> found;
    std::vector<DayNumber> days;
    for (const RepeatingEvent& series : series_) {
        // A zone's day starts up to a day and more before or after the machine's: its rule is
        // expanded over a wider range, and its occurrences kept by the machine's day they fall on.
        const bool zoned = SeriesZone(series) != nullptr;
        // For a zoned series, range 10 to 12 is expanded over days 8 to 14, and then only starts
        // falling on machine days 10 to 12 are kept.
        const DayNumber margin = zoned ? 2 : 0;
        // Nothing to expand for a range before the series starts.
        if (lastDay + margin < series.rule.start && series.overrides.empty()) continue;
        days.clear();
        // The widened range is clamped to the days a rule may reach.
        AppendOccurrences(series.rule, std::max(firstDay - margin, kFirstRepeatDay),
                          std::min(lastDay + margin, kLastRepeatDay), days);
        const DateTime length = series.fields.end - series.fields.start;
        for (DayNumber day : days) {
            // Deleted days and days with a change are skipped here; a change is shown by the loop
            // below on the day it starts.
            if (std::binary_search(series.deleted.begin(), series.deleted.end(), day)) continue;
            const auto change = std::lower_bound(
                series.overrides.begin(), series.overrides.end(), day,
                [](const OccurrenceOverride& o, DayNumber key) { return o.original < key; });
            if (change != series.overrides.end() && change->original == day) continue;
            const DateTime start = OccurrenceStart(series, day);
            // Only a zoned series can put an occurrence on another machine day than its rule day;
            // a floating one's days are already in range.
            if (zoned && (DayNumberOf(start) < firstDay || DayNumberOf(start) > lastDay)) continue;
            found.push_back(
                MakeOccurrence(series, day, series.fields, false, false, start, start + length));
        }
        // Changed occurrences show on the day they start, wherever the rule put them.
        for (const OccurrenceOverride& change : series.overrides) {
            // Shown by its own start day, so a change of a rule day outside the range still
            // appears when it is moved into the range.
            const DayNumber shownOn = DayNumberOf(change.fields.start);
            if (shownOn < firstDay || shownOn > lastDay) continue;
            // A change whose rule day is deleted, or that the rule no longer gives, is not shown.
            if (std::binary_search(series.deleted.begin(), series.deleted.end(), change.original) ||
                !IsOccurrence(series.rule, change.original))
                continue;
            found.push_back(MakeOccurrence(series, change.original, change.fields, change.done,
                                           true, change.fields.start, change.fields.end));
        }
    }
    // All series are gathered first, then sorted once into start, title, series, day order.
    std::sort(found.begin(), found.end(), OccurrenceLess);
    return found;
}

}  // namespace agendix
