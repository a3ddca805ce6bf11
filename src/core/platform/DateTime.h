#pragma once
// Date-times as the stored files keep them: days since 30 December 1899, the fraction being the
// local time of day.

namespace agendix {

using DateTime = double;

struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
};

struct TimeParts {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int month, int year);  // 0 for a month outside 1..12
bool IsValidDate(int year, int month, int day);

// Whole days only; callers check the date with IsValidDate first.
DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
DateTime EncodeDateTime(const DateParts& date, const TimeParts& time);

DateParts DecodeDate(DateTime value);
TimeParts DecodeTime(DateTime value);

// 1 Monday ... 7 Sunday.
int DayOfWeekMonday(DateTime value);

// The whole-day part, correct also for dates before 1899 (negative values).
DateTime DateOf(DateTime value);
DateTime TimeOf(DateTime value);

// Seconds since the Unix epoch, in local time, and back.
DateTime FromUnixTime(long long seconds);
long long ToUnixTime(DateTime value);

}  // namespace agendix
