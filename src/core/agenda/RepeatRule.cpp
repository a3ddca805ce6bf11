/*
 * Turns repeat rules (daily, weekly, monthly or yearly, with an interval and an end by count or by
 * last day) into occurrence days, checks them, and converts them to and from iCalendar RRULE text.
 * FromRRule splits the text into named parts, maps the supported subset onto a RepeatRule and
 * finishes with CheckRule, so a reading with status Read always passes it. AppendOccurrences
 * treats the start day as the first occurrence, then uses Periods to jump straight to the period
 * holding the window's first day. For COUNT rules, Periods::CountBefore first takes off the
 * occurrences spent in the skipped periods. ToRRule writes a rule back as RRULE text.
 */
#include "core/agenda/RepeatRule.h"

#include "core/platform/TimeZone.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>

namespace agendix {

namespace {

DayNumber Day(int year, int month, int day) {
    return static_cast<DayNumber>(EncodeDate(year, month, day));
}

// Weekday numbers run 1 to 7 from Monday, the order of kWeekdayCodes, so 1 is MO and 7 is SU.
int Weekday(int64_t day) {
    return DayOfWeekMonday(static_cast<DateTime>(day));
}

// Floor division for a possibly negative numerator and a positive denominator.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Rounds toward minus infinity where plain division rounds toward zero: FloorDiv(-1, 7) is -1,
    // FloorDiv(-7, 7) is -1, FloorDiv(-8, 7) is -2.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The day of the month that monthDay or the ordinal weekday names in that month, or 0 when the
// month has no such day.
int DayInMonth(int year, int month, int monthDay, int ordinal, int weekday) {
    const int length = DaysInMonth(month, year);
    if (ordinal > 0) {
        // The first matching weekday: a month that begins on a Wednesday (3), asked for Mondays
        // (1), gives 1 + (1 - 3 + 7) % 7 = 6; its 5th Monday would be day 34, so 0.
        const int first = 1 + (weekday - Weekday(Day(year, month, 1)) + 7) % 7;
        const int day = first + 7 * (ordinal - 1);
        return day <= length ? day : 0;
    }
    if (ordinal < 0) {
        // Works back from the month's last day to the last matching weekday, then whole weeks
        // earlier, so -2 is the one a week before the last.
        const int last = length - (Weekday(Day(year, month, length)) - weekday + 7) % 7;
        const int day = last - 7 * (-ordinal - 1);
        return day >= 1 ? day : 0;
    }
    // A day the month is too short for, such as 31 in a 30-day month, gives 0 and is not moved
    // into the next month.
    if (monthDay > 0) return monthDay <= length ? monthDay : 0;
    // A negative day counts from the end: -1 in a 30-day month is 30, and -31 there is 0.
    const int day = length + 1 + monthDay;
    return day >= 1 ? day : 0;
}

// The rule's pattern cut into periods (a day, a week, a month or a year, times the interval),
// numbered from the start's period 0, so that an expansion can jump straight to the period of
// the first day it wants.
class Periods {
  public:
    // Fills in what the rule leaves open from its start: the day and month of a monthly or yearly
    // rule, the start's weekday for a weekly rule with no set, and every weekday for a daily rule.
    explicit Periods(const RepeatRule& rule) : rule_(rule), interval_(rule.interval) {
        const DateParts start = DecodeDate(rule.start);
        startYear_ = start.year;
        startMonthIndex_ = int64_t{start.year} * 12 + (start.month - 1);
        monthDay_ = rule.monthDay;
        if (monthDay_ == 0 && rule.ordinal == 0) monthDay_ = start.day;
        month_ = rule.month != 0 ? rule.month : start.month;
        weekdays_ = rule.weekdays;
        if (rule.frequency == RepeatFrequency::Weekly && weekdays_ == 0)
            weekdays_ = WeekdayBit(Weekday(rule.start));
        if (rule.frequency == RepeatFrequency::Daily && weekdays_ == 0) weekdays_ = kAllWeekdays;
        // The week-start day on or before the start: a Thursday start with weeks from Monday goes
        // back (4 - 1 + 7) % 7 = 3 days, so weekly period 0 can hold days before the start.
        firstWeekBegin_ = rule.start - (Weekday(rule.start) - rule.weekStart + 7) % 7;
    }

    // The first period that may hold the day.
    int64_t PeriodOf(DayNumber day) const {
        switch (rule_.frequency) {
            case RepeatFrequency::Daily:
                // Daily periods are single days, interval apart from the start; the division
                // rounds up so the period's day is on or after the asked day: 10 days on with
                // interval 3 gives period 4, day 12.
                return day <= rule_.start
                           ? 0
                           : (int64_t{day} - rule_.start + interval_ - 1) / interval_;
            case RepeatFrequency::Weekly:
                // Whole weeks since the first week began, grouped by the interval; a day before
                // the start clamps to period 0.
                return std::max<int64_t>(0,
                                         FloorDiv(int64_t{day} - firstWeekBegin_, 7) / interval_);
            case RepeatFrequency::Monthly: {
                const DateParts d = DecodeDate(day);
                // Months counted since the start's month, so a monthly rule's period boundaries
                // fall on the first of a month.
                const int64_t months = int64_t{d.year} * 12 + (d.month - 1) - startMonthIndex_;
                return std::max<int64_t>(0, FloorDiv(months, interval_));
            }
            case RepeatFrequency::Yearly:
                return std::max<int64_t>(0, FloorDiv(DecodeDate(day).year - startYear_, interval_));
            case RepeatFrequency::None:
                break;
        }
        return 0;
    }

    // The first day of the period; past kLastRepeatDay for a period after year 9999.
    int64_t Begin(int64_t period) const {
        // Daily and weekly begins are plain arithmetic; monthly and yearly ones return one past
        // kLastRepeatDay for a year after 9999 instead of building that date, which stops every
        // caller's walk.
        switch (rule_.frequency) {
            case RepeatFrequency::Daily:
                return rule_.start + period * interval_;
            case RepeatFrequency::Weekly:
                return firstWeekBegin_ + 7 * period * interval_;
            case RepeatFrequency::Monthly: {
                const int64_t index = startMonthIndex_ + period * interval_;
                if (index / 12 > 9999) return int64_t{kLastRepeatDay} + 1;
                return Day(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1);
            }
            case RepeatFrequency::Yearly: {
                const int64_t year = startYear_ + period * interval_;
                if (year > 9999) return int64_t{kLastRepeatDay} + 1;
                return Day(static_cast<int>(year), 1, 1);
            }
            case RepeatFrequency::None:
                break;
        }
        return int64_t{kLastRepeatDay} + 1;
    }

    // The days the pattern names in the period, in order; the caller has checked Begin(period).
    int Candidates(int64_t period, int64_t out[7]) const {
        const int64_t begin = Begin(period);
        switch (rule_.frequency) {
            case RepeatFrequency::Daily:
                out[0] = begin;
                // A daily period is one day, kept only if its weekday is in the set.
                return (weekdays_ & WeekdayBit(Weekday(begin))) ? 1 : 0;
            case RepeatFrequency::Weekly: {
                int n = 0;
                for (int k = 0; k < 7; ++k) {
                    // k walks the week from its first day, so out stays in date order whatever
                    // weekStart is: with weekStart 7 (SU), k = 0 is weekday 7 and k = 1 is weekday
                    // 1.
                    const int weekday = (rule_.weekStart - 1 + k) % 7 + 1;
                    if (weekdays_ & WeekdayBit(weekday)) out[n++] = begin + k;
                }
                return n;
            }
            case RepeatFrequency::Monthly: {
                const DateParts d = DecodeDate(static_cast<DateTime>(begin));
                const int day =
                    DayInMonth(d.year, d.month, monthDay_, rule_.ordinal, rule_.weekday);
                if (day == 0) return 0;
                // begin is the month's first day, so day d of the month is begin + d - 1.
                out[0] = begin + day - 1;
                return 1;
            }
            case RepeatFrequency::Yearly: {
                const int year = DecodeDate(static_cast<DateTime>(begin)).year;
                // A yearly period begins on 1 January; month_ and the day within it name its
                // single candidate, so a rule that starts on 29 February has no occurrence in
                // common years.
                const int day = DayInMonth(year, month_, monthDay_, rule_.ordinal, rule_.weekday);
                if (day == 0) return 0;
                out[0] = Day(year, month_, day);
                return 1;
            }
            case RepeatFrequency::None:
                break;
        }
        return 0;
    }

    // How many days after the start the pattern names in the periods before `period`, counted up
    // to cap.
    int64_t CountBefore(int64_t period, int64_t cap) const {
        // Counts only days after the start, since the start is counted on its own; for COUNT rules
        // this tells an expansion that begins far from the start how much of the count is spent.
        if (period <= 0) return 0;
        if (rule_.frequency == RepeatFrequency::Daily) {
            // Period 0 is the start itself; the weekdays of the later ones repeat every 7.
            int matchesPerSeven = 0;
            int inPart = 0;
            const int64_t later = period - 1;
            // start + k * interval has a weekday that depends only on k modulo 7, so k = 1 to 7
            // covers one full cycle: later = 9 gives one cycle plus the matches of k = 1 and 2.
            for (int k = 1; k <= 7; ++k) {
                const bool match =
                    weekdays_ & WeekdayBit(Weekday(rule_.start + int64_t{k} * interval_));
                matchesPerSeven += match;
                if (k <= later % 7) inPart += match;
            }
            return std::min(cap, later / 7 * matchesPerSeven + inPart);
        }
        if (rule_.frequency == RepeatFrequency::Weekly) {
            int64_t days[7];
            // Period 0 can hold days at or before the start, which do not count; each later week
            // holds every weekday in the set once.
            const int n = Candidates(0, days);
            const int64_t inFirst =
                std::count_if(days, days + n, [&](int64_t d) { return d > rule_.start; });
            return std::min(cap, inFirst + (period - 1) * std::popcount(weekdays_));
        }
        // Monthly and yearly periods can be empty, so they are walked one by one up to the cap;
        // the cost grows with the number of periods before the asked one.
        int64_t counted = 0;
        int64_t days[7];
        for (int64_t p = 0; p < period && counted < cap; ++p) {
            if (Begin(p) > kLastRepeatDay) break;
            const int n = Candidates(p, days);
            for (int k = 0; k < n; ++k)
                if (days[k] > rule_.start) ++counted;
        }
        return std::min(cap, counted);
    }

  private:
    // Held by reference, so the rule must outlive the Periods.
    const RepeatRule& rule_;
    int64_t interval_;
    int startYear_ = 0;
    int64_t startMonthIndex_ = 0;
    int month_ = 0;
    int monthDay_ = 0;
    uint8_t weekdays_ = 0;
    int64_t firstWeekBegin_ = 0;
};

// ---- RRULE text ----

constexpr const char* kWeekdayCodes[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Only the seven upper-case codes match; callers pass text already upper-cased.
int WeekdayOfCode(std::string_view code) {
    for (int k = 0; k < 7; ++k)
        if (code == kWeekdayCodes[k]) return k + 1;
    return 0;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Pads with leading zeros up to width and never cuts: Digits(7, 2) is "07", and Digits(12345, 4)
// stays "12345".
std::string Digits(long long value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
    return text;
}

// A whole number with an optional sign, fitting an int.
bool ReadInt(std::string_view text, int& value) {
    // from_chars accepts a minus but no plus, so a plus is dropped first; trailing characters or a
    // value outside int make it fail.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ReadIntList(std::string_view text, int low, int high, std::vector<int>& values) {
    values.clear();
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        const std::string_view item =
            text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        int value = 0;
        // Zero is rejected as a day, month or position; an empty item, such as one after a
        // trailing comma, fails in ReadInt and fails the whole list.
        if (!ReadInt(item, value) || value == 0 || value < low || value > high) return false;
        values.push_back(value);
        if (comma == std::string_view::npos) return true;
        at = comma + 1;
    }
}

struct WeekdayItem {
    int ordinal = 0;  // 0 when none was given
    int weekday = 0;
};

bool ReadWeekdayList(std::string_view text, std::vector<WeekdayItem>& items) {
    items.clear();
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        std::string_view item =
            text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        if (item.size() < 2) return false;
        WeekdayItem read;
        // The last two characters are the weekday code and anything before them is the ordinal:
        // "-1SU" gives (-1, 7), the last Sunday, and "MO" gives (0, 1).
        read.weekday = WeekdayOfCode(item.substr(item.size() - 2));
        if (read.weekday == 0) return false;
        item.remove_suffix(2);
        if (!item.empty() && (!ReadInt(item, read.ordinal) || read.ordinal == 0 ||
                              read.ordinal < -53 || read.ordinal > 53))
            return false;
        items.push_back(read);
        if (comma == std::string_view::npos) return true;
        at = comma + 1;
    }
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An UNTIL value: a date, a floating local date-time, or a UTC date-time ("...Z"), as a local
// date-time of zone (the machine's when null). A date gives the end of its day.
bool ReadUntil(std::string_view text, DateTime& until, const TimeZone* zone) {
    // The first eight characters must be YYYYMMDD digits; the ReadInt results go unchecked because
    // digits of those widths always fit an int.
    if (text.size() < 8 || !AllDigits(text.substr(0, 8))) return false;
    int year = 0, month = 0, day = 0;
    ReadInt(text.substr(0, 4), year);
    ReadInt(text.substr(4, 2), month);
    ReadInt(text.substr(6, 2), day);
    if (!IsValidDate(year, month, day)) return false;
    if (text.size() == 8) {
        until = EncodeDate(year, month, day) + EncodeTime(23, 59, 59);
        return true;
    }
    // Past the date, only the 15-character YYYYMMDDTHHMMSS form or 16 characters ending in Z are
    // accepted.
    const bool utc = text.size() == 16 && text[15] == 'Z';
    if (!(text.size() == 15 || utc) || text[8] != 'T' || !AllDigits(text.substr(9, 6)))
        return false;
    int hour = 0, minute = 0, second = 0;
    ReadInt(text.substr(9, 2), hour);
    ReadInt(text.substr(11, 2), minute);
    ReadInt(text.substr(13, 2), second);
    if (hour > 23 || minute > 59 || second > 60) return false;
    // A leap second 60 is kept as 59.
    second = std::min(second, 59);
    if (!utc) {
        until = EncodeDate(year, month, day) + EncodeTime(hour, minute, second);
        return true;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads tm as UTC, giving Unix seconds that are then turned into a local date-time.
    const long long instant = static_cast<long long>(timegm(&tm));
    until = zone ? zone->FromUtc(instant) : FromUnixTime(instant);
    return true;
}

long long SecondOfDay(DateTime value) {
    const TimeParts t = DecodeTime(value);
    return t.hour * 3600LL + t.minute * 60 + t.second;
}

// Besides its defaults, the rule of a failed reading holds only the start day.
RRuleReading NotRead(RRuleStatus status, DayNumber start, std::string reason) {
    RRuleReading reading;
    reading.status = status;
    reading.rule.start = start;
    reading.reason = std::move(reason);
    return reading;
}

}  // namespace

// An empty string means the rule is usable; otherwise the first problem found, in the order of the
// checks. A rule without repetition is checked only for its start.
std::string CheckRule(const RepeatRule& rule) {
    if (rule.start < kFirstRepeatDay || rule.start > kLastRepeatDay)
        return "the start is outside the years 1 to 9999";
    if (rule.frequency == RepeatFrequency::None) return {};
    if (rule.frequency > RepeatFrequency::Yearly) return "unknown frequency";
    if (rule.interval < 1) return "the interval must be at least 1";
    if (rule.weekdays > kAllWeekdays) return "unknown weekday in the weekday set";
    if (rule.weekStart < 1 || rule.weekStart > 7) return "the week start must be a weekday";
    const bool daily = rule.frequency == RepeatFrequency::Daily;
    const bool weekly = rule.frequency == RepeatFrequency::Weekly;
    const bool yearly = rule.frequency == RepeatFrequency::Yearly;
    // Each pattern field belongs to certain frequencies, so a rule has one reading: weekday sets
    // for daily and weekly, a day of the month or an n-th weekday for monthly and yearly, a month
    // only for yearly.
    if (rule.weekdays != 0 && !daily && !weekly)
        return "a weekday set belongs to a daily or weekly rule";
    if ((rule.monthDay != 0 || rule.ordinal != 0) && (daily || weekly))
        return "a day of the month belongs to a monthly or yearly rule";
    if (rule.month != 0 && !yearly) return "a month belongs to a yearly rule";
    if (rule.month < 0 || rule.month > 12) return "the month must be 1 to 12";
    if (rule.monthDay < -31 || rule.monthDay > 31) return "the day of the month must be 1 to 31";
    if (rule.ordinal < -5 || rule.ordinal > 5) return "the n-th weekday must be 1 to 5 or -1 to -5";
    if (rule.ordinal != 0 && rule.monthDay != 0)
        return "a rule is on a day of the month or on the n-th weekday, not both";
    if (rule.ordinal != 0 && (rule.weekday < 1 || rule.weekday > 7))
        return "the n-th weekday needs its weekday";
    if (rule.ordinal == 0 && rule.weekday != 0) return "a weekday without its n-th";
    if (yearly && rule.month == 0 && (rule.monthDay != 0 || rule.ordinal != 0))
        return "a yearly rule on a chosen day needs its month";
    if (yearly) {
        // A yearly rule with no day given repeats the start's month and day; a 29 February start
        // passes here.
        const int month = rule.month != 0 ? rule.month : DecodeDate(rule.start).month;
        const int day =
            rule.monthDay != 0 || rule.ordinal != 0 ? rule.monthDay : DecodeDate(rule.start).day;
        // 2004 is a leap year: its months are as long as they ever get.
        if (std::abs(day) > DaysInMonth(month, 2004)) return "the month never has that day";
    }
    if (rule.end == RepeatEnd::Until && rule.until < rule.start) return "it ends before it starts";
    if (rule.end == RepeatEnd::Count && rule.count < 1) return "the count must be at least 1";
    if (rule.end > RepeatEnd::Count) return "unknown end";
    return {};
}

// Appends to out without clearing or sorting it; the start is the first occurrence whether or not
// the pattern names it, and COUNT includes it.
void AppendOccurrences(const RepeatRule& rule, DayNumber firstDay, DayNumber lastDay,
                       std::vector<DayNumber>& out) {
    const bool startShown = rule.start >= firstDay && rule.start <= lastDay &&
                            rule.start >= kFirstRepeatDay && rule.start <= kLastRepeatDay;
    // A rule that fails CheckRule is shown as a single event on its start day.
    if (rule.frequency == RepeatFrequency::None || !CheckRule(rule).empty()) {
        if (startShown) out.push_back(rule.start);
        return;
    }
    const int64_t low = std::max(firstDay, rule.start);
    int64_t high = std::min(lastDay, kLastRepeatDay);
    if (rule.end == RepeatEnd::Until) high = std::min<int64_t>(high, rule.until);
    // The window lies wholly before the start or after the end; a valid rule's start cannot be in
    // it then.
    if (low > high) return;
    if (startShown) out.push_back(rule.start);

    // COUNT=1 is the start alone, which is already handled.
    int64_t remaining = rule.end == RepeatEnd::Count ? int64_t{rule.count} - 1
                                                     : std::numeric_limits<int64_t>::max();
    if (remaining <= 0) return;
    const Periods periods(rule);
    int64_t period = periods.PeriodOf(static_cast<DayNumber>(low));
    // For example, COUNT=10 with 12 occurrences before the first period walked leaves remaining at
    // 9 - 9 = 0, so nothing more is added.
    if (rule.end == RepeatEnd::Count) remaining -= periods.CountBefore(period, remaining);
    int64_t days[7];
    for (; remaining > 0 && periods.Begin(period) <= high; ++period) {
        const int n = periods.Candidates(period, days);
        for (int k = 0; k < n; ++k) {
            const int64_t day = days[k];
            // Period 0 of a weekly rule can hold days at or before the start; the start itself was
            // handled above.
            if (day <= rule.start) continue;
            // Candidates come in date order over rising periods, so the first one past high ends
            // the walk.
            if (day > high) return;
            // Days of the first period walked that fall before low still spend the count without
            // being shown.
            if (day >= low) out.push_back(static_cast<DayNumber>(day));
            if (--remaining == 0) return;
        }
    }
}

std::vector<DayNumber> OccurrencesBetween(const RepeatRule& rule, DayNumber firstDay,
                                          DayNumber lastDay) {
    std::vector<DayNumber> days;
    AppendOccurrences(rule, firstDay, lastDay, days);
    return days;
}

// A one-day window: true for an in-range start day of any rule, and for each day the pattern names
// within the rule's end.
bool IsOccurrence(const RepeatRule& rule, DayNumber day) {
    std::vector<DayNumber> days;
    AppendOccurrences(rule, day, day, days);
    return !days.empty();
}

// Parts equal to the RRULE defaults, INTERVAL 1 and WKST MO, are left out; a rule without
// repetition gives an empty string.
std::string ToRRule(const RepeatRule& rule, UntilForm untilForm, const TimeZone* zone) {
    static constexpr const char* kFrequencies[] = {"", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    if (rule.frequency == RepeatFrequency::None || rule.frequency > RepeatFrequency::Yearly)
        return {};
    std::string text = std::string("FREQ=") + kFrequencies[static_cast<int>(rule.frequency)];
    if (rule.interval != 1) text += ";INTERVAL=" + std::to_string(rule.interval);
    if (rule.month != 0) text += ";BYMONTH=" + std::to_string(rule.month);
    if (rule.monthDay != 0) text += ";BYMONTHDAY=" + std::to_string(rule.monthDay);
    // The n-th weekday is a signed number before the code: ordinal -1 with weekday 7 gives
    // BYDAY=-1SU.
    if (rule.ordinal != 0 && rule.weekday >= 1 && rule.weekday <= 7)
        text += ";BYDAY=" + std::to_string(rule.ordinal) + kWeekdayCodes[rule.weekday - 1];
    if (rule.weekdays != 0) {
        text += ";BYDAY=";
        bool first = true;
        for (int weekday = 1; weekday <= 7; ++weekday) {
            if (!(rule.weekdays & WeekdayBit(weekday))) continue;
            if (!first) text += ',';
            text += kWeekdayCodes[weekday - 1];
            first = false;
        }
    }
    if (rule.weekStart != 1 && rule.weekStart >= 1 && rule.weekStart <= 7)
        text += std::string(";WKST=") + kWeekdayCodes[rule.weekStart - 1];
    if (rule.end == RepeatEnd::Count) text += ";COUNT=" + std::to_string(rule.count);
    if (rule.end == RepeatEnd::Until) {
        const DateParts d = DecodeDate(rule.until);
        std::string date = Digits(d.year, 4) + Digits(d.month, 2) + Digits(d.day, 2);
        // As a local time, UNTIL is the end of the last occurrence day; as UTC, that same end
        // converted through zone, or the machine's zone when zone is null, so the UTC date can
        // differ from the local one.
        if (untilForm == UntilForm::LocalTime) date += "T235959";
        if (untilForm == UntilForm::Utc) {
            const DateTime dayEnd = EncodeDate(d.year, d.month, d.day) + EncodeTime(23, 59, 59);
            const std::time_t last =
                static_cast<std::time_t>(zone ? zone->ToUtc(dayEnd) : ToUnixTime(dayEnd));
            std::tm tm{};
            gmtime_r(&last, &tm);
            date = Digits(tm.tm_year + 1900, 4) + Digits(tm.tm_mon + 1, 2) + Digits(tm.tm_mday, 2) +
                   "T" + Digits(tm.tm_hour, 2) + Digits(tm.tm_min, 2) + Digits(tm.tm_sec, 2) + "Z";
        }
        text += ";UNTIL=" + date;
    }
    return text;
}

RRuleReading FromRRule(std::string_view text, DateTime start, const TimeZone* zone) {
    // A start that is not finite or out of range becomes the day before kFirstRepeatDay, which
    // CheckRule rejects, so such a reading never has status Read.
    const DayNumber startDay =
        std::isfinite(start) && start >= kFirstRepeatDay && start < kLastRepeatDay + 1.0
            ? DayNumberOf(start)
            : kFirstRepeatDay - 1;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // The RRULE: prefix is optional and matched in any case.
    if (Upper(text.substr(0, 6)) == "RRULE:") text.remove_prefix(6);

    // Every part by its upper-case name; a name given twice makes the rule ambiguous.
    std::map<std::string, std::string> parts;
    std::size_t at = 0;
    // at moves one past the end after the last part, ending the loop; empty parts, as from ";;" or
    // a trailing ";", are skipped.
    while (at <= text.size()) {
        std::size_t semicolon = text.find(';', at);
        if (semicolon == std::string_view::npos) semicolon = text.size();
        const std::string_view part = text.substr(at, semicolon - at);
        at = semicolon + 1;
        if (part.empty()) continue;
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            // Appended piece by piece: GCC 12 warns wrongly about "..." + std::string.
            std::string reason = "\"";
            reason.append(part).append("\" is not NAME=VALUE");
            return NotRead(RRuleStatus::Invalid, startDay, reason);
        }
        const std::string name = Upper(part.substr(0, equals));
        // Values are upper-cased too, so "freq=weekly" reads like FREQ=WEEKLY.
        if (!parts.emplace(name, Upper(part.substr(equals + 1))).second)
            return NotRead(RRuleStatus::Invalid, startDay, name + " is given twice");
    }
    auto has = [&](const char* name) { return parts.count(name) != 0; };

    if (!has("FREQ")) return NotRead(RRuleStatus::Invalid, startDay, "FREQ is missing");
    RepeatRule rule;
    rule.start = startDay;
    const std::string& frequency = parts["FREQ"];
    if (frequency == "DAILY") {
        rule.frequency = RepeatFrequency::Daily;
    } else if (frequency == "WEEKLY") {
        rule.frequency = RepeatFrequency::Weekly;
    } else if (frequency == "MONTHLY") {
        rule.frequency = RepeatFrequency::Monthly;
    } else if (frequency == "YEARLY") {
        rule.frequency = RepeatFrequency::Yearly;
    } else if (frequency == "SECONDLY" || frequency == "MINUTELY" || frequency == "HOURLY") {
        return NotRead(RRuleStatus::Unsupported, startDay,
                       "FREQ=" + frequency + " repeats within a day");
    } else {
        return NotRead(RRuleStatus::Invalid, startDay, "FREQ=" + frequency + " is unknown");
    }

    // parts is ordered by name, so of several unwanted names the alphabetically first is reported;
    // known names pass here and are read below.
    for (const auto& [name, value] : parts) {
        static constexpr const char* kKnown[] = {"FREQ",    "INTERVAL", "COUNT",
                                                 "UNTIL",   "BYDAY",    "BYMONTHDAY",
                                                 "BYMONTH", "BYSETPOS", "WKST"};
        static constexpr const char* kUnsupported[] = {"BYSECOND", "BYMINUTE", "BYHOUR",
                                                       "BYYEARDAY", "BYWEEKNO"};
        if (std::find_if(std::begin(kKnown), std::end(kKnown),
                         [&](const char* k) { return name == k; }) != std::end(kKnown))
            continue;
        if (std::find_if(std::begin(kUnsupported), std::end(kUnsupported),
                         [&](const char* k) { return name == k; }) != std::end(kUnsupported))
            return NotRead(RRuleStatus::Unsupported, startDay, name + " is not supported");
        return NotRead(RRuleStatus::Unsupported, startDay, name + " is unknown");
    }

    if (has("INTERVAL") && (!ReadInt(parts["INTERVAL"], rule.interval) || rule.interval < 1))
        return NotRead(RRuleStatus::Invalid, startDay, "INTERVAL must be a number from 1");
    if (has("COUNT") && has("UNTIL"))
        return NotRead(RRuleStatus::Invalid, startDay, "COUNT and UNTIL are both given");
    if (has("COUNT")) {
        if (!ReadInt(parts["COUNT"], rule.count) || rule.count < 1)
            return NotRead(RRuleStatus::Invalid, startDay, "COUNT must be a number from 1");
        rule.end = RepeatEnd::Count;
    }
    if (has("UNTIL")) {
        DateTime until = 0;
        if (!ReadUntil(parts["UNTIL"], until, zone))
            return NotRead(RRuleStatus::Invalid, startDay,
                           "UNTIL=" + parts["UNTIL"] + " is not a date or date-time");
        rule.end = RepeatEnd::Until;
        // For example, with the start at 09:00 and UNTIL at 08:00 of some day, that day's
        // occurrence would come after the end, so the last day moves one back; a date-only UNTIL
        // is 23:59:59 and never moves it.
        rule.until = DayNumberOf(until);
        // An occurrence at the start's time of the until day must not be after the until time.
        if (SecondOfDay(start) > SecondOfDay(until)) --rule.until;
    }
    if (has("WKST")) {
        rule.weekStart = WeekdayOfCode(parts["WKST"]);
        if (rule.weekStart == 0)
            return NotRead(RRuleStatus::Invalid, startDay, "WKST must be a weekday");
    }

    std::vector<WeekdayItem> byDay;
    std::vector<int> byMonthDay, byMonth, bySetPos;
    if (has("BYDAY") && !ReadWeekdayList(parts["BYDAY"], byDay))
        return NotRead(RRuleStatus::Invalid, startDay,
                       "BYDAY=" + parts["BYDAY"] + " is not a weekday list");
    if (has("BYMONTHDAY") && !ReadIntList(parts["BYMONTHDAY"], -31, 31, byMonthDay))
        return NotRead(RRuleStatus::Invalid, startDay,
                       "BYMONTHDAY must be days 1 to 31 or -1 to -31");
    if (has("BYMONTH") && !ReadIntList(parts["BYMONTH"], 1, 12, byMonth))
        return NotRead(RRuleStatus::Invalid, startDay, "BYMONTH must be months 1 to 12");
    if (has("BYSETPOS") && !ReadIntList(parts["BYSETPOS"], -366, 366, bySetPos))
        return NotRead(RRuleStatus::Invalid, startDay,
                       "BYSETPOS must be positions 1 to 366 or -1 to -366");
    const bool ordinals = std::any_of(byDay.begin(), byDay.end(),
                                      [](const WeekdayItem& item) { return item.ordinal != 0; });
    auto unsupported = [&](const std::string& reason) {
        return NotRead(RRuleStatus::Unsupported, startDay, reason);
    };

    if (rule.frequency == RepeatFrequency::Daily || rule.frequency == RepeatFrequency::Weekly) {
        if (ordinals)
            return NotRead(RRuleStatus::Invalid, startDay,
                           "BYDAY with a number belongs to a monthly or yearly rule");
        if (!byMonthDay.empty() || !byMonth.empty() || !bySetPos.empty())
            return unsupported("FREQ=" + frequency + " with BYMONTHDAY, BYMONTH or BYSETPOS");
        // Daily and weekly rules take BYDAY as a weekday set; a code given twice sets the same
        // bit.
        for (const WeekdayItem& item : byDay) rule.weekdays |= WeekdayBit(item.weekday);
    } else {
        if (rule.frequency == RepeatFrequency::Monthly && !byMonth.empty())
            return unsupported("FREQ=MONTHLY with BYMONTH");
        if (byMonth.size() > 1) return unsupported("BYMONTH with more than one month");
        if (byMonthDay.size() > 1) return unsupported("BYMONTHDAY with more than one day");
        if (byDay.size() > 1) return unsupported("BYDAY with more than one weekday");
        if (bySetPos.size() > 1) return unsupported("BYSETPOS with more than one position");
        if (!byMonthDay.empty() && !byDay.empty())
            return unsupported("BYMONTHDAY together with BYDAY");
        // BYSETPOS picks the n-th of the matching days of a month, which for one weekday is its
        // n-th: BYDAY=MO;BYSETPOS=-1 reads as the last Monday.
        if (!bySetPos.empty() && (byDay.empty() || ordinals))
            return unsupported("BYSETPOS without one plain BYDAY weekday");
        if (rule.frequency == RepeatFrequency::Yearly && byMonth.empty()) {
            if (!byDay.empty())
                return unsupported(
                    "FREQ=YEARLY with BYDAY counts weekdays of the year; BYMONTH needed");
            if (!byMonthDay.empty())
                return unsupported(
                    "FREQ=YEARLY with BYMONTHDAY repeats in every month; BYMONTH needed");
        }
        if (!byDay.empty()) {
            // A numbered BYDAY wins over BYSETPOS; both can reach far past 5 here, so anything
            // outside -5 to 5 is refused as beyond the fifth weekday.
            const int ordinal = ordinals ? byDay[0].ordinal : bySetPos.empty() ? 0 : bySetPos[0];
            if (ordinal == 0)
                return unsupported("BYDAY on every " + parts["BYDAY"] + " of a month");
            if (ordinal < -5 || ordinal > 5)
                return unsupported("a weekday beyond the fifth of a month");
            rule.ordinal = ordinal;
            rule.weekday = byDay[0].weekday;
        }
        if (!byMonthDay.empty()) rule.monthDay = byMonthDay[0];
        if (!byMonth.empty()) rule.month = byMonth[0];
    }

    // The final check catches combinations the parts allow but the calendar does not, such as
    // BYMONTH=2 with BYMONTHDAY=30, and an UNTIL before the start.
    const std::string problem = CheckRule(rule);
    if (!problem.empty()) return NotRead(RRuleStatus::Invalid, startDay, problem);
    RRuleReading reading;
    reading.status = RRuleStatus::Read;
    reading.rule = rule;
    return reading;
}

}  // namespace agendix
