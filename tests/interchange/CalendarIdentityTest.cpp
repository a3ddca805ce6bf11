// A calendar item's identity (UID and kept properties) belongs to its record: written with it,
// gone with it, never handed to the next record in its place, and found again when the cache of
// where it lives is missing, stale or was cut short by a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "core/archive/ArchiveJournal.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ICalendar.h"
#include "core/interchange/Interchange.h"
#include "core/sync/BridgeCollections.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A path that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An export without its DTSTAMP lines, which say when it was made.
std::string WithoutStamps(const std::string& text) {
    // std::getline splits on '\n' only, so each line of a CRLF export keeps its '\r'. A last line
    // without a newline gains one. Both sides of every comparison pass through here, so these
    // changes cancel out.
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.starts_with("DTSTAMP:")) out += line + "\n";
    return out;
}

// Matches a whole line exactly, not a part of one. A line in extra must be exactly "LOCATION:Sala
// 4" to count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class CalendarIdentity : public ::testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX in place, so the pattern string must be writable; this gives
    // each test its own empty folder. home_ ends in '/' because paths are built by plain
    // concatenation, as in home_ + "interchange/calendar.agd".
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "agendix-identity-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern + "/";
        Open();
    }
    void TearDown() override {
        // The bridge is released first, while the stores it was built over still exist. Only then
        // is the folder removed; errors from the removal are ignored through ec.
        calendar_.reset();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    // The stores and the bridge as a new run of the program finds them.
    void Open() {
        // Reset first, so that no bridge built over the previous stores exists while days_ and
        // repeats_ are replaced.
        calendar_.reset();
        days_ = std::make_unique<DayStore>(home_);
        repeats_ = std::make_unique<RepeatStore>(home_);
        // The series are loaded before the bridge is built over the two stores.
        repeats_->Load();
        calendar_ = std::make_unique<CalendarBridge>(home_, *days_, *repeats_);
    }

    static CalendarItem Event(const std::string& uid, LocalDateTime start,
                              const std::string& title) {
        CalendarItem item;
        item.uid = uid;
        item.start = start;
        item.end = start;
        // The hour is raised without carrying into the next day. Callers therefore use starts
        // before 23:00; all of them do.
        item.end.hour += 1;
        item.title = title;
        return item;
    }
    // With a place, a category and an alarm the records cannot hold.
    static CalendarItem Rich(const std::string& uid, LocalDateTime start,
                             const std::string& title) {
        // Adds the two extra lines and the alarm that later checks look for: they should come back
        // with their own record and never pass to another. offsetSeconds -3600 with relativeToEnd
        // makes the alarm fire one hour before the end.
        CalendarItem item = Event(uid, start, title);
        item.extra = {"LOCATION:Sala 4", "CATEGORIES:Lavoro"};
        CalendarAlarm alarm;
        alarm.action = "AUDIO";
        alarm.offsetSeconds = -3600;
        alarm.relativeToEnd = true;
        item.alarms = {alarm};
        return item;
    }

    std::map<std::string, std::string> Listed() {
        std::map<std::string, std::string> listed;
        // Maps each UID to its fingerprint. If a UID is listed twice, the failed emplace flags it
        // and the first fingerprint stays. Comparing two Listed() maps therefore compares both the
        // UIDs and the prints.
        for (const CalendarBridge::Entry& entry : calendar_->List()) {
            EXPECT_TRUE(listed.emplace(entry.uid, entry.fingerprint).second) << entry.uid;
        }
        return listed;
    }
    std::string OnlyUidOtherThan(const std::set<std::string>& known) {
        std::string found;
        // Returns the single listed UID not in known, or an empty string if there is none. A
        // second unknown UID fails the test, and the later one is returned.
        for (const auto& [uid, fingerprint] : Listed())
            if (!known.count(uid)) {
                EXPECT_TRUE(found.empty()) << "two new UIDs: " << found << ", " << uid;
                found = uid;
            }
        return found;
    }
    // Records in the stores, counted without the bridge.
    int StoredRecords() {
        int count = 0;
        // Uses the number that LoadDay returns as the count of records on each day. A separate
        // RepeatStore then reads the series from disk, not the copy already in repeats_.
        for (const std::string& day : days_->ListDays()) count += days_->LoadDay(day, false, false);
        RepeatStore fresh(home_);
        fresh.Load();
        return count + static_cast<int>(fresh.Series().size());
    }

    std::string home_;
    std::unique_ptr<DayStore> days_;
    std::unique_ptr<RepeatStore> repeats_;
    std::unique_ptr<CalendarBridge> calendar_;
};

TEST_F(CalendarIdentity, AFolderOfTheEarlierIndexOpensAndItsIdentitiesMoveIntoTheRecords) {
    const std::string fixture =
        std::string(AGENDIX_SOURCE_DIR) + "/tests/interchange/data/legacy-folder/";
    // The fixture's home folder becomes the test folder. The fixture's Open() ran on an empty
    // folder, so Open() is called again below to read the copied files.
    fs::copy(fixture + "home", home_, fs::copy_options::recursive);
    const std::string expected = WithoutStamps(ReadFile(fixture + "legacy-export.ics"));
    Open();
    std::vector<std::string> problems;
    {
        Interchange interchange(home_, *days_, *repeats_);
        // The Interchange lives in its own scope, so it is gone before the stores are read
        // directly below.
        EXPECT_EQ(WithoutStamps(interchange.ExportCalendar(problems)), expected);
    }
    EXPECT_TRUE(problems.empty());
    // The identities are in the records now: the two look-alike standups keep theirs...
    const RecordIdentities ids = days_->LoadDayIdentities("05-03-2024");
    std::set<std::string> uids;
    for (const auto& [id, identity] : ids) uids.insert(identity.uid);
    EXPECT_EQ(uids, (std::set<std::string>{"standup-a@legacy.test", "standup-b@legacy.test"}));
    RecordIdentity series;
    ASSERT_EQ(repeats_->Series().size(), 1u);
    EXPECT_TRUE(repeats_->ReadIdentity(repeats_->Series()[0].id, series));
    EXPECT_EQ(series.uid, "weekly-standup@agendix.test");
    // ...so that the index is only a cache: without it, the same export.
    fs::remove(home_ + "interchange/calendar.agd");
    Open();
    Interchange again(home_, *days_, *repeats_);
    EXPECT_EQ(WithoutStamps(again.ExportCalendar(problems)), expected);
    const std::vector<CalendarItem> a = again.Calendar().Get("standup-a@legacy.test");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].description, "Team A");
    // A line the records cannot hold survives the move out of the index and is read back through
    // Get.
    EXPECT_TRUE(Has(a[0].extra, "X-LEGACY-KEPT:alpha"));
}

TEST_F(CalendarIdentity, ANewRecordInADeletedOnesPlaceNeverTakesItsIdentity) {
    ASSERT_EQ(calendar_->Put({Rich("old@x", {2024, 5, 6, 9, 0, 0}, "Old meeting")}).status,
              PutStatus::Added);
    CalendarItem series = Rich("old-series@x", {2024, 5, 6, 11, 0, 0}, "Old series");
    series.rrule = "FREQ=WEEKLY;COUNT=4";
    ASSERT_EQ(calendar_->Put({series}).status, PutStatus::Added);
    ASSERT_EQ(Listed().size(), 2u);

    // The editor deletes both and makes new ones: the same record Id, the same series number.
    days_->LoadDay("06-05-2024", false, false);
    // Keeps the Id of the deleted record, so the new one can be shown to reuse it.
    const std::string oldId = days_->DayEvents.at(0).Id.str();
    days_->DayEvents.clear();
    days_->DeleteDayEvents("xx06-05-2024");
    const SeriesId oldSeries = repeats_->Series().at(0).id;
    ASSERT_TRUE(repeats_->Remove(oldSeries));

    const int number = days_->NewEventNumber(EncodeDate(2024, 5, 6));
    EventRecord dentist;
    dentist.Id.assign(MakeEventId(number, EncodeDate(2024, 5, 6)));
    // The test proves something only if the new record really takes the freed Id. The same holds
    // for the series number checked at Add below.
    ASSERT_EQ(dentist.Id.str(), oldId);
    dentist.Start = EncodeDate(2024, 5, 6) + EncodeTime(9, 0, 0);
    dentist.End = dentist.Start;
    dentist.Title.assign("Dentist");
    days_->DayEvents.push_back(dentist);
    ASSERT_EQ(days_->SaveDayEvents("06-05-2024"), kDaySaved);
    RepeatingEvent yoga;
    yoga.fields.start = EncodeDate(2024, 5, 7) + EncodeTime(18, 0, 0);
    yoga.fields.end = yoga.fields.start;
    yoga.fields.title = "Yoga";
    yoga.rule.frequency = RepeatFrequency::Weekly;
    yoga.rule.interval = 1;
    std::string problem;
    // Add must hand back the removed series number. Otherwise the series case would not be a
    // reuse.
    ASSERT_EQ(repeats_->Add(yoga, problem), oldSeries) << problem;

    const std::map<std::string, std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_FALSE(listed.count("old@x"));
    EXPECT_FALSE(listed.count("old-series@x"));
    EXPECT_TRUE(calendar_->Get("old@x").empty());
    EXPECT_TRUE(calendar_->Get("old-series@x").empty());
    // Both new records have fresh "agendix-" UIDs. They carry none of Rich's extra lines or alarm,
    // so nothing was inherited from the deleted pair.
    for (const auto& [uid, fingerprint] : listed) {
        EXPECT_TRUE(uid.starts_with("agendix-")) << uid;
        const std::vector<CalendarItem> got = calendar_->Get(uid);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].title == "Dentist" || got[0].title == "Yoga") << got[0].title;
        EXPECT_TRUE(got[0].extra.empty()) << got[0].title;
        EXPECT_TRUE(got[0].alarms.empty()) << got[0].title;
    }
    // A record deleted with others still on its day: its identity goes in the same change.
    ASSERT_EQ(calendar_->Put({Rich("gone@x", {2024, 5, 6, 15, 0, 0}, "Gone")}).status,
              PutStatus::Added);
    // Reloads the day so that DayEvents holds what is on disk, Dentist and Gone alike, before Gone
    // alone is erased and the rest saved.
    days_->LoadDay("06-05-2024", false, false);
    std::erase_if(days_->DayEvents, [](const EventRecord& r) { return r.Title.str() == "Gone"; });
    ASSERT_EQ(days_->SaveDayEvents("06-05-2024"), kDaySaved);
    // After the save, no identity left on the day may still carry the erased record's UID.
    for (const auto& [id, identity] : days_->LoadDayIdentities("06-05-2024"))
        EXPECT_NE(identity.uid, "gone@x");
    EXPECT_TRUE(calendar_->Get("gone@x").empty());
}

TEST_F(CalendarIdentity, LookAlikesWithTheirOwnUidsStayTwoEvents) {
    // One standup made here, one arriving from a server at the same time with the same title.
    EventRecord mine;
    // Written straight into the day store with no identity. The bridge must give it a UID of its
    // own, found below as the only UID listed.
    mine.Id.assign(MakeEventId(1, EncodeDate(2024, 5, 6)));
    mine.Start = EncodeDate(2024, 5, 6) + EncodeTime(9, 0, 0);
    mine.End = EncodeDate(2024, 5, 6) + EncodeTime(9, 15, 0);
    mine.Title.assign("Standup");
    mine.Description.assign("Team A");
    days_->LoadDay("06-05-2024", false, false);
    days_->DayEvents.push_back(mine);
    ASSERT_EQ(days_->SaveDayEvents("06-05-2024"), kDaySaved);
    const std::string local = OnlyUidOtherThan({});
    ASSERT_FALSE(local.empty());

    CalendarBridgeCollection collection(*calendar_);
    CalendarItem theirs = Event("standup-b@server", {2024, 5, 6, 9, 0, 0}, "Standup");
    theirs.end = {2024, 5, 6, 9, 15, 0};
    theirs.description = "Team B";
    // Same title, start and end as the local record; only the UID and description differ. Both
    // events must survive as two.
    ASSERT_TRUE(collection.Put("standup-b@server", WriteCalendar({theirs})).ok);

    const std::map<std::string, std::string> listed = Listed();
    EXPECT_EQ(listed.size(), 2u);
    ASSERT_EQ(calendar_->Get(local).size(), 1u);
    EXPECT_EQ(calendar_->Get(local)[0].description, "Team A");
    ASSERT_EQ(calendar_->Get("standup-b@server").size(), 1u);
    EXPECT_EQ(calendar_->Get("standup-b@server")[0].description, "Team B");
}

TEST_F(CalendarIdentity, AnEventMovedToAnotherDayTakesItsIdentityAlong) {
    ASSERT_EQ(calendar_->Put({Rich("moving@x", {2024, 5, 6, 9, 0, 0}, "Moving")}).status,
              PutStatus::Added);
    days_->LoadDay("06-05-2024", false, false);
    EventRecord record = days_->DayEvents.at(0);
    const std::string id = record.Id.str();
    record.Start = EncodeDate(2024, 5, 9) + EncodeTime(10, 0, 0);
    record.End = EncodeDate(2024, 5, 9) + EncodeTime(11, 0, 0);
    // Moves the record to 9 May. The record gets an Id on the new day, and the emptied 6 May
    // archive file is removed.
    const std::string newId = days_->MoveEvent("06-05-2024", id, record);
    EXPECT_EQ(newId, "0109-05-2024");
    EXPECT_FALSE(fs::exists(home_ + "day/06-05-2024.day"));

    const std::map<std::string, std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 1u);
    // Still found under its old UID, now with the new start and the kept LOCATION and alarm. The
    // identity moved with the record.
    const std::vector<CalendarItem> got = calendar_->Get("moving@x");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].start, (LocalDateTime{2024, 5, 9, 10, 0, 0}));
    EXPECT_TRUE(Has(got[0].extra, "LOCATION:Sala 4"));
    EXPECT_EQ(got[0].alarms.size(), 1u);
}

TEST_F(CalendarIdentity, TheCacheIsRebuiltWhenMissingOrDamagedAndUnchangedDaysAreNotRead) {
    // Twelve events over 1 to 4 May, on day 1 + k % 4 at hour 8 + k. For example, k = 5 gives 2
    // May, 13:00. With the series this makes 13 entries.
    for (int k = 0; k < 12; ++k)
        ASSERT_EQ(calendar_
                      ->Put({Rich("e" + std::to_string(k) + "@x", {2024, 5, 1 + k % 4, 8 + k, 0, 0},
                                  "Event " + std::to_string(k))})
                      .status,
                  PutStatus::Added);
    CalendarItem series = Rich("s@x", {2024, 5, 6, 11, 0, 0}, "Series");
    series.rrule = "FREQ=DAILY;COUNT=3";
    ASSERT_EQ(calendar_->Put({series}).status, PutStatus::Added);
    const std::map<std::string, std::string> before = Listed();
    ASSERT_EQ(before.size(), 13u);

    // Missing, then not an archive at all: rebuilt from the records, same UIDs, same prints.
    const std::string cache = home_ + "interchange/calendar.agd";
    fs::remove(cache);
    Open();
    EXPECT_EQ(Listed(), before);
    { std::ofstream(cache, std::ios::binary | std::ios::trunc) << "not an archive at all"; }
    Open();
    EXPECT_EQ(Listed(), before);
    ASSERT_EQ(calendar_->Get("e3@x").size(), 1u);

    // A List with nothing changed reads no day archive: days overwritten with noise that keeps
    // their size and time would fail any reading.
    for (const std::string& day : days_->ListDays()) {
        const std::string path = days_->DayArchivePath(day);
        const auto time = fs::last_write_time(path);
        const auto size = fs::file_size(path);
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, '\x5a'); }
        fs::last_write_time(path, time);
    }
    Open();
    EXPECT_EQ(Listed(), before);
}

TEST_F(CalendarIdentity, ASeriesIdentityIsWrittenAndRemovedWithItsSeriesAndNeverLoadedWithIt) {
    RepeatingEvent series;
    series.fields.start = EncodeDate(2024, 5, 6) + EncodeTime(9, 0, 0);
    series.fields.end = series.fields.start;
    series.fields.title = "Weekly";
    series.rule.frequency = RepeatFrequency::Weekly;
    const RecordIdentity identity{"weekly@x", {"title Weekly\n"}};
    std::string problem;
    // Passing the identity to Add writes it together with the new series.
    const SeriesId id = repeats_->Add(series, problem, &identity);
    ASSERT_GE(id, 0) << problem;
    RepeatStore fresh(home_);
    EXPECT_TRUE(fresh.Load().empty());  // the identity entry is not a series
    ASSERT_EQ(fresh.Series().size(), 1u);
    RecordIdentity read;
    ASSERT_TRUE(fresh.ReadIdentity(id, read));
    EXPECT_EQ(read, identity);

    // Changed without an identity: it stays. Removed: it goes; a new series of that number
    // has none.
    series.id = id;
    series.fields.title = "Weekly (moved)";
    // Update is called without an identity. The stored identity must survive it.
    ASSERT_TRUE(repeats_->Update(series, problem)) << problem;
    ASSERT_TRUE(repeats_->ReadIdentity(id, read));
    EXPECT_EQ(read.uid, "weekly@x");
    ASSERT_TRUE(repeats_->Remove(id));
    EXPECT_FALSE(repeats_->ReadIdentity(id, read));
    repeats_->BeginBatch();
    // In a batch, Add reuses the removed number. No identity may appear for it, whether read
    // through the store or looked up as the "<id>.id" entry in the archive itself.
    EXPECT_EQ(repeats_->Add(series, problem), id);
    repeats_->CommitBatch();
    EXPECT_FALSE(repeats_->ReadIdentity(id, read));
    Archive archive(repeats_->Path(), false, ArchiveAccess::ReadOnly);
    EXPECT_FALSE(archive.HasEntry(std::to_string(id) + ".id"));
}

TEST_F(CalendarIdentity, ADamagedIdentityEntryKeepsTheDayEditableAndIsNotWrittenOver) {
    ASSERT_EQ(calendar_->Put({Rich("a@x", {2024, 5, 6, 9, 0, 0}, "A")}).status, PutStatus::Added);
    const std::string path = days_->DayArchivePath("06-05-2024");
    {
        Archive archive(path);
        // Replaces the day's identity entry with a header followed by an incomplete record, so
        // reading identities throws.
        archive.WriteEntryText("ids.dat", "AGENDIX-IDS 1\nrecord\n");
    }
    EXPECT_THROW(days_->LoadDayIdentities("06-05-2024"), ArchiveError);
    // The editor still saves the day; pages still read it.
    ASSERT_EQ(days_->LoadDay("06-05-2024", false, false), 1);
    days_->DayEvents[0].Title.assign("A (edited)");
    ASSERT_EQ(days_->SaveDayEvents("06-05-2024"), kDaySaved);
    ASSERT_EQ(days_->LoadDay("06-05-2024", false, false), 1);
    EXPECT_EQ(days_->DayEvents[0].Title.str(), "A (edited)");
    std::string text;
    Archive archive(path, false, ArchiveAccess::ReadOnly);
    // The damaged entry is still there byte for byte. Saving the day did not rewrite it.
    ASSERT_EQ(archive.ReadEntryText("ids.dat", text, false), kEntryOk);
    EXPECT_EQ(text, "AGENDIX-IDS 1\nrecord\n");
}

// An import of 300 events killed at random writes, several times, then run to completion: each
// event once, under its own UID, with what it kept.
int g_writesLeft = 0;
// These counters are per process. Each forked child starts from the parent's values and sets its
// own hook.
int g_writesSeen = 0;
void KillAtCountedWrite() {
    // With g_writesLeft set to n, the process kills itself during its n-th counted write. n = 1
    // kills at the very first write.
    if (--g_writesLeft == 0) ::raise(SIGKILL);
}
void CountWrite() {
    ++g_writesSeen;
}

TEST_F(CalendarIdentity, AnImportKilledAtRandomWritesAndRunAgainHoldsEachEventOnce) {
    // Event k falls on 1 + k / 10 January at hour 8 + k % 10, minute 0 or 30. For example, k = 23
    // runs from 3 January 11:30 to 12:30. Every 25th event (12 in all) repeats weekly three times.
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n";
    std::map<std::string, std::string> titles;
    for (int k = 0; k < 300; ++k) {
        const std::string uid = "kill-" + std::to_string(k) + "@x";
        char start[32], end[32];
        std::snprintf(start, sizeof start, "202501%02dT%02d%02d00", 1 + k / 10, 8 + k % 10,
                      k % 2 * 30);
        std::snprintf(end, sizeof end, "202501%02dT%02d%02d00", 1 + k / 10, 9 + k % 10, k % 2 * 30);
        titles[uid] = "Event " + std::to_string(k);
        ics += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:" + start +
               "\r\nDTEND:" + end + "\r\nSUMMARY:" + titles[uid] + "\r\nLOCATION:Room " +
               std::to_string(k) + "\r\n" + (k % 25 == 0 ? "RRULE:FREQ=WEEKLY;COUNT=3\r\n" : "") +
               "END:VEVENT\r\n";
    }
    ics += "END:VCALENDAR\r\n";
    const std::string file = home_ + "in.ics";
    std::ofstream(file, std::ios::binary) << ics;
    // The parent's bridge is dropped before child processes start writing to the folder.
    calendar_.reset();

    SetArchiveSync(false);
    // How many writes a whole import makes, counted in a copy of the folder.
    const std::string copy = home_ + "copy/";
    {
        // The full import is counted in a child, on a copy folder, so home_ stays empty of events.
        // The count comes back through a file, because the child's memory is lost at _exit.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SetArchiveWriteHook(CountWrite);
            Interchange interchange(copy);
            interchange.ImportFile(file);
            std::ofstream(home_ + "writes") << g_writesSeen;
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    const int allWrites = std::stoi(ReadFile(home_ + "writes"));
    // Keeps the range 1 to allWrites / 4 wide enough for varied kill points.
    ASSERT_GT(allWrites, 20);
    fs::remove_all(copy);

    // A fixed seed gives the same kill points on every run of the test.
    std::mt19937 random(19);
    int killed = 0;
    // Early kills leave more for the later runs: each kills within the first part of a whole run.
    for (int round = 0; round < 12; ++round) {
        // Picks the write to die on. For example, allWrites = 400 gives a point from 1 to 100.
        const int writes = std::uniform_int_distribution<int>(1, allWrites / 4)(random);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_writesLeft = writes;
            SetArchiveWriteHook(KillAtCountedWrite);
            Interchange interchange(home_);
            interchange.ImportFile(file);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Counts only the rounds that really died by SIGKILL. A child that finishes before its
        // count leaves through _exit(0) instead.
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // Now and then the program itself lists the calendar in between (a sync, an export).
        if (round % 4 == 3) {
            Open();
            calendar_->List();
            calendar_.reset();
        }
    }
    // At least half of the twelve rounds must have been cut short, or the test proved little.
    EXPECT_GE(killed, 6) << "of " << allWrites << " writes";
    {
        // A full import run to completion over everything the kills left behind.
        Interchange interchange(home_);
        const ImportReport report = interchange.ImportFile(file);
        EXPECT_FALSE(report.failed) << report.summary;
    }
    SetArchiveSync(true);

    Open();
    // Exactly one record per event, counted without the bridge, so no half-written import left a
    // duplicate.
    EXPECT_EQ(StoredRecords(), 300);
    const std::map<std::string, std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 300u);
    for (const auto& [uid, title] : titles) {
        SCOPED_TRACE(uid);
        ASSERT_TRUE(listed.count(uid));
        const std::vector<CalendarItem> got = calendar_->Get(uid);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].title, title);
        // "Event " is six characters long, so "Event 42" gives "42", which must match
        // "LOCATION:Room 42".
        const std::string number = title.substr(6);
        EXPECT_TRUE(Has(got[0].extra, "LOCATION:Room " + number));
    }
}

}  // namespace
}  // namespace agendix
