/*
 * Checks the date-time helpers, which hold a date as a count of days from 1899-12-30 (day 0) in a
 * double, with the time of day added to that count. The tests encode known dates, decode every day
 * from 1800 to 2199 back to its own serial, and check Monday-first weekdays, including dates
 * before day 0. They also check the leap-year and month-length rules, and require garbage values
 * such as NaN, infinities and huge magnitudes to decode to an in-range month, day, hour and
 * weekday.
 */
#include "core/platform/DateTime.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace agendix {
namespace {

TEST(DateTime, KnownSerialNumbers) {
    // Serial numbers of the stored date-time format, from its definition.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    // 1900-01-01 is serial 2 because day 0 falls two days earlier, and the next line shows that
    // dates before day 0 get negative serials.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
}

TEST(DateTime, DecodeRoundTripsEveryDayOfFourCenturies) {
    // Stepping the serial by 1 visits each day exactly once, so any off-by-one in the month or
    // leap-day handling turns up as a round trip that lands on a different serial.
    for (DateTime d = EncodeDate(1800, 1, 1); d < EncodeDate(2200, 1, 1); d += 1) {
        const DateParts p = DecodeDate(d);
        ASSERT_EQ(EncodeDate(p.year, p.month, p.day), d);
    }
}

TEST(DateTime, WeekdaysStartOnMonday) {
    EXPECT_EQ(DayOfWeekMonday(EncodeDate(2001, 1, 1)), 1);    // a Monday
    EXPECT_EQ(DayOfWeekMonday(EncodeDate(2026, 12, 12)), 6);  // a Saturday
    // 1899-12-24 is serial -6, so the weekday must still come out in 1..7 for negative serials.
    EXPECT_EQ(DayOfWeekMonday(EncodeDate(1899, 12, 24)), 7);  // a Sunday, before day 0
}

TEST(DateTime, TimeOfDayRoundTrips) {
    // 2004-02-29 exists only in a leap year, and 23:59:58 stays under a full day, so decoding must
    // not push the date into March.
    const DateTime t = EncodeDate(2004, 2, 29) + EncodeTime(23, 59, 58);
    const TimeParts parts = DecodeTime(t);
    EXPECT_EQ(parts.hour, 23);
    EXPECT_EQ(parts.minute, 59);
    EXPECT_EQ(parts.second, 58);
    EXPECT_EQ(DecodeDate(t).day, 29);
}

// A stamp read from a damaged file can be any bit pattern: decoding it must stay defined.
TEST(DateTime, GarbageStampsDecodeWithoutOverflow) {
    const double garbage[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::lowest(),
                              1e300,
                              -1e19,
                              9.3e18,
                              std::bit_cast<double>(uint64_t{0xFFF0DEADBEEF0001})};
    for (const double value : garbage) {
        SCOPED_TRACE(value);
        const DateParts date = DecodeDate(value);
        EXPECT_GE(date.month, 1);
        EXPECT_LE(date.month, 12);
        EXPECT_GE(date.day, 1);
        EXPECT_LE(date.day, 31);
        const TimeParts time = DecodeTime(value);
        EXPECT_GE(time.hour, 0);
        EXPECT_LT(time.hour, 24);
        const int weekday = DayOfWeekMonday(value);
        EXPECT_GE(weekday, 1);
        EXPECT_LE(weekday, 7);
    }
    // Huge magnitudes still give a year beyond the four-digit range in the matching direction.
    EXPECT_GT(DecodeDate(1e300).year, 9999);
    EXPECT_LT(DecodeDate(-1e300).year, 1);
    const DateParts notANumber = DecodeDate(std::numeric_limits<double>::quiet_NaN());
    // NaN decodes as serial 0.
    EXPECT_EQ(notANumber.year, 1899);
    EXPECT_EQ(notANumber.month, 12);
    EXPECT_EQ(notANumber.day, 30);
}

TEST(DateTime, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2, 2004), 29);
    EXPECT_EQ(DaysInMonth(2, 2100), 28);
    // A month outside 1..12 yields 0 days.
    EXPECT_EQ(DaysInMonth(13, 2004), 0);
    EXPECT_FALSE(IsValidDate(2003, 2, 29));
}

}  // namespace
}  // namespace agendix
