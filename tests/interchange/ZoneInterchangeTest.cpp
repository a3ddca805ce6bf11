// Events with zones through `agx import` and `agx export`, each agx run under the machine zone
// the case names (TZ set per process). Expected times are from the zone tables: New York EST
// (-5) until 10 March 2024, EDT (-4) after; Rome CET (+1) until 31 March 2024, CEST (+2) after;
// Bangkok +7 all year.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/interchange/ICalendar.h"
#include "support/ScopedMachineZone.h"

// The process environment, passed to posix_spawn so each agx child inherits the TZ that
// ScopedMachineZone has set.
extern char** environ;

namespace agendix {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    // A path that cannot be opened gives an empty string, so Agx still reads a stream file the
    // child never wrote.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Fixture(const std::string& name) {
    return std::string(AGENDIX_SOURCE_DIR) + "/tests/interchange/data/" + name;
}

DayNumber Day(int year, int month, int day) {
    return static_cast<DayNumber>(EncodeDate(year, month, day));
}

std::string Text(DateTime value) {
    // DateTime counts days, with the time of day as a fraction. Multiplying by 1440 minutes per
    // day and rounding snaps to the nearest minute, so a value a hair below 15:00 prints as 15:00,
    // not 14:59. For example, 0.625 of a day is 900 minutes, which is 15:00.
    const DateTime rounded = std::round(value * 1440.0) / 1440.0;
    const DateParts d = DecodeDate(rounded);
    const TimeParts t = DecodeTime(rounded);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, t.hour,
                  t.minute);
    return text;
}

// The unfolded lines of a text.
std::vector<std::string> Unfolded(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline splits on LF only, so a trailing CR is dropped first. A line starting with a
        // space continues the previous one and is joined without that space.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == ' ' && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
    }
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ZoneInterchange : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "agendix-zones-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, hence the writable data() buffer. Each test gets
        // its own fresh folder, removed in TearDown.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps cleanup from throwing if the folder is already gone.
        fs::remove_all(home_, ec);
    }

    // Runs agx with TZ=zone; its standard output, with the exit status checked.
    std::string Agx(const char* zone, std::vector<std::string> args) {
        // The zone stays set until Agx returns, covering the spawn, so the child starts under it.
        ScopedMachineZone machine(zone);
        std::vector<std::string> all{AGX_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Puts the stream files beside the home folder, not inside it. For example, home_
        // "/tmp/agendix-zones-abc/" gives "/tmp/agendix-zones-abc/../agendix-zones-abc", so the
        // files resolve to /tmp/agendix-zones-abc.out and .err.
        const std::string outPath =
            home_ + "../" + fs::path(home_).parent_path().filename().string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 1 and 2 of the child go to those files, created or emptied, readable only by
        // the owner.
        posix_spawn_file_actions_addopen(&actions, 1, (outPath + ".out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (outPath + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        int status = -1;
        // If the spawn fails, status stays -1, which does not read as a clean exit 0, so the check
        // below reports it. waitpid runs only for a started child.
        if (posix_spawn(&pid, AGX_PATH, &actions, nullptr, argv.data(), environ) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        const std::string out = ReadFile(outPath + ".out");
        const std::string err = ReadFile(outPath + ".err");
        // Removed here because TearDown clears only the home folder.
        fs::remove(outPath + ".out");
        fs::remove(outPath + ".err");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "agx " << args[0] << " under " << zone << ": " << out << err;
        return out;
    }

    void Import(const char* zone, const std::string& file) {
        Agx(zone, {"import", "--home", home_, file});
    }
    std::vector<std::string> Export(const char* zone) {
        // "-" sends the calendar to standard output, which comes back as whole unfolded
        // properties.
        return Unfolded(Agx(zone, {"export", "--home", home_, "calendar", "-"}));
    }

    // The stored events of a day as "HH:MM title", read under the machine zone now set.
    std::vector<std::string> DayEvents(int year, int month, int day) {
        // Reads the folder in this process, so times follow the ScopedMachineZone the caller
        // holds, not the zone of the last agx run.
        DayStore days(home_);
        days.LoadDay(DayKey(EncodeDate(year, month, day)), false, false);
        std::vector<std::string> shown;
        for (const EventRecord& record : days.DayEvents)
            shown.push_back(Text(record.Start).substr(11) + " " + record.Title.str());
        std::sort(shown.begin(), shown.end());
        return shown;
    }

    std::string home_;
};

TEST_F(ZoneInterchange, ANewYorkSeriesImportedInRomeShowsAtRomesTimeOfEachWeek) {
    Import("Europe/Rome", Fixture("zones-new-york.ics"));
    ScopedMachineZone rome("Europe/Rome");
    RepeatStore repeats(home_);
    ASSERT_TRUE(repeats.Load().empty());
    std::vector<std::string> shown;
    for (const Occurrence& o : repeats.OccurrencesBetween(Day(2024, 3, 1), Day(2024, 4, 5)))
        shown.push_back(Text(o.start) + " " + o.title);
    // The series is at 09:00 New York time each week. At EST with CET that is 15:00 in Rome. From
    // 10 to 31 March, at EDT with CET, it is 14:00. At EDT with CEST it is 15:00 again. The moved
    // week, 11:00 EDT, is 16:00.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "2024-03-07 15:00 New York call", "2024-03-14 14:00 New York call",
                         "2024-03-21 16:00 New York call (moved)", "2024-03-28 14:00 New York call",
                         "2024-04-04 15:00 New York call"}));
}

TEST_F(ZoneInterchange, ExportKeepsEachInstantInItsZoneWhateverTheMachinesZone) {
    Import("Europe/Rome", Fixture("zones-new-york.ics"));
    for (const char* zone : {"America/New_York", "Asia/Tokyo", "Europe/Rome"}) {
        SCOPED_TRACE(zone);
        const std::vector<std::string> lines = Export(zone);
        // Each event keeps its original TZID and wall time whatever zone agx ran in. The line with
        // neither TZID nor Z is the floating event.
        EXPECT_TRUE(Has(lines, "DTSTART;TZID=Europe/Rome:20240315T150000"));
        EXPECT_TRUE(Has(lines, "DTSTART;TZID=Europe/Rome:20240315T030000"));
        EXPECT_TRUE(Has(lines, "DTSTART;TZID=America/New_York:20240314T090000"));
        EXPECT_TRUE(Has(lines, "DTSTART:20240314T100000"));
        // The series and its changed occurrence, which still names the occurrence it changes.
        EXPECT_TRUE(Has(lines, "DTSTART;TZID=America/New_York:20240307T090000"));
        // The moved occurrence keeps RECURRENCE-ID at the series' 09:00 while its DTSTART is
        // 11:00.
        EXPECT_TRUE(Has(lines, "RECURRENCE-ID;TZID=America/New_York:20240321T090000"));
        EXPECT_TRUE(Has(lines, "DTSTART;TZID=America/New_York:20240321T110000"));
        EXPECT_TRUE(Has(lines, "RRULE:FREQ=WEEKLY;COUNT=10"));
    }
}

TEST_F(ZoneInterchange, AChangeOfTheMachinesZoneMovesZonedEventsAndKeepsFloatingOnes) {
    Import("Europe/Rome", Fixture("zones-new-york.ics"));
    {
        ScopedMachineZone rome("Europe/Rome");
        EXPECT_EQ(DayEvents(2024, 3, 14),
                  (std::vector<std::string>{"10:00 Floating", "14:00 New York once"}));
        EXPECT_EQ(DayEvents(2024, 3, 15),
                  (std::vector<std::string>{"03:00 Rome night", "15:00 Rome review"}));
    }
    // The same folder opened in New York: 03:00 in Rome is 22:00 of the day before there.
    Agx("America/New_York", {"export", "--home", home_, "calendar", "-"});
    {
        ScopedMachineZone newYork("America/New_York");
        EXPECT_EQ(DayEvents(2024, 3, 14),
                  (std::vector<std::string>{"09:00 New York once", "10:00 Floating",
                                            "22:00 Rome night"}));
        // Rome review at 15:00 CET is 14:00 UTC, so 10:00 EDT.
        EXPECT_EQ(DayEvents(2024, 3, 15), (std::vector<std::string>{"10:00 Rome review"}));
        RepeatStore repeats(home_);
        repeats.Load();
        const std::vector<Occurrence> week = repeats.OccurrencesOn(Day(2024, 3, 14));
        ASSERT_EQ(week.size(), 1u);
        // The weekly series' instance on the 14th is at its own 09:00 in New York.
        EXPECT_EQ(Text(week[0].start), "2024-03-14 09:00");
    }
    // And back: nothing drifted on the way.
    Agx("Europe/Rome", {"export", "--home", home_, "calendar", "-"});
    ScopedMachineZone rome("Europe/Rome");
    EXPECT_EQ(DayEvents(2024, 3, 14),
              (std::vector<std::string>{"10:00 Floating", "14:00 New York once"}));
    EXPECT_EQ(DayEvents(2024, 3, 15),
              (std::vector<std::string>{"03:00 Rome night", "15:00 Rome review"}));
    // A second import of the same file finds every event as it is.
    const std::string again =
        Agx("Europe/Rome", {"import", "--home", home_, Fixture("zones-new-york.ics")});
    // All five events count as unchanged, so no stored time drifted through the two zone changes.
    EXPECT_NE(again.find("0 added, 0 updated, 5 unchanged"), std::string::npos) << again;
}

// An imported event moved here to 16:00 in Rome keeps that instant: 11:00 in New York (15:00
// UTC), 16:00 again back in Rome, and it goes out at its new time in its zone.
TEST_F(ZoneInterchange, AnEventEditedHereKeepsItsInstantThroughZoneChanges) {
    Import("Europe/Rome", Fixture("zones-new-york.ics"));
    {
        ScopedMachineZone rome("Europe/Rome");
        DayStore days(home_);
        days.LoadDay("15-03-2024", false, false);
        for (EventRecord& record : days.DayEvents)
            if (record.Title.str() == "Rome review") {
                // Day fractions on Rome's clock: 16/24 is 16:00, which at CET (+1) is 15:00 UTC.
                record.Start = EncodeDate(2024, 3, 15) + 16.0 / 24;
                record.End = EncodeDate(2024, 3, 15) + 17.0 / 24;
            }
        // The save must succeed before any agx run, because the rounds below read the same folder.
        ASSERT_EQ(days.SaveDayEvents("15-03-2024"), kDaySaved);
    }
    // Two rounds show the edit survives repeated switching between zones, not just one.
    for (int round = 0; round < 2; ++round) {
        const std::vector<std::string> inNewYork = Export("America/New_York");
        EXPECT_TRUE(Has(inNewYork, "DTSTART;TZID=Europe/Rome:20240315T160000"));
        {
            ScopedMachineZone newYork("America/New_York");
            EXPECT_EQ(DayEvents(2024, 3, 15), (std::vector<std::string>{"11:00 Rome review"}));
        }
        const std::vector<std::string> inRome = Export("Europe/Rome");
        EXPECT_TRUE(Has(inRome, "DTSTART;TZID=Europe/Rome:20240315T160000"));
        ScopedMachineZone rome("Europe/Rome");
        EXPECT_EQ(DayEvents(2024, 3, 15),
                  (std::vector<std::string>{"03:00 Rome night", "16:00 Rome review"}));
    }
}

TEST_F(ZoneInterchange, AnOutlookZoneWithEscapedCommasIsMatchedAndKept) {
    // 09:00 in Bangkok is 02:00 UTC: 03:00 in Rome in January, 04:00 in July.
    Import("Europe/Rome", Fixture("zones-bangkok.ics"));
    {
        ScopedMachineZone rome("Europe/Rome");
        EXPECT_EQ(DayEvents(2024, 1, 15), (std::vector<std::string>{"03:00 Bangkok in January"}));
        EXPECT_EQ(DayEvents(2024, 7, 15), (std::vector<std::string>{"04:00 Bangkok in July"}));
    }
    const std::vector<std::string> lines = Export("America/New_York");
    EXPECT_TRUE(Has(lines, "TZID:Bangkok\\, Hanoi\\, Jakarta"));
    EXPECT_TRUE(Has(lines, "DTSTART;TZID=\"Bangkok, Hanoi, Jakarta\":20240115T090000"));
    EXPECT_TRUE(Has(lines, "DTSTART;TZID=\"Bangkok, Hanoi, Jakarta\":20240715T090000"));
    // The escaped TZID is unescaped on reading and written back as a quoted parameter. Both events
    // share a single VTIMEZONE.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN:VTIMEZONE"), 1);

    // Read directly, the zone is known: no warning, the right instant.
    ScopedMachineZone rome("Europe/Rome");
    const CalendarParse parse = ParseCalendar(ReadFile(Fixture("zones-bangkok.ics")));
    // Parsed in this process under Rome, the zone is recognized, and start is already on Rome's
    // clock: 09:00 at +07:00 is 03:00 in January.
    EXPECT_TRUE(parse.warnings.empty()) << parse.warnings[0];
    ASSERT_EQ(parse.items.size(), 2u);
    EXPECT_EQ(parse.items[0].start.hour, 3);
    EXPECT_EQ(parse.items[0].tzid, "Bangkok, Hanoi, Jakarta");
    // The VTIMEZONE text is kept on the item, so export can write the definition again.
    EXPECT_NE(parse.items[0].timezoneDefinition.find("TZOFFSETTO:+0700"), std::string::npos);
}

// A Lotus Notes zone of 360 observances, one per clock change from 1916 to 2095, with the rules
// Rome has had since 1996. Its speed is measured by bench_zones; here only its result counts.
TEST_F(ZoneInterchange, AZoneOfManyObservancesGivesTheInstantsOfItsTable) {
    Import("Europe/Rome", Fixture("zones-many-observances.ics"));
    {
        ScopedMachineZone rome("Europe/Rome");
        EXPECT_EQ(DayEvents(2024, 3, 30), (std::vector<std::string>{"15:00 Before the change"}));
        EXPECT_EQ(DayEvents(2024, 4, 4), (std::vector<std::string>{"15:00 After the change"}));
    }
    // 15:00 CET is 14:00 UTC, 10:00 in New York; 15:00 CEST is 13:00 UTC, 09:00 there.
    ScopedMachineZone newYork("America/New_York");
    const CalendarParse parse = ParseCalendar(ReadFile(Fixture("zones-many-observances.ics")));
    // The fixture holds 20 events. Only the two beside the spring change are checked.
    ASSERT_EQ(parse.items.size(), 20u);
    EXPECT_TRUE(parse.warnings.empty()) << parse.warnings[0];
    // start is on the machine's clock, here New York's.
    EXPECT_EQ(parse.items[0].start, (LocalDateTime{2024, 3, 30, 10, 0, 0}));
    EXPECT_EQ(parse.items[1].start, (LocalDateTime{2024, 4, 4, 9, 0, 0}));
    const std::vector<std::string> lines = Export("America/New_York");
    EXPECT_TRUE(Has(lines, "DTSTART;TZID=\"Central European Historic\":20240330T150000"));
    // All 180 DAYLIGHT observances are written back, so the exported zone keeps its whole table,
    // not only the rules in force.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN:DAYLIGHT"), 180);
}

}  // namespace
}  // namespace agendix
