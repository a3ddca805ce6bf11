/*
 * Tests the Archive class directly against the bytes it writes. An archive is a 28-byte header
 * followed by entries, each a 100-byte sealed directory record and then its data, scrambled in
 * blocks of 65,536 bytes. Names match without regard to case and lose any folder part. Rewriting
 * or deleting an entry marks its old record deleted and appends, unless the entry is last, in
 * which case the file is cut. Read stamps are kept in memory and written when the object closes.
 * PlainRecordAt and DateAt let the tests inspect records without going through Archive.
 */
#include "core/archive/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "ArchiveFixture.h"
#include "core/archive/ArchiveChecksum.h"
#include "core/archive/ArchiveLayout.h"

namespace agendix::testing {
namespace {

namespace L = layout;
namespace fs = std::filesystem;

// The plain form of the record at position, read straight from the file bytes.
DirectoryRecord PlainRecordAt(const Bytes& file, std::size_t position) {
    DirectoryRecord r;
    // The bytes are copied before unsealing, so the file image stays as stored.
    std::memcpy(r.bytes, file.data() + position, 100);
    UnsealRecord(r.bytes, L::kRecordSeed);
    return r;
}

DateTime DateAt(const uint8_t* p) {
    DateTime value;
    std::memcpy(&value, p, 8);  // the test machine is little-endian, as the format
    return value;
}

TEST_F(ArchiveTest, OpeningAMissingFileCreatesAHeaderOnlyArchive) {
    const std::string path = Path("new.agx");
    {
        Archive archive(path);
        const Bytes open = ReadBytes(path);
        // A new archive holds only its 28-byte header.
        ASSERT_EQ(open.size(), 28u);
        EXPECT_EQ(Bytes(open.begin(), open.begin() + 4), (Bytes{0x46, 0x41, 0x72, 0x63}));
        EXPECT_EQ(Le32(open, 4), 28u);
        EXPECT_EQ(Le32(open, 8), 0u);
        EXPECT_EQ(open[12] | open[13] << 8, 256);
        // The header stamp is taken from the fixed clock at creation.
        EXPECT_EQ(DateAt(open.data() + 16), clock_.Now());
        // Byte 24 is 1 while an Archive object holds the file; the check after the block shows it
        // back at 0 once the object closes.
        EXPECT_EQ(open[24], 1);

        // The vector starts non-empty to show that ListEntries clears it rather than appending.
        std::vector<std::string> names{"stale"};
        EXPECT_TRUE(archive.ListEntries(names));
        EXPECT_TRUE(names.empty());
        EXPECT_FALSE(archive.HasEntry("anything"));
        // The result starts with an element in it, and a sound archive must leave it empty.
        Tresult damage{9};
        EXPECT_TRUE(archive.TestArchive(2, damage));
        EXPECT_TRUE(damage.empty());
        EXPECT_TRUE(archive.TestArchive(0, damage));
        EXPECT_EQ(archive.WastePercent(), 0);
    }
    EXPECT_EQ(ReadBytes(path)[24], 0);
}

TEST_F(ArchiveTest, AFileNameWithoutFolderLivesInTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    {
        Archive archive("plain.agx");
        // A bare file name is resolved against the current folder and reported as a full path.
        EXPECT_EQ(archive.FileName(), fs::current_path().string() + "/plain.agx");
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(Path("plain.agx")));
}

TEST_F(ArchiveTest, TextsComeBackWhole) {
    // The sizes lie on and around the 65,536-byte block boundary, plus the empty case.
    for (std::size_t size : {0u, 1u, 100u, 65535u, 65536u, 65537u, 70000u, 200000u}) {
        const std::string path = Path("t" + std::to_string(size) + ".agx");
        const std::string text = Pattern(size, unsigned(size));
        MakeArchive("t" + std::to_string(size) + ".agx", {{"a.txt", text}});
        // File size is header plus one record plus the data, so stored data is never padded.
        EXPECT_EQ(fs::file_size(path), 28 + 100 + size);
        Archive archive(path);
        // The string starts non-empty to show the read replaces it.
        std::string back = "previous";
        EXPECT_EQ(archive.ReadEntryText("a.txt", back), kEntryOk) << size;
        EXPECT_EQ(back, text) << size;
    }
}

TEST_F(ArchiveTest, AnEntryIsLaidOutAsARecordAndTwoScrambledBlocks) {
    const std::string text = Pattern(70000);
    const std::string path = MakeArchive("layout.agx", {{"Big.txt", text}});
    const Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), 28u + 100 + 70000);

    ASSERT_TRUE(CheckRecord(file.data() + 28, L::kRecordSeed, true));
    const DirectoryRecord r = PlainRecordAt(file, 28);
    EXPECT_EQ(r.bytes[0], 100);
    EXPECT_EQ(DateAt(r.bytes + 12), clock_.Now());
    EXPECT_EQ(DateAt(r.bytes + 20), clock_.Now());
    // Offsets 28 and 32 both hold 70000: the plain size and the stored size agree.
    EXPECT_EQ(Le32(Bytes(r.bytes, r.bytes + 100), 28), 70000u);
    EXPECT_EQ(Le32(Bytes(r.bytes, r.bytes + 100), 32), 70000u);
    // A live entry carries flags 0x20.
    EXPECT_EQ(Le32(Bytes(r.bytes, r.bytes + 100), 36), 0x20u);
    EXPECT_EQ(r.bytes[52], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes + 53), 7), "Big.txt");
    // After a 7-byte name at 53..59 the rest of the record's first 96 bytes is zero.
    for (int i = 60; i < 96; ++i) EXPECT_EQ(r.bytes[i], 0) << i;

    // The data: blocks of 65,536 bytes, each scrambled from the data seed afresh.
    Bytes expected(text.begin(), text.end());
    ScrambleAdd(expected.data(), 65536, L::kDataSeed);
    ScrambleAdd(expected.data() + 65536, 70000 - 65536, L::kDataSeed);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 128));

    // Both checksums start from the data seed and cover the whole entry: one over the plain text,
    // one over the scrambled bytes as stored.
    uint32_t dataCheck = L::kDataSeed, storedCheck = L::kDataSeed;
    CrcUpdate(text.data(), text.size(), dataCheck);
    CrcUpdate(expected.data(), expected.size(), storedCheck);
    EXPECT_EQ(Le32(Bytes(r.bytes, r.bytes + 100), 44), dataCheck);
    EXPECT_EQ(Le32(Bytes(r.bytes, r.bytes + 100), 48), storedCheck);
}

TEST_F(ArchiveTest, RewritingAMiddleEntryMarksItDeletedAndAppends) {
    const std::string path = MakeArchive("r.agx", {{"Notes.dat", "old notes"}, {"other", "stays"}});
    const auto sizeBefore = fs::file_size(path);
    {
        Archive archive(path);
        archive.WriteEntryText("NOTES.DAT", "new notes, longer");
    }
    const Bytes file = ReadBytes(path);
    // Growth is one new record plus the 17 new bytes, so the old data remains in the file.
    EXPECT_EQ(file.size(), sizeBefore + 100 + 17);
    const DirectoryRecord old = PlainRecordAt(file, 28);
    // Deleting adds flags 0x1000 and 0x2000 to the old record's 0x20.
    EXPECT_EQ(Le32(Bytes(old.bytes, old.bytes + 100), 36), 0x20u | 0x1000u | 0x2000u);
    // The rewritten entry moves to the end and keeps the spelling used in the rewrite.
    EXPECT_EQ(List(path), (std::vector<std::string>{"other", "NOTES.DAT"}));
    Archive archive(path);
    std::string text;
    EXPECT_EQ(archive.ReadEntryText("notes.dat", text), kEntryOk);
    EXPECT_EQ(text, "new notes, longer");
    EXPECT_EQ(archive.ReadEntryText("other", text), kEntryOk);
    EXPECT_EQ(text, "stays");
}

TEST_F(ArchiveTest, RewritingTheLastEntryCutsItOff) {
    const std::string path = MakeArchive("r.agx", {{"a", "aaaa"}, {"b", Pattern(5000)}});
    {
        Archive archive(path);
        archive.WriteEntryText("B", "bb");
    }
    // After a (100 + 4), the 5000-byte b is cut off and the new b is appended as 100 + 2.
    EXPECT_EQ(fs::file_size(path), 28u + 104 + 102);
    EXPECT_EQ(List(path), (std::vector<std::string>{"a", "B"}));
}

TEST_F(ArchiveTest, EmptyContentUnderAnExistingNameKeepsTheChainIntact) {
    const std::string path = MakeArchive("e.agx", {{"events.dat", Pattern(1080)}, {"x", "y"}});
    {
        Archive archive(path);
        const uint8_t none = 0;
        // Zero length is allowed; the pointer only has to be valid.
        archive.WriteEntryBuffer("events.dat", &none, 0);
        EntryInfo info;
        ASSERT_TRUE(archive.GetEntryInfo("events.dat", info));
        EXPECT_EQ(info.size, 0u);
    }
    Archive archive(path);
    Tresult damage;
    EXPECT_TRUE(archive.TestArchive(2, damage));
    // Listing an archive that does not exist yet gives no names.
    EXPECT_EQ(List(Path("other.agx")), std::vector<std::string>{});
    std::vector<std::string> names;
    archive.ListEntries(names);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "events.dat"}));
    std::string text = "not empty";
    EXPECT_EQ(archive.ReadEntryText("events.dat", text), kEntryOk);
    EXPECT_EQ(text, "");
    EXPECT_EQ(archive.ReadEntryText("x", text), kEntryOk);
    EXPECT_EQ(text, "y");
}

TEST_F(ArchiveTest, NamesIgnoreCaseAndLoseTheirFolder) {
    const std::string path = Path("n.agx");
    Archive archive(path);
    archive.WriteEntryText("NoTeS.dat", "1");
    archive.WriteEntryText("/home/user/notes.DAT", "2");
    archive.WriteEntryText("C:\\dir\\Notes.dat", "3");
    std::vector<std::string> names;
    archive.ListEntries(names);
    // The name and text come from the last write, with its folder removed.
    EXPECT_EQ(names, std::vector<std::string>{"Notes.dat"});
    std::string text;
    EXPECT_EQ(archive.ReadEntryText("NOTES.DAT", text), kEntryOk);
    EXPECT_EQ(text, "3");
    EXPECT_TRUE(archive.HasEntry("notes.dat"));
}

TEST_F(ArchiveTest, InvalidNamesAreRefusedWithTheirName) {
    const std::string forty(40, 'n');
    const char* invalid[] = {"",        "a?b", "a*b", "a<b",  "a>b",   "a|b", "a\"b",
                             "tab\tin", ".",   "..",  "dir/", "dir\\", "c:"};
    Archive archive(Path("names.agx"));
    for (const std::string name : invalid) {
        try {
            archive.WriteEntryText(name, "x");
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const ArchiveNameError& e) {
            // The message is the rejected name followed by this fixed text, and callers compare it
            // byte for byte.
            EXPECT_EQ(std::string(e.what()), name + " Is a invalid file name");
        }
    }
    // 41, 80 and 81 characters are refused; the 40-character name written below is accepted.
    for (const std::string& name : {forty + "x", std::string(80, 'n'), std::string(81, 'n')})
        EXPECT_THROW(archive.WriteEntryText(name, "x"), ArchiveNameError) << name.size();
    EXPECT_THROW(archive.WriteEntryBuffer("a?", nullptr, 0), ArchiveNameError);
    // Extraction checks the entry name the same way before doing anything.
    EXPECT_THROW(archive.ExtractEntry("a?", Path("out")), ArchiveNameError);

    archive.WriteEntryText(forty, "fits");
    std::string text;
    EXPECT_EQ(archive.ReadEntryText(forty, text), kEntryOk);
    std::vector<std::string> names;
    archive.ListEntries(names);
    EXPECT_EQ(names, std::vector<std::string>{forty});
}

TEST_F(ArchiveTest, DeletingTheLastEntryShrinksTheFileAnyOtherLeavesWaste) {
    const std::string path = MakeArchive("d.agx", {{"a", "aaaa"}, {"b", "bbbbbb"}, {"c", "cc"}});
    Archive archive(path);
    archive.DeleteEntry("C");
    // Deleting the last entry cuts it off: 28 + (100 + 4) + (100 + 6) remain.
    EXPECT_EQ(fs::file_size(path), 28u + 104 + 106);
    EXPECT_FALSE(archive.HasEntry("c"));
    EXPECT_EQ(archive.WastePercent(), 0);

    // Deleting an entry that is not last leaves the file size unchanged and shows up as waste.
    archive.DeleteEntry("a");
    EXPECT_EQ(fs::file_size(path), 28u + 104 + 106);
    EXPECT_FALSE(archive.HasEntry("a"));
    EXPECT_GT(archive.WastePercent(), 0);
    // The deleted entry that is now in front of the last stays; deleting the last cuts only it.
    archive.DeleteEntry("b");
    EXPECT_EQ(fs::file_size(path), 28u + 104);
    // Deleting a missing name changes nothing.
    archive.DeleteEntry("missing");
    EXPECT_EQ(fs::file_size(path), 28u + 104);
    std::vector<std::string> names;
    archive.ListEntries(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(ArchiveTest, BuffersHoldAtMost65535Bytes) {
    const std::string path = Path("b.agx");
    Archive archive(path);
    const std::string fits = Pattern(65535), over = Pattern(65536);
    EXPECT_TRUE(
        archive.WriteEntryBuffer("fits", reinterpret_cast<const uint8_t*>(fits.data()), 65535));
    // One byte over the 65,535 limit is refused and nothing is stored under that name.
    EXPECT_FALSE(
        archive.WriteEntryBuffer("over", reinterpret_cast<const uint8_t*>(over.data()), 65536));
    EXPECT_FALSE(archive.HasEntry("over"));
    // Text writes have no such limit, so the large entry is stored through this call instead.
    archive.WriteEntryText("over", over);

    std::vector<uint8_t> buffer(kMaxBufferEntry, 0xAB);
    uint32_t count = 0;
    EXPECT_EQ(archive.ReadEntryBuffer("over", buffer.data(), true, &count), kEntryNotDone);
    // A refused read leaves the caller's buffer untouched.
    EXPECT_EQ(buffer, std::vector<uint8_t>(kMaxBufferEntry, 0xAB));
    EXPECT_EQ(archive.ReadEntryBuffer("fits", buffer.data(), true, &count), kEntryOk);
    // count receives the number of bytes read.
    EXPECT_EQ(count, 65535u);
    EXPECT_EQ(0, std::memcmp(buffer.data(), fits.data(), 65535));
}

TEST_F(ArchiveTest, MissingNamesGiveTheNotFoundResults) {
    const std::string path = MakeArchive("m.agx", {{"here", "x"}});
    Archive archive(path);
    std::string text = "kept";
    std::vector<uint8_t> buffer(kMaxBufferEntry);
    DirectoryRecord record;
    EntryInfo info;
    EXPECT_EQ(archive.ReadEntryText("gone", text), kEntryNotDone);
    EXPECT_EQ(archive.ReadEntryBuffer("gone", buffer.data()), kEntryNotDone);
    // A failed extraction creates no destination file.
    EXPECT_EQ(archive.ExtractEntry("gone", Path("out")), kEntryNotDone);
    EXPECT_FALSE(fs::exists(Path("out")));
    // FindEntry gives -1 for a missing name and the record's file position otherwise; the first
    // record sits right after the header at 28.
    EXPECT_EQ(archive.FindEntry("gone", record), -1);
    EXPECT_FALSE(archive.HasEntry("gone"));
    EXPECT_FALSE(archive.GetEntryInfo("gone", info));
    EXPECT_FALSE(archive.UpdateEntryRecord("gone", record, -1));
    EXPECT_EQ(archive.FindEntry("here", record), 28);
}

TEST_F(ArchiveTest, StampedReadsKeepOrLowerTheCaseOfTheStoredName) {
    // Found by walking: the record written back is the stored one.
    const std::string path = MakeArchive("c.agx", {{"Notes.dat", "n"}, {"Other", "o"}});
    {
        Archive archive(path);
        std::string text;
        archive.ReadEntryText("notes.dat", text);
    }
    EXPECT_EQ(List(path), (std::vector<std::string>{"Notes.dat", "Other"}));
    // Found in the cache (after a listing): the cached copy has its name lowercased.
    {
        Archive archive(path);
        std::vector<std::string> names;
        archive.ListEntries(names);
        std::string text;
        archive.ReadEntryText("notes.dat", text);
    }
    EXPECT_EQ(List(path), (std::vector<std::string>{"notes.dat", "Other"}));
    Archive archive(path);
    Tresult damage;
    // Rewriting the record with a changed name still gives an archive that passes the full test.
    EXPECT_TRUE(archive.TestArchive(2, damage));
}

TEST_F(ArchiveTest, ReadStampsAreWrittenOnceWhenTheObjectCloses) {
    const std::string path = MakeArchive("s.agx", {{"a", "1"}, {"b", "2"}});
    const DateTime written = clock_.Now();
    // The clock moves on by 1.5 after writing, so read stamps differ from written stamps.
    clock_.Set(written + 1.5);
    {
        Archive archive(path, false);
        const Bytes before = ReadBytes(path);
        std::string text;
        for (int i = 0; i < 3; ++i) archive.ReadEntryText("a", text);
        // The third argument false reads b without stamping it, as the check of b below confirms.
        archive.ReadEntryText("b", text, false);
        EXPECT_EQ(ReadBytes(path), before);  // nothing written until the object closes
        EntryInfo info;
        ASSERT_TRUE(archive.GetEntryInfo("a", info));
        // GetEntryInfo already reports the pending stamp while the object is still open.
        EXPECT_EQ(info.lastUsed, written + 1.5);
        EXPECT_EQ(info.written, written);
    }
    Archive archive(path);
    EntryInfo info;
    ASSERT_TRUE(archive.GetEntryInfo("a", info));
    EXPECT_EQ(info.lastUsed, written + 1.5);
    ASSERT_TRUE(archive.GetEntryInfo("b", info));
    EXPECT_EQ(info.lastUsed, written);
    Tresult damage;
    EXPECT_TRUE(archive.TestArchive(2, damage));
}

TEST_F(ArchiveTest, ExtractWritesTheEntryToAFile) {
    const std::string path = MakeArchive("x.agx", {{"pic.bmp", Pattern(70000)}});
    Archive archive(path);
    // The destination already exists with other bytes and must be replaced whole.
    WriteBytes(Path("dest.bmp"), Bytes(5, 1));
    EXPECT_EQ(archive.ExtractEntry("pic.bmp", Path("dest.bmp")), kEntryOk);
    const Bytes out = ReadBytes(Path("dest.bmp"));
    EXPECT_EQ(std::string(out.begin(), out.end()), Pattern(70000));

    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    // This destination means the current folder under the name given for the entry, here
    // "PIC.BMP".
    EXPECT_EQ(archive.ExtractEntry("PIC.BMP", "@SAME|NAME@"), kEntryOk);
    fs::current_path(before);
    EXPECT_EQ(ReadBytes(Path("PIC.BMP")), out);

    // A destination in a folder that does not exist fails without throwing.
    EXPECT_EQ(archive.ExtractEntry("pic.bmp", Path("no-folder/pic.bmp")), kEntryNotDone);
    try {
        archive.ExtractEntry("pic.bmp", Path("bad?.bmp"));
        ADD_FAILURE();
    } catch (const ArchiveNameError& e) {
        EXPECT_EQ(std::string(e.what()), Path("bad?.bmp") + " Is a invalid file name");
    }
    // The archive itself is held exclusively, so it cannot become a destination.
    EXPECT_EQ(archive.ExtractEntry("pic.bmp", path), kEntryNotDone);
    Tresult damage;
    EXPECT_TRUE(archive.TestArchive(2, damage));
}

TEST_F(ArchiveTest, ExtractToHandleCopiesStoredOrPlainBytes) {
    const std::string text = Pattern(1000);
    const std::string path = MakeArchive("h.agx", {{"e", text}});
    Archive archive(path);
    // An invalid handle gives kEntryNotDone.
    EXPECT_EQ(archive.ExtractEntryToHandle("e", -1, false, true), kEntryNotDone);
    const int plain = ::open(Path("plain").c_str(), O_CREAT | O_WRONLY, 0600);
    const int raw = ::open(Path("raw").c_str(), O_CREAT | O_WRONLY, 0600);
    EXPECT_EQ(archive.ExtractEntryToHandle("e", plain, false, true), kEntryOk);
    // The fourth argument false copies the bytes as stored, still scrambled.
    EXPECT_EQ(archive.ExtractEntryToHandle("e", raw, false, false), kEntryNotDone);
    ::close(plain);
    ::close(raw);
    const Bytes p = ReadBytes(Path("plain")), r = ReadBytes(Path("raw"));
    EXPECT_EQ(std::string(p.begin(), p.end()), text);
    const Bytes file = ReadBytes(path);
    // The stored data starts at 128, right after the header and the one record.
    EXPECT_TRUE(std::equal(r.begin(), r.end(), file.begin() + 128));
    EXPECT_EQ(r.size(), 1000u);
}

TEST_F(ArchiveTest, UpdateEntryRecordRewritesTheRecordInPlace) {
    const std::string path = MakeArchive("u.agx", {{"a", "aaa"}, {"b", "bbb"}});
    Archive archive(path);
    DirectoryRecord record;
    const int64_t position = archive.FindEntry("a", record);
    ASSERT_EQ(position, 28);
    DateTime later = clock_.Now() + 3;
    // Offset 20 holds the last-used stamp, which GetEntryInfo reports as lastUsed.
    std::memcpy(record.bytes + 20, &later, 8);
    EXPECT_TRUE(archive.UpdateEntryRecord("a", record, -1));
    EntryInfo info;
    archive.GetEntryInfo("a", info);
    EXPECT_EQ(info.lastUsed, later);
    Tresult damage;
    EXPECT_TRUE(archive.TestArchive(2, damage));
    // Position 0 is the header, and a record write there is refused.
    EXPECT_FALSE(archive.UpdateEntryRecord("a", record, 0));  // never over the header
}

TEST_F(ArchiveTest, FindFirstAndNextWalkLiveEntriesInFileOrder) {
    const std::string path = MakeArchive("w.agx", {{"a", "1"}, {"b", "22"}, {"c", "333"}});
    Archive archive(path);
    archive.DeleteEntry("b");
    DirectoryRecord record;
    EXPECT_EQ(archive.FindFirstEntry(record), 28);
    EXPECT_EQ(RecordName(record), "a");
    // The walk skips deleted b: c's record sits at 28 + (100 + 1) + (100 + 2).
    EXPECT_EQ(archive.FindNextEntry(record), 28 + 101 + 102);
    EXPECT_EQ(RecordName(record), "c");
    EXPECT_EQ(RecordSize(record), 3u);
    EXPECT_EQ(RecordStoredSize(record), 3u);
    EXPECT_FALSE(RecordIsDeleted(record));
    EXPECT_EQ(archive.FindNextEntry(record), -1);
    // Once the walk has ended, further calls keep returning -1.
    EXPECT_EQ(archive.FindNextEntry(record), -1);
}

}  // namespace
}  // namespace agendix::testing

namespace agendix::testing {
namespace {

TEST_F(ArchiveTest, CreateTempFileMakesUniqueEmptyFiles) {
    // The folder is accepted with or without a trailing slash, and each call gives a different
    // empty file.
    const std::string a = CreateTempFile(dir_), b = CreateTempFile(dir_ + "/");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(std::filesystem::path(a).parent_path(), std::filesystem::path(dir_));
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    // This special name stands for the system temp folder.
    const std::string temp = CreateTempFile("@WINDOWS|TMP|PATH@");
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), std::filesystem::temp_directory_path());
    std::filesystem::remove(temp);
    // A folder that does not exist gives an empty string.
    EXPECT_EQ(CreateTempFile(dir_ + "/missing"), "");
}

}  // namespace
}  // namespace agendix::testing
