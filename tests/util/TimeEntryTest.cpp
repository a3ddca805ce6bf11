/*
 * Tests the time text helpers. NormaliseTime turns loosely typed text into two-digit hours and
 * minutes joined by a given separator, or returns the given fallback unchanged when it cannot.
 * TimeText and ReadTimeText write and read back the exact form, and ReadTimeText rejects anything
 * else. DurationText spells a number of minutes in Italian words.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/util/TimeEntry.h"

namespace agendix {
namespace {

// A single digit after a separator is taken as minutes, as in 9,5 giving 09:05, while three
// separated parts or five digits give the fallback.
TEST(NormaliseTime, LooseShapesGiveHoursAndMinutes) {
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"9", "09:00"},
        {"930", "09:30"},
        {"975", "23:05"},
        {"1430", "14:30"},
        {"2590", "23:59"},
        {"9,5", "09:05"},
        {"14.30", "14:30"},
        {" 9:5 ", "09:05"},
        {"09:30:00", "09:30"},
        {"9:", "09:00"},
        {"..7..", "07:00"},
        {"23:59", "23:59"},
        {"1.2.3", "fallback"},
        {"12345", "fallback"},
        {"", "fallback"},
        {"ab", "fallback"},
        {":", "fallback"},
        {"1:2:3", "fallback"},
        {"9\xC2\xB7"
         "30",
         "09:30"},  // a two-byte character counts as one separator
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseTime(c.typed, "fallback", ':'), c.expected)
            << "typed '" << c.typed << "'";
}

TEST(NormaliseTime, WritesTheGivenSeparator) {
    EXPECT_EQ(NormaliseTime("930", "0.00", '.'), "09.30");
    EXPECT_EQ(NormaliseTime("9:30", "0.00", '.'), "09.30");
    EXPECT_EQ(MidnightText('.'), "00.00");
}

// Every minute of the day must write, read back to the same hour and minute, and normalise to
// itself.
TEST(NormaliseTime, ReadsBackWhatItWrites) {
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m) {
            const std::string text = TimeText(h, m, ':');
            ClockTime t;
            ASSERT_TRUE(ReadTimeText(text, t, ':')) << text;
            EXPECT_EQ(t.hour, h);
            EXPECT_EQ(t.minute, m);
            EXPECT_EQ(NormaliseTime(text, "x", ':'), text);
        }
}

TEST(ReadTimeText, RefusesWhatIsNoTime) {
    ClockTime t;
    // Reading is strict: two digits on each side and only the given separator.
    for (const char* text : {"", "9", "24:00", "12:60", "123:00", "12:", ":30", "1a:00", "12.30"})
        EXPECT_FALSE(ReadTimeText(text, t, ':')) << text;
}

// Zero and negative durations give empty text. Joined hours and minutes keep a double space before
// "e".
TEST(DurationText, HoursAndMinutesInWords) {
    const struct {
        int minutes;
        const char* words;
    } cases[] = {
        {0, ""},
        {-5, ""},
        {-90, ""},
        {1, "1 Minuto "},
        {45, "45 Minuti "},
        {60, "1 Ora "},
        {90, "1 Ora  e 30 Minuti "},
        {120, "2 Ore "},
        {61, "1 Ora  e 1 Minuto "},
        {1440, "24 Ore "},
    };
    for (const auto& c : cases) EXPECT_EQ(DurationText(c.minutes), c.words) << c.minutes;
}

}  // namespace
}  // namespace agendix
