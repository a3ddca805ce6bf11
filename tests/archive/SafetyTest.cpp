// Opening never harms a file that is not an archive, failed writes leave the archive readable,
// and a process killed at any write leaves the file exactly before or after the change.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "ArchiveFixture.h"
#include "core/archive/ArchiveJournal.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

using ArchiveOpen = ArchiveTest;

TEST_F(ArchiveOpen, AFileThatIsNotAnArchiveIsRefusedUntouched) {
    // The base header is 28 bytes: the FArc mark at 0 and the header size 28 at byte 4.
    Bytes header(28, 0);
    std::memcpy(header.data(), "FArc", 4);
    header[4] = 28;
    header[13] = 1;  // version 256
    struct Case {
        const char* what;
        Bytes bytes;
        const char* check;  // how the refusal names the check that failed
    };
    Bytes version257 = header, size27 = header, magic = header;
    // Bytes 12 and 13 hold the version low byte first. Byte 13 = 1 alone gives 256, and adding 1
    // at byte 12 gives 257.
    version257[12] = 1;
    size27[4] = 27;
    magic[3] = 'C';
    Bytes text(300);
    // Three hundred bytes of repeated plain text are long enough to pass the size check, so they
    // fail on the mark.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("plain text\n"[i % 11]);
    const Case cases[] = {
        {"text", text, "its header lacks the \"FArc\" mark"},
        {"one byte", Bytes{'F'}, "it is shorter than the 28-byte header"},
        {"27 bytes of a header", Bytes(header.begin(), header.end() - 1),
         "it is shorter than the 28-byte header"},
        {"version 257", version257, "its version 257 is above 256"},
        {"header size 27", size27, "its header size is 27, not 28"},
        {"wrong magic", magic, "its header lacks the \"FArc\" mark"},
    };
    for (const Case& c : cases) {
        const std::string path = Path("not.agx");
        WriteBytes(path, c.bytes);
        // A writer and a reader name the file and the check alike.
        for (const ArchiveAccess access : {ArchiveAccess::ReadWrite, ArchiveAccess::ReadOnly}) {
            try {
                Archive archive(path, true, access);
                ADD_FAILURE() << c.what << " was opened";
            } catch (const ArchiveChecksumError& e) {
                EXPECT_EQ(e.what(), "The archive is damaged: " + path + ": " + c.check) << c.what;
            }
        }
        // After either refusal the file is the same byte for byte, and no journal was created.
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.what;
        EXPECT_FALSE(fs::exists(JournalPathOf(path)));
    }
}

TEST_F(ArchiveOpen, AnEmptyFileBecomesANewArchive) {
    const std::string path = Path("empty.day");
    // A zero-length file is taken as a new archive rather than refused, unlike the 27-byte header
    // case.
    WriteBytes(path, {});
    {
        Archive archive(path);
        archive.WriteEntryText("notes.dat", "x");
    }
    EXPECT_EQ(List(path), std::vector<std::string>{"notes.dat"});
}

TEST_F(ArchiveOpen, AnArchiveHeldElsewhereIsRefusedAndNothingIsWritten) {
    const std::string path = MakeArchive("held.agx", {{"a", "1"}});
    const Bytes before = ReadBytes(path);
    Archive holder(path);
    // The reference bytes are taken after the holder opened, since a writer's opening may stamp
    // the header; the refused second opening must change nothing beyond that.
    const Bytes held = ReadBytes(path);
    try {
        Archive second(path);
        ADD_FAILURE() << "opened twice";
    } catch (const ArchiveIoError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), held);
    (void)before;
}

TEST_F(ArchiveOpen, AReadOnlyOrUnreachableArchiveIsRefusedWithItsReason) {
    const std::string missingFolder = Path("no/such/folder.agx");
    try {
        Archive archive(missingFolder);
        ADD_FAILURE();
    } catch (const ArchiveIoError& e) {
        // The reason is the system's own text, in the language of the messages.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open the archive " + missingFolder + ": " + std::strerror(ENOENT));
    }
    if (::geteuid() == 0) GTEST_SKIP() << "root opens read-only files for writing";
    const std::string path = MakeArchive("ro.agx", {{"a", "1"}});
    ::chmod(path.c_str(), 0444);
    const Bytes before = ReadBytes(path);
    try {
        Archive archive(path);
        ADD_FAILURE();
    } catch (const ArchiveIoError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open the archive " + path + ": Permission denied");
    }
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ArchiveOpen, AnUnfinishedJournalIsDroppedAndAJournalNeverLooksLikeAPackage) {
    const std::string path = MakeArchive("j.agx", {{"a", "1"}});
    const Bytes before = ReadBytes(path);
    // A seven-byte journal is unfinished, so the opening done by List drops it and leaves the
    // archive bytes as they were.
    WriteBytes(JournalPathOf(path), Bytes{'F', 'A', 'r', 'c', 'J', 'r', 'n'});
    EXPECT_EQ(List(path), std::vector<std::string>{"a"});
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(fs::exists(JournalPathOf(path)));
    // A journal name never carries an archive extension, so it cannot be taken for an archive.
    for (const char* extension : {".agx", ".day", ".agd", ".oem"})
        EXPECT_FALSE(JournalPathOf(path).ends_with(extension));
}

TEST_F(ArchiveOpen, ReadingOnlyNeverWritesAndSharesWithOtherReaders) {
    const std::string path = MakeArchive("ro.agx", {{"Notes.dat", "n"}});
    const Bytes before = ReadBytes(path);
    {
        Archive reader(path, true, ArchiveAccess::ReadOnly);
        Archive other(path, true, ArchiveAccess::ReadOnly);
        // Two readers share the file while a writer is refused.
        EXPECT_THROW(Archive writer(path), ArchiveIoError);
        std::vector<std::string> names;
        reader.ListEntries(names);
        EXPECT_EQ(names, std::vector<std::string>{"Notes.dat"});
        std::string text;
        EXPECT_EQ(reader.ReadEntryText("notes.dat", text), kEntryOk);
        Tresult damage;
        EXPECT_TRUE(reader.TestArchive(2, damage));
        // Each changing call on a reader throws an ArchiveIoError with exactly this text, and the
        // byte check after the scope shows nothing was written.
        const std::string refusal = "The archive " + path + " is open for reading only";
        DirectoryRecord record;
        const std::function<void()> changes[] = {
            [&] { reader.WriteEntryText("x", "y"); }, [&] { reader.DeleteEntry("notes.dat"); },
            [&] { reader.PackArchive(); },
            [&] { reader.UpdateEntryRecord("notes.dat", record, 28); }};
        for (const auto& change : changes) {
            try {
                change();
                ADD_FAILURE() << "changed";
            } catch (const ArchiveIoError& e) {
                EXPECT_EQ(e.what(), refusal);
            }
        }
    }
    EXPECT_EQ(ReadBytes(path), before);
    {
        Archive writer(path);
        // The reverse also holds: while a writer holds the archive, a reader is refused.
        EXPECT_THROW(Archive reader(path, true, ArchiveAccess::ReadOnly), ArchiveIoError);
    }

    // A reader never creates a file: a missing path throws and stays missing, and 40 bytes of text
    // throw as damage.
    EXPECT_THROW(Archive(Path("missing.agx"), true, ArchiveAccess::ReadOnly), ArchiveIoError);
    EXPECT_FALSE(fs::exists(Path("missing.agx")));
    WriteBytes(Path("text.agx"), Bytes(40, 'x'));
    EXPECT_THROW(Archive(Path("text.agx"), true, ArchiveAccess::ReadOnly), ArchiveChecksumError);
    // A journal cut short was written before the file was touched: the file reads as it is, and
    // the journal stays for a writer to drop.
    WriteBytes(JournalPathOf(path), Bytes(40, 'j'));
    {
        Archive reader(path, true, ArchiveAccess::ReadOnly);
        EXPECT_TRUE(reader.HasEntry("notes.dat"));
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(fs::exists(JournalPathOf(path)));
}

TEST_F(ArchiveOpen, AWriterWaitsForAReaderToLetGoButNotForAnotherWriter) {
    const std::string path = MakeArchive("shared.agx", {{"a", "1"}});
    std::atomic<bool> reading{false};
    // The reader thread opens, signals through reading and holds the archive for 300 ms. The
    // writer's opening meanwhile waits instead of failing, then adds b.
    std::thread reader([&] {
        Archive archive(path, false, ArchiveAccess::ReadOnly);
        reading = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    while (!reading) std::this_thread::yield();
    {
        Archive writer(path);
        writer.WriteEntryText("b", "2");
    }
    reader.join();
    EXPECT_EQ(List(path), (std::vector<std::string>{"a", "b"}));

    Archive holder(path);
    // Against a writer, both a second writer and a reader fail with ArchiveInUseError rather than
    // waiting.
    EXPECT_THROW(Archive second(path), ArchiveInUseError);
    EXPECT_THROW(Archive reader(path, false, ArchiveAccess::ReadOnly), ArchiveInUseError);
}

// What a reader sees: every live entry with its text.
std::vector<std::pair<std::string, std::string>> Contents(Archive& archive) {
    std::vector<std::string> names;
    archive.ListEntries(names);
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : names) {
        std::string text;
        EXPECT_EQ(archive.ReadEntryText(name, text, false), kEntryOk) << name;
        contents.emplace_back(name, text);
    }
    return contents;
}

TEST_F(ArchiveOpen, AStaleCompactedCopyGoesAtTheNextOpenUnlessItsCompactionHoldsIt) {
    const std::string path = MakeArchive("book.agd", {{"a", "1"}});
    // As a compaction killed before its rename leaves things: the archive still marked open.
    Bytes bytes = ReadBytes(path);
    bytes[24] = 1;
    WriteBytes(path, bytes);
    for (const ArchiveAccess access : {ArchiveAccess::ReadOnly, ArchiveAccess::ReadWrite}) {
        // Pack copies are named after the archive plus -pack- and a suffix. The stale copy and
        // another archive's copy are rewritten on each pass, and the live one is held with flock
        // as its compaction would hold it.
        const std::string stale = path + "-pack-Ab12Cd";
        const std::string live = path + "-pack-Xy34Zw";
        const std::string other = Path("other.agd-pack-Ab12Cd");
        for (const std::string& copy : {stale, live, other}) WriteBytes(copy, Bytes(5000, 'p'));
        const int held = ::open(live.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        {
            Archive archive(path, false, access);
            // Opening in either mode removes only the unheld copy of this archive; the held copy
            // and the other archive's copy stay.
            EXPECT_TRUE(archive.HasEntry("a"));
        }
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(live));
        EXPECT_TRUE(fs::exists(other));
        ::close(held);
        fs::remove(live);
        fs::remove(other);
    }
}

// ---------------------------------------------------------------------------------------------
// Runs work in a child process and hands back whether it ended well.

int RunInChild(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        int status = 4;
        try {
            status = work();
        } catch (...) {
            status = 3;
        }
        // _exit skips the atexit handlers and stdio flushing copied from the parent.
        _exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

class ArchiveFailure : public ArchiveTest {
  protected:
    // The base is 28 + 4 × 100 + 1000 + 70000 + 300 + 5000 = 76728 bytes, with notes.dat in the
    // middle and last at the end.
    std::string Base() {
        return MakeArchive("base.agx", {{"a", Pattern(1000, 1)},
                                        {"notes.dat", Pattern(70000, 2)},
                                        {"b", Pattern(300, 3)},
                                        {"last", Pattern(5000, 4)}});
    }
    std::string Work(const std::string& base) {
        // Each run works on a fresh copy, so base stays untouched between runs.
        const std::string work = Path("work.agx");
        fs::copy_file(base, work, fs::copy_options::overwrite_existing);
        return work;
    }
    // Every entry readable with sound checks, and the deep test sound.
    static void ExpectReadable(const std::string& path) {
        Archive archive(path);
        Tresult damage;
        EXPECT_TRUE(archive.TestArchive(2, damage));
        std::vector<std::string> names;
        archive.ListEntries(names);
        for (const std::string& name : names) {
            std::string text;
            EXPECT_EQ(archive.ReadEntryText(name, text, false), kEntryOk) << name;
        }
    }
};

TEST_F(ArchiveFailure, AWriteBeyondTheFileSizeLimitFailsCleanly) {
    const std::string base = Base();
    const Bytes before = ReadBytes(base);
    struct Case {
        const char* what;
        std::function<void(Archive&)> change;
        int64_t limit;  // bytes the archive may grow by (negative: below its size)
    };
    // With the 76728-byte base, the growth cases let files reach 126728 bytes, too little for a
    // 200000-byte text. The last case caps every file at 4000 bytes, below the archive's own size.
    const Case cases[] = {
        {"new entry", [](Archive& a) { a.WriteEntryText("new", Pattern(200000)); }, 50000},
        {"replacing a middle entry",
         [](Archive& a) { a.WriteEntryText("notes.dat", Pattern(200000)); }, 50000},
        {"replacing the last entry", [](Archive& a) { a.WriteEntryText("last", Pattern(200000)); },
         50000},
        {"replacing the last entry, no room for its journal",
         [](Archive& a) { a.WriteEntryText("last", "small"); }, -int64_t(before.size()) + 4000},
    };
    for (const Case& c : cases) {
        const std::string work = Work(base);
        int pipeEnds[2];
        // The pipe carries the child's error text back to the parent.
        ASSERT_EQ(pipe(pipeEnds), 0);
        const int status = RunInChild([&] {
            ::close(pipeEnds[0]);
            // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the
            // child.
            signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = rlim_t(int64_t(before.size()) + c.limit);
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
            Archive archive(work);
            try {
                c.change(archive);
                // Status 1 means the change did not fail, 2 that the archive did not read
                // correctly afterwards, and 0 that both went as expected.
                return 1;
            } catch (const ArchiveIoError& e) {
                [[maybe_unused]] auto n = write(pipeEnds[1], e.what(), std::strlen(e.what()));
            }
            // The same object goes on working on the intact archive.
            std::string text;
            if (archive.ReadEntryText("last", text, false) != kEntryOk || text != Pattern(5000, 4))
                return 2;
            return 0;
        });
        ::close(pipeEnds[1]);
        char message[512] = {};
        [[maybe_unused]] auto n = read(pipeEnds[0], message, sizeof message - 1);
        ::close(pipeEnds[0]);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_NE(std::string(message).find(work), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(std::string(message).find(std::strerror(EFBIG)), std::string::npos) << message;
        EXPECT_EQ(ReadBytes(work), before) << c.what;
        EXPECT_FALSE(fs::exists(JournalPathOf(work))) << c.what;
        ExpectReadable(work);
    }
}

// ---------------------------------------------------------------------------------------------
// Killed at every write.

std::atomic<int> g_writesLeft{0};
void KillAtCountedWrite() {
    // With n set, the child dies just before its nth write, and SIGKILL gives the archive no
    // chance to tidy up.
    if (--g_writesLeft == 0) ::raise(SIGKILL);
}

class ArchiveKill : public ArchiveFailure {
  protected:
    // Kills a child doing change before its 1st, 2nd, ... write until one run completes; after
    // each kill the next opening must find the file exactly as before or after the change.
    void KillAtEveryWrite(const std::string& base, const std::function<void(Archive&)>& change) {
        { Archive stampNow(base); }  // the header as every later opening will stamp it
        const Bytes before = ReadBytes(base);
        // Applying the change once to a reference copy gives the after bytes, and the assertion
        // makes sure the change alters the file at all.
        const std::string reference = Path("reference.agx");
        fs::copy_file(base, reference, fs::copy_options::overwrite_existing);
        {
            Archive archive(reference);
            change(archive);
        }
        const Bytes after = ReadBytes(reference);
        ASSERT_NE(before, after);

        int beforeSeen = 0, afterSeen = 0;
        // n = 1 kills before the first write. The loop ends at the first run that completes, which
        // must then leave exactly the after bytes.
        for (int n = 1; n < 1000; ++n) {
            const std::string work = Work(base);
            const int status = RunInChild([&] {
                g_writesLeft = n;
                SetArchiveWriteHook(KillAtCountedWrite);
                Archive archive(work);
                change(archive);
                return 0;
            });
            // Any status other than a clean finish or SIGKILL means the change threw or failed in
            // the child.
            ASSERT_TRUE(status == 0 || status == -SIGKILL) << "status " << status;
            // A reader sees what the rollback will leave, and leaves the rollback to a writer.
            const Bytes left = ReadBytes(work);
            const bool journalLeft = fs::exists(JournalPathOf(work));
            std::vector<std::pair<std::string, std::string>> seen;
            {
                Archive reader(work, false, ArchiveAccess::ReadOnly);
                seen = Contents(reader);
            }
            // The read-only opening changed neither the file nor whether a journal exists.
            EXPECT_EQ(ReadBytes(work), left);
            EXPECT_EQ(fs::exists(JournalPathOf(work)), journalLeft);
            ExpectReadable(work);  // this opening rolls back what the child left
            {
                Archive writer(work, false);
                // After the writer's rollback, the entries read the same as the reader saw before
                // it.
                EXPECT_EQ(Contents(writer), seen) << "killed before write " << n;
            }
            const Bytes found = ReadBytes(work);
            EXPECT_TRUE(found == before || found == after) << "killed before write " << n;
            beforeSeen += found == before;
            afterSeen += found == after;
            EXPECT_FALSE(fs::exists(JournalPathOf(work)));
            if (status == 0) {
                EXPECT_EQ(found, after);
                break;
            }
        }
        // At least two kills must leave the old file, and at least the completing run must leave
        // the new one.
        EXPECT_GT(beforeSeen, 1);
        EXPECT_GE(afterSeen, 1);
        // No -pack- copy, and no other file with an archive extension, may remain beside the three
        // known files.
        for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name == "base.agx" || name == "work.agx" || name == "reference.agx") continue;
            EXPECT_EQ(name.find("-pack-"), std::string::npos) << name;
            for (const char* extension : {".agx", ".day", ".agd", ".oem"})
                EXPECT_FALSE(name.ends_with(extension)) << name;
        }
    }
};

TEST_F(ArchiveKill, ReplacingAMiddleEntry) {
    KillAtEveryWrite(Base(), [](Archive& a) { a.WriteEntryText("notes.dat", Pattern(90000)); });
}

TEST_F(ArchiveKill, ReplacingTheLastEntryWithASmallerOne) {
    KillAtEveryWrite(Base(), [](Archive& a) { a.WriteEntryText("last", "short"); });
}

TEST_F(ArchiveKill, ReplacingTheLastEntryWithALargerOne) {
    // LAST in capitals still replaces last.
    KillAtEveryWrite(Base(), [](Archive& a) { a.WriteEntryText("LAST", Pattern(140000)); });
}

TEST_F(ArchiveKill, AddingAnEntry) {
    KillAtEveryWrite(Base(), [](Archive& a) { a.WriteEntryText("new", Pattern(100000)); });
}

TEST_F(ArchiveKill, WritingManyEntriesAsOneChange) {
    KillAtEveryWrite(Base(), [](Archive& a) {
        // B replaces b, and new and NEW name the same entry.
        a.WriteEntries({{"B", Pattern(70000)},
                        {"new", "first text"},
                        {"last", "short"},
                        {"NEW", Pattern(30000)}});
        std::string text;
        EXPECT_EQ(a.ReadEntryText("new", text, false), kEntryOk);
        EXPECT_EQ(text, Pattern(30000));  // a name given twice keeps its last text
        EXPECT_EQ(a.ReadEntryText("b", text, false), kEntryOk);
        EXPECT_EQ(text, Pattern(70000));
        EXPECT_EQ(a.ReadEntryText("last", text, false), kEntryOk);
        EXPECT_EQ(text, "short");
    });
}

TEST_F(ArchiveKill, WritingAndDeletingEntriesAsOneChange) {
    KillAtEveryWrite(Base(), [](Archive& a) {
        // Deletion names match without regard to case, and an absent name such as missing is
        // skipped without error.
        a.WriteEntries({{"new", "first text"}, {"B", Pattern(20000)}}, {"a", "LAST", "missing"});
        std::string text;
        EXPECT_FALSE(a.HasEntry("a"));
        EXPECT_FALSE(a.HasEntry("last"));
        EXPECT_EQ(a.ReadEntryText("b", text, false), kEntryOk);
        EXPECT_EQ(text, Pattern(20000));
        EXPECT_EQ(a.ReadEntryText("new", text, false), kEntryOk);
        EXPECT_EQ(text, "first text");
    });
}

TEST_F(ArchiveKill, WritingSomeEntriesAndDeletingOthersAsOneChange) {
    KillAtEveryWrite(Base(), [](Archive& a) {
        a.WriteEntries({{"b", Pattern(50000)}, {"added", "text"}}, {"notes.dat", "last", "none"});
        std::string text;
        EXPECT_FALSE(a.HasEntry("notes.dat"));
        EXPECT_FALSE(a.HasEntry("last"));
        EXPECT_EQ(a.ReadEntryText("b", text, false), kEntryOk);
        EXPECT_EQ(text, Pattern(50000));
        EXPECT_EQ(a.ReadEntryText("added", text, false), kEntryOk);
        EXPECT_EQ(text, "text");
    });
}

TEST_F(ArchiveKill, DeletingSeveralEntriesAsOneChange) {
    KillAtEveryWrite(Base(), [](Archive& a) { a.WriteEntries({}, {"a", "last"}); });
}

TEST_F(ArchiveKill, DeletingAMiddleEntry) {
    KillAtEveryWrite(Base(), [](Archive& a) { a.DeleteEntry("b"); });
}

TEST_F(ArchiveKill, DeletingTheLastEntry) {
    KillAtEveryWrite(Base(), [](Archive& a) { a.DeleteEntry("last"); });
}

TEST_F(ArchiveKill, Compacting) {
    const std::string base = Base();
    {
        Archive archive(base);
        archive.DeleteEntry("notes.dat");
    }
    // The deleted middle entry gives packing waste to remove.
    KillAtEveryWrite(base, [](Archive& a) { ASSERT_EQ(a.PackArchive(), 0); });
}

TEST_F(ArchiveKill, WritingTheStampsOfReads) {
    const std::string base = Base();
    // Advancing the clock by 2 makes each read write a new stamp, so the change differs from the
    // before bytes.
    clock_.Set(clock_.Now() + 2);
    KillAtEveryWrite(base, [](Archive& a) {
        std::string text;
        for (const char* name : {"a", "b", "notes.dat", "last"}) a.ReadEntryText(name, text);
    });
}

}  // namespace
}  // namespace agendix::testing
