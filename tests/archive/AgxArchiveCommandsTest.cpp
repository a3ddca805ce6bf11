// The kit's archive commands, run as the built program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "ArchiveFixture.h"
#include "core/archive/ArchiveChecksum.h"
#include "core/archive/ArchiveJournal.h"
#include "core/archive/ArchiveLayout.h"

// Passed to posix_spawn so the program runs with the test's own environment.
extern char** environ;

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    // Stays -1 when the program could not be started.
    int status = -1;
    std::string out, err;
};

class Agx : public ArchiveTest {
  protected:
    // Runs the built program with args, capturing stdout and stderr through files in the scratch
    // folder and returning the exit status with the captured text.
    Outcome Run(const std::vector<std::string>& args) {
        std::vector<std::string> all{AGX_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers point into all, which must outlive the spawn; execv-style argv needs
        // non-const char pointers.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outPath = Path(".stdout"), errPath = Path(".stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions reopen descriptors 1 and 2 in the child only, so the test process's own
        // output is not redirected.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        Outcome outcome;
        if (posix_spawn(&pid, AGX_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // Death by a signal maps to 128 plus the signal number, so any crash reads as at least
            // 128 and can never pass for exit code 0, 1 or 2.
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        const Bytes out = ReadBytes(outPath), err = ReadBytes(errPath);
        outcome.out.assign(out.begin(), out.end());
        outcome.err.assign(err.begin(), err.end());
        // The capture files are removed so that tests counting entries in the scratch folder see
        // only their own files.
        fs::remove(outPath);
        fs::remove(errPath);
        return outcome;
    }

    std::string MakeFolder(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string folder = Path(name);
        fs::create_directories(folder);
        for (const auto& [file, content] : files)
            WriteBytes(folder + "/" + file, Bytes(content.begin(), content.end()));
        return folder;
    }

    static int Lines(const std::string& text) {
        // Counts newline characters, which equals the number of complete lines.
        return int(std::count(text.begin(), text.end(), '\n'));
    }
};

TEST_F(Agx, PackListsAndExtractsAFolder) {
    const std::string big = Pattern(70000);
    const std::string skin = MakeFolder(
        "skin",
        {{"_skin.ini", "[skin]\nname=test\n"}, {"Month.htm", "<html></html>"}, {"pic.bmp", big}});
    // An empty subfolder inside the packed folder; the listing below shows that only the three
    // files are packed.
    fs::create_directories(skin + "/ignored-folder");
    const std::string package = Path("skin.agx");
    WriteBytes(package, Bytes{'o', 'l', 'd'});  // made anew
    Outcome r = Run({"pack", skin, package});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    r = Run({"list", package});
    EXPECT_EQ(r.status, 0);
    // A listing line is name, tab, size in bytes, tab, and a date and time with seconds.
    const std::regex line(R"(([^\t]+)\t(\d+)\t\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
    std::istringstream lines(r.out);
    std::vector<std::pair<std::string, std::string>> listed;
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        listed.emplace_back(m[1], m[2]);
    }
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                          {"_skin.ini", "17"}, {"Month.htm", "13"}, {"pic.bmp", "70000"}}));

    r = Run({"extract", package, "-C", Path("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"_skin.ini", "Month.htm", "pic.bmp"})
        EXPECT_EQ(ReadBytes(Path("out/") + name), ReadBytes(skin + "/" + name)) << name;

    // Asking for "month.htm" finds "Month.htm", and the file is written under the spelling that
    // was asked for.
    r = Run({"extract", package, "month.htm", "-C", Path("one")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(Path("one/month.htm")), ReadBytes(skin + "/Month.htm"));
    // Only the one named entry is extracted.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("one")), fs::directory_iterator()), 1);
}

TEST_F(Agx, PackRefusesFilesThatCannotBeEntries) {
    const std::string package = Path("p.agx");
    // One name holds '?', the other has 41 characters, one more than the 40 an entry name may
    // have.
    for (const std::string& bad : {std::string("what?.txt"), std::string(41, 'n')}) {
        const std::string folder =
            MakeFolder("bad" + std::to_string(bad.size()), {{"ok", "1"}, {bad, "2"}});
        const Outcome r = Run({"pack", folder, package});
        EXPECT_EQ(r.status, 1);
        // Exactly one error line, and it must name the offending file.
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
        // A refused pack leaves no package behind, not even a partial one.
        EXPECT_FALSE(fs::exists(package));
    }
    // Names that differ only in case would be the same entry, so the pack is refused.
    const std::string twins = MakeFolder("twins", {{"a.txt", "1"}, {"A.TXT", "2"}});
    EXPECT_EQ(Run({"pack", twins, package}).status, 1);
    EXPECT_EQ(Run({"pack", Path("missing"), package}).status, 1);
    // Only bad9, bad41 and twins remain: no package and no capture file was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

TEST_F(Agx, AddDeleteAndCompact) {
    const std::string package = Path("p.agx");
    const std::string folder =
        MakeFolder("f", {{"one", Pattern(3000, 1)}, {"two", "2"}, {"three", "333"}});
    Outcome r = Run({"add", package, folder + "/one", folder + "/two", folder + "/three"});
    ASSERT_EQ(r.status, 0) << r.err;
    // ONE deletes "one" regardless of case; the missing name still makes the run fail with status
    // 1 and an error naming it.
    r = Run({"delete", package, "ONE", "nothing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing"), std::string::npos);
    EXPECT_EQ(List(package), (std::vector<std::string>{"two", "three"}));

    r = Run({"compact", package});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, package + ": waste 100% -> 0%\n");
    // After compacting only two and three remain: header 28, then 100 + 1 and 100 + 3.
    EXPECT_EQ(fs::file_size(package), 28u + 101 + 103);

    EXPECT_EQ(Run({"delete", Path("missing.agx"), "x"}).status, 1);
    // Deleting from a missing archive must not create it.
    EXPECT_FALSE(fs::exists(Path("missing.agx")));
}

TEST_F(Agx, TestReportsEachFile) {
    const std::string sound = MakeArchive("sound.agx", {{"a", Pattern(1000)}});
    const std::string damaged = MakeArchive("damaged.agx", {{"a", Pattern(1000)}});
    // Cutting 10 bytes off the end damages the only entry.
    ShrinkBy(damaged, 10);
    const std::string text = Path("text.txt");
    WriteBytes(text, Bytes(100, 'x'));

    Outcome r = Run({"test", sound});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, sound + ": sound\n");

    r = Run({"test", sound, damaged, text, Path("missing.agx")});
    EXPECT_EQ(r.status, 1);
    // Each file gets one line on stdout; the missing archive produces no stdout line, and stderr
    // holds two lines.
    EXPECT_EQ(r.out, sound + ": sound\n" + damaged + ": damaged 1\n" + text + ": damaged\n");
    EXPECT_EQ(Lines(r.err), 2) << r.err;
    // Testing a file that is not an archive leaves its bytes unchanged.
    EXPECT_EQ(ReadBytes(text), Bytes(100, 'x'));

    r = Run({"test", "--quick", damaged});
    // The quick test reports a different number for the same damage than the full test.
    EXPECT_EQ(r.out, damaged + ": damaged 3\n");
    EXPECT_EQ(r.status, 1);
}

std::atomic<int> g_writesLeft{0};
void KillAtCountedWrite() {
    // Counts archive writes down and kills the process at the chosen one, so no destructor, flush
    // or cleanup runs after it.
    if (--g_writesLeft == 0) ::raise(SIGKILL);
}

// After a writer was killed mid-change, list and test read the archive as it was before the
// change, and leave the rollback to the next writer.
TEST_F(Agx, ListAndTestReadAnArchiveAsItWasBeforeAKilledChange) {
    const std::string package =
        MakeArchive("day.agx", {{"events.dat", Pattern(3000, 1)}, {"notes.dat", Pattern(500, 2)}});
    const Outcome before = Run({"list", package});
    ASSERT_EQ(before.status, 0);
    const Bytes original = ReadBytes(package);
    Bytes left;
    // Each round copies the archive afresh and kills one write later, stopping at the first round
    // that leaves the archive changed with its journal still present.
    for (int n = 3; n < 50 && left.empty(); ++n) {
        fs::copy_file(package, Path("work.agx"), fs::copy_options::overwrite_existing);
        const pid_t child = fork();
        if (child == 0) {
            g_writesLeft = n;
            SetArchiveWriteHook(KillAtCountedWrite);
            Archive archive(Path("work.agx"), false);
            archive.WriteEntryText("events.dat", Pattern(9000, 3));
            // _exit skips atexit handlers and the test framework's teardown inside the forked
            // child.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Every round must end in the kill; a change that completed would show the write count was
        // too high.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the change finished before the kill";
        const Bytes now = ReadBytes(Path("work.agx"));
        if (fs::exists(JournalPathOf(Path("work.agx"))) && now != original) left = now;
    }
    ASSERT_FALSE(left.empty()) << "no kill left a change half done";
    const std::string work = Path("work.agx");

    Outcome r = Run({"list", work});
    EXPECT_EQ(r.status, 0) << r.err;
    // The listing equals the one taken before the change was ever started.
    EXPECT_EQ(r.out, before.out);
    r = Run({"test", work});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, work + ": sound\n");
    r = Run({"extract", work, "notes.dat", "-C", Path("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string notes = Pattern(500, 2);
    EXPECT_EQ(ReadBytes(Path("out/notes.dat")), Bytes(notes.begin(), notes.end()));
    // Reading leaves the half-done file and its journal exactly as they were, for the next writer
    // to roll back.
    EXPECT_EQ(ReadBytes(work), left);
    EXPECT_TRUE(fs::exists(JournalPathOf(work)));
}

// A written date of any bit pattern lists as some date, never as a crash.
TEST_F(Agx, ListShowsAGarbageDateStamp) {
    const std::string package = MakeArchive("dates.agx", {{"a", "1"}});
    Bytes file = ReadBytes(package);
    // The first record starts right after the 28-byte header.
    uint8_t* record = file.data() + 28;
    // Unsealing and sealing again keeps the record's own check valid, so only the date bytes are
    // unusual.
    UnsealRecord(record, layout::kRecordSeed);
    for (int i = 0; i < 8; ++i) record[layout::kRecordWritten + i] = 0xFF - uint8_t(i);
    SealRecord(record, layout::kRecordSeed);
    WriteBytes(package, file);
    for (const uint64_t bits : {uint64_t{0xF8F9FAFBFCFDFEFF}, uint64_t{0x7FEFFFFFFFFFFFFF},
                                uint64_t{0xC3E0000000000000}}) {
        UnsealRecord(record, layout::kRecordSeed);
        for (int i = 0; i < 8; ++i) record[layout::kRecordWritten + i] = uint8_t(bits >> (8 * i));
        SealRecord(record, layout::kRecordSeed);
        WriteBytes(package, file);
        const Outcome r = Run({"list", package});
        EXPECT_EQ(r.status, 0) << std::hex << bits << ": " << r.err;
        // Only the name and size are checked; the date text may be anything.
        EXPECT_EQ(r.out.rfind("a\t1\t", 0), 0u) << r.out;
    }
}

TEST_F(Agx, TestReportsASizeThatDisagreesWithTheStoredSize) {
    const std::string package = MakeArchive("sizes.agx", {{"a", Pattern(100)}});
    Bytes file = ReadBytes(package);
    uint8_t* record = file.data() + 28;
    UnsealRecord(record, layout::kRecordSeed);
    // With 100 bytes stored the size fits in its low byte, so writing 99 there makes the record
    // claim 99 bytes.
    record[layout::kRecordDataSize] = 99;
    SealRecord(record, layout::kRecordSeed);
    WriteBytes(package, file);
    for (const char* mode : {"--quick", "--deep"}) {
        const Outcome r =
            std::string(mode) == "--quick" ? Run({"test", mode, package}) : Run({"test", package});
        EXPECT_EQ(r.status, 1) << mode;
        // The full and quick tests give the same report for this damage.
        EXPECT_EQ(r.out, package + ": damaged 4\n") << mode;
    }
}

TEST_F(Agx, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"pack", "only-one"},
                                                 {"frobnicate"},
                                                 {"list"},
                                                 {"test"},
                                                 {"extract"},
                                                 {"extract", "p.agx", "-C"},
                                                 {"add", "p.agx"},
                                                 {"compact"}}) {
        const Outcome r = Run(args);
        // Every usage error exits with 2 and explains itself on stderr.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(r.err.empty());
    }
}

// A package whose stored names try to leave the folder they are extracted into.
TEST_F(Agx, ExtractNeverWritesOutsideItsFolder) {
    const std::string package = MakeArchive(
        "evil.agx", {{"xxxevil", "escaped"}, {"xxxxxxxxxxxxxxxevil", "escaped"}, {"fine", "ok"}});
    Bytes file = ReadBytes(package);
    // Rename the stored entries to "../evil" and "/tmp/agx-test-evil..." and seal them again.
    auto rename = [&](std::size_t position, const std::string& name) {
        uint8_t* record = file.data() + position;
        UnsealRecord(record, layout::kRecordSeed);
        // Names are overwritten in place, so each new name must match the stored length byte at
        // 52.
        ASSERT_EQ(record[52], name.size());
        std::memcpy(record + 53, name.data(), name.size());
        SealRecord(record, layout::kRecordSeed);
    };
    rename(28, "../evil");
    // The second record follows the first record and its 7 bytes of data.
    rename(28 + 100 + 7, "/tmp/agx-evil-x" + std::string("xxxx"));
    WriteBytes(package, file);
    fs::create_directories(Path("out"));
    // A symlink in the destination points outside it, to a file whose one byte must survive.
    fs::create_symlink(Path("victim"), Path("out/fine"));
    WriteBytes(Path("victim"), Bytes{'v'});

    const Outcome r = Run({"extract", package, "-C", Path("out")});
    EXPECT_EQ(r.status, 1);
    // One error line for each of the two refused names, while the harmless entry is still
    // extracted.
    EXPECT_EQ(Lines(r.err), 2) << r.err;
    EXPECT_FALSE(fs::exists(Path("evil")));
    EXPECT_FALSE(fs::exists("/tmp/agx-evil-xxxxx"));
    EXPECT_EQ(ReadBytes(Path("victim")), Bytes{'v'});
    // The link is replaced by a regular file instead of being written through.
    EXPECT_FALSE(fs::is_symlink(Path("out/fine")));
    EXPECT_EQ(ReadBytes(Path("out/fine")), (Bytes{'o', 'k'}));
}

TEST_F(Agx, HostileFilesEndInAMessageNotACrash) {
    const std::string claims = MakeArchive("claims.agx", {{"a", "1"}, {"b", Pattern(500)}});
    Bytes file = ReadBytes(claims);
    // The second record, after the first entry's record and its 1 byte of data.
    uint8_t* record = file.data() + 28 + 101;
    UnsealRecord(record, layout::kRecordSeed);
    // Both 32-bit sizes at 28 and 32 are set to 0xFFFFFFFF, far beyond the file's end.
    for (int i = 0; i < 4; ++i) record[28 + i] = record[32 + i] = 0xFF;
    SealRecord(record, layout::kRecordSeed);
    WriteBytes(claims, file);

    const std::string noise = Path("noise.agx");
    { Archive create(noise); }
    Bytes bytes = ReadBytes(noise);
    const std::string random = Pattern(20000, 77);
    bytes.insert(bytes.end(), random.begin(), random.end());
    WriteBytes(noise, bytes);

    for (const std::string& package : {claims, noise}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"list", package},
                                                     {"test", package},
                                                     {"test", "--quick", package},
                                                     {"extract", package, "-C", Path("x")},
                                                     {"compact", package}}) {
            const Outcome r = Run(args);
            // Below 2 means neither a usage error nor a death by signal, which Run maps to 128 and
            // up.
            EXPECT_LT(r.status, 2) << args[0] << " " << package << ": " << r.err;
        }
    }
    EXPECT_EQ(Run({"test", claims}).out, claims + ": damaged 1\n");
    // Compacting the archive with the impossible sizes fails with status 1.
    EXPECT_EQ(Run({"compact", claims}).status, 1);
}

}  // namespace
}  // namespace agendix::testing
