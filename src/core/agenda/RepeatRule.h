#pragma once
// When a repeating event occurs: the recurrence rule of RFC 5545 in the subset the organiser keeps
// (daily, weekly on chosen weekdays, monthly on a day or on the n-th weekday, yearly; every n-th;
// until a date, a count, or forever), its expansion over a range of days, and its RRULE text.
//
// As RFC 5545 says, the start always counts as the first occurrence; the rule's pattern gives the
// occurrences after it, and a COUNT includes the start. Dates the pattern names that a month or
// year does not have (the 31st, a fifth Tuesday, 29 February) are skipped, never moved.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/DateTime.h"

namespace agendix {

class TimeZone;

// Whole days since 30 December 1899: the whole part of a DateTime.
using DayNumber = int32_t;

inline DayNumber DayNumberOf(DateTime value) {
    return static_cast<DayNumber>(DateOf(value));
}

// The days a rule may reach: 1 January of year 1 to 31 December 9999.
constexpr DayNumber kFirstRepeatDay = -693593;
constexpr DayNumber kLastRepeatDay = 2958465;

enum class RepeatFrequency : uint8_t { None, Daily, Weekly, Monthly, Yearly };
enum class RepeatEnd : uint8_t { Forever, Until, Count };

// Weekday sets: bit 0 Monday ... bit 6 Sunday (weekdays numbered 1 Monday ... 7 Sunday).
constexpr uint8_t WeekdayBit(int weekday) {
    return static_cast<uint8_t>(1u << (weekday - 1));
}
constexpr uint8_t kAllWeekdays = 0x7F;

struct RepeatRule {
    RepeatFrequency frequency = RepeatFrequency::None;
    DayNumber start = 0;  // the first occurrence
    int interval = 1;     // every n-th day, week, month or year

    // Weekly: the days of the week, 0 for the start's weekday. Daily: only these days, 0 for all.
    uint8_t weekdays = 0;
    // Weekly: the day weeks begin on (1 Monday ... 7 Sunday); counts only when every n-th week
    // holds more than one day.
    int weekStart = 1;

    // Yearly: the month, 0 for the start's month.
    int month = 0;
    // Monthly and yearly, when ordinal is 0: the day of the month, negative counting from its end
    // (-1 the last day); 0 for the start's day.
    int monthDay = 0;
    // Monthly and yearly: the n-th (1 to 5) or n-th last (-1 to -5) `weekday` of the month.
    int ordinal = 0;
    int weekday = 0;  // 1 Monday ... 7 Sunday

    RepeatEnd end = RepeatEnd::Forever;
    DayNumber until = 0;  // RepeatEnd::Until: the last day that may hold an occurrence
    int count = 0;        // RepeatEnd::Count: the number of occurrences, the start included

    bool operator==(const RepeatRule&) const = default;
};

// Why a rule cannot be expanded ("interval must be at least 1"), or empty when it can. Expanding
// a rule that fails this check gives its start alone.
std::string CheckRule(const RepeatRule& rule);

// The occurrence days of the rule from firstDay to lastDay (both included), in order. The work
// grows with the range and never with the distance from the start, except for a count rule whose
// monthly or yearly occurrences before firstDay are counted period by period (at most `count`).
std::vector<DayNumber> OccurrencesBetween(const RepeatRule& rule, DayNumber firstDay,
                                          DayNumber lastDay);
// The same, appended to out.
void AppendOccurrences(const RepeatRule& rule, DayNumber firstDay, DayNumber lastDay,
                       std::vector<DayNumber>& out);
bool IsOccurrence(const RepeatRule& rule, DayNumber day);

// How ToRRule writes UNTIL. RFC 5545 wants it in the form of the event's DTSTART: a date for an
// all-day event, a floating local time for a floating start, UTC for a start with a zone (the
// end of the until day in zone, the machine's zone when null).
enum class UntilForm : uint8_t { Date, LocalTime, Utc };

// The RRULE value ("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"), without the "RRULE:" name; empty for a
// rule that does not repeat. A time UNTIL is the last second of the until day.
std::string ToRRule(const RepeatRule& rule, UntilForm untilForm = UntilForm::Date,
                    const TimeZone* zone = nullptr);

enum class RRuleStatus : uint8_t {
    Read,         // rule holds exactly what the text says
    Unsupported,  // a valid rule beyond this model (FREQ=HOURLY, BYSETPOS over several days...)
    Invalid,      // not a recurrence rule (no FREQ, a part given twice, a bad number...)
};

struct RRuleReading {
    RRuleStatus status = RRuleStatus::Invalid;
    RepeatRule rule;     // when not Read: frequency None (the start alone)
    std::string reason;  // when not Read: which part and why, for a message
};

// Reads an RRULE value (an "RRULE:" in front is allowed; names in any letter case). start is the
// event's start in zone (the machine's zone when null): its day becomes the rule's start and its
// time decides which day a time UNTIL ends on. A UTC UNTIL ("...Z") is taken to that zone first.
RRuleReading FromRRule(std::string_view text, DateTime start, const TimeZone* zone = nullptr);

}  // namespace agendix
