/*
 * Builds month and year pages from small templates and checks how their placeholders are filled,
 * how size keys set the requested page size, and how malformed lines are refused. Month and Year
 * wrap the builders with the fixed Italian settings and throw away the size unless a caller passes
 * one. ExpectLines gives each case one template line and compares the output line by line. The
 * last test goes through BuildRequestedPage, which takes the year template from a TemplateSet and
 * writes into the set's output.
 */
#include <gtest/gtest.h>

#include "core/pages/PageBuilders.h"
#include "core/platform/RegionalSettings.h"

namespace agendix {
namespace {

const FixedRegionalSettings kItalian;

// The conditional binds the builder's size reference either to the caller's PageSize or to a local
// one that is thrown away.
LineList Month(int month, int year, const LineList& page, PageSize* size = nullptr) {
    LineList output;
    PageSize ignored;
    BuildMonthPage(month, year, page, output, size ? *size : ignored, kItalian);
    return output;
}

struct LineCase {
    const char* line;
    const char* expected;
};

// The size assertion comes first so that each output line can be paired with the case that made
// it.
void ExpectLines(int month, int year, const LineCase* cases, size_t count) {
    LineList page;
    for (size_t i = 0; i < count; ++i) page.push_back(cases[i].line);
    const LineList output = Month(month, year, page);
    ASSERT_EQ(output.size(), count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(output[i], cases[i].expected) << cases[i].line;
}

// $RC followed by one more character names row R and column C of the month grid, and column 0
// gives the row's week. Row 1 starts Monday 29 December, so $12 is 30 December and $15 is 2
// January. That day is bold because it belongs to January. $67 is 8 February, in row 6.
TEST(MonthPage, PlaceholdersOfJanuary2004) {
    // 1 January 2004 is a Thursday: row 1 is 29 December 2003 to 4 January, week 52.
    const LineCase cases[] = {
        {"<h1>$MONTH$</h1>", "<h1>Gennaio 2004</h1>"},
        {"$month$|$MoNtH$", "Gennaio 2004|Gennaio 2004"},
        {"a$12xb", "a30b"},          // December, not bold
        {"a$15xb", "a<b>2</b>b"},    // 2 January
        {"a$10xb", "a52b"},          // row 1's week number
        {"$27x$67x", "<b>11</b>8"},  // 8 February in row 6
        {"$DW1x$DW7x", "LunDom"},
        {"$dw1x", "$dw1x"},  // case-sensitive
        {"$W1x $W2x $W6x", "52 1 5"},
        {"$12", "30"},  // the extra character is past the end of the line
        {"no placeholders $ here", "no placeholders $ here"},
    };
    ExpectLines(1, 2004, cases, std::size(cases));
}

// $N_MONTH writes a closing quote in place of the character after X, or adds one at the end of the
// line. $P_MONTH drops that character and writes nothing. December 2004 links forward to January
// 2005.
TEST(MonthPage, NeighbourMonthLinks) {
    const LineCase january[] = {
        {"<a href=\"$P_MONTHx\">", "<a href=\"$C_MONTH,12,2003,x>"},  // the quote is consumed
        {"<a href=\"$N_MONTHx\">", "<a href=\"$C_MONTH,2,2004,x\">"},
        {"<a href=\"$p_monthx\">", "<a href=\"$C_MONTH,12,2003,x>"},
        {"$P_MONTH", "$C_MONTH,12,2003,"},  // X past the end of the line is empty
        {"$N_MONTHy", "$C_MONTH,2,2004,y\""},
    };
    ExpectLines(1, 2004, january, std::size(january));
    const LineCase december[] = {{"$N_MONTHx\"", "$C_MONTH,1,2005,x\""}};
    ExpectLines(12, 2004, december, std::size(december));
}

// $WEEKR and $YEAR followed by one character give row R's week and week year: week 52 of 2004 for
// row 1. $C_DAY takes row and column digits at characters 10 and 11 and writes that cell's date,
// so 34 is row 3, Thursday 13 January.
TEST(MonthPage, YearWeekAndDayLinks) {
    const LineCase cases[] = {
        {"<a href=\"$C_YEAR,$YEAR$,x\">y</a>", "<a href=\"$C_YEAR,2005,x\">y</a>"},
        {"<a href=\"$C_WEEK,$WEEK2x,$YEARx,y\">w</a>", "<a href=\"$C_WEEK,1,2005,y\">w</a>"},
        {"<a href=\"$C_WEEK,$WEEK1x,$YEARx,y\">w</a>", "<a href=\"$C_WEEK,52,2004,y\">w</a>"},
        // 27 December 2004 (previous month) and 6 February 2005 (next month).
        {"<a href=\"$C_DAY,xx11,a\">1</a><a href=\"$C_DAY,xx67,b\">2</a>",
         "<a href=\"$C_DAY,27-12-2004,a\">1</a><a href=\"$C_DAY,06-02-2005,b\">2</a>"},
        {"<a href=\"$C_DAY,..34,q\">", "<a href=\"$C_DAY,13-01-2005,q\">"},
        {"$C_DAY,xx11", "$C_DAY,27-12-2004,\""},  // no closing quote: one is written
    };
    ExpectLines(1, 2005, cases, std::size(cases));
}

// The month name is copied into the line, and the search goes on past it. Its placeholder-like
// text stays literal, while the template's own $DW1x after it is still filled.
TEST(MonthPage, InsertedValuesAreNeverSearchedAgain) {
    struct Tricky : FixedRegionalSettings {
        std::string LongMonthName(int) const override { return "$DW1x $11x"; }
    } tricky;
    LineList output;
    PageSize size;
    BuildMonthPage(1, 2004, {"$MONTH$ $DW1x"}, output, size, tricky);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0], "$DW1x $11x 2004 Lun");
}

// On the month page every digit in a key's line forms the value, so both keys read 520400. A key
// line without digits changes nothing, and a later key line overrides an earlier one.
TEST(MonthPage, SizeKeys) {
    PageSize size{7, 9};
    Month(1, 2004, {"<!-- xsize=520 ysize=400 -->"}, &size);
    EXPECT_EQ(size.Width, 520400);  // all digits of the line
    EXPECT_EQ(size.Height, 520400);

    size = {7, 9};
    Month(1, 2004, {"<!-- XSIZE=520 -->", "ysize=400", "<p>xsize= no digits</p>", "ysize=300"},
          &size);
    EXPECT_EQ(size.Width, 520);
    EXPECT_EQ(size.Height, 300);  // the last line wins

    size = {7, 9};
    const LineList output = Month(1, 2004, {"<p>$MONTH$</p>"}, &size);
    EXPECT_EQ(size.Width, 0);  // reset by a template without keys
    EXPECT_EQ(size.Height, 0);
    EXPECT_EQ(output, LineList{"<p>Gennaio 2004</p>"});
}

// With no template lines, neither the output nor the size is touched, not even reset.
TEST(MonthPage, EmptyTemplateChangesNothing) {
    LineList output{"kept"};
    PageSize size{5, 6};
    BuildMonthPage(1, 2004, {}, output, size, kItalian);
    EXPECT_EQ(output, LineList{"kept"});
    EXPECT_EQ(size.Width, 5);
    EXPECT_EQ(size.Height, 6);
}

TEST(MonthPage, MalformedTemplatesAreRefusedWithTheirPlace) {
    struct ErrorCase {
        const char* line;
        const char* mentions;
    };
    const ErrorCase cases[] = {
        {"price $1x", "column digit"},
        {"$1", "end of the line"},
        {"$71", "row 7"},
        {"$18", "column 8"},
        {"$W7x", "row 7"},
        {"<a href=\"$C_DAY,x1\">", "too short"},
        {"<a href=\"$C_DAY,xxa1,x\">", "characters 10 and 11"},
        {"<a href=\"$C_DAY,xx71,x\">", "row 7"},
        {"<a href=\"$C_DAY,xx18,x\">", "column 8"},
        // Stage 2 fills "$15" first, so the link no longer has its digits in place.
        {"<a href=\"$C_DAY,$15x,x\">", "characters 10 and 11"},
        {"<a href=\"$C_WEEK,$WEEKx,$YEARx\">", "row digit"},
        {"<a href=\"$C_WEEK,1,2004\">", "names no row"},
    };
    for (const ErrorCase& c : cases) {
        LineList output;
        PageSize size;
        try {
            BuildMonthPage(1, 2004, {"<html>", c.line}, output, size, kItalian);
            ADD_FAILURE() << "no error for " << c.line;
        } catch (const PageError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("month.htm"), std::string::npos) << message;
            EXPECT_NE(message.find("line 2"), std::string::npos) << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        }
    }
}

TEST(MonthPage, RefusesDatesItCannotShow) {
    LineList output;
    PageSize size;
    EXPECT_THROW(BuildMonthPage(13, 2004, {"x"}, output, size, kItalian), PageError);
    EXPECT_THROW(BuildMonthPage(0, 2004, {"x"}, output, size, kItalian), PageError);
    EXPECT_THROW(BuildMonthPage(5, 1989, {"x"}, output, size, kItalian), PageError);
}

LineList Year(int year, const LineList& page, PageSize* size = nullptr) {
    LineList output;
    PageSize ignored;
    BuildYearPage(year, page, output, size ? *size : ignored, kItalian);
    return output;
}

// Only the first $YEAR$ and the first of each $MONTHn$ in a line are filled, with month names in
// upper case. A year link needs a character before it and drops the character after X. A link that
// starts a line is left alone, and so is any later link in that line.
TEST(YearPage, PlaceholdersAreReplacedOncePerLine) {
    const LineList page = {
        "$YEAR$ $YEAR$",
        "$MONTH1$ $month10$ $MONTH12$ $MONTH1$",
        "<a href=\"$P_YEARx\">prev</a>",
        "<a href=\"$n_yearx\">next</a>",
        "$N_YEARx\" starts the line",
        "$P_YEAR at the start, $P_YEARx\" later",
        " $N_YEARx",
    };
    const LineList expected = {
        "2004 $YEAR$",
        "GENNAIO OTTOBRE DICEMBRE $MONTH1$",
        "<a href=\"$C_YEAR,2003,x>prev</a>",
        "<a href=\"$C_YEAR,2005,x>next</a>",
        "$N_YEARx\" starts the line",
        "$P_YEAR at the start, $P_YEARx\" later",
        " $C_YEAR,2005,x",
    };
    EXPECT_EQ(Year(2004, page), expected);
}

// Unlike the month page, a key sets only its own dimension, and a template without keys keeps the
// values it was given.
TEST(YearPage, SizeKeysAreNotReset) {
    PageSize size{11, 22};
    Year(2004, {"<!-- xsize=300 -->", "<p>$YEAR$</p>"}, &size);
    EXPECT_EQ(size.Width, 300);
    EXPECT_EQ(size.Height, 22);
    EXPECT_TRUE(Year(2004, {}).empty());
}

// Output and size are cleared before the build, so the year template's single line replaces the
// old page and the zeroed size stays at 0.
TEST(PageRequest, EmptiesOutputAndSizeFirst) {
    TemplateSet templates;
    templates.year = {"$YEAR$"};
    templates.output = {"old page"};
    PageSize size{3, 4};
    const PageSources sources{kItalian};
    BuildRequestedPage({PageKind::Year, 0, 0, 2010, 0}, templates, size, sources);
    EXPECT_EQ(templates.output, LineList{"2010"});
    EXPECT_EQ(size.Width, 0);
    EXPECT_EQ(size.Height, 0);
}

}  // namespace
}  // namespace agendix
