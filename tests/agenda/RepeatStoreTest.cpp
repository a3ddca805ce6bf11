/*
 * Exercises RepeatStore, which keeps repeating events as one text record per series in an archive
 * file below the app directory. It also exercises the helpers that turn a series into occurrences,
 * occurrence ids and day records. Each fixture test gets a fresh temporary directory. A store is
 * built on it, Load is called and returns the problems found, and then Add, Update, Remove,
 * DeleteOccurrence or OverrideOccurrence change the series. A second store opened on the same
 * directory shows what reached the file. Damaged entries are written with Archive directly, to
 * check that Load reports them and leaves them as they are.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

DayNumber Day(int year, int month, int day) {
    return static_cast<DayNumber>(EncodeDate(year, month, day));
}
DateTime At(int year, int month, int day, int hour, int minute) {
    // A time of day is added as the fraction EncodeTime gives, the same form the rule tests write
    // as +0.375.
    return Day(year, month, day) + EncodeTime(hour, minute, 0);
}

RepeatEventFields Fields(DateTime start, DateTime end, const std::string& title) {
    // Only start, end and title are set; notify, advance and the rest keep their defaults.
    RepeatEventFields fields;
    fields.start = start;
    fields.end = end;
    fields.title = title;
    return fields;
}

RepeatingEvent Series(const std::string& rrule, DateTime start, DateTime end,
                      const std::string& title) {
    RepeatingEvent series;
    series.fields = Fields(start, end, title);
    // The rule is read at the event's start, so a rule text must not end before it. The id is not
    // set here; Add returns the id the store assigns.
    const RRuleReading reading = FromRRule(rrule, start);
    EXPECT_EQ(reading.status, RRuleStatus::Read) << rrule;
    series.rule = reading.rule;
    return series;
}

// Every other week on Monday and Thursday from Monday 1 January 2024, 09:30 to 10:30; the
// occurrence of 15 January deleted, that of Thursday 18 January moved to Friday 19 at 11:00.
RepeatingEvent TeamMeeting() {
    RepeatingEvent series = Series("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", At(2024, 1, 1, 9, 30),
                                   At(2024, 1, 1, 10, 30), "Team meeting");
    // The description holds a newline, a backslash, a tab and non-ASCII bytes, and extra holds a
    // CRLF, so the record's escaping is exercised.
    series.fields.description = "Agenda:\nitem \\ one\n\tindented \xE2\x82\xAC";
    series.fields.notify = true;
    series.fields.advance = 15;
    series.extra = "LOCATION:Room 4\r\nX-COLOUR:red";
    series.deleted = {Day(2024, 1, 15)};
    OccurrenceOverride moved;
    moved.original = Day(2024, 1, 18);
    moved.fields = Fields(At(2024, 1, 19, 11, 0), At(2024, 1, 19, 12, 0), "Team meeting (moved)");
    moved.fields.notify = true;
    moved.fields.advance = 5;
    // The moved occurrence carries its own notify, advance, done flag and extra, apart from the
    // series' values.
    moved.done = true;
    moved.extra = "X-MOVED:1";
    series.overrides = {moved};
    return series;
}

class RepeatStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so each test gets a directory of its own; the
        // trailing slash lets File append names directly.
        char pattern[] = "/tmp/agendix-repeat-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
    }
    // Removes the whole temporary directory, archive included.
    void TearDown() override { fs::remove_all(appDir_); }

    // Tests open the store's archive at this path directly to look at it or damage it.
    std::string File() const { return appDir_ + "repeat/repeat.agd"; }

    SeriesId Add(RepeatStore& store, const RepeatingEvent& series) {
        std::string problem;
        const SeriesId id = store.Add(series, problem);
        // The refusal test expects -1 from Add on a refused series; problem is printed if the id
        // is negative.
        EXPECT_GE(id, 0) << problem;
        return id;
    }

    // Writes an entry straight into the store's archive, as damage or another program would.
    void WriteEntry(const std::string& name, const std::string& text) {
        // The repeat directory is made first, in case no series has been added yet.
        fs::create_directories(appDir_ + "repeat");
        Archive archive(File());
        archive.WriteEntryText(name, text);
    }
    std::string ReadEntry(const std::string& name) {
        // Opened read-only, so looking at an entry cannot change the archive under test.
        Archive archive(File(), false, ArchiveAccess::ReadOnly);
        std::string text;
        archive.ReadEntryText(name, text, false);
        return text;
    }

    // Temporary app directory of the current test, ending in "/".
    std::string appDir_;
};

TEST_F(RepeatStoreTest, SeriesComeBackWhenTheStoreIsOpenedAgain) {
    RepeatingEvent meeting = TeamMeeting();
    // A title longer than 40 bytes shows the series keeps its full text; only ToEventRecord cuts
    // it.
    meeting.fields.title = "A title longer than the forty bytes a day record holds";
    RepeatingEvent leapDay =
        Series("FREQ=YEARLY;COUNT=3", At(2024, 2, 29, 8, 0), At(2024, 2, 29, 8, 0), "Leap day");
    {
        RepeatStore store(appDir_);
        // Load on a directory without a file reports no problems.
        EXPECT_TRUE(store.Load().empty());
        meeting.id = Add(store, meeting);
        leapDay.id = Add(store, leapDay);
    }
    // Ids start at 0 and follow the order of Add.
    EXPECT_EQ(meeting.id, 0);
    EXPECT_EQ(leapDay.id, 1);

    RepeatStore reopened(appDir_);
    EXPECT_TRUE(reopened.Load().empty());
    ASSERT_EQ(reopened.Series().size(), 2u);
    EXPECT_EQ(reopened.Series()[0], meeting);
    EXPECT_EQ(reopened.Series()[1], leapDay);
}

TEST_F(RepeatStoreTest, TheRecordIsTheDocumentedText) {
    RepeatingEvent meeting = TeamMeeting();
    // Fields come in a fixed order, and the override block is indented by one space. Backslash,
    // newline, CR and tab are escaped, and other bytes are kept. The override has no description
    // line and the series no done line; those values are empty or false here and are not written.
    EXPECT_EQ(WriteSeriesRecord(meeting),
              "AGENDIX-REPEAT 1\n"
              "start 2024-01-01 09:30:00\n"
              "end 2024-01-01 10:30:00\n"
              "title Team meeting\n"
              "description Agenda:\\nitem \\\\ one\\n\\x09indented \xE2\x82\xAC\n"
              "notify 1\n"
              "advance 15\n"
              "rule FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH\n"
              "deleted 2024-01-15\n"
              "override 2024-01-18\n"
              " start 2024-01-19 11:00:00\n"
              " end 2024-01-19 12:00:00\n"
              " title Team meeting (moved)\n"
              " notify 1\n"
              " advance 5\n"
              " done 1\n"
              " extra X-MOVED:1\n"
              "extra LOCATION:Room 4\\r\\nX-COLOUR:red\n");
}

TEST_F(RepeatStoreTest, OccurrencesLeaveOutDeletedOnesAndShowChangedOnesWhereTheyMoved) {
    RepeatStore store(appDir_);
    store.Load();
    // The rule hits 1, 4, 15, 18 and 29 January. The 15th is deleted and the 18th shows at its
    // moved time on the 19th.
    const SeriesId id = Add(store, TeamMeeting());

    struct Expected {
        DayNumber day;
        DateTime start, end;
        const char* title;
        bool done, changed;
    };
    // The moved entry's day stays the rule's day, 18 January, while its start and end are the
    // override's times on the 19th; changed marks it.
    const std::vector<Expected> expected = {
        {Day(2024, 1, 1), At(2024, 1, 1, 9, 30), At(2024, 1, 1, 10, 30), "Team meeting", false,
         false},
        {Day(2024, 1, 4), At(2024, 1, 4, 9, 30), At(2024, 1, 4, 10, 30), "Team meeting", false,
         false},
        {Day(2024, 1, 18), At(2024, 1, 19, 11, 0), At(2024, 1, 19, 12, 0), "Team meeting (moved)",
         true, true},
        {Day(2024, 1, 29), At(2024, 1, 29, 9, 30), At(2024, 1, 29, 10, 30), "Team meeting", false,
         false},
    };
    const std::vector<Occurrence> found =
        store.OccurrencesBetween(Day(2024, 1, 1), Day(2024, 1, 31));
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        EXPECT_EQ(found[k].series, id);
        EXPECT_EQ(found[k].day, expected[k].day) << k;
        EXPECT_DOUBLE_EQ(found[k].start, expected[k].start) << k;
        EXPECT_DOUBLE_EQ(found[k].end, expected[k].end) << k;
        EXPECT_EQ(found[k].title, expected[k].title) << k;
        EXPECT_EQ(found[k].done, expected[k].done) << k;
        EXPECT_EQ(found[k].changed, expected[k].changed) << k;
        EXPECT_TRUE(found[k].notify);
    }
    // Plain occurrences take advance from the series, the moved one from its override.
    EXPECT_EQ(found[0].advance, 15);
    EXPECT_EQ(found[2].advance, 5);
    // What a link or an alert names is found again by its id's day, also when it moved.
    for (const Occurrence& shown : found) {
        Occurrence again;
        // Looking up series and rule day gives back the same occurrence, the moved one included.
        ASSERT_TRUE(store.FindOccurrence(shown.series, shown.day, again));
        EXPECT_EQ(again, shown);
    }
    // A deleted day, a day the rule does not hit and an id no series holds all give false.
    Occurrence none;
    EXPECT_FALSE(store.FindOccurrence(id, Day(2024, 1, 15), none));  // deleted
    EXPECT_FALSE(store.FindOccurrence(id, Day(2024, 1, 16), none));  // a Tuesday
    EXPECT_FALSE(store.FindOccurrence(id + 1, Day(2024, 1, 1), none));
    // OccurrencesOn goes by the day an occurrence is shown. The 18th it moved from is empty, and
    // the 19th holds the moved one, still keyed by the 18th.
    EXPECT_TRUE(store.OccurrencesOn(Day(2024, 1, 15)).empty());
    EXPECT_TRUE(store.OccurrencesOn(Day(2024, 1, 18)).empty());
    ASSERT_EQ(store.OccurrencesOn(Day(2024, 1, 19)).size(), 1u);
    EXPECT_EQ(store.OccurrencesOn(Day(2024, 1, 19))[0].day, Day(2024, 1, 18));
}

TEST_F(RepeatStoreTest, OccurrencesOfADayAreInTheDayStoresOrder) {
    RepeatStore store(appDir_);
    store.Load();
    // Ids are lower 0, upper 1 and early 2, so the expected order is not the order of adding.
    const SeriesId lower =
        Add(store, Series("FREQ=DAILY", At(2024, 3, 1, 20, 0), At(2024, 3, 1, 21, 0), "cena"));
    const SeriesId upper =
        Add(store, Series("FREQ=WEEKLY", At(2024, 3, 1, 20, 0), At(2024, 3, 1, 22, 0), "Cena"));
    const SeriesId early =
        Add(store, Series("FREQ=MONTHLY", At(2024, 2, 8, 7, 0), At(2024, 2, 8, 7, 30), "Zumba"));
    // On 8 March the monthly series from 8 February at 07:00 comes first. The two 20:00 series
    // follow as "Cena" then "cena".
    const std::vector<Occurrence> found = store.OccurrencesOn(Day(2024, 3, 8));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].series, early);
    EXPECT_EQ(found[1].series, upper);
    EXPECT_EQ(found[2].series, lower);
}

TEST_F(RepeatStoreTest, ExceptionsNeedAnOccurrenceOfThatDay) {
    RepeatStore store(appDir_);
    store.Load();
    const SeriesId id = Add(store, TeamMeeting());
    OccurrenceOverride change;
    change.fields = Fields(At(2024, 1, 2, 9, 0), At(2024, 1, 2, 9, 0), "Not a day of the rule");

    // A change or deletion needs a day the rule hits and that is not deleted yet, in a series that
    // exists.
    change.original = Day(2024, 1, 2);  // a Tuesday
    EXPECT_FALSE(store.OverrideOccurrence(id, change));
    EXPECT_FALSE(store.DeleteOccurrence(id, Day(2024, 1, 2)));
    EXPECT_FALSE(store.DeleteOccurrence(id, Day(2024, 1, 15)));  // deleted already
    EXPECT_FALSE(store.DeleteOccurrence(id + 1, Day(2024, 1, 1)));
    change.original = Day(2024, 1, 15);
    EXPECT_FALSE(store.OverrideOccurrence(id, change));

    // Deleting a changed occurrence takes its change away too, in the file as well.
    EXPECT_TRUE(store.DeleteOccurrence(id, Day(2024, 1, 18)));
    // After that delete the 18th's override is gone, so the change to 4 January is the only one
    // left.
    change.original = Day(2024, 1, 4);
    change.fields = Fields(At(2024, 1, 4, 14, 0), At(2024, 1, 4, 15, 0), "Afternoon");
    EXPECT_TRUE(store.OverrideOccurrence(id, change));
    RepeatStore reopened(appDir_);
    reopened.Load();
    const RepeatingEvent* series = reopened.Find(id);
    ASSERT_NE(series, nullptr);
    // The days are in order: the 15th from TeamMeeting and the 18th deleted above.
    EXPECT_EQ(series->deleted, (std::vector<DayNumber>{Day(2024, 1, 15), Day(2024, 1, 18)}));
    ASSERT_EQ(series->overrides.size(), 1u);
    EXPECT_EQ(series->overrides[0], change);
    EXPECT_TRUE(reopened.OccurrencesOn(Day(2024, 1, 19)).empty());
}

TEST_F(RepeatStoreTest, UpdateAndRemoveReachTheFile) {
    RepeatStore store(appDir_);
    store.Load();
    const SeriesId kept = Add(store, TeamMeeting());
    const SeriesId removed =
        Add(store, Series("FREQ=DAILY", At(2024, 1, 1, 7, 0), At(2024, 1, 1, 7, 15), "Stretch"));
    // Update takes a whole series carrying the id the store gave it.
    RepeatingEvent changed = *store.Find(kept);
    changed.fields.title = "Weekly meeting";
    changed.fields.start = At(2024, 1, 2, 9, 30);
    changed.fields.end = At(2024, 1, 2, 10, 0);
    // The rule is read at the new start, Tuesday 2 January, and the occurrences below fall on
    // Tuesdays until 31 January.
    changed.rule = FromRRule("FREQ=WEEKLY;UNTIL=20240131", changed.fields.start).rule;
    std::string problem;
    EXPECT_TRUE(store.Update(changed, problem)) << problem;
    EXPECT_TRUE(store.Remove(removed));
    // Removing the same series a second time fails.
    EXPECT_FALSE(store.Remove(removed));

    RepeatStore reopened(appDir_);
    EXPECT_TRUE(reopened.Load().empty());
    ASSERT_EQ(reopened.Series().size(), 1u);
    EXPECT_EQ(reopened.Series()[0], changed);
    std::vector<std::string> names;
    // Each series is an archive entry named by its id in decimal, so only "0" is left after the
    // remove.
    Archive(File(), false, ArchiveAccess::ReadOnly).ListEntries(names);
    EXPECT_EQ(names, std::vector<std::string>{std::to_string(kept)});
    // Tuesdays now; the changes of the Thursday 18th and the deletion of Monday 15th no longer
    // name an occurrence and show nothing.
    std::vector<DayNumber> days;
    for (const Occurrence& o : reopened.OccurrencesBetween(Day(2024, 1, 1), Day(2024, 2, 29)))
        days.push_back(DayNumberOf(o.start));
    EXPECT_EQ(days, (std::vector<DayNumber>{Day(2024, 1, 2), Day(2024, 1, 9), Day(2024, 1, 16),
                                            Day(2024, 1, 23), Day(2024, 1, 30)}));

    // An id the store does not hold makes Update fail with this problem text.
    changed.id = 77;
    EXPECT_FALSE(store.Update(changed, problem));
    EXPECT_EQ(problem, "the repeating event is no longer there");
}

TEST_F(RepeatStoreTest, ABatchWritesNothingUntilItsCommit) {
    RepeatStore store(appDir_);
    store.Load();
    const SeriesId first = Add(store, TeamMeeting());
    // Between BeginBatch and CommitBatch the store changes in memory and ids keep counting, but
    // the file stays as it was.
    store.BeginBatch();
    const SeriesId stretch =
        Add(store, Series("FREQ=DAILY", At(2024, 1, 1, 7, 0), At(2024, 1, 1, 7, 15), "Stretch"));
    const SeriesId yoga =
        Add(store, Series("FREQ=WEEKLY", At(2024, 1, 3, 18, 0), At(2024, 1, 3, 19, 0), "Yoga"));
    EXPECT_EQ(stretch, 1);
    EXPECT_EQ(yoga, 2);
    EXPECT_TRUE(store.Remove(first));
    EXPECT_TRUE(store.Remove(stretch));
    ASSERT_TRUE(store.DeleteOccurrence(yoga, Day(2024, 1, 10)));
    // The file still holds what it held before the batch.
    {
        // A second store on the same directory still sees only the series added before the batch.
        RepeatStore before(appDir_);
        EXPECT_TRUE(before.Load().empty());
        ASSERT_EQ(before.Series().size(), 1u);
        EXPECT_EQ(before.Series()[0].id, first);
    }
    // The commit writes the net result: both removals, and the yoga series with its deletion.
    store.CommitBatch();
    RepeatStore after(appDir_);
    EXPECT_TRUE(after.Load().empty());
    ASSERT_EQ(after.Series().size(), 1u);
    EXPECT_EQ(after.Series()[0], *store.Find(yoga));
    EXPECT_EQ(after.Series()[0].deleted, std::vector<DayNumber>{Day(2024, 1, 10)});
}

TEST_F(RepeatStoreTest, SeriesThatCannotBeKeptAreRefusedWithAReason) {
    // Each case breaks one thing on an otherwise acceptable series, and the problem text is
    // compared word for word. A rule problem is CheckRule's reason after a prefix.
    RepeatingEvent once = Series("FREQ=DAILY", At(2024, 1, 1, 9, 0), At(2024, 1, 1, 10, 0), "Once");
    once.rule.frequency = RepeatFrequency::None;
    RepeatingEvent noInterval = TeamMeeting();
    noInterval.rule.interval = 0;
    RepeatingEvent backwards = TeamMeeting();
    // A tenth of a day before the start puts the end first.
    backwards.fields.end = backwards.fields.start - 0.1;
    RepeatingEvent longNotice = TeamMeeting();
    // 70000 is past 65535, the most minutes the message allows.
    longNotice.fields.advance = 70000;
    struct Case {
        RepeatingEvent series;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {once, "the event does not repeat"},
        {noInterval, "the repeat rule is wrong: the interval must be at least 1"},
        {backwards, "the event ends before it starts"},
        {longNotice, "the advance notice must be 0 to 65535 minutes"},
    };
    RepeatStore store(appDir_);
    store.Load();
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(store.Add(c.series, problem), -1) << c.problem;
        EXPECT_EQ(problem, c.problem);
    }
    // The refused series leave no file behind.
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(RepeatStoreTest, AMissingFileIsAnEmptyStoreAndStaysMissing) {
    RepeatStore store(appDir_);
    // Load on a missing file reports nothing, creates no repeat directory, and queries on the
    // store return empty.
    EXPECT_TRUE(store.Load().empty());
    EXPECT_TRUE(store.Series().empty());
    EXPECT_TRUE(store.OccurrencesBetween(Day(2024, 1, 1), Day(2024, 12, 31)).empty());
    EXPECT_FALSE(fs::exists(appDir_ + "repeat"));
}

TEST_F(RepeatStoreTest, ADamagedRecordIsNamedAndTheOthersStillLoad) {
    const std::string good = WriteSeriesRecord(TeamMeeting());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* entry;
        std::string text;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"1", "\x01\x02garbage", "not a repeating event record"},
        {"2", replaced("notify 1\n", "colour red\n"), "line 6: unknown field \"colour\""},
        {"3", replaced("AGENDIX-REPEAT 1", "AGENDIX-REPEAT 3"),
         "written by a newer version of the program (record version 3)"},
        {"4", replaced("start 2024-01-01", "start 2024-02-30"),
         "line 2: \"start\" is not a date and time"},
        {"5", replaced("rule FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH\n", ""), "\"rule\" is missing"},
        {"6", replaced("rule FREQ=WEEKLY", "rule FREQ=HOURLY"),
         "\"rule\" cannot be read: FREQ=HOURLY repeats within a day"},
        {"7", replaced("item \\\\ one", "item \\q one"),
         "line 5: \"description\" has a bad escape"},
        {"8", replaced(" title Team meeting (moved)\n", ""),
         "line 17: override 2024-01-18: \"title\" is missing"},
        {"9", replaced("title Team meeting\n", "title Team meeting\ntitle Again\n"),
         "line 5: \"title\" is given twice"},
        {"10", replaced("advance 15", "advance -4"),
         "line 7: \"advance\" is not a number of minutes from 0 to 65535"},
        {"11", replaced("deleted 2024-01-15\n", " deleted 2024-01-15\n"),
         "line 9: an indented line outside an override"},
        {"12", good.substr(0, good.find("end ")), "\"end\" is missing"},
        {"notes", good, "not a series of this store"},
    };
    RepeatStore store(appDir_);
    store.Load();
    const SeriesId kept = Add(store, TeamMeeting());
    // Entries 1 to 12 and notes are written straight into the archive beside the kept entry 0.
    for (const Case& c : cases) WriteEntry(c.entry, c.text);

    RepeatStore reopened(appDir_);
    const std::vector<std::string> problems = reopened.Load();
    // One problem is reported for each damaged case, and only entry 0 loads.
    ASSERT_EQ(problems.size(), cases.size());
    for (const Case& c : cases) {
        // Each problem gives the archive path, the entry name and the reason.
        const std::string message = File() + ", entry " + c.entry + ": " + c.problem;
        EXPECT_NE(std::find(problems.begin(), problems.end(), message), problems.end()) << message;
    }
    ASSERT_EQ(reopened.Series().size(), 1u);
    EXPECT_EQ(reopened.Series()[0].id, kept);

    // A new series takes an id no damaged record holds, and the damaged records stay as found.
    EXPECT_EQ(Add(reopened, TeamMeeting()), 13);
    // 13 is the first id past the damaged entries 1 to 12. Load and Add leave those records byte
    // for byte as they were written.
    for (const Case& c : cases) EXPECT_EQ(ReadEntry(c.entry), c.text) << c.entry;
}

TEST_F(RepeatStoreTest, ARecordWhoseDataCheckDiffersIsNotShown) {
    RepeatStore store(appDir_);
    store.Load();
    Add(store, TeamMeeting());
    const SeriesId second =
        Add(store, Series("FREQ=DAILY", At(2024, 1, 1, 7, 0), At(2024, 1, 1, 7, 15), "Stretch"));
    {
        // The first entry's data begin after the 28-byte header and its 100-byte record.
        std::fstream file(File(), std::ios::in | std::ios::out | std::ios::binary);
        // The XOR flips one bit of a byte in entry 0's record text, so its stored data check no
        // longer matches, while the second entry is untouched.
        file.seekg(128 + 40);
        char byte = 0;
        file.get(byte);
        file.seekp(128 + 40);
        file.put(static_cast<char>(byte ^ 0x04));
    }
    RepeatStore reopened(appDir_);
    // Load names the entry, and only the other series is shown.
    EXPECT_EQ(reopened.Load(), std::vector<std::string>{
                                   File() + ", entry 0: damaged (data check differs); not shown"});
    ASSERT_EQ(reopened.Series().size(), 1u);
    EXPECT_EQ(reopened.Series()[0].id, second);
}

struct IdCase {
    SeriesId series;
    const char* id;
};

TEST(OccurrenceIds, NameSeriesAndDayInTwelveCharacters) {
    const DayNumber day = Day(2003, 3, 7);
    // The first two characters name the series: 61 is "Az" and 62 is "B0", so the second character
    // runs through 62 values before the first moves on. The rest is the day as DD-MM-YYYY. Ids -1
    // and 2976 get no text, and an empty text does not read.
    const std::vector<IdCase> cases = {
        {0, "A007-03-2003"},
        {61, "Az07-03-2003"},
        {62, "B007-03-2003"},
        {2975, "zz07-03-2003"},
        {-1, ""},
        {2976, ""},
    };
    for (const IdCase& c : cases) {
        EXPECT_EQ(OccurrenceId(c.series, day), c.id) << c.series;
        SeriesId series = -1;
        DayNumber read = 0;
        // Reading succeeds exactly for the non-empty texts, and it gives back their series and
        // day.
        EXPECT_EQ(ReadOccurrenceId(c.id, series, read), *c.id != '\0') << c.id;
        if (*c.id) {
            EXPECT_EQ(series, c.series);
            EXPECT_EQ(read, day);
        }
    }
    // Stored events, the notes entry and whole-day references are never occurrences.
    for (const char* other : {"0107-03-2003", "6007-03-2003", "FF07-03-2003", "xx07-03-2003",
                              "A007-03-200", "A031-02-2003", "A0../../etc/"}) {
        // Besides those kinds, the list refuses a text one character short, a text naming 31
        // February, and a valid prefix followed by no date.
        SeriesId series = -1;
        DayNumber read = 0;
        EXPECT_FALSE(ReadOccurrenceId(other, series, read)) << other;
    }
    // Every id below kMaxSeries gets twelve characters whose first is never a digit or F, f, X or
    // x. The prefixes number one per id, so no two series share one.
    std::set<std::string> prefixes;
    for (SeriesId id = 0; id < kMaxSeries; ++id) {
        const std::string text = OccurrenceId(id, day);
        ASSERT_EQ(text.size(), 12u);
        EXPECT_EQ(std::string("0123456789FfXx").find(text[0]), std::string::npos) << text;
        prefixes.insert(text.substr(0, 2));
    }
    EXPECT_EQ(prefixes.size(), static_cast<std::size_t>(kMaxSeries));
}

TEST(OccurrenceIds, AnOccurrenceBecomesADayRecord) {
    Occurrence occurrence;
    occurrence.series = 62;
    occurrence.day = Day(2024, 1, 18);
    occurrence.start = At(2024, 1, 19, 11, 0);
    occurrence.end = At(2024, 1, 19, 12, 0);
    occurrence.title = "A title longer than the forty bytes a day record holds";
    occurrence.description = "First line\nSecond line";
    occurrence.notify = true;
    occurrence.advance = 70000;
    occurrence.done = true;
    // ToEventRecord keeps the moved start and end on the 19th but builds the id from the rule's
    // day, the 18th.
    const EventRecord record = ToEventRecord(occurrence);
    // Series 62 gives the prefix "B0", as in the id table above.
    EXPECT_EQ(record.Id.str(), "B018-01-2024");
    EXPECT_DOUBLE_EQ(record.Start, occurrence.start);
    EXPECT_DOUBLE_EQ(record.End, occurrence.end);
    // The title is cut to its first 40 bytes.
    EXPECT_EQ(record.Title.str(), "A title longer than the forty bytes a da");
    // Each description line ends in CRLF, and a space follows the last one within the first 26
    // bytes.
    EXPECT_EQ(record.Description.view().substr(0, 26), "First line\r\nSecond line\r\n ");
    EXPECT_EQ(record.Notify, 1);
    EXPECT_EQ(record.Done, 1);
    // An advance of 70000 comes out as 65535.
    EXPECT_EQ(record.Advance, 65535);
    EXPECT_EQ(record.NoteMark, 0);
    // A day record made from an occurrence has NoteMark 0 and is not the notes entry.
    EXPECT_FALSE(record.IsNotesEntry());
}

}  // namespace
}  // namespace agendix
