// Series that repeat in a zone of their own: expanded there, shown and reminded in the machine's
// zone, moved with it when the machine's zone changes. Expected times are from the zone tables:
// New York EST (-5) until 10 March 2024, EDT (-4) after; Rome CET (+1) until 31 March 2024, CEST
// (+2) after.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/agenda/DayStore.h"
#include "core/agenda/ReminderForm.h"
#include "core/agenda/ReminderNotices.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "support/ReminderFakes.h"
#include "support/ScopedMachineZone.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

// Day numbers are whole days, and At adds the time of day as the fraction that EncodeTime returns
// on top of one.
DayNumber Day(int year, int month, int day) {
    return static_cast<DayNumber>(EncodeDate(year, month, day));
}
// Seconds are always zero, and the minute defaults to zero for the many on-the-hour times below.
DateTime At(int year, int month, int day, int hour, int minute = 0) {
    return Day(year, month, day) + EncodeTime(hour, minute, 0);
}

std::string Text(DateTime value) {
    // Times travel as fractions of a day, so a converted 15:00 can come back as 14:59:59.999;
    // rounding to whole minutes (1440 a day) prints it as 15:00.
    const DateTime rounded = std::round(value * 1440.0) / 1440.0;
    const DateParts d = DecodeDate(rounded);
    const TimeParts t = DecodeTime(rounded);
    // "YYYY-MM-DD HH:MM" is 16 characters plus the terminator, well inside 32.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, t.hour,
                  t.minute);
    return text;
}

// Keeps the store's order, so comparing these lists checks the order of occurrences as well as
// their times.
std::vector<std::string> Starts(const std::vector<Occurrence>& occurrences) {
    std::vector<std::string> starts;
    for (const Occurrence& o : occurrences) starts.push_back(Text(o.start));
    return starts;
}

class RepeatZoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the Xs in place, so pattern then holds the created folder's path; the
        // assertion stops SetUp if none could be made.
        char pattern[] = "/tmp/agendix-repeat-zone-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        // The "day" subfolder exists before any store in a test opens this folder.
        fs::create_directories(appDir_ + "day");
    }
    // Removes the folder with everything the stores wrote into it.
    void TearDown() override { fs::remove_all(appDir_); }

    // Weekly on Thursdays at 09:00 New York time from 7 March 2024, an hour long, with a
    // reminder 15 minutes before; added while the machine is in Rome, where the first one is
    // at 15:00.
    SeriesId AddNewYorkMeeting(RepeatStore& store) {
        RepeatingEvent series;
        // This is the first occurrence in Rome's time, 09:00 EST (-5) being 14:00 UTC and 15:00
        // CET (+1); it must agree with zoneStart below.
        series.fields.start = At(2024, 3, 7, 15);
        series.fields.end = At(2024, 3, 7, 16);
        series.fields.title = "New York call";
        series.fields.notify = true;
        series.fields.advance = 15;
        series.zone = "America/New_York";
        // zoneStart is the wall clock in the series' own zone, and the rule is built from it, so
        // weeks are counted in New York time.
        series.zoneStart = At(2024, 3, 7, 9);
        series.rule = FromRRule("FREQ=WEEKLY", series.zoneStart, nullptr).rule;
        std::string problem;
        // A negative id means Add refused the series, and problem then says why; the expectation
        // prints it.
        const SeriesId id = store.Add(series, problem);
        EXPECT_GE(id, 0) << problem;
        return id;
    }

    // No zone is set, so the series stays floating and repeats at the same machine wall clock each
    // week; its end is start plus 1/24 of a day, one hour.
    SeriesId AddFloating(RepeatStore& store, DateTime start) {
        RepeatingEvent series;
        series.fields.start = start;
        series.fields.end = start + 1.0 / 24;
        series.fields.title = "Palestra";
        series.rule = FromRRule("FREQ=WEEKLY", start).rule;
        std::string problem;
        const SeriesId id = store.Add(series, problem);
        EXPECT_GE(id, 0) << problem;
        return id;
    }

    std::string appDir_;
};

TEST_F(RepeatZoneTest, ANewYorkSeriesShowsAtRomesTimeOfEachWeek) {
    ScopedMachineZone rome("Europe/Rome");
    {
        RepeatStore store(appDir_);
        store.Load();
        AddNewYorkMeeting(store);
    }
    // As read back from the file, not only as kept in memory.
    RepeatStore store(appDir_);
    ASSERT_TRUE(store.Load().empty());
    ASSERT_EQ(store.Series().size(), 1u);
    EXPECT_EQ(store.Series()[0].zone, "America/New_York");
    const std::vector<Occurrence> march =
        store.OccurrencesBetween(Day(2024, 3, 1), Day(2024, 4, 5));
    // The gap is 6 hours while both zones are on winter time, 5 from 10 March (EDT -4) to 31
    // March, and 6 again once Rome is on CEST (+2); hence 15:00, then 14:00 for three weeks, then
    // 15:00.
    EXPECT_EQ(Starts(march),
              (std::vector<std::string>{"2024-03-07 15:00", "2024-03-14 14:00", "2024-03-21 14:00",
                                        "2024-03-28 14:00", "2024-04-04 15:00"}));
    ASSERT_EQ(march.size(), 5u);
    // The end keeps the hour's length through the shift: 14:00 to 15:00.
    EXPECT_EQ(Text(march[1].end), "2024-03-14 15:00");
    Occurrence one;
    // Looked up by series and day, the single occurrence gets the same shifted start as in the
    // range.
    ASSERT_TRUE(store.FindOccurrence(march[2].series, Day(2024, 3, 21), one));
    EXPECT_EQ(Text(one.start), "2024-03-21 14:00");
}

TEST_F(RepeatZoneTest, TheRecordKeepsTheZoneAndItsWallClockAndOldRecordsStayFloating) {
    ScopedMachineZone rome("Europe/Rome");
    RepeatStore store(appDir_);
    store.Load();
    const SeriesId zoned = AddNewYorkMeeting(store);
    const SeriesId floating = AddFloating(store, At(2024, 3, 4, 18));
    Archive archive(store.Path(), false, ArchiveAccess::ReadOnly);
    std::string text;
    archive.ReadEntryText(std::to_string(zoned), text, false);
    // Only the head before "title" is compared: version 2 with a zone line, and start and end in
    // New York's wall clock (09:00), not Rome's 15:00.
    EXPECT_EQ(text.substr(0, text.find("title")),
              "AGENDIX-REPEAT 2\nzone America/New_York\nstart 2024-03-07 09:00:00\n"
              "end 2024-03-07 10:00:00\n");
    text.clear();
    archive.ReadEntryText(std::to_string(floating), text, false);
    // The floating series is written as version 1 with no zone line, its times in the machine's
    // clock.
    EXPECT_EQ(text.substr(0, text.find("title")),
              "AGENDIX-REPEAT 1\nstart 2024-03-04 18:00:00\nend 2024-03-04 19:00:00\n");

    // A record written before zones were kept reads as floating.
    RepeatingEvent old;
    // An empty string from ReadSeriesRecord means the record was read without complaint.
    ASSERT_EQ(ReadSeriesRecord("AGENDIX-REPEAT 1\nstart 2024-03-07 09:00:00\nend 2024-03-07 "
                               "10:00:00\ntitle Old\nrule FREQ=WEEKLY\n",
                               old),
              "");
    EXPECT_TRUE(old.zone.empty());
    EXPECT_EQ(Text(old.fields.start), "2024-03-07 09:00");
    // A zone the database does not know: its times count as the machine's, the name is kept.
    RepeatingEvent unknown;
    ASSERT_EQ(ReadSeriesRecord("AGENDIX-REPEAT 2\nzone Mars/Olympus\nstart 2024-03-07 09:00:00\n"
                               "end 2024-03-07 10:00:00\ntitle Mars\nrule FREQ=WEEKLY\n",
                               unknown),
              "");
    EXPECT_EQ(unknown.zone, "Mars/Olympus");
    EXPECT_EQ(Text(unknown.fields.start), "2024-03-07 09:00");
    const std::string head = "AGENDIX-REPEAT 2\nzone Mars/Olympus\nstart 2024-03-07 09:00:00\n";
    // Writing the record back keeps the unknown zone's name and its 09:00 unchanged.
    EXPECT_EQ(WriteSeriesRecord(unknown).substr(0, head.size()), head);
    RepeatingEvent twice;
    // Two zone lines in one record are refused with a non-empty message.
    EXPECT_NE(ReadSeriesRecord("AGENDIX-REPEAT 2\nzone A/B\nzone C/D\nstart 2024-03-07 09:00:00\n"
                               "end 2024-03-07 10:00:00\ntitle T\nrule FREQ=WEEKLY\n",
                               twice),
              "");
}

// A zone the file defined (Exchange's name for Bangkok, +7 all year) goes into the record with
// its definition: Mondays at 09:00 there are 03:00 in Rome in winter, 04:00 in summer.
TEST_F(RepeatZoneTest, AZoneDefinedByTheFileIsKeptInTheRecord) {
    ScopedMachineZone rome("Europe/Rome");
    // The TZID escapes its commas, so the name is "Bangkok, Hanoi, Jakarta"; the one STANDARD part
    // has +0700 as both its from and its to offset, so the zone never changes.
    const std::string definition =
        "BEGIN:VTIMEZONE\nTZID:Bangkok\\, Hanoi\\, Jakarta\nBEGIN:STANDARD\n"
        "DTSTART:16010101T000000\nTZOFFSETFROM:+0700\nTZOFFSETTO:+0700\nEND:STANDARD\n"
        "END:VTIMEZONE";
    {
        RepeatStore store(appDir_);
        store.Load();
        RepeatingEvent series;
        // 09:00 at +7 is 02:00 UTC, which is 03:00 CET on 15 January.
        series.fields.start = At(2024, 1, 15, 3);
        series.fields.end = At(2024, 1, 15, 4);
        series.fields.title = "Bangkok";
        series.zone = "Bangkok, Hanoi, Jakarta";
        series.zoneDefinition = definition;
        series.zoneStart = At(2024, 1, 15, 9);
        series.rule = FromRRule("FREQ=WEEKLY", series.zoneStart).rule;
        std::string problem;
        ASSERT_GE(store.Add(series, problem), 0) << problem;
    }
    RepeatStore store(appDir_);
    ASSERT_TRUE(store.Load().empty());
    ASSERT_EQ(store.Series().size(), 1u);
    // The definition comes back from the file exactly as given.
    EXPECT_EQ(store.Series()[0].zoneDefinition, definition);
    EXPECT_EQ(Starts(store.OccurrencesOn(Day(2024, 1, 22))),
              (std::vector<std::string>{"2024-01-22 03:00"}));
    EXPECT_EQ(Starts(store.OccurrencesOn(Day(2024, 7, 1))),
              (std::vector<std::string>{"2024-07-01 04:00"}));
}

TEST_F(RepeatZoneTest, ChangingTheStartInTheMachinesZoneMovesTheZonesStart) {
    ScopedMachineZone rome("Europe/Rome");
    RepeatStore store(appDir_);
    store.Load();
    const SeriesId id = AddNewYorkMeeting(store);
    RepeatingEvent changed = *store.Find(id);
    // On 7 March Rome is 6 hours ahead of New York, so 16:00 here moves zoneStart from 09:00 to
    // 10:00.
    changed.fields.start = At(2024, 3, 7, 16);  // an hour later, as the editor would set it
    changed.fields.end = At(2024, 3, 7, 17);
    std::string problem;
    ASSERT_TRUE(store.Update(changed, problem)) << problem;
    EXPECT_EQ(Text(store.Find(id)->zoneStart), "2024-03-07 10:00");
    // The next week 10:00 EDT (-4) is 14:00 UTC, 15:00 CET, so the one-hour move holds across the
    // US clock change.
    EXPECT_EQ(Starts(store.OccurrencesBetween(Day(2024, 3, 14), Day(2024, 3, 14))),
              (std::vector<std::string>{"2024-03-14 15:00"}));
}

TEST_F(RepeatZoneTest, AnOccurrenceLateInItsZoneShowsOnTheMachinesNextDay) {
    ScopedMachineZone rome("Europe/Rome");
    RepeatStore store(appDir_);
    store.Load();
    // Mondays at 23:30 in New York from 8 January 2024: Tuesdays at 05:30 in Rome.
    RepeatingEvent series;
    // 23:30 EST (-5) is 04:30 UTC, 05:30 CET the next morning.
    series.fields.start = At(2024, 1, 9, 5, 30);
    series.fields.end = At(2024, 1, 9, 6, 0);
    series.fields.title = "Late";
    series.zone = "America/New_York";
    series.zoneStart = At(2024, 1, 8, 23, 30);
    series.rule = FromRRule("FREQ=WEEKLY;BYDAY=MO", series.zoneStart).rule;
    std::string problem;
    const SeriesId id = store.Add(series, problem);
    ASSERT_GE(id, 0) << problem;
    // Monday in Rome shows nothing; the occurrence belongs to Tuesday in the machine's zone.
    EXPECT_TRUE(store.OccurrencesOn(Day(2024, 1, 15)).empty());
    const std::vector<Occurrence> tuesday = store.OccurrencesOn(Day(2024, 1, 16));
    ASSERT_EQ(tuesday.size(), 1u);
    EXPECT_EQ(Text(tuesday[0].start), "2024-01-16 05:30");
    EXPECT_EQ(tuesday[0].day, Day(2024, 1, 15));  // the rule's day names the occurrence
    // Deleting by the rule's day (the 15th) removes what Rome shows on the 16th.
    ASSERT_TRUE(store.DeleteOccurrence(id, Day(2024, 1, 15)));
    EXPECT_TRUE(store.OccurrencesOn(Day(2024, 1, 16)).empty());
}

TEST_F(RepeatZoneTest, AChangeOfTheMachinesZoneMovesZonedSeriesAndKeepsFloatingOnes) {
    {
        ScopedMachineZone rome("Europe/Rome");
        RepeatStore store(appDir_);
        store.Load();
        AddNewYorkMeeting(store);
        AddFloating(store, At(2024, 3, 4, 18));
    }
    ScopedMachineZone newYork("America/New_York");
    RepeatStore store(appDir_);
    ASSERT_TRUE(store.Load().empty());
    // The zoned series follows New York's clock at 09:00, while the floating one keeps 18:00 even
    // on 11 March, after the US clock change; in Rome it would have appeared at 15:00 and 14:00.
    EXPECT_EQ(Starts(store.OccurrencesBetween(Day(2024, 3, 4), Day(2024, 3, 14))),
              (std::vector<std::string>{"2024-03-04 18:00", "2024-03-07 09:00", "2024-03-11 18:00",
                                        "2024-03-14 09:00"}));
}

TEST_F(RepeatZoneTest, TheReminderComesAtTheMachinesInstant) {
    ScopedMachineZone rome("Europe/Rome");
    auto repeats = std::make_unique<RepeatStore>(appDir_);
    repeats->Load();
    const SeriesId id = AddNewYorkMeeting(*repeats);
    DayStore days(appDir_);
    // Due from 13:45 in Rome: 15 minutes before 09:00 New York time, a week after the US
    // changed its clocks and two before Europe does.
    FixedClock clock{At(2024, 3, 14, 13, 44) + EncodeTime(0, 0, 59)};
    FixedRegionalSettings regional;
    AnsweringReminderView view;
    ReminderForm form(days, view, clock, regional);
    form.UseRepeats(repeats.get());
    view.form = &form;
    // The form learns of the repeats and its view learns of the form before the first refresh.
    form.RefreshAlerts();
    EXPECT_TRUE(form.DueEvents().empty());
    clock.Set(At(2024, 3, 14, 13, 45) + EncodeTime(0, 0, 1));
    const std::vector<EventRecord> due = form.DueEvents();
    ASSERT_EQ(due.size(), 1u);
    // The due event's id is the occurrence id built from the series and the rule's day.
    EXPECT_EQ(due[0].Id.str(), OccurrenceId(id, Day(2024, 3, 14)));

    RecordingNoticeService service;
    ReminderNotices notices(service, regional);
    notices.Update(due);
    ASSERT_EQ(notices.Out().size(), 1u);
    // The notice's summary opens with the start in the machine's time, 14:00, not New York's
    // 09:00.
    EXPECT_EQ(notices.Out().begin()->second.summary.substr(0, 6), "14:00 ");
}

}  // namespace
}  // namespace agendix::testing
