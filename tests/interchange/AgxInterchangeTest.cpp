// agx import and export end to end: the built kit over a fresh program folder, its output read
// back with libical (events) and our vCard reader (contacts).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/interchange/VCard.h"

// Passed to posix_spawn, so the child gets this process's environment, including the TZ that SetUp
// sets with setenv.
extern char** environ;

namespace agendix {
namespace {

namespace fs = std::filesystem;

// status stays -1 when the program could not be spawned. Otherwise it is the exit code, or 128
// plus the signal number.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Opened in binary, so CRLF, CR-only and UTF-16 bytes come back untouched. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Fixtures are read from the source tree, whose path is compiled in as AGENDIX_SOURCE_DIR.
std::string Fixture(const std::string& name) {
    return std::string(AGENDIX_SOURCE_DIR) + "/tests/interchange/data/" + name;
}

// Splits on '\n' only, so a '\r' before it stays on the line. A final newline adds no empty entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each property of a component as libical writes it (one line each, unfolded), DTSTAMP left
// out (it is the time of writing), sorted; alarms the same way, each as one block.
std::vector<std::string> PropertiesOf(icalcomponent* component) {
    std::vector<std::string> properties;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        // DTSTAMP is dropped so that files written at different times still compare equal.
        if (icalproperty_isa(p) == ICAL_DTSTAMP_PROPERTY) continue;
        std::string text = icalproperty_as_ical_string(p);
        std::string unfolded;
        for (std::size_t k = 0; k < text.size(); ++k) {
            // A CRLF followed by a space is a fold. Adding 2 here plus the loop's own step skips
            // all three characters, so "DESCRIPTION:ab\r\n cd\r\n" becomes "DESCRIPTION:abcd".
            if (text.compare(k, 3, "\r\n ") == 0) {
                k += 2;
                continue;
            }
            // The first bare CRLF ends the property, so the text holds one line without its
            // terminator.
            if (text.compare(k, 2, "\r\n") == 0) break;
            unfolded += text[k];
        }
        properties.push_back(unfolded);
    }
    // Each alarm becomes one string, "VALARM{" followed by its own sorted properties, each ending
    // in '|', then "}". An alarm is then matched as a whole, and two alarms with the same lines
    // compare equal in any order.
    for (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT);
         alarm; alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        std::string block = "VALARM{";
        for (const std::string& p : PropertiesOf(alarm)) block += p + "|";
        properties.push_back(block + "}");
    }
    // Sorting makes the comparison ignore the order in which a writer put the properties.
    std::sort(properties.begin(), properties.end());
    return properties;
}

// The events of a calendar by UID and RECURRENCE-ID.
std::map<std::string, std::vector<std::string>> EventsOf(const std::string& text) {
    std::map<std::string, std::vector<std::string>> events;
    // Text that libical cannot parse gives an empty map, which the callers' size or non-empty
    // checks then catch.
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    if (!calendar) return events;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
         event; event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        // An event without a UID is keyed by the empty string. A second event with the same key
        // replaces the first in the map.
        std::string key = icalcomponent_get_uid(event) ? icalcomponent_get_uid(event) : "";
        if (icalproperty* id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
            key += " " + std::string(icalproperty_get_value_as_string(id));
        events[key] = PropertiesOf(event);
    }
    icalcomponent_free(calendar);
    return events;
}

// Each test gets its own empty program folder and runs with TZ set to Europe/Rome, so events with
// a TZID land on fixed local days. TearDown puts TZ back as it was, unset included.
class AgxInterchange : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        if (old) oldTz_ = old;
        setenv("TZ", "Europe/Rome", 1);
        // tzset makes the C library's local-time conversions in this process follow the new TZ.
        tzset();
        std::string pattern = (fs::temp_directory_path() / "agendix-agx-ical-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing slash lets the tests and the stores append file names directly.
        home_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home_, ec);
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // args is taken by value because argv needs non-const char pointers into the strings. all must
    // outlive the posix_spawn call.
    Outcome Run(std::vector<std::string> args) {
        std::vector<std::string> all{AGX_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The output goes next to the program folder, not inside it. For a home of
        // /tmp/agendix-agx-ical-abc123/ this gives
        // /tmp/agendix-agx-ical-abc123/../agendix-agx-ical-abc123.stdout, so Snapshot never sees
        // it and clearing home_ never deletes it.
        const std::string outPath =
            home_ + "../" + fs::path(home_).parent_path().filename().string() + ".stdout";
        const std::string errPath = outPath + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdout and stderr go to files, not pipes, so the child never blocks on a full pipe while
        // the parent is waiting in waitpid.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        Outcome outcome;
        // AGX_PATH is spawned as given, with no PATH search. If the spawn fails, the output files
        // may be missing, and ReadFile then yields empty strings.
        if (posix_spawn(&pid, AGX_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // For example, a child killed by signal 9 reports 137.
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = ReadFile(outPath);
        outcome.err = ReadFile(errPath);
        fs::remove(outPath);
        fs::remove(errPath);
        return outcome;
    }

    Outcome Import(const std::vector<std::string>& files) {
        std::vector<std::string> args{"import", "--home", home_};
        args.insert(args.end(), files.begin(), files.end());
        return Run(args);
    }

    // "-" is passed as the output file. The test reads the export from the child's stdout, and a
    // failing export is reported with its stderr but still returns whatever was written.
    std::string Export(const std::string& what) {
        const Outcome outcome = Run({"export", "--home", home_, what, "-"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return outcome.out;
    }

    // Every file under the program folder with its bytes.
    std::map<std::string, std::string> Snapshot() {
        std::map<std::string, std::string> files;
        // Only regular files are recorded, keyed by full path. Any new, removed or changed byte
        // therefore makes two snapshots differ, while a file rewritten with the same bytes does
        // not.
        for (const auto& entry : fs::recursive_directory_iterator(home_))
            if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
        return files;
    }

    std::string home_;

  private:
    // This tells an unset TZ apart from an empty one, so TearDown unsets it instead of leaving it
    // set to "".
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(AgxInterchange, ImportPrintsOneLinePerFileAndAgainChangesNothing) {
    const std::vector<std::string> files = {Fixture("series.ics"), Fixture("truncated.ics"),
                                            Fixture("birthdays.vcf"), Fixture("google.ics")};
    const Outcome first = Import(files);
    // The exit status is 1 because truncated.ics has two skipped events, even though every other
    // file imports cleanly.
    EXPECT_EQ(first.status, 1) << "two events were skipped";
    EXPECT_EQ(
        Lines(first.out),
        (std::vector<std::string>{
            Fixture("series.ics") + ": events: 3 added, 0 updated, 0 unchanged, 0 skipped",
            Fixture("truncated.ics") + ": events: 4 added, 0 updated, 0 unchanged, 2 skipped",
            "  skipped: Event at line 30 (\"No start\") skipped: it has no DTSTART.",
            "  skipped: Event at line 35 (\"Cut off in the mid\") skipped: the text ends "
            "before its END:VEVENT.",
            "  note: Event at line 23 (\"Every five minutes, for ever\"): its repeat rule is "
            "kept for export but only its first occurrence shows (FREQ=MINUTELY repeats within "
            "a day)",
            Fixture("birthdays.vcf") + ": contacts: 3 added, 0 updated, 0 unchanged, 0 skipped",
            Fixture("google.ics") + ": events: 3 added, 0 updated, 0 unchanged, 0 skipped",
        }));

    // Taken before the second import, so that import can be shown to have written nothing at all.
    const auto before = Snapshot();
    const Outcome again = Import(files);
    EXPECT_EQ(again.status, 1);
    const std::vector<std::string> lines = Lines(again.out);
    // Notes come with a change only.
    ASSERT_EQ(lines.size(), 6u) << again.out;
    EXPECT_EQ(lines[0],
              Fixture("series.ics") + ": events: 0 added, 0 updated, 3 unchanged, 0 skipped");
    EXPECT_EQ(lines[1],
              Fixture("truncated.ics") + ": events: 0 added, 0 updated, 4 unchanged, 2 skipped");
    // Index 4 follows the two skipped lines at 2 and 3.
    EXPECT_EQ(lines[4],
              Fixture("birthdays.vcf") + ": contacts: 0 added, 0 updated, 3 unchanged, 0 skipped");
    EXPECT_EQ(lines[5],
              Fixture("google.ics") + ": events: 0 added, 0 updated, 3 unchanged, 0 skipped");
    EXPECT_EQ(Snapshot(), before) << "a second import of the same files wrote to the stores";
}

TEST_F(AgxInterchange, RoundTripThroughTheStoresKeepsEveryProperty) {
    for (const char* name : {"series.ics", "google.ics", "apple.ics", "outlook.ics"}) {
        SCOPED_TRACE(name);
        // Each fixture starts from an empty folder, so events from the previous file cannot be
        // counted or matched.
        fs::remove_all(home_);
        fs::create_directories(home_);
        // Apple's file holds a to-do, which is left out.
        ASSERT_EQ(Import({Fixture(name)}).status, std::string(name) == "apple.ics" ? 1 : 0);
        const auto original = EventsOf(ReadFile(Fixture(name)));
        const auto exported = EventsOf(Export("calendar"));
        ASSERT_FALSE(original.empty());
        // Matching sizes together with every original key found means the export holds no extra
        // events.
        EXPECT_EQ(exported.size(), original.size());
        for (const auto& [key, properties] : original) {
            SCOPED_TRACE(key);
            const auto found = exported.find(key);
            ASSERT_NE(found, exported.end());
            // Because PropertiesOf drops DTSTAMP and sorts, any property that is lost, added or
            // altered fails here, while its order does not matter.
            EXPECT_EQ(found->second, properties);
        }
    }
}

TEST_F(AgxInterchange, EventsLandOnTheirLocalDaysWithTheirReminders) {
    ASSERT_EQ(Import({Fixture("series.ics")}).status, 0);
    DayStore days(home_);
    // 9:00 in New York is 15:00 in Rome on 11 January.
    ASSERT_EQ(days.LoadDay("11-01-2024", false, false), 1);
    const EventRecord& call = days.DayEvents[0];
    EXPECT_EQ(call.Title.str(), "Call with New York");
    // A date-time is the sum of the day's encoded date and the time of day.
    EXPECT_EQ(call.Start, EncodeDate(2024, 1, 11) + EncodeTime(15, 0, 0));
    EXPECT_EQ(call.End, EncodeDate(2024, 1, 11) + EncodeTime(16, 0, 0));
    EXPECT_EQ(call.Notify, 1);
    // Advance is the reminder's lead in minutes, matching the export of 30 as TRIGGER:-PT30M in
    // the test below.
    EXPECT_EQ(call.Advance, 15);
    // The holiday: one record on its first day, midnight to midnight after its last.
    ASSERT_EQ(days.LoadDay("12-08-2024", false, false), 1);
    EXPECT_EQ(days.DayEvents[0].Start, EncodeDate(2024, 8, 12));
    // The end is midnight after the last day, so a holiday from 12 to 14 August ends at the start
    // of the 15th.
    EXPECT_EQ(days.DayEvents[0].End, EncodeDate(2024, 8, 15));
    // The 13th is empty because a span of days is stored as one record on its first day.
    EXPECT_EQ(days.LoadDay("13-08-2024", false, false), 0);

    RepeatStore repeats(home_);
    // Load's result must be empty before Series is trusted.
    ASSERT_TRUE(repeats.Load().empty());
    ASSERT_EQ(repeats.Series().size(), 1u);
    const RepeatingEvent& standup = repeats.Series()[0];
    EXPECT_EQ(standup.fields.title, "Stand-up");
    EXPECT_TRUE(standup.fields.notify);
    EXPECT_EQ(standup.fields.advance, 15);
    EXPECT_EQ(standup.rule.count, 8);
    // 10 January is an excluded day from the file.
    EXPECT_EQ(standup.deleted, std::vector<DayNumber>{DayNumber(EncodeDate(2024, 1, 10))});
    ASSERT_EQ(standup.overrides.size(), 1u);
    EXPECT_EQ(standup.overrides[0].original, DayNumber(EncodeDate(2024, 1, 15)));
    // The occurrence of 15 January moved to the 16th at 11:00, keeping 15 January as its original
    // day.
    EXPECT_EQ(standup.overrides[0].fields.start, EncodeDate(2024, 1, 16) + EncodeTime(11, 0, 0));
    // Mondays and Wednesdays from 8 January, eight in all, less the 10th, the 15th moved.
    std::vector<int> days2;
    for (const Occurrence& o : repeats.OccurrencesBetween(DayNumber(EncodeDate(2024, 1, 1)),
                                                          DayNumber(EncodeDate(2024, 2, 29))))
        days2.push_back(DecodeDate(o.start).day * 100 + DecodeDate(o.start).month);
    // Mondays and Wednesdays from 8 January give 8, 10, 15, 17, 22, 24, 29 and 31, which is
    // COUNT=8. Dropping the 10th and moving the 15th to the 16th leaves these seven.
    EXPECT_EQ(days2, (std::vector<int>{801, 1601, 1701, 2201, 2401, 2901, 3101}));
}

TEST_F(AgxInterchange, LocalChangesGoOutWithWhatWasKept) {
    ASSERT_EQ(Import({Fixture("series.ics")}).status, 0);
    {
        DayStore days(home_);
        days.LoadDay("11-01-2024", false, false);
        days.DayEvents[0].Title.assign("Call with Jane");
        // Clearing Notify drops the reminder alarm on export, as the VALARM checks below show.
        days.DayEvents[0].Notify = 0;
        ASSERT_EQ(days.SaveDayEvents("11-01-2024"), kDaySaved);
        RepeatStore repeats(home_);
        repeats.Load();
        RepeatingEvent standup = repeats.Series()[0];
        standup.fields.advance = 30;
        // This deletes one more occurrence, so the series goes out with two EXDATE lines: 10
        // January from the file and 17 January from here.
        ASSERT_TRUE(repeats.DeleteOccurrence(standup.id, DayNumber(EncodeDate(2024, 1, 17))));
        // The series is read again after the deletion, so the copy passed to Update already holds
        // 17 January among its deleted days.
        standup = repeats.Series()[0];
        standup.fields.advance = 30;
        std::string problem;
        ASSERT_TRUE(repeats.Update(standup, problem)) << problem;
    }
    const auto events = EventsOf(Export("calendar"));
    const std::vector<std::string>& call = events.at("ny-call@agendix.test");
    auto has = [](const std::vector<std::string>& list, const std::string& line) {
        return std::find(list.begin(), list.end(), line) != list.end();
    };
    EXPECT_TRUE(has(call, "SUMMARY:Call with Jane"));
    EXPECT_TRUE(has(call, "ATTENDEE;CN=Jane Doe;PARTSTAT=ACCEPTED:mailto:jane@example.com"));
    // The start goes out in its original time zone and wall time, although it is stored as 15:00
    // local.
    EXPECT_TRUE(has(call, "DTSTART;TZID=America/New_York:20240111T090000"));
    // The reminder went; the alarms that were never the reminder stay.
    EXPECT_TRUE(has(call, "VALARM{ACTION:AUDIO|TRIGGER;VALUE=DATE-TIME:20240111T130000Z|}"));
    EXPECT_TRUE(has(call, "VALARM{ACTION:DISPLAY|DESCRIPTION:After the start|TRIGGER:PT5M|}"));
    // Exactly two alarms remain: the reminder is gone, and only the two alarms it never was are
    // left.
    EXPECT_EQ(std::count_if(call.begin(), call.end(),
                            [](const std::string& p) { return p.starts_with("VALARM"); }),
              2);

    const std::vector<std::string>& standup = events.at("weekly-standup@agendix.test");
    EXPECT_TRUE(has(standup, "RRULE:FREQ=WEEKLY;COUNT=8;BYDAY=MO,WE"));
    // The reminder's own description is kept, while its trigger follows the advance changed to 30.
    EXPECT_TRUE(
        has(standup, "VALARM{ACTION:DISPLAY|DESCRIPTION:Stand-up fra 15 minuti|TRIGGER:-PT30M|}"));
    EXPECT_TRUE(has(standup, "LOCATION:Sala Blu"));
    // A property Agendix has no field for still comes back out unchanged.
    EXPECT_TRUE(has(standup, "X-AGENDIX-TEST-COLOUR:blue"));
    EXPECT_EQ(std::count_if(standup.begin(), standup.end(),
                            [](const std::string& p) { return p.starts_with("EXDATE"); }),
              2);
    // The moved occurrence goes out as its own component, keyed by its RECURRENCE-ID.
    EXPECT_TRUE(events.count("weekly-standup@agendix.test 20240115T093000"));
}

TEST_F(AgxInterchange, ANewerCopyUpdatesAndLocalEventsGetAStableUid) {
    ASSERT_EQ(Import({Fixture("series.ics")}).status, 0);
    std::string newer = ReadFile(Fixture("series.ics"));
    const std::size_t at = newer.find("SUMMARY:Ferie al mare");
    ASSERT_NE(at, std::string::npos);
    // 21 is the length of "SUMMARY:Ferie al mare", 8 for the name and colon plus 13 for the text.
    newer.replace(at, 21, "SUMMARY:Ferie in montagna");
    WriteFile(home_ + "newer.ics", newer);
    const Outcome outcome = Import({home_ + "newer.ics"});
    // The same UID with changed content counts as updated, and the two untouched events count as
    // unchanged.
    EXPECT_EQ(Lines(outcome.out),
              std::vector<std::string>{home_ + "newer.ics" +
                                       ": events: 0 added, 1 updated, 2 unchanged, 0 skipped"});
    DayStore days(home_);
    ASSERT_EQ(days.LoadDay("12-08-2024", false, false), 1);
    EXPECT_EQ(days.DayEvents[0].Title.str(), "Ferie in montagna");

    // An event typed into Agendix gets a UID on its first export, the same on the next.
    EventRecord typed;
    typed.Id.assign("0212-08-2024");
    // Start equals End, so the event has no duration.
    typed.Start = typed.End = EncodeDate(2024, 8, 12) + EncodeTime(20, 0, 0);
    typed.Title.assign("Cena");
    days.LoadDay("12-08-2024", false, false);
    days.DayEvents.push_back(typed);
    ASSERT_EQ(days.SaveDayEvents("12-08-2024"), kDaySaved);
    // Only UIDs made by Agendix start with "agendix-", so this picks out the typed event among the
    // imported ones.
    auto uidsOf = [](const std::string& text) {
        std::vector<std::string> uids;
        for (const auto& [key, properties] : EventsOf(text))
            if (key.starts_with("agendix-")) uids.push_back(key);
        return uids;
    };
    const std::vector<std::string> first = uidsOf(Export("calendar"));
    ASSERT_EQ(first.size(), 1u);
    // A second export yields the same UID, so the UID generated the first time is kept.
    EXPECT_EQ(uidsOf(Export("calendar")), first);
}

// An invitation's update of one occurrence, as Outlook sends it, before and after its series.
TEST_F(AgxInterchange, AChangedOccurrenceComesInWithOrWithoutItsSeries) {
    const std::string update = Fixture("outlook-update.ics");
    const std::string series = Fixture("outlook-series.ics");
    const std::string uid =
        "040000008200E00074C5B7101A82E00800000000D0D1A6F2B46FDA0100000000000000001000000"
        "07C3E4F5A9B2C1D4E8F6A7B8C9D0E1F2A";
    // This runs the same checks whichever file came first. There is no lone record on 14 March,
    // one series with one override of 14 March at 10:00 under its new title, and an export with
    // exactly the series and its override.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        DayStore days(home_);
        EXPECT_EQ(days.LoadDay("14-03-2024", false, false), 0) << "the update still shows alone";
        RepeatStore repeats(home_);
        ASSERT_TRUE(repeats.Load().empty());
        ASSERT_EQ(repeats.Series().size(), 1u);
        const RepeatingEvent& weekly = repeats.Series()[0];
        EXPECT_EQ(weekly.fields.title, "Revisione settimanale");
        ASSERT_EQ(weekly.overrides.size(), 1u);
        EXPECT_EQ(weekly.overrides[0].original, DayNumber(EncodeDate(2024, 3, 14)));
        EXPECT_EQ(weekly.overrides[0].fields.start, EncodeDate(2024, 3, 14) + EncodeTime(10, 0, 0));
        EXPECT_EQ(weekly.overrides[0].fields.title, "Revisione settimanale (spostata)");
        const auto events = EventsOf(Export("calendar"));
        EXPECT_EQ(events.size(), 2u);
        EXPECT_TRUE(events.count(uid));
        // The override's RECURRENCE-ID keeps the series' own time, 09:00, while its start is
        // 10:00.
        ASSERT_TRUE(events.count(uid + " 20240314T090000"));
    };

    // The update first: an event of its own on its day, until the series comes.
    Outcome outcome = Import({update});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(Lines(outcome.out),
              (std::vector<std::string>{
                  update + ": events: 1 added, 0 updated, 0 unchanged, 0 skipped",
                  "  note: Event at line 21 (\"Revisione settimanale (spostata)\"): a changed "
                  "occurrence without its repeating event: it shows as an event of its own until "
                  "the repeating event comes"}));
    {
        DayStore days(home_);
        // The lone update shows on its day at its new time, 10:00.
        ASSERT_EQ(days.LoadDay("14-03-2024", false, false), 1);
        EXPECT_EQ(days.DayEvents[0].Start, EncodeDate(2024, 3, 14) + EncodeTime(10, 0, 0));
        const auto events = EventsOf(Export("calendar"));
        // Even as a lone event, it is exported with its RECURRENCE-ID, as it came in.
        ASSERT_TRUE(events.count(uid + " 20240314T090000")) << "it goes out as it came";
    }
    outcome = Import({series});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // The series counts as an update, not an addition, because its UID is already held by the lone
    // occurrence, which it then absorbs.
    EXPECT_EQ(Lines(outcome.out)[0],
              series + ": events: 0 added, 1 updated, 0 unchanged, 0 skipped");
    check("the series after its update");
    outcome = Import({update});
    // Importing the update again changes nothing once it is part of the series.
    EXPECT_EQ(Lines(outcome.out)[0],
              update + ": events: 0 added, 0 updated, 1 unchanged, 0 skipped");
    check("the update again");

    // The series first: the update joins it.
    fs::remove_all(home_);
    fs::create_directories(home_);
    ASSERT_EQ(Import({series}).status, 0);
    outcome = Import({update});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(Lines(outcome.out),
              (std::vector<std::string>{update +
                                        ": events: 0 added, 1 updated, 0 unchanged, 0 skipped"}));
    check("the update after its series");
}

// Google's export with older copies of events and of a changed occurrence, and a changed
// occurrence off the rule's days.
TEST_F(AgxInterchange, OfSeveralVersionsTheNewestIsKeptAndTheOthersNamed) {
    const std::string file = Fixture("google-versions.ics");
    const Outcome outcome = Import({file});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(
        Lines(outcome.out),
        (std::vector<std::string>{
            file + ": events: 4 added, 0 updated, 0 unchanged, 0 skipped",
            "  note: Event at line 16 (\"Budget (bozza)\") is left out: Event at line 8 "
            "(\"Budget (finale)\") is a newer version of it (its SEQUENCE 2 is higher).",
            "  note: Event at line 31 (\"Dentista alle 8\") is left out: Event at line 24 "
            "(\"Dentista alle 10\") is a newer version of it (its DTSTAMP is later).",
            "  note: Event at line 38 (\"Mercato (prima copia)\") is left out: Event at line 45 "
            "(\"Mercato\") is a newer version of it (it comes later in the file).",
            "  note: Event at line 79 (\"Yoga alle 18.30\") is left out: Event at line 61 "
            "(\"Yoga alle 19\") is a newer version of it (its SEQUENCE 3 is higher).",
            "  note: Event at line 52 (\"Yoga\"): the changed occurrence of 20-03-2024 is not an "
            "occurrence of the rule and is kept for export only"}));
    DayStore days(home_);
    ASSERT_EQ(days.LoadDay("02-04-2024", false, false), 1);
    EXPECT_EQ(days.DayEvents[0].Title.str(), "Budget (finale)");
    ASSERT_EQ(days.LoadDay("03-04-2024", false, false), 1);
    EXPECT_EQ(days.DayEvents[0].Title.str(), "Dentista alle 10");
    ASSERT_EQ(days.LoadDay("05-04-2024", false, false), 1);
    EXPECT_EQ(days.DayEvents[0].Title.str(), "Mercato");

    const auto events = EventsOf(Export("calendar"));
    // Six components are exported: the four events plus the series' two changed occurrences, of 12
    // and 20 March.
    EXPECT_EQ(events.size(), 6u);
    auto has = [&](const std::string& key, const std::string& property) {
        const auto found = events.find(key);
        return found != events.end() && std::find(found->second.begin(), found->second.end(),
                                                  property) != found->second.end();
    };
    EXPECT_TRUE(has("yoga@google.com 20240312T180000", "SUMMARY:Yoga alle 19"));
    // The occurrence off the rule's days is still exported under its own RECURRENCE-ID.
    EXPECT_TRUE(has("yoga@google.com 20240320T180000", "SUMMARY:Yoga di mercoledì"));
}

// Outlook's card with only an e-mail address and Evolution's with only a number are kept, named
// by them; what is left out is named by its line and fails the command.
TEST_F(AgxInterchange, ContactsWithOnlyAnAddressOrANumberAreKept) {
    const std::string file = Fixture("lone-addresses.vcf");
    const Outcome outcome = Import({file});
    // The status is 1 because two cards are skipped, even though the other two are imported.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(Lines(outcome.out),
              (std::vector<std::string>{
                  file + ": contacts: 2 added, 0 updated, 0 unchanged, 2 skipped",
                  "  skipped: Contact at line 16 skipped: it has no name, telephone or e-mail.",
                  "  skipped: Contact at line 21 (\"Luca Verdi\") skipped: the text ends before "
                  "its END:VCARD."}));
    // The output must contain no generated identifier.
    EXPECT_EQ(outcome.out.find("agendix-"), std::string::npos) << "an id the user never saw";
    AddressBook book(home_);
    book.Load();
    ASSERT_EQ(book.Contacts.size(), 2u);
    // A card with only a number is named by it. starts_with allows more text after the number in
    // the name.
    EXPECT_TRUE(book.Contacts[0].Name.starts_with("+39 345 6789012")) << book.Contacts[0].Name;
    EXPECT_EQ(book.Contacts[0].Mobile, "+39 345 6789012");
    EXPECT_TRUE(book.Contacts[1].Name.starts_with("fattura@tipografia.example"));
    const ContactParse back = ParseContacts(Export("contacts"));
    ASSERT_EQ(back.cards.size(), 2u);
    // The export keeps the card's original UID rather than making a new one.
    EXPECT_EQ(back.cards[1].uid, "pas-id-65F1A2B3000001");
    EXPECT_EQ(back.cards[1].formattedName, "+39 345 6789012");
    // A second import finds both kept cards unchanged and still reports the same two skips.
    EXPECT_EQ(Lines(Import({file}).out)[0],
              file + ": contacts: 0 added, 0 updated, 2 unchanged, 2 skipped");
}

// Checks lead bytes and continuation bytes only. ASCII needs no extra bytes, C2-DF needs one,
// E0-EF two and F0-F4 three, while C0, C1, F5 and up and a stray continuation byte are rejected.
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80                ? 0
                          : c >= 0xC2 && c < 0xE0 ? 1
                          : c >= 0xE0 && c < 0xF0 ? 2
                          : c >= 0xF0 && c < 0xF5 ? 3
                                                  : -1;
        // For a multi-byte lead, every continuation byte must lie inside the text. For example,
        // "\xC3" alone gives i + 1 = 1 >= 1 and fails. For ASCII, the added 1 means the test can
        // never fail.
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// One Lotus Notes event saved by four programs in four ways.
TEST_F(AgxInterchange, FilesInOtherEncodingsAndLineEndsComeInAsUtf8) {
    const struct {
        const char* file;
        const char* note;  // empty: read as it was
    } cases[] = {
        {"notes-latin1.ics", "  note: the file was read as Windows-1252"},
        {"outlook-utf16le.ics", "  note: the file was read as UTF-16 (little-endian)"},
        {"evolution-utf16be.ics", "  note: the file was read as UTF-16 (big-endian)"},
        {"mac-cr.ics", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(home_);
        fs::create_directories(home_);
        const Outcome outcome = Import({Fixture(c.file)});
        EXPECT_EQ(outcome.status, 0) << outcome.out;
        std::vector<std::string> expected{Fixture(c.file) +
                                          ": events: 1 added, 0 updated, 0 unchanged, 0 skipped"};
        // An empty note means no note line is expected, as for the CR-only file.
        if (*c.note) expected.push_back(c.note);
        EXPECT_EQ(Lines(outcome.out), expected);
        DayStore days(home_);
        ASSERT_EQ(days.LoadDay("15-04-2024", false, false), 1);
        EXPECT_EQ(days.DayEvents[0].Title.str(), "Caffè con Giulia");
        const std::string exported = Export("calendar");
        // Whatever the file's encoding, the export must be UTF-8.
        EXPECT_TRUE(ValidUtf8(exported));
        const auto events = EventsOf(exported);
        ASSERT_EQ(events.size(), 1u);
        const auto& properties = events.begin()->second;
        EXPECT_NE(std::find(properties.begin(), properties.end(), "SUMMARY:Caffè con Giulia"),
                  properties.end());
        EXPECT_NE(std::find(properties.begin(), properties.end(),
                            "DESCRIPTION:Al bar della piazza. Costo 5 €— offre Giulia."),
                  properties.end());
    }

    // What is really wrong is still named: UTF-16 cut short, bytes that are no calendar.
    std::string cut = ReadFile(Fixture("outlook-utf16le.ics"));
    // Dropping the last byte leaves a UTF-16 text of odd length, which ends in the middle of a
    // character.
    cut.pop_back();
    WriteFile(home_ + "cut.ics", cut);
    // The length 9 is given explicitly so that the embedded zero bytes are kept.
    WriteFile(home_ + "binary.ics", std::string("\x7F"
                                                "ELF\x02\x01\x01\x00\x00",
                                                9));
    // A file that cannot be decoded gets a single "cannot be read" line with no counts. A file
    // that decodes but is no calendar gets counts with one skip.
    const Outcome outcome = Import({home_ + "cut.ics", home_ + "binary.ics"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(Lines(outcome.out),
              (std::vector<std::string>{
                  home_ + "cut.ics: cannot be read: it is UTF-16 (little-endian) text cut in the "
                          "middle of a character",
                  home_ + "binary.ics: events: 0 added, 0 updated, 0 unchanged, 1 skipped",
                  "  skipped: The text is not a calendar: it has no BEGIN:VCALENDAR."}));
}

TEST_F(AgxInterchange, BadInputGetsAMessageAndTheRestIsImported) {
    // A day that is full, a line of 1 MB, a file that is no calendar at all.
    std::string full = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n";
    const char* kTimes[3] = {"08", "12", "16"};  // with minutes 00 to 19
    // Event k starts at hour kTimes[k % 3], minute tens 0 below 30 and 1 above, and minute units k
    // % 10. For example, k = 31 gives DTSTART:20240505T121100.
    for (int k = 0; k < 61; ++k) {
        const std::string n = std::to_string(k);
        full += "BEGIN:VEVENT\r\nUID:full-" + n + "\r\nDTSTAMP:20240101T000000Z\r\n" +
                "DTSTART:20240505T" + kTimes[k % 3] + (k < 30 ? "0" : "1") +
                std::to_string(k % 10) + "00\r\nSUMMARY:Event " + n + "\r\nEND:VEVENT\r\n";
    }
    // The long-line event is on 6 May, so it is not affected by the full day.
    full +=
        "BEGIN:VEVENT\r\nUID:long-line\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240506T090000\r\n"
        "SUMMARY:Long\r\nDESCRIPTION:" +
        std::string(1 << 20, 'x') + "\r\nEND:VEVENT\r\n";
    full += "END:VCALENDAR\r\n";
    WriteFile(home_ + "full.ics", full);
    // The explicit length 9 keeps the leading zero byte.
    WriteFile(home_ + "noise.ics", std::string("\x00\x01garbage", 9));
    // noise.ics comes first, so a bad file is shown not to stop the files after it.
    const Outcome outcome = Import({home_ + "noise.ics", home_ + "full.ics"});
    EXPECT_EQ(outcome.status, 1);
    const std::vector<std::string> lines = Lines(outcome.out);
    ASSERT_GE(lines.size(), 3u) << outcome.out;
    EXPECT_EQ(lines.back(),
              "  skipped: Event at line 364 (\"Event 60\"): the day 05-05-2024 already holds 60 "
              "events");
    EXPECT_EQ(lines[lines.size() - 2],
              home_ + "full.ics: events: 61 added, 0 updated, 0 unchanged, 1 skipped");
    DayStore days(home_);
    // The day holds exactly 60 records, the limit the message names.
    EXPECT_EQ(days.LoadDay("05-05-2024", false, false), 60);
    ASSERT_EQ(days.LoadDay("06-05-2024", false, false), 1);
    // The record holds the first 1,000 bytes; the export gives back the whole line.
    const auto events = EventsOf(Export("calendar"));
    const auto& longEvent = events.at("long-line");
    EXPECT_TRUE(std::find(longEvent.begin(), longEvent.end(),
                          "DESCRIPTION:" + std::string(1 << 20, 'x')) != longEvent.end());
}

TEST_F(AgxInterchange, ContactsRoundTripAndBirthdaysWithAndWithoutYear) {
    for (const char* name : {"birthdays.vcf", "phone21.vcf", "apple30.vcf", "contacts40.vcf"}) {
        SCOPED_TRACE(name);
        fs::remove_all(home_);
        fs::create_directories(home_);
        ASSERT_EQ(Import({Fixture(name)}).status, 0);
        const ContactParse original = ParseContacts(ReadFile(Fixture(name)));
        const ContactParse exported = ParseContacts(Export("contacts"));
        // The exported text must parse without a single problem.
        ASSERT_TRUE(exported.problems.empty());
        std::map<std::string, ContactCard> byUid;
        for (const ContactCard& card : exported.cards) byUid[card.uid] = card;
        for (const ContactCard& card : original.cards) {
            // Only cards with some name part are compared by UID.
            if (card.familyName.empty() && card.formattedName.empty() && card.givenName.empty())
                continue;  // skipped on import
            SCOPED_TRACE(card.uid);
            ASSERT_TRUE(byUid.count(card.uid));
            ContactCard back = byUid[card.uid];
            // The writer fills in a formatted name the original lacked, so it is cleared before
            // the whole-card comparison.
            if (card.formattedName.empty()) back.formattedName.clear();  // made up by the writer
            EXPECT_EQ(back, card);
        }
    }
    // The address book: surname, birthday notice and the birthday key of both cards.
    fs::remove_all(home_);
    fs::create_directories(home_);
    ASSERT_EQ(Import({Fixture("birthdays.vcf")}).status, 0);
    AddressBook book(home_);
    book.Load();
    // The card with only a number is named by it.
    ASSERT_EQ(book.Contacts.size(), 3u);
    EXPECT_TRUE(book.Contacts[0].Name.starts_with("+39 06 0000000"));
    EXPECT_EQ(book.Contacts[0].Telephone, "+39 06 0000000");
    EXPECT_EQ(book.Contacts[1].Name, "Bianchi Marco");
    // BirthdayKey is month then day, so 24 December is "1224".
    EXPECT_EQ(book.Contacts[1].BirthdayKey, "1224");
    EXPECT_TRUE(book.Contacts[1].BirthdayNotice);
    EXPECT_EQ(book.Contacts[1].Mobile, "+39 347 5555555");
    EXPECT_EQ(book.Contacts[2].Name, "Rossi Anna");
    // A 29 February birthday keeps its own key, "0229".
    EXPECT_EQ(book.Contacts[2].BirthdayKey, "0229");
    EXPECT_EQ(book.Contacts[2].Telephone, "+39 02 1111111");
    EXPECT_EQ(book.Contacts[2].Fax, "+39 02 4444444");
    std::string record;
    {
        // The record is read straight from the address book's archive, opened read-only, under the
        // contact's Number as its entry name.
        Archive archive(book.AddressBookPath(), false, ArchiveAccess::ReadOnly);
        archive.ReadEntryText(std::to_string(book.Contacts[2].Number), record, false);
    }
    EXPECT_NE(record.find("03_29280\r\n"), std::string::npos);  // 29 February 1980
    EXPECT_NE(record.find("09_Via Verdi 3, 20121, Milano, MI, Italia\r\n"), std::string::npos);
    // The two lines of the original card are stored as one line joined by a space.
    EXPECT_NE(record.find("11_Prima riga seconda riga\r\n"), std::string::npos);
}

}  // namespace
}  // namespace agendix
