/*
 * Checks the calendar helpers that the page builders use, with known dates and values worked out
 * by hand. Weeks start on Monday and week 1 holds the year's first Monday. The tests cover week
 * numbers, weeks per year, the Monday of a week, month lengths, the text padding and capitalising
 * helpers, the six-row month grid, and the splitting and joining of template lines. ExpectGrid
 * checks only the two end cells of each grid row and the row's week and week year.
 */
#include <gtest/gtest.h>

#include "core/pages/PageBuilders.h"

namespace agendix {
namespace {

struct WeekCase {
    int year, month, day;
    int week;
};

// Days before the year's first Monday fall in the previous year's last week: 1 to 6 January 2002
// are week 53 of 2001, and 4 January 2004 is week 52 of 2003. Adding 0.75 to a date must not
// change its week, because every expected value is the week of the calendar date.
TEST(Calendar, WeekNumbersOfKnownDates) {
    const WeekCase cases[] = {
        {2001, 1, 1, 1},     // 2001 starts on a Monday
        {2001, 12, 31, 53},  // ... and has 53 weeks
        {2002, 1, 1, 53},   {2002, 1, 6, 53},   {2002, 1, 7, 1},
        {2004, 1, 4, 52},  // before the first Monday: last week of 2003
        {2004, 1, 5, 1},    {2003, 12, 31, 52}, {2012, 1, 1, 52},  // 2011 has 52 weeks
        {2012, 12, 31, 53},  // 2012 is a leap year starting on a Sunday
        {2004, 2, 29, 8},
    };
    for (const WeekCase& c : cases)
        EXPECT_EQ(WeekNumber(EncodeDate(c.year, c.month, c.day) + 0.75), c.week)
            << c.day << "/" << c.month << "/" << c.year;
}

// The count equals the Mondays in the year. It is 53 when 1 January is a Monday, or a Sunday in a
// leap year, because then 1 January or 2 January plus 364 days still falls within the year.
TEST(Calendar, WeeksInYear) {
    EXPECT_EQ(WeeksInYear(2001), 53);  // starts on a Monday
    EXPECT_EQ(WeeksInYear(2007), 53);
    EXPECT_EQ(WeeksInYear(2012), 53);  // leap, starts on a Sunday
    EXPECT_EQ(WeeksInYear(2011), 52);
    EXPECT_EQ(WeeksInYear(2004), 52);
    EXPECT_EQ(WeeksInYear(2006), 52);  // starts on a Sunday, not leap
}

// The result is the year's first Monday plus seven days for each week after the first, with no
// bounds on the week. In 2004 the first Monday is 5 January, so week 0 gives 29 December 2003 and
// week 53 gives 3 January 2005.
TEST(Calendar, WeekMondayHasNoRangeCheck) {
    EXPECT_EQ(WeekMonday(1, 2001), EncodeDate(2001, 1, 1));
    EXPECT_EQ(WeekMonday(53, 2001), EncodeDate(2001, 12, 31));
    EXPECT_EQ(WeekMonday(1, 2002), EncodeDate(2002, 1, 7));
    EXPECT_EQ(WeekMonday(1, 2004), EncodeDate(2004, 1, 5));
    EXPECT_EQ(WeekMonday(0, 2004), EncodeDate(2003, 12, 29));
    EXPECT_EQ(WeekMonday(53, 2004), EncodeDate(2005, 1, 3));
}

// Years divisible by 400 are leap years, so 2000 has 29 February days. 1900 is divisible by 100
// only, so it has 28.
TEST(Calendar, MonthLengths) {
    EXPECT_EQ(MonthLength(2, 2004), 29);
    EXPECT_EQ(MonthLength(2, 2000), 29);
    EXPECT_EQ(MonthLength(2, 1900), 28);
    EXPECT_EQ(MonthLength(2, 2003), 28);
    EXPECT_EQ(MonthLength(4, 2003), 30);
    EXPECT_EQ(MonthLength(12, 2003), 31);
}

// PadZeros never shortens longer text. Capitalise changes only a first byte from a to z.
// UpperCaseAscii leaves the bytes of an accented letter as they are.
TEST(Calendar, PadZerosAndCapitalise) {
    EXPECT_EQ(PadZeros("7", 2), "07");
    EXPECT_EQ(PadZeros("2004", 2), "2004");
    EXPECT_EQ(PadZeros("", 2), "00");
    EXPECT_EQ(PadZeros(5, 4), "0005");
    EXPECT_EQ(Capitalise("gennaio"), "Gennaio");
    EXPECT_EQ(Capitalise(""), "");
    EXPECT_EQ(Capitalise("1 maggio"), "1 maggio");
    EXPECT_EQ(Capitalise("\xC3\xa8state"), "\xC3\xa8state");  // only a to z change
    EXPECT_EQ(UpperCaseAscii("lunedì"), "LUNEDì");
}

// Rows as (first day, kind of first cell, week, week year) plus the last cell.
struct GridRow {
    // Kind 0 is a day of the previous month, 1 of the shown month and 2 of the next month, as the
    // February 2004 rows show.
    int firstDay, firstKind, lastDay, lastKind, week, weekYear;
};

void ExpectGrid(int month, int year, const GridRow (&rows)[6]) {
    const MonthGrid grid = BuildMonthGrid(month, year);
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        const MonthGridRow& row = grid.Rows[r];
        EXPECT_EQ(row.Cells[0].Day, rows[r].firstDay);
        EXPECT_EQ(row.Cells[0].CellKind, rows[r].firstKind);
        EXPECT_EQ(row.Cells[6].Day, rows[r].lastDay);
        EXPECT_EQ(row.Cells[6].CellKind, rows[r].lastKind);
        EXPECT_EQ(row.Week, rows[r].week);
        EXPECT_EQ(row.WeekYear, rows[r].weekYear);
    }
}

// Row 1 runs from Monday 26 January and holds only 1 February. Sunday 29 February ends row 5, so
// row 6 is all March.
TEST(MonthGrid, February2004StartsOnASunday) {
    ExpectGrid(2, 2004,
               {{26, 0, 1, 1, 4, 2004},
                {2, 1, 8, 1, 5, 2004},
                {9, 1, 15, 1, 6, 2004},
                {16, 1, 22, 1, 7, 2004},
                {23, 1, 29, 1, 8, 2004},
                {1, 2, 7, 2, 9, 2004}});
}

TEST(MonthGrid, January2005BeginsInTheLastWeekOf2004) {
    ExpectGrid(1, 2005,
               {{27, 0, 2, 1, 52, 2004},
                {3, 1, 9, 1, 1, 2005},
                {10, 1, 16, 1, 2, 2005},
                {17, 1, 23, 1, 3, 2005},
                {24, 1, 30, 1, 4, 2005},
                {31, 1, 6, 2, 5, 2005}});
    const MonthGrid grid = BuildMonthGrid(1, 2005);
    EXPECT_EQ(grid.Rows[0].Cells[0].Year, 2004);
    EXPECT_EQ(grid.Rows[5].Cells[6].Year, 2005);
}

// Row 6 starts on Monday 31 December, so it keeps week 53 of 2001 although its other six cells are
// January 2002 days.
TEST(MonthGrid, December2001EndsInWeek53) {
    const MonthGrid grid = BuildMonthGrid(12, 2001);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(grid.Rows[r].Week, 48 + r);
    EXPECT_EQ(grid.Rows[5].Week, 53);
    EXPECT_EQ(grid.Rows[5].WeekYear, 2001);
    EXPECT_EQ(grid.Rows[5].Cells[0].Day, 31);
    EXPECT_EQ(grid.Rows[5].Cells[1].Day, 1);
    EXPECT_EQ(grid.Rows[5].Cells[1].CellKind, 2);
    EXPECT_EQ(grid.Rows[5].Cells[1].Year, 2002);
}

TEST(MonthGrid, MonthStartingOnAMondayHasNoPreviousDays) {
    const MonthGrid january = BuildMonthGrid(1, 2001);
    EXPECT_EQ(january.Rows[0].Cells[0].Day, 1);
    EXPECT_EQ(january.Rows[0].Cells[0].CellKind, 1);
    EXPECT_EQ(january.Rows[0].Week, 1);
    EXPECT_EQ(january.Rows[0].WeekYear, 2001);

    // February 2010 fills four rows; rows 5 and 6 are 1 to 14 March.
    const MonthGrid february = BuildMonthGrid(2, 2010);
    EXPECT_EQ(february.Rows[3].Cells[6].Day, 28);
    EXPECT_EQ(february.Rows[4].Cells[0].Day, 1);
    EXPECT_EQ(february.Rows[4].Cells[0].CellKind, 2);
    EXPECT_EQ(february.Rows[5].Cells[6].Day, 14);
    EXPECT_EQ(february.Rows[5].Cells[6].CellKind, 2);
}

// Months outside 1 to 12 and years before 1990 raise PageError.
TEST(MonthGrid, RefusesMonthsAndYearsItCannotShow) {
    EXPECT_THROW(BuildMonthGrid(0, 2004), PageError);
    EXPECT_THROW(BuildMonthGrid(13, 2004), PageError);
    EXPECT_THROW(BuildMonthGrid(1, 1989), PageError);
    EXPECT_NO_THROW(BuildMonthGrid(1, 1990));
}

// CR LF, a lone CR and a lone LF each end one line. A final break adds no empty line, so only the
// second of two final breaks leaves one. JoinLines ends every line with CR LF, including the last.
TEST(TemplateText, SplitsAtEveryKindOfLineBreak) {
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (LineList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (LineList{"a"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (LineList{"a", ""}));
    EXPECT_EQ(SplitLines(""), LineList{});
    EXPECT_EQ(JoinLines({"a", "b"}), "a\r\nb\r\n");
}

}  // namespace
}  // namespace agendix
