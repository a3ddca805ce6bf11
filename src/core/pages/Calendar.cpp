/*
 * Calendar arithmetic for the pages, plus small text helpers for zero padding and ASCII upper
 * case. Weeks are counted from the first Monday of January. WeekNumber measures a day from that
 * Monday, and hands days before it to the previous year. BuildMonthGrid lays a month out as six
 * Monday-first rows, fills the days around the month from its neighbours, and tags each row with
 * the week number and year of its Monday.
 */
#include "core/pages/PageBuilders.h"
#include "core/platform/AsciiCase.h"

namespace agendix {
namespace {

// 1 to 7 January, whichever is a Monday.
DateTime FirstMonday(int year) {
    const DateTime january1 = EncodeDate(year, 1, 1);
    // DayOfWeekMonday is taken as 1 for Monday to 7 for Sunday, as the month grid's leading count
    // also assumes. A 1 January on a Monday gives (8 - 1) % 7 = 0, so that day itself; on a Sunday
    // it gives (8 - 7) % 7 = 1, so 2 January.
    return january1 + (8 - DayOfWeekMonday(january1)) % 7;
}

}  // namespace

int WeekNumber(DateTime date) {
    const DateTime day = DateOf(date);
    const int year = DecodeDate(day).year;
    const DateTime first = FirstMonday(year);
    // Whole weeks since the first Monday, counted from 1. If the first Monday is 3 January, then
    // 10 January gives 7 / 7 + 1 = 2.
    if (day >= first) return static_cast<int>((day - first) / 7) + 1;
    // Days before the first Monday take the last week of the year before. 31 December is never
    // before its own year's first Monday, so this recursion ends after one step.
    return WeekNumber(EncodeDate(year - 1, 12, 31));
}

DateTime WeekMonday(int week, int year) {
    // No range check. Week 0 gives the Monday one week before the first Monday.
    return FirstMonday(year) + 7.0 * (week - 1);
}

int WeeksInYear(int year) {
    return WeekNumber(EncodeDate(year, 12, 31));
}

int MonthLength(int month, int year) {
    return DaysInMonth(month, year);
}

std::string PadZeros(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string PadZeros(long long number, size_t width) {
    return PadZeros(std::to_string(number), width);
}

std::string Capitalise(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string UpperCaseAscii(std::string text) {
    return UpperAscii(text);
}

std::string PageDayText(int day, int month, int year) {
    return PadZeros(day, 2) + "-" + PadZeros(month, 2) + "-" + PadZeros(year, 4);
}

MonthGrid BuildMonthGrid(int month, int year) {
    // Both ranges are checked before any date is encoded, so a bad request throws PageError and
    // yields no grid.
    if (month < 1 || month > 12)
        throw PageError("The month page cannot show month " + std::to_string(month) +
                        ": months run from 1 to 12");
    if (year < 1990 || year > 9999)
        throw PageError("The month page cannot show the year " + std::to_string(year) +
                        ": it shows the years 1990 to 9999");

    const DateTime first = EncodeDate(year, month, 1);
    // Number of previous-month days that fill the first row; 0 when the month starts on a Monday.
    const int leading = DayOfWeekMonday(first) - 1;
    const int previousMonth = month == 1 ? 12 : month - 1;
    const int previousYear = month == 1 ? year - 1 : year;
    const int nextYear = month == 12 ? year + 1 : year;
    const int previousLength = MonthLength(previousMonth, previousYear);
    const int length = MonthLength(month, year);

    MonthGrid grid;
    for (int i = 0; i < 42; ++i) {
        MonthGridCell& cell = grid.Rows[i / 7].Cells[i % 7];
        if (i < leading) {
            // The filler days count up to the previous month's last day. With leading 3 and a
            // 31-day previous month, cells 0, 1 and 2 hold 29, 30 and 31.
            cell = {previousLength - (leading - 1 - i), 0, previousYear};
        } else if (i - leading < length) {
            cell = {i - leading + 1, 1, year};
        } else {
            // The days after the month restart at 1 and belong to the next month, which is January
            // of the next year for December.
            cell = {i - leading - length + 1, 2, nextYear};
        }
    }
    for (int r = 0; r < 6; ++r) {
        // Row r's Monday is the grid's first cell moved on by r weeks. It may lie in the previous
        // month, as row 0's Monday does when leading > 0.
        const DateTime monday = first - leading + 7.0 * r;
        grid.Rows[r].Week = WeekNumber(monday);
        // WeekYear is the calendar year of that Monday, so a row whose Monday falls in late
        // December carries that earlier year.
        grid.Rows[r].WeekYear = DecodeDate(monday).year;
    }
    return grid;
}

}  // namespace agendix
