/*
 * Checks the repeat-rule functions against calendars fixed in advance. FromRRule reads RRULE text
 * into a RepeatRule, ToRRule writes it back, CheckRule validates one, and OccurrencesBetween and
 * IsOccurrence expand one into day numbers. Dates go in and out as "YYYY-MM-DD" text through Day,
 * Parse, Text and Texts, so a failing comparison prints readable days. A time of day is a fraction
 * added to a day number, as in +0.375 for 09:00. One test sets TZ itself and restores it; another
 * holds a machine zone through ScopedMachineZone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/agenda/RepeatRule.h"
#include "core/platform/TimeZone.h"
#include "support/ScopedMachineZone.h"

namespace agendix {
namespace {

DayNumber Day(int year, int month, int day) {
    // Turns calendar parts into the day number the rule functions use; nothing is checked here, so
    // callers pass real dates.
    return static_cast<DayNumber>(EncodeDate(year, month, day));
}

// "2024-01-31", for readable failures.
std::string Text(DayNumber day) {
    const DateParts d = DecodeDate(day);
    // Sixteen bytes hold the ten characters of any year from 1 to 9999 padded to four digits, plus
    // the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

std::vector<std::string> Texts(const std::vector<DayNumber>& days) {
    // Lets whole expansions be compared as string vectors, so gtest prints the days that differ as
    // dates.
    std::vector<std::string> texts;
    for (DayNumber day : days) texts.push_back(Text(day));
    return texts;
}

DayNumber Parse(const std::string& text) {
    // Reads the fixed positions 0-3, 5-6 and 8-9 of "YYYY-MM-DD" without checking the separators;
    // a text too short throws from substr or stoi.
    return Day(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
               std::stoi(text.substr(8, 2)));
}

RepeatRule Read(const std::string& rrule, DateTime start) {
    // The check is non-fatal, so a rule that does not read is reported, the test goes on, and
    // whatever rule FromRRule left is returned.
    const RRuleReading reading = FromRRule(rrule, start);
    EXPECT_EQ(reading.status, RRuleStatus::Read) << rrule << ": " << reading.reason;
    return reading.rule;
}

// Expected days are taken from a printed calendar or from the examples of RFC 5545 section
// 3.8.5.3, never worked out here.
struct ExpansionCase {
    const char* what;
    const char* rrule;
    const char* start;  // at 09:00
    // first and last bound the window given to OccurrencesBetween, and both ends are inclusive:
    // the every-3-days case expects 2024-12-28 and 2025-01-06 themselves.
    const char* first;
    const char* last;
    // Every day listed here must also pass IsOccurrence.
    std::vector<std::string> expected;
};

// Each case reads its rule at 09:00 on its start day and expands one window. The start always
// counts, even off the pattern: Wednesday 3 January is an occurrence of a Monday rule. Without
// BYMONTHDAY a monthly rule takes its day from the start, so a 31st start skips the months that
// lack one.
TEST(RepeatRule, ExpandsToTheCalendarsDays) {
    // COUNT counts occurrences that exist, not periods tried. The monthly 31st rule with COUNT=4
    // takes 31 January, March, May and July, so a window from June holds only 31 July. The weekday
    // rule from Friday 5 January with COUNT=7 takes the 5th, 8th to 12th and 15th, so a window
    // from the 10th ends on Monday the 15th. The two-weekly COUNT=5 rule takes 1, 4, 15, 18 and 29
    // January.
    const std::vector<ExpansionCase> cases = {
        {"every 2 weeks on Monday and Thursday",
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
         "2024-01-01",
         "2024-01-01",
         "2024-03-10",
         {"2024-01-01", "2024-01-04", "2024-01-15", "2024-01-18", "2024-01-29", "2024-02-01",
          "2024-02-12", "2024-02-15", "2024-02-26", "2024-02-29"}},
        {"the same across a year end",
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
         "2024-01-01",
         "2024-12-20",
         "2025-01-20",
         {"2024-12-30", "2025-01-02", "2025-01-13", "2025-01-16"}},
        {"the same in 2200",
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
         "2024-01-01",
         "2200-01-01",
         "2200-01-31",
         {"2200-01-06", "2200-01-09", "2200-01-20", "2200-01-23"}},
        {"monthly on the 31st skips the shorter months",
         "FREQ=MONTHLY;BYMONTHDAY=31",
         "2024-01-31",
         "2024-01-01",
         "2025-01-31",
         {"2024-01-31", "2024-03-31", "2024-05-31", "2024-07-31", "2024-08-31", "2024-10-31",
          "2024-12-31", "2025-01-31"}},
        {"monthly from a 31st without BYMONTHDAY",
         "FREQ=MONTHLY",
         "2024-01-31",
         "2024-01-01",
         "2024-06-30",
         {"2024-01-31", "2024-03-31", "2024-05-31"}},
        {"second Tuesday",
         "FREQ=MONTHLY;BYDAY=2TU",
         "2024-01-09",
         "2024-01-01",
         "2024-06-30",
         {"2024-01-09", "2024-02-13", "2024-03-12", "2024-04-09", "2024-05-14", "2024-06-11"}},
        {"second Tuesday by BYSETPOS",
         "FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2",
         "2024-01-09",
         "2024-01-01",
         "2024-06-30",
         {"2024-01-09", "2024-02-13", "2024-03-12", "2024-04-09", "2024-05-14", "2024-06-11"}},
        {"second Tuesday in 2200",
         "FREQ=MONTHLY;BYDAY=2TU",
         "2024-01-09",
         "2200-01-01",
         "2200-03-31",
         {"2200-01-14", "2200-02-11", "2200-03-11"}},
        {"last Friday",
         "FREQ=MONTHLY;BYDAY=-1FR",
         "2024-01-26",
         "2024-01-01",
         "2024-06-30",
         {"2024-01-26", "2024-02-23", "2024-03-29", "2024-04-26", "2024-05-31", "2024-06-28"}},
        {"fifth Tuesday skips months without one",
         "FREQ=MONTHLY;BYDAY=5TU",
         "2024-01-30",
         "2024-01-01",
         "2024-12-31",
         {"2024-01-30", "2024-04-30", "2024-07-30", "2024-10-29", "2024-12-31"}},
        {"yearly from 29 February: leap years only",
         "FREQ=YEARLY",
         "2024-02-29",
         "2024-01-01",
         "2036-12-31",
         {"2024-02-29", "2028-02-29", "2032-02-29", "2036-02-29"}},
        {"yearly 29 February over 2100, which is no leap year",
         "FREQ=YEARLY",
         "2024-02-29",
         "2090-01-01",
         "2110-12-31",
         {"2092-02-29", "2096-02-29", "2104-02-29", "2108-02-29"}},
        {"yearly on the fourth Thursday of November",
         "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH",
         "2024-11-28",
         "2024-01-01",
         "2026-12-31",
         {"2024-11-28", "2025-11-27", "2026-11-26"}},
        {"count",
         "FREQ=WEEKLY;BYDAY=TU;COUNT=3",
         "2024-01-02",
         "2024-01-01",
         "2024-02-29",
         {"2024-01-02", "2024-01-09", "2024-01-16"}},
        {"until, inclusive",
         "FREQ=WEEKLY;BYDAY=TU;UNTIL=20240116",
         "2024-01-02",
         "2024-01-01",
         "2024-02-29",
         {"2024-01-02", "2024-01-09", "2024-01-16"}},
        {"count of a monthly rule seen from after its start",
         "FREQ=MONTHLY;BYMONTHDAY=31;COUNT=4",
         "2024-01-31",
         "2024-06-01",
         "2024-12-31",
         {"2024-07-31"}},
        {"count of weekdays seen from after its start",
         "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=7",
         "2024-01-05",
         "2024-01-10",
         "2024-01-31",
         {"2024-01-10", "2024-01-11", "2024-01-12", "2024-01-15"}},
        {"count of a two-weekly rule seen from after its start",
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;COUNT=5",
         "2024-01-01",
         "2024-01-16",
         "2024-03-31",
         {"2024-01-18", "2024-01-29"}},
        {"a count that ended long before 2200",
         "FREQ=MONTHLY;BYDAY=2TU;COUNT=12",
         "2024-01-09",
         "2200-01-01",
         "2200-12-31",
         {}},
        {"every 3 days across a year end",
         "FREQ=DAILY;INTERVAL=3",
         "2024-12-25",
         "2024-12-28",
         "2025-01-06",
         {"2024-12-28", "2024-12-31", "2025-01-03", "2025-01-06"}},
        {"a start off the pattern still counts",
         "FREQ=WEEKLY;BYDAY=MO",
         "2024-01-03",
         "2024-01-01",
         "2024-01-16",
         {"2024-01-03", "2024-01-08", "2024-01-15"}},
        {"nothing before the start", "FREQ=DAILY", "2024-01-03", "2023-12-01", "2024-01-02", {}},
        {"RFC: every other week on Tuesday and Sunday, weeks from Monday",
         "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO",
         "1997-08-05",
         "1997-08-01",
         "1997-12-31",
         {"1997-08-05", "1997-08-10", "1997-08-19", "1997-08-24"}},
        {"RFC: the same, weeks from Sunday",
         "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
         "1997-08-05",
         "1997-08-01",
         "1997-12-31",
         {"1997-08-05", "1997-08-17", "1997-08-19", "1997-08-31"}},
        {"RFC: monthly on the first Friday for 10 occurrences",
         "FREQ=MONTHLY;COUNT=10;BYDAY=1FR",
         "1997-09-05",
         "1997-01-01",
         "1999-12-31",
         {"1997-09-05", "1997-10-03", "1997-11-07", "1997-12-05", "1998-01-02", "1998-02-06",
          "1998-03-06", "1998-04-03", "1998-05-01", "1998-06-05"}},
        {"RFC: the second-to-last Monday for 6 months",
         "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO",
         "1997-09-22",
         "1997-01-01",
         "1999-12-31",
         {"1997-09-22", "1997-10-20", "1997-11-17", "1997-12-22", "1998-01-19", "1998-02-16"}},
        {"RFC: the third-to-last day of the month",
         "FREQ=MONTHLY;BYMONTHDAY=-3",
         "1997-09-28",
         "1997-09-01",
         "1998-02-28",
         {"1997-09-28", "1997-10-29", "1997-11-28", "1997-12-29", "1998-01-29", "1998-02-26"}},
        {"RFC: every 10 days, 5 occurrences",
         "FREQ=DAILY;INTERVAL=10;COUNT=5",
         "1997-09-02",
         "1997-09-01",
         "1997-12-31",
         {"1997-09-02", "1997-09-12", "1997-09-22", "1997-10-02", "1997-10-12"}},
        {"RFC: every other week on Monday, Wednesday and Friday until 24 December",
         "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000;WKST=SU;BYDAY=MO,WE,FR",
         "1997-09-01",
         "1997-12-01",
         "1998-01-31",
         {"1997-12-08", "1997-12-10", "1997-12-12", "1997-12-22"}},
    };
    for (const ExpansionCase& c : cases) {
        // The start is read at 09:00 on its day, but OccurrencesBetween returns day numbers, so
        // only dates are compared.
        const RepeatRule rule = Read(c.rrule, Parse(c.start) + 0.375);
        EXPECT_EQ(Texts(OccurrencesBetween(rule, Parse(c.first), Parse(c.last))), c.expected)
            << c.what;
        // This checks that IsOccurrence agrees with the expansion on the expected days; days
        // outside the list are not tried.
        for (const std::string& day : c.expected)
            EXPECT_TRUE(IsOccurrence(rule, Parse(day))) << c.what << ": " << day;
    }
}

// Jumping to the period of the first day asked for must give what a walk from the start gives.
TEST(RepeatRule, AnyWindowIsTheSliceOfTheWholeExpansion) {
    // The rules mix INTERVAL above 1, COUNT, UNTIL, a WKST other than Monday, and days that some
    // months or years lack. For each of these, a jump into a later period has to work out the
    // right week, month or count already used.
    const char* rules[] = {
        "FREQ=DAILY;INTERVAL=4;BYDAY=MO,WE,SA;COUNT=40",
        "FREQ=DAILY;INTERVAL=7;COUNT=30",
        "FREQ=WEEKLY;INTERVAL=3;BYDAY=TU,SU;WKST=SU;COUNT=50",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR;WKST=TH",
        "FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=-1;COUNT=20",
        "FREQ=MONTHLY;BYDAY=5SU;COUNT=25",
        "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;COUNT=4",
        "FREQ=YEARLY;INTERVAL=2;BYMONTH=3;BYDAY=-2WE;UNTIL=20300101",
    };
    // Friday 29 December 2023 is just before a year end and is off the pattern of six of these
    // eight rules.
    const DayNumber start = Day(2023, 12, 29);
    for (const char* text : rules) {
        // Each rule is read at noon on the start day.
        const RepeatRule rule = Read(text, start + 0.5);
        // The reference runs from before the start to 6000 days after it. That is past every
        // window tried, since the last window starts before start + 5000 and runs at most 400
        // days.
        const std::vector<DayNumber> whole = OccurrencesBetween(rule, start - 10, start + 6000);
        // Without this, a rule that expanded to nothing would pass every slice with an empty list.
        ASSERT_FALSE(whole.empty()) << text;
        // A step of 37 days moves the weekday by two each time, so window starts fall on every
        // weekday and at varied days of the month.
        for (DayNumber first = start - 3; first < start + 5000; first += 37) {
            // A length of 0 asks for one day; 400 spans more than a year, so windows both start
            // and end inside periods.
            for (int length : {0, 6, 45, 400}) {
                std::vector<DayNumber> slice;
                for (DayNumber day : whole)
                    if (day >= first && day <= first + length) slice.push_back(day);
                // Each window must equal the part of the reference that lies from first to first +
                // length, both inclusive.
                EXPECT_EQ(OccurrencesBetween(rule, first, first + length), slice)
                    << text << " from " << Text(first) << " for " << length;
            }
        }
    }
}

TEST(RepeatRule, ARuleThatDoesNotRepeatIsItsStartAlone) {
    // A default RepeatRule with only its start set expands to that start alone.
    RepeatRule rule;
    rule.start = Day(2024, 3, 5);
    EXPECT_EQ(Texts(OccurrencesBetween(rule, Day(2024, 1, 1), Day(2024, 12, 31))),
              std::vector<std::string>{"2024-03-05"});
    // A broken rule too: it shows what the user made and nothing invented.
    rule.frequency = RepeatFrequency::Weekly;
    rule.interval = 0;
    EXPECT_EQ(Texts(OccurrencesBetween(rule, Day(2024, 1, 1), Day(2024, 12, 31))),
              std::vector<std::string>{"2024-03-05"});
}

TEST(RepeatRule, ForeverRulesStopAtTheLastYearTheProgramKnows) {
    // FREQ=DAILY without COUNT or UNTIL stops at 9999-12-31, even when the window's end is the
    // largest int.
    const RepeatRule rule = Read("FREQ=DAILY", Day(9999, 12, 29));
    EXPECT_EQ(Texts(OccurrencesBetween(rule, Day(9999, 12, 1), 2147483647)),
              (std::vector<std::string>{"9999-12-29", "9999-12-30", "9999-12-31"}));
    // An interval of 10^9 months puts any second occurrence far past year 9999, so only the start
    // is left.
    const RepeatRule monthly = Read("FREQ=MONTHLY;INTERVAL=1000000000", Day(2024, 1, 15));
    EXPECT_EQ(Texts(OccurrencesBetween(monthly, Day(2024, 1, 1), 2147483647)),
              std::vector<std::string>{"2024-01-15"});
}

struct CheckCase {
    const char* what;
    RepeatRule rule;
    const char* reason;  // empty: accepted
};

TEST(RepeatRule, CheckRuleNamesWhatIsWrong) {
    const DayNumber start = Day(2024, 1, 31);
    // Each case changes one field of a rule built like the accepted plain weekly one, so each
    // message names that field's problem.
    auto rule = [&](RepeatFrequency frequency) {
        RepeatRule r;
        r.frequency = frequency;
        r.start = start;
        return r;
    };
    RepeatRule noInterval = rule(RepeatFrequency::Daily);
    noInterval.interval = 0;
    // Month and monthDay on a yearly rule give a fixed date: 30 is refused because February never
    // has it, while 29 is accepted though most years lack it.
    RepeatRule february30 = rule(RepeatFrequency::Yearly);
    february30.month = 2;
    february30.monthDay = 30;
    // Copies the 30 February rule and changes only the day, so the day alone decides the result.
    RepeatRule february29 = february30;
    february29.monthDay = 29;
    RepeatRule endsEarly = rule(RepeatFrequency::Weekly);
    endsEarly.end = RepeatEnd::Until;
    // One day before the start puts the until before the first occurrence.
    endsEarly.until = start - 1;
    RepeatRule noCount = rule(RepeatFrequency::Weekly);
    // Count is switched on but left at its default value, which CheckRule refuses.
    noCount.end = RepeatEnd::Count;
    RepeatRule sixthFriday = rule(RepeatFrequency::Monthly);
    // Ordinal 6 is past the range 1 to 5 or -1 to -5 that the message gives.
    sixthFriday.ordinal = 6;
    sixthFriday.weekday = 5;
    RepeatRule weekdaysMonthly = rule(RepeatFrequency::Monthly);
    weekdaysMonthly.weekdays = WeekdayBit(1);
    RepeatRule yearlyWithoutMonth = rule(RepeatFrequency::Yearly);
    // An ordinal and a weekday on a yearly rule need the month they count in.
    yearlyWithoutMonth.ordinal = 4;
    yearlyWithoutMonth.weekday = 4;
    RepeatRule year10000 = rule(RepeatFrequency::Daily);
    // One day past kLastRepeatDay is refused as outside the years 1 to 9999.
    year10000.start = kLastRepeatDay + 1;

    const std::vector<CheckCase> cases = {
        {"a plain weekly rule", rule(RepeatFrequency::Weekly), ""},
        {"interval 0", noInterval, "the interval must be at least 1"},
        {"30 February", february30, "the month never has that day"},
        {"29 February", february29, ""},
        {"until before the start", endsEarly, "it ends before it starts"},
        {"count 0", noCount, "the count must be at least 1"},
        {"a sixth Friday", sixthFriday, "the n-th weekday must be 1 to 5 or -1 to -5"},
        {"weekdays in a monthly rule", weekdaysMonthly,
         "a weekday set belongs to a daily or weekly rule"},
        {"yearly n-th weekday without month", yearlyWithoutMonth,
         "a yearly rule on a chosen day needs its month"},
        {"a start in year 10000", year10000, "the start is outside the years 1 to 9999"},
    };
    // CheckRule returns an empty string for an accepted rule and otherwise its reason, compared
    // word for word.
    for (const CheckCase& c : cases) EXPECT_EQ(CheckRule(c.rule), c.reason) << c.what;
}

// Texts as ToRRule writes them read back to the same rule and come out unchanged.
TEST(RepeatRule, RRuleTextsRoundTrip) {
    // Each text follows the order ToRRule writes: FREQ, INTERVAL when given, BYMONTH, BYMONTHDAY
    // or BYDAY, WKST, then COUNT or UNTIL. Texts in another order read to equal rules in the next
    // test, so ToRRule cannot give them back as they were written.
    const char* texts[] = {
        "FREQ=DAILY",
        "FREQ=DAILY;INTERVAL=3;COUNT=10",
        "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SU;COUNT=4",
        "FREQ=WEEKLY;BYDAY=TU;UNTIL=20240116",
        "FREQ=MONTHLY",
        "FREQ=MONTHLY;BYMONTHDAY=31",
        "FREQ=MONTHLY;BYMONTHDAY=-3",
        "FREQ=MONTHLY;INTERVAL=3;BYDAY=2TU",
        "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20301231",
        "FREQ=YEARLY",
        "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH",
        "FREQ=YEARLY;INTERVAL=4;BYMONTH=2;BYMONTHDAY=29;COUNT=5",
    };
    // Tuesday 9 January 2024 at 09:00 is before every UNTIL in the list and off some BYDAY
    // patterns, which still read and write unchanged.
    const DateTime start = Day(2024, 1, 9) + 0.375;
    for (const char* text : texts) {
        const RRuleReading reading = FromRRule(text, start);
        // ASSERT_EQ ends the test at the first text that does not read, unlike the non-fatal check
        // in Read.
        ASSERT_EQ(reading.status, RRuleStatus::Read) << text << ": " << reading.reason;
        EXPECT_EQ(ToRRule(reading.rule), text);
        // Reading the written text again must give an equal rule, not only equal text.
        EXPECT_EQ(FromRRule(ToRRule(reading.rule), start).rule, reading.rule) << text;
    }
}

TEST(RepeatRule, ReadsTheSpellingsOtherProgramsWrite) {
    const DateTime start = Day(2024, 1, 9) + 0.375;
    // The reference is read from the form ToRRule writes; each spelling below must read to a rule
    // equal to it.
    const RepeatRule expected = Read("FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU;COUNT=6", start);
    // The spellings cover an RRULE: prefix, lower case, a + sign on the ordinal, another order of
    // parts, BYSETPOS in place of an ordinal, a trailing semicolon and a trailing CRLF.
    const char* spellings[] = {
        "RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU;COUNT=6",
        "rrule:freq=monthly;count=6;byday=+2tu;interval=2",
        "FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2;INTERVAL=2;COUNT=6;",
        "FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU;COUNT=6\r\n",
    };
    for (const char* text : spellings) {
        const RRuleReading reading = FromRRule(text, start);
        EXPECT_EQ(reading.status, RRuleStatus::Read) << text << ": " << reading.reason;
        EXPECT_EQ(reading.rule, expected) << text;
    }
}

TEST(RepeatRule, UntilInEveryFormEndsOnTheSameDay) {
    // Occurrences fall at 18:00 (0.75 of a day), so an until time can fall before or after them on
    // the same day.
    RepeatRule rule = Read("FREQ=WEEKLY;BYDAY=TU", Day(2024, 1, 2) + 0.75);
    rule.end = RepeatEnd::Until;
    // The until is set by hand after reading, so it is exactly 16 January.
    rule.until = Day(2024, 1, 16);
    EXPECT_EQ(ToRRule(rule, UntilForm::Date), "FREQ=WEEKLY;BYDAY=TU;UNTIL=20240116");
    // LocalTime writes the last second of the until day, so the whole day is still covered.
    EXPECT_EQ(ToRRule(rule, UntilForm::LocalTime), "FREQ=WEEKLY;BYDAY=TU;UNTIL=20240116T235959");
    for (UntilForm form : {UntilForm::Date, UntilForm::LocalTime, UntilForm::Utc}) {
        // Each form is read back with the same 18:00 start and must give the same rule, Utc
        // included.
        const RRuleReading reading = FromRRule(ToRRule(rule, form), Day(2024, 1, 2) + 0.75);
        EXPECT_EQ(reading.rule, rule) << ToRRule(rule, form);
    }
    // An until time before the occurrences' time of day leaves that day out.
    EXPECT_EQ(Read("FREQ=WEEKLY;BYDAY=TU;UNTIL=20240116T120000", Day(2024, 1, 2) + 0.75).until,
              Day(2024, 1, 15));
    // An until of 18:00 equals the occurrence time and keeps 16 January. Only an until time before
    // the occurrence time leaves that day out.
    EXPECT_EQ(Read("FREQ=WEEKLY;BYDAY=TU;UNTIL=20240116T180000", Day(2024, 1, 2) + 0.75).until,
              Day(2024, 1, 16));
}

// The RFC's example was written in New York: a UTC until is taken to local time first.
TEST(RepeatRule, AUtcUntilIsReadInLocalTime) {
    // TZ is copied into a string before it is changed, because the pointer getenv gives may not
    // stay valid after setenv.
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    setenv("TZ", "America/New_York", 1);
    // tzset makes the C library take up the new TZ before FromRRule converts the UTC until.
    tzset();
    // Midnight UTC on 24 December 1997 is 19:00 on Tuesday the 23rd in New York (EST, -5). No
    // occurrence falls on that day, so Monday the 22nd is the last.
    const RepeatRule rule =
        Read("FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR",
             Day(1997, 9, 1) + 0.375);
    const RepeatRule nineAm =
        Read("FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T140000Z;WKST=SU;BYDAY=MO,WE,FR",
             Day(1997, 9, 1) + 0.375);
    // TZ is put back to its saved value, or unset if there was none, and tzset runs again, so
    // later tests see the machine's own zone.
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(Texts(OccurrencesBetween(rule, Day(1997, 12, 1), Day(1997, 12, 31))),
              (std::vector<std::string>{"1997-12-08", "1997-12-10", "1997-12-12", "1997-12-22"}));
    // 14:00 UTC is 09:00 in New York: the occurrence of the 24th is the last one.
    EXPECT_EQ(Texts(OccurrencesBetween(nineAm, Day(1997, 12, 20), Day(1997, 12, 31))),
              (std::vector<std::string>{"1997-12-22", "1997-12-24"}));
}

// A series with a zone reads and writes a UTC UNTIL in that zone, whatever the machine's zone:
// 12:59:59 UTC on 15 March 2024 is 08:59:59 in New York (EDT, -4), before the 09:00 occurrence,
// but 13:59:59 in Rome (CET, +1); the end of 15 March in New York is 03:59:59 UTC on the 16th.
TEST(RepeatRule, AUtcUntilIsReadAndWrittenInTheSeriesZone) {
    // Rome is the machine's zone for this test, so a reading without a series zone differs from
    // one in New York.
    ScopedMachineZone rome("Europe/Rome");
    const TimeZone* newYork = TimeZone::Find("America/New_York");
    // Stops the test if Find gives no New York zone.
    ASSERT_NE(newYork, nullptr);
    const DateTime nineAm = Day(2024, 3, 11) + 0.375;
    // In New York, 12:59:59 UTC on 15 March is before that day's 09:00 occurrence, so 14 March is
    // the last day.
    const RRuleReading inZone = FromRRule("FREQ=DAILY;UNTIL=20240315T125959Z", nineAm, newYork);
    ASSERT_EQ(inZone.status, RRuleStatus::Read);
    EXPECT_EQ(inZone.rule.until, Day(2024, 3, 14));
    // Without a series zone, Rome's 13:59:59 is after 09:00, so 15 March stays in.
    EXPECT_EQ(FromRRule("FREQ=DAILY;UNTIL=20240315T125959Z", nineAm).rule.until, Day(2024, 3, 15));
    RepeatRule rule = inZone.rule;
    rule.until = Day(2024, 3, 15);
    EXPECT_EQ(ToRRule(rule, UntilForm::Utc, newYork), "FREQ=DAILY;UNTIL=20240316T035959Z");
    // In Rome the last second of 15 March is 23:59:59 CET, which is 22:59:59 UTC.
    EXPECT_EQ(ToRRule(rule, UntilForm::Utc), "FREQ=DAILY;UNTIL=20240315T225959Z");
}

struct NotReadCase {
    const char* text;
    RRuleStatus status;
    const char* reason;
};

TEST(RepeatRule, RulesBeyondTheModelAreReportedNotGuessed) {
    // Unsupported marks rules this model cannot hold, such as FREQ=HOURLY or BYYEARDAY. Invalid
    // marks text that is malformed, contradicts itself or ends before the start.
    const std::vector<NotReadCase> cases = {
        {"FREQ=HOURLY;INTERVAL=2", RRuleStatus::Unsupported, "FREQ=HOURLY repeats within a day"},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2", RRuleStatus::Unsupported,
         "BYDAY with more than one weekday"},
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=TU", RRuleStatus::Unsupported,
         "BYDAY on every TU of a month"},
        {"FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5", RRuleStatus::Unsupported,
         "BYMONTHDAY with more than one day"},
        {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", RRuleStatus::Unsupported,
         "BYMONTHDAY together with BYDAY"},
        {"FREQ=YEARLY;BYMONTH=1,2,3", RRuleStatus::Unsupported, "BYMONTH with more than one month"},
        {"FREQ=YEARLY;BYDAY=20MO", RRuleStatus::Unsupported,
         "FREQ=YEARLY with BYDAY counts weekdays of the year; BYMONTH needed"},
        {"FREQ=YEARLY;BYYEARDAY=1,100,200", RRuleStatus::Unsupported, "BYYEARDAY is not supported"},
        {"FREQ=DAILY;BYMONTH=1", RRuleStatus::Unsupported,
         "FREQ=DAILY with BYMONTHDAY, BYMONTH or BYSETPOS"},
        {"FREQ=WEEKLY;X-NAME=1", RRuleStatus::Unsupported, "X-NAME is unknown"},
        {"INTERVAL=2", RRuleStatus::Invalid, "FREQ is missing"},
        {"FREQ=FORTNIGHTLY", RRuleStatus::Invalid, "FREQ=FORTNIGHTLY is unknown"},
        {"FREQ=WEEKLY;FREQ=DAILY", RRuleStatus::Invalid, "FREQ is given twice"},
        {"FREQ=WEEKLY;COUNT=3;UNTIL=20240101", RRuleStatus::Invalid,
         "COUNT and UNTIL are both given"},
        {"FREQ=WEEKLY;INTERVAL=0", RRuleStatus::Invalid, "INTERVAL must be a number from 1"},
        {"FREQ=WEEKLY;INTERVAL=99999999999", RRuleStatus::Invalid,
         "INTERVAL must be a number from 1"},
        {"FREQ=WEEKLY;COUNT=-1", RRuleStatus::Invalid, "COUNT must be a number from 1"},
        {"FREQ=WEEKLY;UNTIL=20240231", RRuleStatus::Invalid,
         "UNTIL=20240231 is not a date or date-time"},
        {"FREQ=WEEKLY;UNTIL=20231231", RRuleStatus::Invalid, "it ends before it starts"},
        {"FREQ=WEEKLY;BYDAY=2MO", RRuleStatus::Invalid,
         "BYDAY with a number belongs to a monthly or yearly rule"},
        {"FREQ=WEEKLY;BYDAY=MON", RRuleStatus::Invalid, "BYDAY=MON is not a weekday list"},
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", RRuleStatus::Invalid,
         "the month never has that day"},
        {"FREQ", RRuleStatus::Invalid, "\"FREQ\" is not NAME=VALUE"},
        {"", RRuleStatus::Invalid, "FREQ is missing"},
    };
    // UNTIL=20231231 is refused because this start, 9 January 2024, comes after it.
    const DateTime start = Day(2024, 1, 9) + 0.375;
    for (const NotReadCase& c : cases) {
        const RRuleReading reading = FromRRule(c.text, start);
        EXPECT_EQ(reading.status, c.status) << c.text;
        EXPECT_EQ(reading.reason, c.reason) << c.text;
        // The start alone is left, for an importer that keeps the event and the text.
        EXPECT_EQ(reading.rule.frequency, RepeatFrequency::None) << c.text;
        // The rule's start keeps only the day; the 09:00 of the DateTime is not in it.
        EXPECT_EQ(reading.rule.start, Day(2024, 1, 9)) << c.text;
    }
}

}  // namespace
}  // namespace agendix
