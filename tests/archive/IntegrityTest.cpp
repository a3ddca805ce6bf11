// The integrity test, compaction and the waste measure, and hostile files.
#include <cstring>
#include <filesystem>
#include <functional>

#include "ArchiveFixture.h"
#include "core/archive/ArchiveChecksum.h"
#include "core/archive/ArchiveLayout.h"

namespace agendix::testing {
namespace {

namespace L = layout;
namespace fs = std::filesystem;

// Changes a field of the sealed record at position and seals it again, so that only the field
// lies.
void ForgeRecordField(const std::string& path, std::size_t position, std::size_t field,
                      uint32_t value) {
    // The whole file is read, changed in memory and written back, so position must be the byte
    // offset where a record starts and field an offset inside that record.
    Bytes file = ReadBytes(path);
    uint8_t* record = file.data() + position;
    UnsealRecord(record, L::kRecordSeed);
    // The value is stored low byte first: 999 is 0x3E7 and lands as E7 03 00 00 in the four field
    // bytes.
    for (int i = 0; i < 4; ++i) record[field + i] = uint8_t(value >> (8 * i));
    // Resealing lets the record pass its own seal, so only the checks between its fields can catch
    // the forged value.
    SealRecord(record, L::kRecordSeed);
    WriteBytes(path, file);
}

class Integrity : public ArchiveTest {
  protected:
    // Entries at 28 ("first", 1000 bytes) and 1128 ("second", 3000 bytes); 4228 bytes in all.
    std::string TwoEntries() {
        return MakeArchive("two.agx", {{"first", Pattern(1000, 1)}, {"second", Pattern(3000, 2)}});
    }
    static Tresult Test(const std::string& path, int mode) {
        Archive archive(path, false);
        // Seeding the result with 99 shows that TestArchive replaces the list, because a leftover
        // 99 would break every comparison with the expected kinds.
        Tresult damage{99};
        const bool sound = archive.TestArchive(mode, damage);
        // The returned flag must agree with the list: sound exactly when no kind was reported.
        EXPECT_EQ(sound, damage.empty());
        return damage;
    }
};

TEST_F(Integrity, DamageKinds) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        Tresult quick, deep;
    };
    // Offsets follow TwoEntries. 28 + 35, 28 + 55 and 28 + 97 fall in the first record, 128 + 500
    // in its data, 1128 + 70 in the second record, and 4227 is the final data byte. Cutting 3000 +
    // 50 bytes removes all the second data and 50 bytes of its record. Mode 0 misses flipped data
    // bytes, which only mode 2 reports as kind 1.
    const Case cases[] = {
        {"none", [](const std::string&) {}, {}, {}},
        {"last entry cut short", [](const std::string& p) { ShrinkBy(p, 10); }, {3}, {1}},
        {"a byte of a name", [](const std::string& p) { FlipByte(p, 28 + 55); }, {2}, {2}},
        {"a byte of the second record",
         [](const std::string& p) { FlipByte(p, 1128 + 70); },
         {2},
         {2}},
        {"a record's check value", [](const std::string& p) { FlipByte(p, 28 + 97); }, {2}, {2}},
        {"a record's stored size",
         [](const std::string& p) { FlipByte(p, 28 + 35); },
         {2, 3},
         {2, 3}},
        {"a byte of data", [](const std::string& p) { FlipByte(p, 128 + 500); }, {}, {1}},
        {"the last data byte", [](const std::string& p) { FlipByte(p, 4227, 0x01); }, {}, {1}},
        {"a record cut short",
         [](const std::string& p) { ShrinkBy(p, 3000 + 50); },
         {2, 3},
         {2, 3}},
        {"a sealed record claiming 4 GB",
         [](const std::string& p) { ForgeRecordField(p, 1128, L::kRecordStoredSize, 0xFFFFFFF0); },
         {3},
         {1}},
        {"a sealed record whose size differs from its stored size",
         [](const std::string& p) { ForgeRecordField(p, 28, L::kRecordDataSize, 999); },
         {4},
         {4}},
        {"the last record's size claiming more than it stores",
         [](const std::string& p) { ForgeRecordField(p, 1128, L::kRecordDataSize, 3001); },
         {4},
         {4}},
    };
    // Every case starts from a fresh TwoEntries file and removes it afterwards, so damage never
    // carries over between cases.
    for (const Case& c : cases) {
        const std::string path = TwoEntries();
        c.damage(path);
        EXPECT_EQ(Test(path, 0), c.quick) << c.what;
        EXPECT_EQ(Test(path, 2), c.deep) << c.what;
        fs::remove(path);
    }
}

TEST_F(Integrity, ADamagedEntryIsDeliveredWithResultOne) {
    const std::string path = TwoEntries();
    // 1128 + 100 + 7 is byte 7 of the second entry's data, and only its lowest bit is flipped.
    FlipByte(path, 1128 + 100 + 7, 0x01);
    Archive archive(path);
    std::string text;
    EXPECT_EQ(archive.ReadEntryText("second", text), kEntryCheckDiffers);
    std::string expected = Pattern(3000, 2);
    expected[7] = char(expected[7] ^ 0x01);  // scrambling adds, so one flipped bit stays one
    EXPECT_EQ(text.size(), 3000u);
    EXPECT_EQ(text.compare(8, std::string::npos, expected, 8, std::string::npos), 0);
    std::vector<uint8_t> buffer(kMaxBufferEntry);
    // Text, buffer and extraction all still hand out the data and only report kEntryCheckDiffers;
    // the extracted file keeps all 3000 bytes.
    EXPECT_EQ(archive.ReadEntryBuffer("second", buffer.data()), kEntryCheckDiffers);
    EXPECT_EQ(archive.ExtractEntry("second", Path("out")), kEntryCheckDiffers);
    EXPECT_EQ(fs::file_size(Path("out")), 3000u);
}

TEST_F(Integrity, RaiseOnDamageRaisesAfterDelivering) {
    const std::string path = TwoEntries();
    // 128 + 3 lies in the first entry's data, so its record reads but the data check fails.
    FlipByte(path, 128 + 3);
    {
        Archive archive(path);
        archive.RaiseOnDamage = true;
        std::string text;
        try {
            // The throw comes only after the text is filled, as the size check after the catch
            // shows.
            archive.ReadEntryText("first", text);
            ADD_FAILURE();
        } catch (const ArchiveChecksumError& e) {
            EXPECT_STREQ(e.what(), "(2):One or more archive files are damaged!");
        }
        EXPECT_EQ(text.size(), 1000u);
    }
    // 1128 + 60 lies in the second record, so looking up an absent name meets the damage and
    // raises the header error, whose message starts with (1) instead of (2).
    FlipByte(path, 1128 + 60);
    Archive archive(path);
    archive.RaiseOnDamage = true;
    try {
        archive.HasEntry("missing");
        ADD_FAILURE();
    } catch (const ArchiveHeaderError& e) {
        EXPECT_STREQ(e.what(), "(1):One or more archive files are damaged!");
    }
}

TEST_F(Integrity, AStampNeverResealsADamagedRecord) {
    const std::string path = TwoEntries();
    FlipByte(path, 28 + 21);  // inside the last-used date: name and size still readable
    {
        Archive archive(path);
        std::string text;
        EXPECT_EQ(archive.ReadEntryText("first", text), kEntryOk);
    }
    // Reading stamps the last-used date, and the deep test still reporting kind 2 shows the stamp
    // did not give the damaged record a valid seal.
    EXPECT_EQ(Test(path, 2), Tresult{2});
}

TEST_F(Integrity, HostileRecordsNeverCostMoreThanTheFileHolds) {
    const std::string path = TwoEntries();
    // Both sizes of the last record claim nearly 4 GB while only 3000 bytes follow it. Text reads
    // stop at what the file holds, the buffer read reports kEntryNotDone, and packing refuses with
    // 1.
    ForgeRecordField(path, 1128, L::kRecordStoredSize, 0xFFFFFFF0);
    ForgeRecordField(path, 1128, L::kRecordDataSize, 0xFFFFFFF0);
    Archive archive(path);
    std::string text;
    EXPECT_EQ(archive.ReadEntryText("second", text), kEntryCheckDiffers);
    EXPECT_EQ(text.size(), 3000u);  // what the file holds, not what the record claims
    std::vector<uint8_t> buffer(kMaxBufferEntry);
    EXPECT_EQ(archive.ReadEntryBuffer("second", buffer.data()), kEntryNotDone);
    std::vector<std::string> names;
    archive.ListEntries(names);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(archive.WastePercent(), 0);
    EXPECT_EQ(archive.PackArchive(), 1);
}

TEST_F(Integrity, RandomBytesAfterAHeaderAreReadWithoutHarm) {
    // Twenty seeds each append 5000 + 77 × seed bytes of noise after an empty archive's header:
    // 5077 bytes for seed 1, up to 6540 for seed 20.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::string path = Path("random" + std::to_string(seed) + ".agx");
        { Archive create(path); }
        Bytes file = ReadBytes(path);
        const std::string noise = Pattern(5000 + seed * 77, seed);
        file.insert(file.end(), noise.begin(), noise.end());
        WriteBytes(path, file);
        Archive archive(path);
        std::vector<std::string> names;
        archive.ListEntries(names);
        std::string text;
        // Listing and reading run outside any try block, so an exception caused by the noise fails
        // the test; their results are not checked.
        for (const std::string& name : names) archive.ReadEntryText(name, text);
        Tresult damage;
        EXPECT_FALSE(archive.TestArchive(0, damage));
        EXPECT_FALSE(archive.TestArchive(2, damage));
        EXPECT_GE(archive.WastePercent(), 0);
        EXPECT_EQ(archive.PackArchive(), 1);
    }
}

TEST_F(Integrity, PackingLeavesOnlyTheLiveEntriesWithTheirRecordsAndBytes) {
    const std::string path = MakeArchive("p.agx", {{"Alpha", Pattern(500, 1)},
                                                   {"beta", Pattern(70000, 2)},
                                                   {"Gamma", Pattern(10, 3)},
                                                   {"delta", Pattern(2000, 4)}});
    clock_.Set(clock_.Now() + 1);
    {
        Archive archive(path);
        archive.DeleteEntry("beta");
        archive.WriteEntryText("gamma", Pattern(20, 5));  // Gamma was not last: marked, appended
        EXPECT_GT(archive.WastePercent(), 0);
    }
    // The sealed-record content and stored bytes of every live entry, in file order.
    auto liveEntries = [](const std::string& file) {
        const Bytes bytes = ReadBytes(file);
        std::vector<Bytes> entries;
        // Walks the file from the end of the 28-byte header, each step passing a 100-byte record
        // and the stored bytes it names, deleted or not; records are unsealed in a copy.
        for (std::size_t p = 28; p < bytes.size();) {
            DirectoryRecord r;
            std::memcpy(r.bytes, bytes.data() + p, 100);
            UnsealRecord(r.bytes, L::kRecordSeed);
            const std::size_t stored = RecordStoredSize(r);
            if (!RecordIsDeleted(r)) {
                Bytes entry(r.bytes, r.bytes + 100);
                entry.insert(entry.end(), bytes.begin() + p + 100,
                             bytes.begin() + p + 100 + stored);
                entries.push_back(entry);
            }
            p += 100 + stored;
        }
        return entries;
    };
    const auto before = liveEntries(path);
    ASSERT_EQ(before.size(), 3u);
    {
        Archive archive(path);
        // Packing returns 0 when it succeeds and leaves no waste behind.
        EXPECT_EQ(archive.PackArchive(), 0);
        EXPECT_EQ(archive.WastePercent(), 0);
        std::string text;
        // The lowercase name finds Alpha because lookups ignore case, while the list keeps the
        // stored spelling.
        EXPECT_EQ(archive.ReadEntryText("alpha", text, false), kEntryOk);
        EXPECT_EQ(text, Pattern(500, 1));
        // The same object keeps working after packing. "after" is written as the last entry and
        // deleted again, and the size check below shows that leaves no bytes behind.
        archive.WriteEntryText("after", "the object goes on after packing");
        archive.DeleteEntry("after");
    }
    // 28 + 600 + 2100 + 120 = 2848: the header plus each live record with its data, nothing else.
    EXPECT_EQ(fs::file_size(path), 28u + (100 + 500) + (100 + 2000) + (100 + 20));
    // Packing keeps each live record's sealed content and data unchanged, stamps included, in
    // their old order.
    EXPECT_EQ(liveEntries(path), before);
    EXPECT_EQ(List(path), (std::vector<std::string>{"Alpha", "delta", "gamma"}));
    Tresult damage;
    EXPECT_EQ(Test(path, 2), Tresult{});
    // Nothing but the archive is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Integrity, PackingThroughALinkReplacesTheFileNotTheLink) {
    const std::string real = MakeArchive("real.agx", {{"a", "1"}, {"b", "2"}});
    fs::create_directories(Path("links"));
    fs::create_symlink(real, Path("links/link.agx"));
    {
        Archive archive(Path("links/link.agx"));
        archive.DeleteEntry("a");
        EXPECT_EQ(archive.PackArchive(), 0);
    }
    // Packing through the link rewrites its target. The link stays a link, and the target shrinks
    // to 28 + 100 + 1: the header and entry b's record with its one byte.
    EXPECT_TRUE(fs::is_symlink(Path("links/link.agx")));
    EXPECT_EQ(List(real), std::vector<std::string>{"b"});
    EXPECT_EQ(fs::file_size(real), 28u + 101);
    // The links folder holds only the link, so no temporary copy was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("links")), fs::directory_iterator()), 1);
}

TEST_F(Integrity, PackingWithAListKeepsTheNamedEntriesInListOrder) {
    const std::string path =
        MakeArchive("l.agx", {{"Alpha", "a"}, {"beta", "bb"}, {"gamma", "ccc"}});
    {
        Archive archive(path);
        std::vector<std::string> names;
        archive.ListEntries(names);  // fills the cache with lowercased names
        // The list sets the new order. GAMMA and alpha match regardless of case, missing is
        // skipped, and the second gamma adds nothing.
        EXPECT_EQ(archive.PackArchive({"GAMMA", "missing", "alpha", "gamma"}), 0);
    }
    EXPECT_EQ(List(path), (std::vector<std::string>{"gamma", "Alpha"}));
    // 28 + 103 + 101 is gamma's record with its 3 bytes, then Alpha's record with its 1 byte.
    EXPECT_EQ(fs::file_size(path), 28u + 103 + 101);
}

TEST_F(Integrity, PackingADamagedArchiveChangesNothing) {
    const std::string path = TwoEntries();
    {
        Archive archive(path);
        archive.DeleteEntry("first");
    }
    // 1128 + 40 damages the second record after the first entry was deleted, so there is waste to
    // remove, yet packing must refuse and keep every byte.
    FlipByte(path, 1128 + 40);
    const Bytes before = ReadBytes(path);
    {
        Archive archive(path, false);
        EXPECT_EQ(archive.PackArchive(), 1);
    }
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(Integrity, PackingKeepsTheStampsOfEarlierReads) {
    const std::string path = TwoEntries();
    // The read happens at a later clock time, so the stamp found after packing can only come from
    // that read.
    const DateTime later = clock_.Now() + 10;
    {
        Archive archive(path);
        clock_.Set(later);
        std::string text;
        archive.ReadEntryText("second", text);
        archive.PackArchive();
    }
    Archive archive(path);
    EntryInfo info;
    ASSERT_TRUE(archive.GetEntryInfo("second", info));
    EXPECT_EQ(info.lastUsed, later);
}

TEST_F(Integrity, WasteIsTheExcessOverTheUsedSizeInPercent) {
    // used = 28 + 100 + kept; the deleted entry in front adds 100 + dead bytes.
    struct Case {
        std::size_t kept, dead;
        int percent;
    };
    const Case cases[] = {
        {72, 100, 100},   // twice the used size
        {72, 700, 100},   // five times (capped)
        {19872, 0, 0},    // 0.5 rounds to the even 0
        {19872, 200, 2},  // 1.5 rounds to the even 2
        {19872, 150, 1},  // 1.25
        {200, 172, 83},   // 272 / 328 = 82.9
    };
    for (const Case& c : cases) {
        const std::string path = MakeArchive(
            "w.agx", {{"dead", std::string(c.dead, 'd')}, {"kept", std::string(c.kept, 'k')}});
        Archive archive(path);
        // dead comes first, so deleting it leaves its record and bytes in the file, as the size
        // check confirms.
        archive.DeleteEntry("dead");
        // Waste is (total - used) / used in percent, capped at 100 and rounded half to even. For
        // example, kept 200 and dead 172 give used 328 and excess 272, so 82.9 rounds to 83.
        const double used = 28.0 + 100 + c.kept;
        const double total = used + 100 + c.dead;
        EXPECT_EQ(fs::file_size(path), total);
        EXPECT_EQ(archive.WastePercent(), c.percent) << c.kept << "/" << c.dead;
        fs::remove(path);
    }
}

}  // namespace
}  // namespace agendix::testing
