/*
 * Tests the calendar reader and writer end to end: parsing real and hand-built iCalendar text into
 * items, problems and warnings, then writing items back and checking the output both as exact text
 * and through libical's own parser. Every test runs under the fixture below, which pins the
 * process zone so wall-clock results are fixed. Small builders (Calendar, Event, At) make inline
 * inputs whose line numbers are predictable. Finders and joiners (FindItem, Contains, AllText)
 * pick out results and print messages on failure. Round-trip tests compare property multisets per
 * event rather than raw text, so the order of properties does not matter.
 */
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/interchange/ContentLine.h"
#include "core/interchange/ICalendar.h"

namespace agendix {
namespace {

// Every conversion below is checked against Rome's clock.
class ICalendarTest : public ::testing::Test {
  protected:
    // Saves any existing TZ before overwriting it so that TearDown can put the process back
    // exactly. tzset must follow setenv, or the C library keeps using the zone it read earlier and
    // every local-time expectation shifts.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        if (old) oldTz_ = old;
        setenv("TZ", "Europe/Rome", 1);
        tzset();
    }
    // Restores the saved zone, or removes TZ if it was unset before, and calls tzset again so
    // later tests see the restored zone.
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // Separates "TZ was unset" from "TZ was set to an empty string", which oldTz_ alone cannot
    // tell apart.
    bool hadTz_ = false;
    std::string oldTz_;
};

// Opened in binary mode so CR LF endings reach the parser unchanged; the Windows-zone test asserts
// that "\r\n" survives. The directory comes from the build-defined AGENDIX_SOURCE_DIR.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(AGENDIX_SOURCE_DIR) + "/tests/interchange/data/" + name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//EN\n" + body + "END:VCALENDAR\n";
}

// Puts the fixed UID right after BEGIN:VEVENT, so an event built here starts with two lines before
// the given properties.
std::string Event(const std::string& properties) {
    return "BEGIN:VEVENT\nUID:case@example.com\n" + properties + "END:VEVENT\n";
}

// Time fields default to zero, so At(2024, 4, 15) is midnight, the form expected for all-day
// starts and ends.
LocalDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return {y, mo, d, h, mi, s};
}

// Matches on UID and on whether a RECURRENCE-ID is present. With override false it finds the
// master event; with true it finds a moved occurrence of the same series. Returns the first match,
// or nullptr.
const CalendarItem* FindItem(const CalendarParse& parse, const std::string& uid,
                             bool override = false) {
    for (const CalendarItem& item : parse.items)
        if (item.uid == uid && item.recurrenceId.has_value() == override) return &item;
    return nullptr;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& one : lines)
        if (one == line) return true;
    return false;
}

// Joins messages with a trailing newline on each, for readable failure output. A single message
// therefore ends in "\n", as one test below expects.
std::string AllText(const std::vector<std::string>& messages) {
    std::string all;
    for (const std::string& m : messages) all += m + "\n";
    return all;
}

// Read together with the existing comments, the expected values check that DTSTART, DTEND and
// EXDATE are all turned into Rome wall-clock time while tzid keeps the original zone name.
TEST_F(ICalendarTest, GoogleExportReadsZonesRulesOverridesAndAlarms) {
    CalendarParse parse = ParseCalendar(ReadFixture("google.ics"));
    EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
    EXPECT_TRUE(parse.warnings.empty()) << AllText(parse.warnings);
    ASSERT_EQ(parse.items.size(), 4u);

    const CalendarItem* sync = FindItem(parse, "7kukuqrf3k0a8b@google.com");
    ASSERT_NE(sync, nullptr);
    // 09:00 in New York on 14 March 2024 (EDT) is 14:00 in Rome (still CET).
    EXPECT_EQ(sync->start, At(2024, 3, 14, 14, 0));
    EXPECT_EQ(sync->end, At(2024, 3, 14, 15, 0));
    EXPECT_EQ(sync->tzid, "America/New_York");
    EXPECT_TRUE(sync->timezoneDefinition.empty());  // a zone of the database
    EXPECT_EQ(sync->title, "Team sync");
    EXPECT_EQ(sync->description, "Weekly sync, agenda in the shared doc.\nBring the numbers.");
    EXPECT_EQ(sync->status, "CONFIRMED");
    EXPECT_FALSE(sync->done);
    EXPECT_EQ(sync->rrule, "FREQ=WEEKLY;WKST=MO;COUNT=10;BYDAY=TH");
    EXPECT_EQ(sync->exdates, std::vector<LocalDateTime>{At(2024, 3, 21, 14, 0)});
    ASSERT_EQ(sync->alarms.size(), 1u);
    EXPECT_EQ(sync->alarms[0].offsetSeconds, -900);
    EXPECT_FALSE(sync->alarms[0].absolute);
    EXPECT_EQ(sync->alarms[0].action, "DISPLAY");
    EXPECT_EQ(sync->alarms[0].description, "This is an event reminder");
    // The trigger's source text is kept as well as the parsed offset (-900 s = 15 minutes before),
    // so an unchanged alarm can be written back in its original form.
    EXPECT_EQ(sync->alarms[0].triggerLine, "TRIGGER:-P0DT0H15M0S");
    // Properties the reader does not model stay in extra as raw, still-escaped content lines; note
    // the backslash before the comma.
    EXPECT_TRUE(Contains(sync->extra, "LOCATION:Room 4\\, Building B"));
    EXPECT_TRUE(Contains(sync->extra,
                         "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;CN=Bob "
                         "Smith;X-NUM-GUESTS=0:mailto:bob@example.com"));
    EXPECT_TRUE(Contains(sync->extra, "ORGANIZER;CN=Anna Rossi:mailto:anna@example.com"));

    const CalendarItem* moved = FindItem(parse, "7kukuqrf3k0a8b@google.com", true);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(*moved->recurrenceId, At(2024, 3, 28, 14, 0));
    // The override keeps its original slot (14:00) as recurrenceId and has its own start two hours
    // later.
    EXPECT_EQ(moved->start, At(2024, 3, 28, 16, 0));

    const CalendarItem* birthday = FindItem(parse, "anna-birthday-2024@google.com");
    ASSERT_NE(birthday, nullptr);
    EXPECT_TRUE(birthday->allDay);
    EXPECT_EQ(birthday->start, At(2024, 4, 15));
    // An all-day event's end is exclusive: a one-day event ends at midnight of the following day.
    EXPECT_EQ(birthday->end, At(2024, 4, 16));
    EXPECT_EQ(birthday->title, "Compleanno di Anna 🎂");
    EXPECT_EQ(birthday->rrule, "FREQ=YEARLY");

    const CalendarItem* lunch = FindItem(parse, "lunch-0320@google.com");
    ASSERT_NE(lunch, nullptr);
    EXPECT_EQ(lunch->start, At(2024, 3, 20, 14, 0));  // 13:00 UTC
    EXPECT_TRUE(lunch->tzid.empty());
    EXPECT_EQ(lunch->description,
              "Un pranzo lungo con una descrizione che supera la lunghezza di una riga e perciò "
              "viene piegata su più righe, con accenti: àèìòù.");
    EXPECT_TRUE(Contains(lunch->extra, "CATEGORIES:Personal,Food"));
    EXPECT_TRUE(Contains(lunch->extra, "X-GOOGLE-CONFERENCE:https://meet.google.com/abc-defg-hij"));
}

// The fixture uses Windows zone names. The first event brings its own VTIMEZONE definition, which
// is kept as text; the second has none, so its name has to be mapped.
TEST_F(ICalendarTest, OutlookExportWithWindowsZonesAndCrLf) {
    std::string text = ReadFixture("outlook.ics");
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    CalendarParse parse = ParseCalendar(text);
    EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
    EXPECT_TRUE(parse.warnings.empty()) << AllText(parse.warnings);
    ASSERT_EQ(parse.items.size(), 3u);

    const CalendarItem& review = parse.items[0];
    EXPECT_EQ(review.uid,
              "040000008200E00074C5B7101A82E00800000000D0A1C2B3D4E5F601000000000000000010000000A1B2"
              "C3D4E5F60718293A4B5C6D7E8F90");
    // The event is 10:00 in a zone that matches Rome's offset in July, so the wall-clock time does
    // not move.
    EXPECT_EQ(review.start, At(2024, 7, 5, 10, 0));
    EXPECT_EQ(review.end, At(2024, 7, 5, 11, 30));
    EXPECT_EQ(review.tzid, "W. Europe Standard Time");
    EXPECT_NE(review.timezoneDefinition.find("TZID:W. Europe Standard Time"), std::string::npos);
    EXPECT_EQ(review.description, "Revisione del budget del trimestre.\n\nPortare i conti.\n");
    ASSERT_EQ(review.alarms.size(), 1u);
    EXPECT_EQ(review.alarms[0].offsetSeconds, -900);

    // No VTIMEZONE for this one in the file: the Windows name is looked up.
    const CalendarItem& call = parse.items[1];
    EXPECT_EQ(call.start, At(2024, 11, 20, 17, 0));  // 08:00 PST is 16:00 UTC, 17:00 CET
    EXPECT_EQ(call.end, At(2024, 11, 20, 17, 30));
    EXPECT_EQ(call.tzid, "Pacific Standard Time");

    const CalendarItem& holiday = parse.items[2];
    EXPECT_TRUE(holiday.allDay);
    EXPECT_EQ(holiday.start, At(2024, 8, 12));
    EXPECT_EQ(holiday.end, At(2024, 8, 14));
}

TEST_F(ICalendarTest, AppleExportWithFloatingTimesDurationAndTwoAlarms) {
    CalendarParse parse = ParseCalendar(ReadFixture("apple.ics"));
    EXPECT_TRUE(parse.warnings.empty()) << AllText(parse.warnings);
    // The VTODO is reported as a problem, not a warning, yet the three events around it are still
    // read.
    ASSERT_EQ(parse.problems.size(), 1u);
    EXPECT_EQ(parse.problems[0], "To-do (VTODO) at line 66 skipped: only events are imported.");
    ASSERT_EQ(parse.items.size(), 3u);

    const CalendarItem& dinner = parse.items[0];
    EXPECT_EQ(dinner.start, At(2024, 6, 1, 18, 30));
    EXPECT_EQ(dinner.end, At(2024, 6, 1, 20, 0));
    EXPECT_EQ(dinner.tzid, "Europe/Rome");
    ASSERT_EQ(dinner.alarms.size(), 2u);
    EXPECT_EQ(dinner.alarms[0].action, "AUDIO");
    EXPECT_EQ(dinner.alarms[0].offsetSeconds, -900);
    EXPECT_TRUE(Contains(dinner.alarms[0].extra, "ATTACH;VALUE=URI:Chord"));
    EXPECT_TRUE(dinner.alarms[1].absolute);
    // A summer UTC trigger at 16:00 becomes 18:00 in Rome (UTC+2). Absolute alarms use at, not
    // offsetSeconds.
    EXPECT_EQ(dinner.alarms[1].at, At(2024, 6, 1, 18, 0));  // 16:00 UTC in summer time
    EXPECT_EQ(dinner.alarms[1].description, "Comprare il vino");
    EXPECT_TRUE(
        Contains(dinner.extra,
                 "X-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-ADDRESS=\"Via Roma 1, 20121 "
                 "Milano\";X-APPLE-RADIUS=70;X-TITLE=\"Piazza: Duomo\":geo:45.464211,9.191383"));

    const CalendarItem& run = parse.items[1];  // floating, DURATION in place of DTEND
    EXPECT_EQ(run.start, At(2024, 6, 2, 9, 0));
    EXPECT_EQ(run.end, At(2024, 6, 2, 10, 30));
    EXPECT_TRUE(run.tzid.empty());

    const CalendarItem& feast = parse.items[2];  // a date without DTEND lasts one day
    EXPECT_TRUE(feast.allDay);
    EXPECT_EQ(feast.start, At(2024, 6, 3));
    EXPECT_EQ(feast.end, At(2024, 6, 4));
}

// Each quirk met in real exports, once.
TEST_F(ICalendarTest, RealWorldQuirks) {
    // Each case is one quirk parsed alone. It must give exactly one item with the listed start,
    // end, all-day flag and title, plus the listed number of warnings and no problems.
    const struct {
        const char* name;
        std::string text;
        LocalDateTime start;
        LocalDateTime end;
        bool allDay;
        const char* title;
        size_t warnings;
    } cases[] = {
        {"LF line ends, folded with a tab",
         Calendar(Event("DTSTART:20240506T090000\nSUMMARY:Riunione \n\tdi reparto\n")),
         At(2024, 5, 6, 9), At(2024, 5, 6, 9), false, "Riunione di reparto", 0},
        {"CR LF line ends",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nDTSTART:20240506T090000\r\nSUMMARY:A\r\n"
         "END:VEVENT\r\nEND:VCALENDAR\r\n",
         At(2024, 5, 6, 9), At(2024, 5, 6, 9), false, "A", 0},
        {"escaped text", Calendar(Event("DTSTART:20240506T090000\nSUMMARY:a\\, b\\; c\\\\d\\Ne\n")),
         At(2024, 5, 6, 9), At(2024, 5, 6, 9), false, "a, b; c\\d\ne", 0},
        {"byte order mark", "\xEF\xBB\xBF" + Calendar(Event("DTSTART:20240506T090000\n")),
         At(2024, 5, 6, 9), At(2024, 5, 6, 9), false, "", 0},
        {"lower-case names", Calendar("begin:vevent\nuid:x\ndtstart:20240506T090000\nend:vevent\n"),
         At(2024, 5, 6, 9), At(2024, 5, 6, 9), false, "", 0},
        {"DURATION in days and hours",
         Calendar(Event("DTSTART:20240506T090000\nDURATION:P1DT2H\n")), At(2024, 5, 6, 9),
         At(2024, 5, 7, 11), false, "", 0},
        {"DURATION across the change to summer time",
         Calendar(Event("DTSTART;TZID=Europe/Rome:20240330T120000\nDURATION:P1D\n")),
         At(2024, 3, 30, 12), At(2024, 3, 31, 12), false, "", 0},
        {"a date-time under VALUE=DATE", Calendar(Event("DTSTART;VALUE=DATE:20240506T000000\n")),
         At(2024, 5, 6), At(2024, 5, 7), true, "", 0},
        {"dashes and colons", Calendar(Event("DTSTART:2024-05-06T09:15:00\n")),
         At(2024, 5, 6, 9, 15), At(2024, 5, 6, 9, 15), false, "", 0},
        {"a vendor prefix on the zone",
         Calendar(Event("DTSTART;TZID=/mozilla.org/20050126_1/America/New_York:20240506T090000\n")),
         At(2024, 5, 6, 15), At(2024, 5, 6, 15), false, "", 0},
        {"TZID=UTC", Calendar(Event("DTSTART;TZID=UTC:20240106T090000\n")), At(2024, 1, 6, 10),
         At(2024, 1, 6, 10), false, "", 0},
        {"an unknown zone is read as local time",
         Calendar(Event("DTSTART;TZID=Mars/Olympus:20240506T090000\n")), At(2024, 5, 6, 9),
         At(2024, 5, 6, 9), false, "", 1},
        {"an end before the start",
         Calendar(Event("DTSTART:20240506T090000\nDTEND:20240506T080000\n")), At(2024, 5, 6, 9),
         At(2024, 5, 6, 9), false, "", 1},
        {"an event in 1850", Calendar(Event("DTSTART;VALUE=DATE:18500301\n")), At(1850, 3, 1),
         At(1850, 3, 2), true, "", 0},
        {"an event in 2200 in New York",
         Calendar(Event("DTSTART;TZID=America/New_York:22000701T090000\n")), At(2200, 7, 1, 15),
         At(2200, 7, 1, 15), false, "", 0},
        {"no VCALENDAR end", "BEGIN:VCALENDAR\n" + Event("DTSTART:20240506T090000\n"),
         At(2024, 5, 6, 9), At(2024, 5, 6, 9), false, "", 0},
    };
    // SCOPED_TRACE labels each failure with the case name, since all cases share these assertions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarParse parse = ParseCalendar(c.text);
        EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
        EXPECT_EQ(parse.warnings.size(), c.warnings) << AllText(parse.warnings);
        ASSERT_EQ(parse.items.size(), 1u);
        EXPECT_EQ(parse.items[0].start, c.start);
        EXPECT_EQ(parse.items[0].end, c.end);
        EXPECT_EQ(parse.items[0].allDay, c.allDay);
        EXPECT_EQ(parse.items[0].title, c.title);
    }
}

// Each case must produce exactly one problem naming the broken part, while the items count shows
// that the valid events around it were still read.
TEST_F(ICalendarTest, BrokenEventsAreNamedAndTheRestIsRead) {
    const struct {
        const char* name;
        std::string text;
        size_t items;
        const char* problem;
    } cases[] = {
        {"truncated file",
         "BEGIN:VCALENDAR\n" + Event("DTSTART:20240506T090000\n") +
             "BEGIN:VEVENT\nSUMMARY:Cut\nDTSTART:2024",
         1, "Event at line 6 (\"Cut\") skipped: the text ends before its END:VEVENT."},
        {"lost END before the next event",
         Calendar("BEGIN:VEVENT\nSUMMARY:Open\nDTSTART:20240506T090000\n" +
                  Event("DTSTART:20240507T090000\n")),
         1,
         "Event at line 4 (\"Open\") skipped: it has no END:VEVENT before the next component "
         "begins."},
        {"no DTSTART", Calendar(Event("SUMMARY:Nothing\n") + Event("DTSTART:20240507T090000\n")), 1,
         "Event at line 4 (\"Nothing\") skipped: it has no DTSTART."},
        {"impossible date", Calendar(Event("DTSTART:20240230T090000\n")), 0,
         "Event at line 4 skipped: its DTSTART value \"20240230T090000\" is not a date or "
         "date-time."},
        {"year 0", Calendar(Event("DTSTART;VALUE=DATE:00000101\n")), 0,
         "Event at line 4 skipped: its DTSTART value \"00000101\" is not a date or date-time."},
        {"end in year 10000", Calendar(Event("DTSTART;VALUE=DATE:99991231\nDURATION:P2D\n")), 0,
         "Event at line 4 skipped: its end falls outside the years 1 to 9999."},
        {"not a calendar", "Hello,\nthis is a letter.\n", 0,
         "The text is not a calendar: it has no BEGIN:VCALENDAR."},
        {"empty", "", 0, "The calendar is empty."},
        {"journal", Calendar("BEGIN:VJOURNAL\nSUMMARY:x\nEND:VJOURNAL\n"), 0,
         "Journal entry (VJOURNAL) at line 4 skipped: only events are imported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarParse parse = ParseCalendar(c.text);
        EXPECT_EQ(parse.items.size(), c.items);
        ASSERT_EQ(parse.problems.size(), 1u) << AllText(parse.problems);
        EXPECT_EQ(parse.problems[0], c.problem);
    }
}

TEST_F(ICalendarTest, RulesAreKeptAsTextEvenWhenTheyNeverEnd) {
    CalendarParse parse = ParseCalendar(Calendar(
        Event("DTSTART:20240506T090000\nRRULE:FREQ=DAILY\n") +
        "BEGIN:VEVENT\nUID:b\nDTSTART:20240229T090000\nRRULE:FREQ=YEARLY;BYMONTH=2;"
        "BYMONTHDAY=30\nEND:VEVENT\n" +
        "BEGIN:VEVENT\nUID:c\nDTSTART:20240506T090000\nRRULE:FREQ=SOMETIMES\nEND:VEVENT\n"));
    EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
    ASSERT_EQ(parse.items.size(), 3u);
    EXPECT_EQ(parse.items[0].rrule, "FREQ=DAILY");
    EXPECT_EQ(parse.items[1].rrule, "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30");
    // An unreadable rule is not applied but goes out again as it came.
    EXPECT_EQ(parse.items[2].rrule, "");
    EXPECT_TRUE(Contains(parse.items[2].extra, "RRULE:FREQ=SOMETIMES"));
    ASSERT_EQ(parse.warnings.size(), 1u);
    EXPECT_EQ(parse.warnings[0],
              "Event at line 14: its RRULE \"FREQ=SOMETIMES\" cannot be read, so it is kept aside "
              "and the event is read as a single event.");
}

// Checks size limits. A long value inside a valid property is kept whole, while a long line that
// is not a content line only costs a warning. The assertions themselves check only sizes and
// message counts; the test name states the other aim, that none of these inputs crashes.
TEST_F(ICalendarTest, HugeLinesAndHugeFilesEndInMessagesNotCrashes) {
    // A description of 1 MB comes in whole.
    std::string big(1 << 20, 'x');
    CalendarParse parse =
        ParseCalendar(Calendar(Event("DTSTART:20240506T090000\nDESCRIPTION:" + big + "\n")));
    ASSERT_EQ(parse.items.size(), 1u);
    EXPECT_EQ(parse.items[0].description.size(), big.size());

    // A line of 1 MB that is not a content line is left out with a warning.
    parse = ParseCalendar(Calendar(Event("DTSTART:20240506T090000\n" + big + "\n")));
    ASSERT_EQ(parse.items.size(), 1u);
    EXPECT_EQ(parse.warnings.size(), 1u);

    // 50 MB without one line end.
    parse = ParseCalendar(std::string(50u << 20, '\x01'));
    EXPECT_TRUE(parse.items.empty());
    EXPECT_EQ(parse.problems.size(), 1u);

    // Random bytes with line ends and component words.
    std::string noise;
    // A fixed seed makes the noise identical on every run, so a failure here can be reproduced.
    unsigned seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245 + 12345;
        noise.push_back(static_cast<char>(seed >> 16));
        // The inserted words open events inside an unclosed quoted TZID parameter and start nested
        // calendars at other intervals (97 and 89 are coprime, so the two patterns interleave
        // differently along the text). This drives the reader through its error paths.
        if (i % 97 == 0) noise += "\nBEGIN:VEVENT\nDTSTART;TZID=\"";
        if (i % 89 == 0) noise += "\nEND:VEVENT\nBEGIN:VCALENDAR\n";
    }
    parse = ParseCalendar(noise);
    EXPECT_FALSE(parse.problems.empty());
}

// The properties of a component as libical writes them, DTSTAMP left out, sub-components by
// their name.
std::multiset<std::string> PropertyTexts(icalcomponent* component, const std::string& prefix = "") {
    // Texts come from libical, not from the code under test, so both sides of a round trip are
    // written the same way. DTSTAMP is skipped because the writer stamps its own time. Nested
    // properties get a prefix such as "VALARM/", and a multiset keeps duplicates such as repeated
    // ATTENDEE lines.
    std::multiset<std::string> texts;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        if (icalproperty_isa(p) == ICAL_DTSTAMP_PROPERTY) continue;
        // The _r variant returns a string that the caller owns; it is copied into the set and then
        // released with free.
        char* text = icalproperty_as_ical_string_r(p);
        texts.insert(prefix + text);
        free(text);
    }
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        std::string name = icalcomponent_kind_to_string(icalcomponent_isa(c));
        auto inner = PropertyTexts(c, prefix + name + "/");
        texts.insert(inner.begin(), inner.end());
    }
    return texts;
}

// Events by UID and RECURRENCE-ID.
std::map<std::string, std::multiset<std::string>> EventsOf(const std::string& text) {
    // Keys join the UID and the RECURRENCE-ID value with "|". A master and its moved occurrence
    // therefore stay apart, and a master's key ends in "|".
    std::map<std::string, std::multiset<std::string>> events;
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    EXPECT_NE(calendar, nullptr);
    // A parse failure is recorded by the EXPECT above and returns an empty map, so the caller's
    // size comparison fails instead of crashing.
    if (!calendar) return events;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        icalproperty* id = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY);
        std::string key = std::string(icalcomponent_get_uid(e)) + "|" +
                          (id ? icalproperty_get_value_as_string(id) : "");
        events[key] = PropertyTexts(e);
    }
    icalcomponent_free(calendar);
    return events;
}

// For each fixture, every property libical sees before the round trip must still be present after
// it, counted with multiplicity. Anything new must be an alarm DESCRIPTION; rfind(prefix, 0) == 0
// is a starts-with test.
TEST_F(ICalendarTest, RoundTripKeepsEveryPropertyOfEveryExport) {
    for (const char* name : {"google.ics", "outlook.ics", "apple.ics"}) {
        SCOPED_TRACE(name);
        std::string original = ReadFixture(name);
        std::string written = WriteCalendar(ParseCalendar(original).items, 1717200000);
        auto before = EventsOf(original);
        auto after = EventsOf(written);
        ASSERT_EQ(before.size(), after.size());
        for (const auto& [key, properties] : before) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(after.count(key));
            // Copied so that each matched property can be erased once; whatever remains is what
            // the writer added.
            std::multiset<std::string> added = after[key];
            for (const std::string& p : properties) {
                auto found = added.find(p);
                if (found == added.end())
                    ADD_FAILURE() << "lost: " << p;
                else
                    added.erase(found);
            }
            // The one thing added: a DESCRIPTION for a display alarm that had none.
            for (const std::string& p : added) EXPECT_EQ(p.rfind("VALARM/DESCRIPTION", 0), 0u) << p;
        }
    }
}

// Unchanged values must go out in their source form: the original zone, trigger text and rule. The
// fixed stamp argument appears as DTSTAMP:20240601T000000Z.
TEST_F(ICalendarTest, RoundTripWritesZonesTriggersAndRulesAsTheyCame) {
    std::string written = WriteCalendar(ParseCalendar(ReadFixture("google.ics")).items, 1717200000);
    EXPECT_NE(written.find("\r\nDTSTART;TZID=America/New_York:20240314T090000\r\n"),
              std::string::npos);
    EXPECT_NE(written.find("\r\nTRIGGER:-P0DT0H15M0S\r\n"), std::string::npos);
    EXPECT_NE(written.find("\r\nRRULE:FREQ=WEEKLY;WKST=MO;COUNT=10;BYDAY=TH\r\n"),
              std::string::npos);
    EXPECT_NE(written.find("\r\nDTSTAMP:20240601T000000Z\r\n"), std::string::npos);

    // A VTIMEZONE for each zone used, libical finds it. As a file, with its calendar's METHOD.
    std::string outlook =
        WriteCalendarFile(ParseCalendar(ReadFixture("outlook.ics")).items, 1717200000);
    // This trigger is written in its short -PT15M form, and the zone checks ask libical to resolve
    // both Windows-named zones, including the one that had no VTIMEZONE in the input.
    EXPECT_NE(outlook.find("\r\nTRIGGER:-PT15M\r\n"), std::string::npos);
    icalcomponent* calendar = icalparser_parse_string(outlook.c_str());
    ASSERT_NE(calendar, nullptr);
    EXPECT_NE(icalcomponent_get_timezone(calendar, "W. Europe Standard Time"), nullptr);
    EXPECT_NE(icalcomponent_get_timezone(calendar, "Pacific Standard Time"), nullptr);
    icalcomponent_free(calendar);

    // And reading it again gives the same events.
    CalendarParse first = ParseCalendar(ReadFixture("outlook.ics"));
    CalendarParse again = ParseCalendar(outlook);
    EXPECT_TRUE(again.problems.empty()) << AllText(again.problems);
    ASSERT_EQ(again.items.size(), first.items.size());
    // Reading the written file again must reproduce times, zones, alarms and leftover properties
    // item by item, in the same order.
    for (size_t i = 0; i < first.items.size(); ++i) {
        EXPECT_EQ(again.items[i].start, first.items[i].start);
        EXPECT_EQ(again.items[i].end, first.items[i].end);
        EXPECT_EQ(again.items[i].tzid, first.items[i].tzid);
        EXPECT_EQ(again.items[i].alarms, first.items[i].alarms);
        EXPECT_EQ(again.items[i].extra, first.items[i].extra);
    }
}

TEST_F(ICalendarTest, ChangedValuesAreWrittenInTheirOwnZone) {
    CalendarParse parse = ParseCalendar(ReadFixture("google.ics"));
    CalendarItem sync = *FindItem(parse, "7kukuqrf3k0a8b@google.com");
    // Worked example: 15:00 in Rome on 14 March is CET (UTC+1), so 14:00 UTC, which is 10:00 EDT.
    // An end of 16:30 Rome is 11:30 in New York. An edited time keeps the event's own zone.
    sync.start = At(2024, 3, 14, 15, 0);  // an hour later on Rome's clock
    sync.end = At(2024, 3, 14, 16, 30);
    // A changed offset of -1800 s is written in the short form -PT30M, not in the original
    // trigger's style.
    sync.alarms[0].offsetSeconds = -1800;
    sync.done = true;
    std::string written = WriteCalendar({sync}, 1717200000);
    EXPECT_NE(written.find("\r\nDTSTART;TZID=America/New_York:20240314T100000\r\n"),
              std::string::npos);
    EXPECT_NE(written.find("\r\nDTEND;TZID=America/New_York:20240314T113000\r\n"),
              std::string::npos);
    EXPECT_NE(written.find("\r\nTRIGGER:-PT30M\r\n"), std::string::npos);
    EXPECT_NE(written.find("\r\nX-AGENDIX-DONE:TRUE\r\n"), std::string::npos);
    // A VTIMEZONE for the event's zone is generated; the input held none because the zone is in
    // the database.
    EXPECT_NE(written.find("\r\nBEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"), std::string::npos);
}

// Items with no tzid are written in UTC, and all-day items as VALUE=DATE. The meeting at 09:00
// Rome in May (UTC+2) goes out as 07:00Z. The expected text also pins escaping of ";" "," and
// newline, the display alarm taking the title as its DESCRIPTION, and done becoming
// X-AGENDIX-DONE:TRUE.
TEST_F(ICalendarTest, EventsMadeHereGoOutInUtcOrAsDates) {
    CalendarItem meeting;
    meeting.uid = "0106-05-2024@agendix";
    meeting.start = At(2024, 5, 6, 9, 0);
    meeting.end = At(2024, 5, 6, 10, 0);
    meeting.title = "Dentista; poi, lavoro";
    meeting.description = "Riga uno\nRiga due";
    CalendarAlarm alarm;
    alarm.offsetSeconds = -900;
    meeting.alarms.push_back(alarm);
    CalendarItem holiday;
    holiday.uid = "holiday@agendix";
    holiday.allDay = true;
    holiday.start = At(2024, 8, 15);
    holiday.end = At(2024, 8, 16);
    holiday.title = "Ferragosto";
    holiday.done = true;

    std::string written = WriteCalendar({meeting, holiday}, 1717200000);
    EXPECT_EQ(written,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Agendix//Agendix " AGENDIX_VERSION
              "//EN\r\nCALSCALE:GREGORIAN\r\n"
              "BEGIN:VEVENT\r\nUID:0106-05-2024@agendix\r\nDTSTAMP:20240601T000000Z\r\n"
              "DTSTART:20240506T070000Z\r\nDTEND:20240506T080000Z\r\n"
              "SUMMARY:Dentista\\; poi\\, lavoro\r\nDESCRIPTION:Riga uno\\nRiga due\r\n"
              "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\n"
              "DESCRIPTION:Dentista\\; poi\\, lavoro\r\nEND:VALARM\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:holiday@agendix\r\nDTSTAMP:20240601T000000Z\r\n"
              "DTSTART;VALUE=DATE:20240815\r\nDTEND;VALUE=DATE:20240816\r\n"
              "SUMMARY:Ferragosto\r\nX-AGENDIX-DONE:TRUE\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

    // Reading the written text back must restore the local start, the unescaped title and
    // description, and the done flag.
    CalendarParse again = ParseCalendar(written);
    ASSERT_EQ(again.items.size(), 2u);
    EXPECT_EQ(again.items[0].start, meeting.start);
    EXPECT_EQ(again.items[0].title, meeting.title);
    EXPECT_EQ(again.items[0].description, meeting.description);
    EXPECT_TRUE(again.items[1].done);
}

// "SUMMARY:" plus 70 ASCII letters already passes 75 octets, and each "è" is two bytes, so folds
// land among multi-byte characters. Each physical line must be at most 75 octets before its CR.
// The first content byte, after any fold space, must not be a UTF-8 continuation byte (top bits
// 10), so no character is split across lines.
TEST_F(ICalendarTest, LongLinesFoldWithoutSplittingCharacters) {
    CalendarItem item;
    item.uid = "fold";
    item.start = At(2024, 5, 6, 9);
    item.end = item.start;
    item.title = std::string(70, 'a');
    for (int i = 0; i < 20; ++i) item.title += "è";
    std::string written = WriteCalendar({item}, 0);
    std::istringstream lines(written);
    std::string line;
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        EXPECT_LE(line.size() - 1, 75u);
        EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80u) << line;
    }
    // Unfolding must rebuild the exact title.
    EXPECT_EQ(ParseCalendar(written).items.at(0).title, item.title);
}

// The generated UID must start with "agendix-" and be the same for the same text, so importing a
// file twice gives the same identity.
TEST_F(ICalendarTest, AnEventWithoutUidGetsTheSameIdEveryTime) {
    std::string text = Calendar("BEGIN:VEVENT\nDTSTART:20240506T090000\nSUMMARY:A\nEND:VEVENT\n");
    std::string first = ParseCalendar(text).items.at(0).uid;
    EXPECT_EQ(first.rfind("agendix-", 0), 0u);
    EXPECT_EQ(ParseCalendar(text).items.at(0).uid, first);
}

TEST_F(ICalendarTest, BareEventsWithoutACalendarAroundThemAreRead) {
    // As a web page's "add to calendar" link or a dragged-out Evolution event gives it.
    const std::string text =
        "BEGIN:VEVENT\r\nUID:bare-1@example.org\r\nDTSTAMP:20240301T100000Z\r\n"
        "DTSTART:20240320T170000Z\r\nDTEND:20240320T180000Z\r\nSUMMARY:Concerto\r\n"
        "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:bare-2@example.org\r\n"
        "DTSTART;VALUE=DATE:20240321\r\nSUMMARY:Mostra\r\nEND:VEVENT\r\n";
    const CalendarParse parse = ParseCalendar(text);
    EXPECT_TRUE(parse.problems.empty()) << AllText(parse.problems);
    ASSERT_EQ(parse.items.size(), 2u);
    EXPECT_EQ(parse.items[0].title, "Concerto");
    EXPECT_EQ(parse.items[0].start, At(2024, 3, 20, 18, 0));
    EXPECT_EQ(parse.items[1].title, "Mostra");
    EXPECT_TRUE(parse.items[1].allDay);
    ASSERT_EQ(parse.sources.size(), 2u);
    EXPECT_EQ(parse.sources[1].line, 8u);
    // Other components count only inside a calendar; text with no event is still no calendar.
    const CalendarParse todo = ParseCalendar("BEGIN:VTODO\nSUMMARY:x\nEND:VTODO\n");
    EXPECT_TRUE(todo.items.empty());
    EXPECT_EQ(AllText(todo.problems), "The text is not a calendar: it has no BEGIN:VCALENDAR.\n");
}

// Checks that parameters on text properties and calendar-level properties survive only while they
// still apply. They are kept on untouched text, dropped from plain resources, dropped when the
// title changes, and METHOD is dropped when merged items disagree.
TEST_F(ICalendarTest, TextParametersAndCalendarPropertiesGoOutAgain) {
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\n"
        "METHOD:REQUEST\r\nX-WR-CALNAME:Lavoro\r\nX-WR-TIMEZONE:Europe/Rome\r\n"
        "BEGIN:VEVENT\r\nUID:params@google.com\r\nDTSTART:20240320T090000Z\r\n"
        "SUMMARY;LANGUAGE=it:Riunione di reparto\r\n"
        "DESCRIPTION;ALTREP=\"CID:part1.0001@example.org\";LANGUAGE=it:Ordine del giorno\\n"
        "1. bilancio\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:plain@google.com\r\nDTSTART:20240321T090000Z\r\nSUMMARY:Pranzo\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const CalendarParse parse = ParseCalendar(text);
    ASSERT_EQ(parse.items.size(), 2u);
    EXPECT_EQ(parse.items[0].title, "Riunione di reparto");
    EXPECT_EQ(parse.items[0].description, "Ordine del giorno\n1. bilancio");

    const std::string file = WriteCalendarFile(parse.items, 1717200000);
    EXPECT_NE(
        file.find("\r\nMETHOD:REQUEST\r\nX-WR-CALNAME:Lavoro\r\nX-WR-TIMEZONE:Europe/Rome\r\n"),
        std::string::npos)
        << file;
    EXPECT_NE(file.find("\r\nSUMMARY;LANGUAGE=it:Riunione di reparto\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\nDESCRIPTION;ALTREP=\"CID:part1.0001@example.org\";LANGUAGE=it:Ordine"),
              std::string::npos);
    // If the title were written both from the model and from the kept parameterised line, a plain
    // SUMMARY would also appear; this guards against that.
    EXPECT_EQ(file.find("SUMMARY:Riunione"), std::string::npos) << "the title twice";
    EXPECT_EQ(file.find("X-AGENDIX"), std::string::npos);
    // Read again, it is the same.
    const CalendarParse again = ParseCalendar(file);
    ASSERT_EQ(again.items.size(), 2u);
    EXPECT_EQ(again.items[0].extra, parse.items[0].extra);
    // Writing the re-read items must give byte-identical output, so a second round trip changes
    // nothing.
    EXPECT_EQ(WriteCalendarFile(again.items, 1717200000), file);

    // A server's calendar resource carries no calendar properties.
    const std::string resource = WriteCalendar(parse.items, 1717200000);
    EXPECT_EQ(resource.find("METHOD"), std::string::npos);
    EXPECT_EQ(resource.find("X-WR-"), std::string::npos);
    EXPECT_NE(resource.find("\r\nSUMMARY;LANGUAGE=it:Riunione di reparto\r\n"), std::string::npos);

    // A changed title goes out plain: the language was the old text's.
    std::vector<CalendarItem> changed = parse.items;
    changed[0].title = "Team meeting";
    const std::string edited = WriteCalendarFile(changed, 1717200000);
    EXPECT_NE(edited.find("\r\nSUMMARY:Team meeting\r\n"), std::string::npos);
    EXPECT_EQ(edited.find("SUMMARY;LANGUAGE"), std::string::npos);

    // Items from calendars with different methods go out as no invitation; the first name stays.
    std::vector<CalendarItem> mixed = parse.items;
    const CalendarParse other = ParseCalendar(
        "BEGIN:VCALENDAR\nMETHOD:PUBLISH\nX-WR-CALNAME:Casa\nBEGIN:VEVENT\nUID:o\n"
        "DTSTART:20240322T090000Z\nEND:VEVENT\nEND:VCALENDAR\n");
    mixed.push_back(other.items.at(0));
    const std::string both = WriteCalendarFile(mixed, 1717200000);
    EXPECT_EQ(both.find("METHOD"), std::string::npos);
    EXPECT_NE(both.find("\r\nX-WR-CALNAME:Lavoro\r\n"), std::string::npos);
    EXPECT_EQ(both.find("Casa"), std::string::npos);
}

TEST_F(ICalendarTest, AStreamReadsTheSameLinesAsTheWholeText) {
    // The inline texts cover a byte order mark, a lone CR just before CR LF, folds with a space
    // and with a tab, an empty line, a missing final line end and an empty input.
    const std::string texts[] = {
        ReadFixture("google.ics"),
        ReadFixture("mac-cr.ics"),
        "\xEF\xBB\xBFX:1\r\r\nY;A=b:long\r\n  folded\r\n\tagain\r\n\r\nZ:end",
        "A:1\n B\n",
        "",
    };
    for (const std::string& text : texts) {
        std::vector<std::pair<std::string, std::size_t>> whole;
        LineReader reader(text);
        // The whole-text reader gives the reference lines with their numbers, which the streamed
        // reads must match.
        for (std::string line; reader.Next(line);) whole.emplace_back(line, reader.LineNumber());
        // Chunk sizes of 1, 2 and 3 bytes split CR LF pairs and fold markers across reads; 65536
        // reads most inputs in one go.
        for (std::size_t chunk : {1u, 2u, 3u, 5u, 64u, 65536u}) {
            SCOPED_TRACE(std::to_string(chunk) + " " + text.substr(0, 20));
            std::istringstream in(text);
            LineReader stream(in, chunk);
            std::vector<std::pair<std::string, std::size_t>> read;
            std::string line;
            // Every second line is pushed back and read again. The repeated read must return the
            // same text and the same LineNumber, so the recorded sequence still equals the
            // whole-text one.
            for (bool back = false; stream.Next(line); back = !back) {
                if (back) {  // every other line is given back once and read again
                    stream.PushBack();
                    ASSERT_TRUE(stream.Next(line));
                }
                read.emplace_back(line, stream.LineNumber());
            }
            EXPECT_EQ(read, whole);
        }
    }
    // A calendar read from a stream gives the events its text gives.
    const std::string google = ReadFixture("google-versions.ics");
    std::istringstream in(google);
    CalendarParse streamed;
    std::vector<CalendarItem> items;
    // Events streamed to the callback must equal, in order and in value, the items ParseCalendar
    // gives for the same text.
    ReadCalendarEvents(in, streamed,
                       [&](CalendarItem&& item, CalendarSource&&) { items.push_back(item); });
    EXPECT_EQ(items, ParseCalendar(google).items);
}

}  // namespace
}  // namespace agendix
