/*
 * Converts between calendar dates, times of day and the stored day-count doubles, whose day zero
 * is 30 December 1899. Dates are turned into a day count from 1970-01-01 by 400-year era
 * arithmetic and then shifted by kEpochOffset, while times are the fractional part scaled to
 * milliseconds. Unix-time conversion goes through the C library in local time, so it follows the
 * machine's time zone and daylight saving.
 */
#include "core/platform/DateTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace agendix {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is taken to start in March so that February, with its leap day, falls last; January
    // and February count in the previous year.
    y -= m <= 2;
    // An era is a 400-year cycle of 146097 days; subtracting 399 makes the division floor for
    // negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Gives the day of the March-based year, with months starting at days 0, 31, 61 and so on; 1
    // March gives 0 and 1 April gives 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the era-based count of 1970-01-01, so that date yields 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

DateParts CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 belong to the next civil year, which undoes the March start.
    return DateParts{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 30 December 1899 counted from 1970-01-01.
constexpr long long kEpochOffset = -25569;

// Stored stamps can hold any bit pattern. Day counts beyond a billion (years far outside any
// calendar the program shows) are held at that bound, and a value that is no number at all counts
// as day 0, so the integer arithmetic below can never overflow.
constexpr double kDayBound = 1e9;

long long WholeDays(DateTime value) {
    if (std::isnan(value)) return 0;
    // Clamping comes before the cast, so the double always fits in long long; floor sends -0.25
    // (29 December 1899, 18:00) to day -1.
    return static_cast<long long>(std::floor(std::clamp(value, -kDayBound, kDayBound)));
}

}  // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int month, int year) {
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(month, year);
}

DateTime EncodeDate(int year, int month, int day) {
    // 1970-01-01 gives 0 days, and subtracting -25569 gives the stored value 25569.
    return static_cast<DateTime>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kEpochOffset);
}

DateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
}

DateTime EncodeDateTime(const DateParts& date, const TimeParts& time) {
    return EncodeDate(date.year, date.month, date.day) +
           EncodeTime(time.hour, time.minute, time.second, time.millisecond);
}

DateParts DecodeDate(DateTime value) {
    return CivilFromDays(WholeDays(value) + kEpochOffset);
}

TimeParts DecodeTime(DateTime value) {
    if (!std::isfinite(value)) return TimeParts{};
    // Rounding can reach a full day of milliseconds, for example from a fraction just below 1;
    // that case is held at 23:59:59.999 because the date part is not advanced.
    long long ms = std::llround((value - std::floor(value)) * 86400000.0);
    if (ms >= 86400000) ms = 86399999;
    TimeParts t;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

int DayOfWeekMonday(DateTime value) {
    // 1970-01-01 was a Thursday (4).
    const long long days = WholeDays(value) + kEpochOffset;
    // Adding kEpochOffset restores a 1970-based count: day 0 gives (0+3)%7 = 3, plus 1 makes
    // Thursday 4. A negative remainder is moved into 0..6 because % keeps the sign of the
    // dividend.
    long long r = (days + 3) % 7;
    if (r < 0) r += 7;
    return static_cast<int>(r) + 1;
}

DateTime DateOf(DateTime value) {
    return std::floor(value);
}
DateTime TimeOf(DateTime value) {
    return value - std::floor(value);
}

DateTime FromUnixTime(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Breaks the seconds into local calendar fields; the result carries whole seconds only.
    localtime_r(&t, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

long long ToUnixTime(DateTime value) {
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // With tm_isdst at -1, mktime decides whether daylight saving applies; mktime returns -1 when
    // the time cannot be represented.
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
}

}  // namespace agendix
