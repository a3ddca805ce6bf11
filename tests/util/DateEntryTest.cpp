#include "core/util/DateEntry.h"

#include <gtest/gtest.h>

namespace agendix {
namespace {

constexpr auto kEvent = DateEntryVariant::EventEditor;
constexpr auto kBook = DateEntryVariant::AddressBook;

struct Case {
    const char* text;
    const char* event;  // event editor variant, window 50
    const char* book;   // address book variant, window 50
};

// Typed in 2003, so two-digit years fall in this century.
const Case kCases[] = {
    {"25122003", "25/12/2003", "25/12/2003"},
    {"25.12.2003", "25/12/2003", "25/12/2003"},
    {"25-12-2003", "25/12/2003", "25/12/2003"},
    {" 25 / 12 / 2003", "", ""},  // cut to " 25 / 12 /": one separator
    {"112003", "01/01/2003", "01/01/2003"},
    {"251203", "25/12/2003", "25/12/2003"},
    {"191919", "", ""},  // 1919 first occurs at the start: ddmmyy with month 19
    {"112000", "01/01/2000", "01/01/2000"},
    {"111950", "", "01/01/1950"},
    {"31203", "03/12/2003", "03/12/2003"},
    {"51103", "05/11/2003", "05/11/2003"},
    {"15603", "15/06/2003", "15/06/2003"},
    {"29204", "29/02/2004", "29/02/2004"},
    {"29203", "", ""},
    {"31005", "03/10/2005", "03/10/2005"},
    {"1203", "01/02/2003", "01/02/2003"},
    {"25/12", "", ""},
    {"1.2.3.4", "", ""},
    {"1234567", "", ""},
    {"31022003", "", ""},
    {"", "", ""},
    {"x", "", ""},
    {"...7/3/3...", "07/03/2003", "07/03/2003"},
    {"7 mar 2003", "", ""},  // letters are separators too: "7/2003" has one
    {"7\xC3\xA8"
     "3\xC3\xA8"
     "2003",
     "07/03/2003", "07/03/2003"},              // a two-byte letter is one separator
    {"1/1/12345", "", ""},                     // a part with digits left over
    {"1/1/0003", "01/01/0003", "01/01/0003"},  // four digits are taken as written
    {"0/1/2003", "", ""},
    {"32/1/2003", "", ""},
    // Years past 2009 at the third place used to read as month 20 and give nothing.
    {"112025", "01/01/2025", "01/01/2025"},
    {"122020", "01/02/2020", "01/02/2020"},
};

TEST(NormaliseDate, WorkedExamplesInBothVariants) {
    const FixedClock clock(EncodeDate(2003, 6, 15));
    for (const Case& c : kCases) {
        EXPECT_EQ(NormaliseDate(c.text, kEvent, 50, clock, '/'), c.event) << '"' << c.text << '"';
        EXPECT_EQ(NormaliseDate(c.text, kBook, 50, clock, '/'), c.book) << '"' << c.text << '"';
    }
}

TEST(NormaliseDate, TwoDigitYearsFollowTheWindow) {
    const FixedClock clock(EncodeDate(2003, 6, 15));
    struct WindowCase {
        const char* text;
        int window;
        const char* date;
    } cases[] = {
        // A window of 50 years: base 1953.
        {"1/1/50", 50, "01/01/2050"},
        {"1/1/53", 50, "01/01/1953"},
        {"1/1/5", 50, "01/01/2005"},
        // A window of 90 years, base 1913: birth dates reach further back.
        {"1/1/50", 90, "01/01/1950"},
        {"1/1/12", 90, "01/01/2012"},
        {"1/1/13", 90, "01/01/1913"},
        {"1/1/05", 0, "01/01/2005"},  // no window: the current century
    };
    for (const WindowCase& c : cases)
        EXPECT_EQ(NormaliseDate(c.text, kBook, c.window, clock, '/'), c.date)
            << c.text << " window " << c.window;

    const FixedClock later(EncodeDate(2060, 1, 1));
    EXPECT_EQ(NormaliseDate("1/1/05", kBook, 50, later, '/'), "01/01/2105");
}

TEST(NormaliseDate, WritesTheSeparatorInForce) {
    const FixedClock clock(EncodeDate(2003, 6, 15));
    EXPECT_EQ(NormaliseDate("25/12/2003", kEvent, 50, clock, '.'), "25.12.2003");
    EXPECT_EQ(NormaliseDate("251203", kEvent, 50, clock, '-'), "25-12-2003");
}

TEST(ShortDate, WritesAndReadsBack) {
    DateTime date = 0;
    EXPECT_EQ(ShortDateText(EncodeDate(2003, 3, 7) + 0.6, '/'), "07/03/2003");
    EXPECT_EQ(ShortDateText(EncodeDate(987, 12, 31), '.'), "31.12.0987");
    ASSERT_TRUE(ReadShortDate("07/03/2003", date, '/'));
    EXPECT_EQ(date, EncodeDate(2003, 3, 7));
    for (const char* bad :
         {"", "07/03", "07/03/2003/1", "31/02/2003", "07-03-2003", "a/b/c", "7//2003"})
        EXPECT_FALSE(ReadShortDate(bad, date, '/')) << bad;
}

}  // namespace
}  // namespace agendix
