/*
 * These tests run DayStore against real day archives in a fresh temporary folder. Saving writes
 * fixed-size event records into an events.dat entry, and loading reads them back sorted, with
 * notes from notes.dat. The fixture writes archives directly to set up awkward contents such as
 * trailing bytes, overlong days, damaged headers and notes-only days. The tests then check what
 * the store loads, saves, numbers and deletes. Other tests cover the sort order, the sixty-event
 * limit, the guard on day keys taken from references, and the notes helpers that drop an archive
 * once it holds nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/agenda/DayNotes.h"
#include "core/agenda/DayStore.h"
#include "core/archive/Archive.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

// A fresh program folder with an empty day/ folder.
class DayStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills the Xs in place and creates the folder, so each test gets its own
        // directory.
        char pattern[] = "/tmp/agendix-day-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash lets every path be built by concatenation.
        appDir_ = std::string(pattern) + "/";
        // The day folder exists from the start; one test removes it to check that saving creates
        // it again.
        fs::create_directories(appDir_ + "day");
    }
    // Removes everything the test wrote, archives included.
    void TearDown() override { fs::remove_all(appDir_); }

    std::string DayFile(const std::string& key) const { return appDir_ + "day/" + key + ".day"; }

    static EventRecord Event(const std::string& id, DateTime start, const std::string& title) {
        EventRecord record;
        record.Id.assign(id);
        record.Start = start;
        // One twenty-fourth of a day, so each event lasts one hour.
        record.End = start + 1.0 / 24;
        record.Title.assign(title);
        record.Description.assign("descrizione di " + title + "\r\n");
        return record;
    }

    // Lays the records end to end, kEventRecordSize bytes each, as the events entry holds them.
    static std::string Bytes(const std::vector<EventRecord>& records) {
        std::string bytes(records.size() * kEventRecordSize, '\0');
        for (std::size_t k = 0; k < records.size(); ++k)
            EncodeEventRecord(records[k],
                              reinterpret_cast<uint8_t*>(bytes.data()) + k * kEventRecordSize);
        return bytes;
    }

    // Writes the entries straight into a day archive, bypassing the store.
    void WriteDay(const std::string& key, const std::string* events, const std::string* notes) {
        // A null pointer leaves that entry out, so a day can hold only notes or only events.
        Archive archive(DayFile(key));
        if (events)
            archive.WriteEntryBuffer("events.dat", reinterpret_cast<const uint8_t*>(events->data()),
                                     static_cast<uint32_t>(events->size()));
        if (notes) archive.WriteEntryText("notes.dat", *notes);
    }

    uint32_t EventsSize(const std::string& key) {
        Archive archive(DayFile(key));
        EntryInfo info;
        // Gives 0 when the entry is missing, so a size check also shows whether it exists.
        return archive.GetEntryInfo("events.dat", info) ? info.size : 0;
    }

    std::vector<std::string> Titles(const DayStore& editor) {
        std::vector<std::string> titles;
        // Titles come in DayEvents order, notes entry included.
        for (const EventRecord& r : editor.DayEvents) titles.push_back(r.Title.str());
        return titles;
    }

    std::string appDir_;
    const DateTime day_ = EncodeDate(2003, 3, 7);
    const std::string key_ = "07-03-2003";
};

// The events are saved out of order and read back sorted by start, with id, times, Done, Advance
// and description intact. Two records make 2 × 1080 bytes.
TEST_F(DayStoreTest, SavedDayLoadsBackSortedWithEveryField) {
    DayStore editor(appDir_);
    editor.DayEvents = {Event("02" + key_, day_ + 0.5, "Pranzo"),
                        Event("01" + key_, day_ + 0.375, "Dentista")};
    editor.DayEvents[0].Done = 1;
    editor.DayEvents[0].Advance = 1440;
    EXPECT_EQ(editor.SaveDayEvents(key_), kDaySaved);
    EXPECT_EQ(EventsSize(key_), 2 * 1080u);

    DayStore reader(appDir_);
    // Here LoadDay takes a full path built from DayDir, while other tests pass the bare key.
    EXPECT_EQ(reader.LoadDay(reader.DayDir() + key_, false, false), 2);
    ASSERT_EQ(Titles(reader), (std::vector<std::string>{"Dentista", "Pranzo"}));
    const EventRecord& lunch = reader.DayEvents[1];
    EXPECT_EQ(lunch.Id.str(), "0207-03-2003");
    EXPECT_EQ(lunch.Start, day_ + 0.5);
    EXPECT_EQ(lunch.End, day_ + 0.5 + 1.0 / 24);
    EXPECT_EQ(lunch.Done, 1);
    EXPECT_EQ(lunch.Advance, 1440);
    EXPECT_EQ(lunch.Description.view().substr(0, 20), "descrizione di Pranz");
}

// A day with no archive returns 0 and clears the events and notes left from before. It creates no
// file.
TEST_F(DayStoreTest, MissingDayLoadsEmptyAndCreatesNothing) {
    DayStore editor(appDir_);
    editor.DayEvents = {Event("01" + key_, day_, "vecchio")};
    editor.DayNotes = "vecchie note\r\n";
    EXPECT_EQ(editor.LoadDay(key_, true, true), 0);
    EXPECT_TRUE(editor.DayEvents.empty());
    EXPECT_TRUE(editor.DayNotes.empty());
    EXPECT_FALSE(fs::exists(DayFile(key_)));
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loading a day is a read: it writes no stamp and shares the file with other readers.
TEST_F(DayStoreTest, LoadingWritesNothingAndSharesTheFileWithReaders) {
    const std::string events = Bytes({Event("01" + key_, day_ + 0.5, "Pranzo")});
    const std::string notes = "note\r\n";
    WriteDay(key_, &events, &notes);
    const std::string before = FileBytes(DayFile(key_));
    // A read-only archive stays open during both loads; they still succeed, and the file keeps its
    // bytes.
    Archive otherReader(DayFile(key_), false, ArchiveAccess::ReadOnly);
    DayStore editor(appDir_);
    EXPECT_EQ(editor.LoadDay(key_, true, true), 1);
    EXPECT_EQ(editor.DayNotes, notes);
    UnreadableArchive failure;
    EXPECT_TRUE(editor.TryLoadDay(key_, true, false, failure));
    EXPECT_EQ(FileBytes(DayFile(key_)), before);
}

// A day held by another program or damaged loads as an empty day with a reason, untouched; the
// next load tries again.
TEST_F(DayStoreTest, AnUnreadableDayLoadsEmptyWithItsReason) {
    const std::string events = Bytes({Event("01" + key_, day_ + 0.5, "Pranzo")});
    const std::string notes = "note\r\n";
    WriteDay(key_, &events, &notes);
    const std::string sound = FileBytes(DayFile(key_));
    std::string damaged = sound;
    // Changing the second byte damages the header.
    damaged[1] = 'x';
    struct Case {
        const char* what;
        std::string bytes;
        bool hold;
        ReadFailure failure;
    };
    const Case cases[] = {
        {"held by a writer", sound, true, ReadFailure::InUse},
        {"a damaged header", damaged, false, ReadFailure::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(DayFile(key_), std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        std::unique_ptr<Archive> holder;
        // An archive opened for writing holds the file, so the load finds it in use.
        if (c.hold) holder = std::make_unique<Archive>(DayFile(key_), false);
        DayStore editor(appDir_);
        editor.DayEvents = {Event("02" + key_, day_, "vecchio")};
        editor.DayNotes = "vecchie note";
        UnreadableArchive failure;
        // The failed load still clears the old events and notes, and names the path and the kind
        // of failure.
        EXPECT_FALSE(editor.TryLoadDay(key_, true, true, failure));
        EXPECT_TRUE(editor.DayEvents.empty());
        EXPECT_TRUE(editor.DayNotes.empty());
        EXPECT_EQ(failure.path, DayFile(key_));
        EXPECT_EQ(failure.failure, c.failure);
        // LoadDay throws where TryLoadDay reports the failure instead.
        EXPECT_THROW(editor.LoadDay(key_, true, true), ArchiveError);
        holder.reset();
        // Neither failed load changed the file.
        EXPECT_EQ(FileBytes(DayFile(key_)), c.bytes);
        if (c.hold) {
            // Once the holder is gone, the same store loads the day.
            EXPECT_TRUE(editor.TryLoadDay(key_, false, false, failure));
            EXPECT_EQ(editor.DayEvents.size(), 1u);
        }
    }
}

// A notes-only day counts no events but gives one entry with id FF. Its title is the first notes
// line followed by "...", its start is 0, its note mark is 1 and its description is zeroed.
TEST_F(DayStoreTest, NotesOnlyDayGivesTheNotesEntry) {
    const std::string notes = "Riunione ore 9\r\nportare i documenti\r\n";
    WriteDay(key_, nullptr, &notes);
    DayStore editor(appDir_);

    EXPECT_EQ(editor.LoadDay(key_, true, true), 0);
    ASSERT_EQ(editor.DayEvents.size(), 1u);
    const EventRecord& entry = editor.DayEvents[0];
    EXPECT_EQ(entry.Id.str(), "FF");
    EXPECT_TRUE(entry.IsNotesEntry());
    EXPECT_EQ(entry.Title.str(), "Riunione ore 9...");
    EXPECT_EQ(entry.Start, 0);
    EXPECT_EQ(entry.NoteMark, 1);
    EXPECT_EQ(entry.Description.view(), std::string(1000, '\0'));
    EXPECT_EQ(editor.DayNotes, notes);

    // The notes entry appears only when both flags are set, while the notes themselves load with
    // the second flag alone.
    EXPECT_EQ(editor.LoadDay(key_, true, false), 0);
    EXPECT_TRUE(editor.DayEvents.empty());
    EXPECT_EQ(editor.DayNotes, notes);

    // Without the notes flag the notes last loaded stay.
    editor.DayNotes = "altro giorno\r\n";
    editor.LoadDay(key_, false, true);
    EXPECT_EQ(editor.DayNotes, "altro giorno\r\n");
    EXPECT_TRUE(editor.DayEvents.empty());
}

// The notes entry is placed before the events and is left out of the returned count.
TEST_F(DayStoreTest, NotesEntryComesFirstAndIsNeverCountedOrSaved) {
    const std::string notes = "note\r\n";
    const std::string events = Bytes({Event("01" + key_, day_ + 0.25, "Sveglia")});
    WriteDay(key_, &events, &notes);
    DayStore editor(appDir_);
    EXPECT_EQ(editor.LoadDay(key_, true, true), 1);
    ASSERT_EQ(editor.DayEvents.size(), 2u);
    EXPECT_EQ(editor.DayEvents[0].Id.str(), "FF");
    EXPECT_EQ(editor.DayEvents[1].Title.str(), "Sveglia");
}

TEST_F(DayStoreTest, TrailingBytesAfterTheLastWholeRecordAreIgnored) {
    std::string events = Bytes({Event("01" + key_, day_, "Uno")});
    events += 'x';  // 1081 bytes
    WriteDay(key_, &events, nullptr);
    DayStore editor(appDir_);
    // Only whole 1080-byte records are read, so the stray byte is dropped.
    EXPECT_EQ(editor.LoadDay(key_, false, false), 1);
    ASSERT_EQ(editor.DayEvents.size(), 1u);
    EXPECT_EQ(editor.DayEvents[0].Title.str(), "Uno");
}

// Ties on start compare titles byte by byte, so capitals come before lower case and the title
// starting with byte 0xC3 sorts last.
TEST_F(DayStoreTest, SortOrdersByStartThenTitleBytes) {
    DayStore editor(appDir_);
    editor.DayEvents = {Event("01", day_ + 0.5, "cena"),     Event("02", day_ + 0.5, "Cena"),
                        Event("03", day_ + 0.25, "zzz"),     Event("04", day_ + 0.5, "Cen"),
                        Event("05", day_ + 0.5, "\xC3\xA8"), Event("06", day_ + 0.5, "Zeta")};
    editor.SortDayEvents();
    EXPECT_EQ(Titles(editor),
              (std::vector<std::string>{"zzz", "Cen", "Cena", "Zeta", "cena", "\xC3\xA8"}));
}

TEST_F(DayStoreTest, EqualRecordsKeepTheOrderTheQuicksortGives) {
    // Worked by hand through the partition: pivot B sends X to the end and lands first, so the
    // two equal records come out as B, A (a stable sort would give A, B).
    DayStore editor(appDir_);
    editor.DayEvents = {Event("X", day_ + 0.5, "t"), Event("A", day_ + 0.25, "t"),
                        Event("B", day_ + 0.25, "t")};
    editor.SortDayEvents();
    std::vector<std::string> ids;
    for (const EventRecord& r : editor.DayEvents) ids.push_back(r.Id.str());
    // Equal start and title leave B before A, and the later X goes last.
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "A", "X"}));
}

TEST_F(DayStoreTest, NewEventTakesTheSmallestFreeNumber) {
    DayStore editor(appDir_);
    EXPECT_EQ(editor.NewEventNumber(day_), 1);  // no archive yet
    EXPECT_FALSE(fs::exists(DayFile(key_)));

    const std::string events = Bytes({Event("01" + key_, day_, "a"), Event("02" + key_, day_, "b"),
                                      Event("04" + key_, day_, "d")});
    WriteDay(key_, &events, nullptr);
    // Ids 01, 02 and 04 are taken, so 3 is the smallest free number. The noon time still finds the
    // day's archive by its date.
    EXPECT_EQ(editor.NewEventNumber(day_ + 0.5), 3);
    EXPECT_EQ(editor.DayEvents.size(), 3u);  // the day stays loaded for the save that follows
}

// A reference carries two characters before the day key, as event ids do. Removing events from a
// day with notes keeps the archive without events.dat. A day with only events loses its file, and
// a missing day is left alone.
TEST_F(DayStoreTest, DeleteDayEventsRemovesTheArchiveOnlyWithoutNotes) {
    const std::string notes = "note\r\n";
    const std::string events = Bytes({Event("01" + key_, day_, "a")});
    DayStore editor(appDir_);

    WriteDay(key_, &events, &notes);
    EXPECT_EQ(editor.DeleteDayEvents("xx" + key_), 0);
    ASSERT_TRUE(fs::exists(DayFile(key_)));
    EXPECT_EQ(editor.LoadDay(key_, true, false), 0);
    EXPECT_EQ(editor.DayNotes, notes);
    {
        Archive archive(DayFile(key_));
        EXPECT_FALSE(archive.HasEntry("events.dat"));
    }

    const std::string other = "08-03-2003";
    WriteDay(other, &events, nullptr);
    editor.DeleteDayEvents("xx" + other);
    EXPECT_FALSE(fs::exists(DayFile(other)));

    editor.DeleteDayEvents("xx09-03-2003");
    EXPECT_FALSE(fs::exists(DayFile("09-03-2003")));
}

TEST_F(DayStoreTest, SavingCreatesTheDayFolder) {
    fs::remove_all(appDir_ + "day");
    DayStore editor(appDir_);
    editor.DayEvents = {Event("01" + key_, day_, "primo")};
    EXPECT_EQ(editor.SaveDayEvents(key_), kDaySaved);
    EXPECT_EQ(editor.LoadDay(key_, false, false), 1);
}

TEST_F(DayStoreTest, ADayHoldsSixtyEventsAndRefusesMore) {
    DayStore editor(appDir_);
    for (int n = 1; n <= 60; ++n)
        editor.DayEvents.push_back(
            Event(MakeEventId(n, day_), day_ + n / 1440.0, "e" + std::to_string(n)));
    ASSERT_EQ(editor.SaveDayEvents(key_), kDaySaved);
    // Sixty records take 60 × 1080 = 64800 bytes.
    EXPECT_EQ(EventsSize(key_), 64800u);

    EXPECT_EQ(editor.NewEventNumber(day_), 0);  // full: no number to give
    EXPECT_EQ(editor.DayEvents.size(), 60u);
    editor.DayEvents.push_back(Event(MakeEventId(61, day_), day_, "troppi"));
    // A sixty-first record is refused, and the stored entry keeps its size.
    EXPECT_EQ(editor.SaveDayEvents(key_), kDayFull);
    EXPECT_EQ(EventsSize(key_), 64800u);  // the stored day is untouched
    EXPECT_EQ(editor.LoadDay(key_, false, false), 60);
    // The message names the limit.
    EXPECT_NE(std::string(kDayFullMessage).find("60"), std::string::npos);

    // Refused before any file is made.
    DayStore fresh(appDir_);
    fresh.DayEvents.assign(61, Event("01", day_, "x"));
    EXPECT_EQ(fresh.SaveDayEvents("10-03-2003"), kDayFull);
    EXPECT_FALSE(fs::exists(DayFile("10-03-2003")));
}

// LoadDay keeps and returns the first 60 records, while StoredEventCount holds the 62 on disk.
TEST_F(DayStoreTest, AnOverlongDayShowsItsFirstSixtyAndIsNeverCutBySaving) {
    // 62 records are more than a buffer entry holds; such a day was not written by this program.
    std::vector<EventRecord> records;
    for (int n = 1; n <= 62; ++n)
        records.push_back(Event(MakeEventId(n, day_), day_ + n / 1440.0, "e" + std::to_string(n)));
    const std::string bytes = Bytes(records);
    {
        Archive archive(DayFile(key_));
        archive.WriteEntryText("events.dat", bytes);
    }
    DayStore editor(appDir_);
    EXPECT_EQ(editor.LoadDay(key_, false, false), 60);
    EXPECT_EQ(editor.StoredEventCount, 62);
    ASSERT_EQ(editor.DayEvents.size(), 60u);
    EXPECT_EQ(editor.DayEvents.front().Title.str(), "e1");
    EXPECT_EQ(editor.DayEvents.back().Title.str(), "e60");
    EXPECT_EQ(editor.NewEventNumber(day_), 0);

    editor.DayEvents.pop_back();
    // Saving a shorter list is refused, so the stored entry still holds all 62 records.
    EXPECT_EQ(editor.SaveDayEvents(key_), kDayFull);
    EXPECT_EQ(EventsSize(key_), 62 * 1080u);
}

TEST_F(DayStoreTest, DeleteDayEventsTakesOnlyDayKeysFromReferences) {
    // A link could carry any twelve characters; nothing outside the day folder may be touched.
    const std::string outside = appDir_ + "x.day";
    {
        Archive archive(outside);
        archive.WriteEntryText("events.dat", "x");
    }
    DayStore editor(appDir_);
    // Each reference drops its first two characters, and the rest must pass IsDayKey. So dots and
    // separators never reach a file name, and a one-character reference is refused too.
    for (const char* ref : {"xx../x.day", "xx/../x", "xx..\\x.day", "x"}) {
        EXPECT_EQ(editor.DeleteDayEvents(ref), 0);
        EXPECT_TRUE(fs::exists(outside)) << ref;
    }
    EXPECT_TRUE(IsDayKey("07-03-2003"));
    EXPECT_FALSE(IsDayKey("07/03/2003"));
    EXPECT_FALSE(IsDayKey("../03-2003"));
}

TEST_F(DayStoreTest, NotesAreStoredReadAndRemovedWithTheirArchive) {
    const std::string path = DayFile(key_);
    const std::string notes = "Riunione ore 9\r\n";
    // A missing file reads as empty notes.
    EXPECT_EQ(ReadDayNotes(path), "");
    WriteDayNotes(path, "");
    EXPECT_FALSE(fs::exists(path));  // nothing stored, no empty archive left behind

    WriteDayNotes(path, notes);
    EXPECT_EQ(ReadDayNotes(path), notes);
    DayStore editor(appDir_);
    editor.LoadDay(key_, true, true);
    ASSERT_EQ(editor.DayEvents.size(), 1u);
    EXPECT_EQ(editor.DayEvents[0].Title.str(), "Riunione ore 9...");

    WriteDayNotes(path, "");  // emptied: the notes go, and with them the file
    EXPECT_FALSE(fs::exists(path));

    // With events the file stays, in both ways of removing notes.
    editor.DayEvents = {Event("01" + key_, day_, "a")};
    editor.SaveDayEvents(key_);
    WriteDayNotes(path, notes);
    WriteDayNotes(path, "");
    EXPECT_TRUE(fs::exists(path));
    WriteDayNotes(path, notes);
    // RemoveDayNotes reports true only while there are notes to remove.
    EXPECT_TRUE(RemoveDayNotes(path));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(RemoveDayNotes(path));
    // With the notes gone the events remain and the notes read as empty.
    EXPECT_EQ(editor.LoadDay(key_, true, false), 1);
    EXPECT_EQ(editor.DayNotes, "");

    // Without notes and without events the file goes all the same.
    editor.DeleteDayEvents("xx" + key_);
    { Archive archive(path); }
    // An archive left with neither notes nor events is deleted even though RemoveDayNotes reports
    // false.
    EXPECT_FALSE(RemoveDayNotes(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(RemoveDayNotes(path));
}

}  // namespace
}  // namespace agendix
