// The sync state keeps every field exactly, survives a kill during any write, and reports a
// record it cannot read without losing the others.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "RadicaleServer.h"
#include "core/archive/ArchiveJournal.h"
#include "core/archive/Archive.h"
#include "core/sync/SyncState.h"

namespace agendix::testing {
namespace {

// The text fields contain tab, backslash, newline, carriage return, quotes and non-ASCII text, so
// a round trip exercises every escape the record format needs.
CollectionSyncState Sample(const std::string& url, int items) {
    CollectionSyncState state;
    state.url = url;
    state.kind = SyncKind::AddressBook;
    state.displayName = "Friends\tand\\family\nof mine — ünïcode";
    state.ctag = "\"ctag with \\ and \r\"";
    state.syncToken = "http://radicale.org/ns/sync/abc";
    for (int k = 0; k < items; ++k) {
        SyncItem item;
        // Items are keyed by href, and the "%20" in each href checks that percent escapes are
        // stored as written rather than decoded.
        item.href = url + "item%20" + std::to_string(k) + ".vcf";
        item.etag = "\"" + std::to_string(k) + "\"";
        item.localId = std::to_string(k);
        item.fingerprint = "sha:" + std::to_string(k * 7);
        // k % 4 cycles the pending write through the values 0 to 3. Item 3, with localId "3", gets
        // the value 3, which the first test reads back as Delete.
        item.pending = static_cast<PendingWrite>(k % 4);
        state.items[item.href] = item;
    }
    return state;
}

TEST(SyncStateRecord, EveryFieldComesBackExactly) {
    const CollectionSyncState state = Sample("https://dav.example.org/u/book/", 9);
    CollectionSyncState back;
    std::string error;
    // On failure, error holds the reason, which is printed next to the failed assertion.
    ASSERT_TRUE(DecodeSyncState(EncodeSyncState(state), back, error)) << error;
    EXPECT_EQ(back, state);
    // This finds an item by its localId, not by the href it is keyed under.
    SyncItem* item = back.FindByLocalId("3");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->pending, PendingWrite::Delete);
}

TEST(SyncStateRecord, TheWrittenFormIsTheDocumentedOne) {
    CollectionSyncState state;
    state.url = "https://h/cal/";
    state.ctag = "1";
    state.syncToken = "t\t2";
    state.items["https://h/cal/a.ics"] = {"https://h/cal/a.ics", "\"e\"", "17", "f",
                                          PendingWrite::Create};
    // The expected text is one header line, then one tab-separated line per key. The empty name is
    // still written, the tab in the token becomes \t, and the item fields appear in the order
    // href, etag, localId, fingerprint, pending write.
    EXPECT_EQ(EncodeSyncState(state),
              "agendix-sync 1\nurl\thttps://h/cal/\nkind\tcalendar\nname\t\nctag\t1\n"
              "token\tt\\t2\nitem\thttps://h/cal/a.ics\t\"e\"\t17\tf\tcreate\n");
}

TEST(SyncStateRecord, BadRecordsAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "the record is empty"},
        {"something else\n", "not a sync state record"},
        {"agendix-sync 2\nurl\tx\n", "its version 2 is newer than this program reads (1)"},
        {"agendix-sync x\n", "its version is unreadable"},
        {"agendix-sync 1\nkind\tcalendar\n", "the record names no collection address"},
        {"agendix-sync 1\nurl\tu\nkind\tjournal\n", "line 3: unknown kind \"journal\""},
        {"agendix-sync 1\nurl\tu\nitem\th\te\n", "line 3: an item needs 5 fields, it has 2"},
        {"agendix-sync 1\nurl\tu\nitem\t\te\tl\tf\t\n", "line 3: an item has no address"},
        {"agendix-sync 1\nurl\tu\nitem\th\te\tl\tf\tmaybe\n",
         "line 3: unknown pending write \"maybe\""},
        {"agendix-sync 1\nurl\tu\\q\n", "line 2: a field has a broken escape"},
    };
    for (const Case& c : cases) {
        CollectionSyncState state;
        std::string error;
        EXPECT_FALSE(DecodeSyncState(c.text, state, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Keys of a later version are passed over.
    CollectionSyncState state;
    std::string error;
    // An unknown key with extra fields is skipped, not refused, as long as the header version is
    // 1.
    EXPECT_TRUE(DecodeSyncState("agendix-sync 1\nurl\tu\nlater\ta\tb\n", state, error)) << error;
}

class SyncStateFileTest : public ::testing::Test {
  protected:
    ScratchFolder folder_;
    std::string Path() const { return SyncStateFile::PathIn(folder_.Path()); }
};

TEST_F(SyncStateFileTest, CollectionsAreSavedReplacedAndForgottenOneByOne) {
    // PathIn places the file at sync/state.agd under the given folder.
    EXPECT_EQ(Path(), folder_.Path() + "/sync/state.agd");
    const SyncStateFile file(Path());
    std::vector<CollectionSyncState> states;
    std::vector<std::string> problems;
    std::string error;
    // Loading a file that does not exist yet succeeds and yields no states.
    ASSERT_TRUE(file.Load(states, problems, error)) << error;  // no file yet: nothing
    EXPECT_TRUE(states.empty());

    CollectionSyncState calendar = Sample("https://h/cal/", 3);
    calendar.kind = SyncKind::Calendar;
    // The 2000-item book gives a large neighbouring record, which the repeated saves of the
    // calendar must leave intact.
    const CollectionSyncState book = Sample("https://h/book/", 2000);
    ASSERT_TRUE(file.Save(calendar, error)) << error;
    ASSERT_TRUE(file.Save(book, error)) << error;
    calendar.syncToken = "next";
    calendar.items.erase(calendar.items.begin());
    // Saving the same collection five times must still leave a single record for it, since the
    // load below expects exactly two states.
    for (int round = 0; round < 5; ++round) ASSERT_TRUE(file.Save(calendar, error)) << error;

    ASSERT_TRUE(file.Load(states, problems, error)) << error;
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(states.size(), 2u);
    for (const CollectionSyncState& state : states)
        EXPECT_EQ(state, state.url == calendar.url ? calendar : book);

    // Forget removes one collection by its url and keeps the other.
    ASSERT_TRUE(file.Forget(book.url, error)) << error;
    ASSERT_TRUE(file.Load(states, problems, error)) << error;
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], calendar);
}

TEST_F(SyncStateFileTest, AnUnreadableRecordIsNamedAndTheOthersStillLoad) {
    const SyncStateFile file(Path());
    std::string error;
    ASSERT_TRUE(file.Save(Sample("https://h/a/", 1), error)) << error;
    ASSERT_TRUE(file.Save(Sample("https://h/b/", 1), error)) << error;
    {
        // The file is opened as an Archive to put a version-9 record under the entry name of the
        // second collection. The block ends the Archive before Load reads the file.
        Archive archive(Path(), false);
        archive.WriteEntryText(SyncStateEntryName("https://h/b/"), "agendix-sync 9\nurl\tx\n");
    }
    std::vector<CollectionSyncState> states;
    std::vector<std::string> problems;
    ASSERT_TRUE(file.Load(states, problems, error)) << error;
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].url, "https://h/a/");
    ASSERT_EQ(problems.size(), 1u);
    // The problem names the entry and the file, followed by the same reason the decoder gives.
    EXPECT_EQ(problems[0], "The sync state " + SyncStateEntryName("https://h/b/") + " in " +
                               Path() +
                               " was left out: its version 9 is newer than this program "
                               "reads (1)");
}

// The child sets the count before installing the hook. Each call to the hook decrements it, and
// the nth call raises SIGKILL, which cannot be caught, so no cleanup runs in the child.
std::atomic<int> g_writesLeft{0};
void KillAtCountedWrite() {
    if (--g_writesLeft == 0) ::raise(SIGKILL);
}

TEST_F(SyncStateFileTest, AKillDuringASaveLeavesTheStateBeforeOrAfter) {
    const SyncStateFile file(Path());
    std::string error;
    const CollectionSyncState other = Sample("https://h/other/", 5);
    const CollectionSyncState before = Sample("https://h/cal/", 300);
    CollectionSyncState after = before;
    after.syncToken = "after";
    after.items.begin()->second.etag = "\"changed\"";
    ASSERT_TRUE(file.Save(other, error));
    ASSERT_TRUE(file.Save(before, error));
    // Every attempt starts from a copy of this file, which holds other and before.
    const std::string pristine = folder_.Path() + "/pristine.agd";
    std::filesystem::copy_file(Path(), pristine);

    int beforeSeen = 0, afterSeen = 0;
    // Each round kills the child one hook call later. The first round in which Save finishes
    // without reaching its counted call ends the loop, so every write position of one Save is
    // tried, up to 199.
    for (int n = 1; n < 200; ++n) {
        std::filesystem::copy_file(pristine, Path(),
                                   std::filesystem::copy_options::overwrite_existing);
        // The child is forked so the kill ends only the child, and the parent can then inspect the
        // file it left behind.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_writesLeft = n;
            SetArchiveWriteHook(KillAtCountedWrite);
            std::string ignored;
            ::_exit(file.Save(after, ignored) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // The child must end either by the counted kill or by a successful Save.
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "write " << n;

        std::vector<CollectionSyncState> states;
        std::vector<std::string> problems;
        ASSERT_TRUE(file.Load(states, problems, error)) << error;
        // problems.front() is streamed only when the expectation fails, which happens only when
        // problems is not empty.
        EXPECT_TRUE(problems.empty()) << problems.front();
        ASSERT_EQ(states.size(), 2u) << "killed before write " << n;
        // Load does not guarantee the order of states, so the collection under test is whichever
        // state is not other.
        const CollectionSyncState& found = states[0].url == other.url ? states[1] : states[0];
        EXPECT_EQ(states[0].url == other.url ? states[0] : states[1], other);
        EXPECT_TRUE(found == before || found == after) << "killed before write " << n;
        beforeSeen += found == before;
        afterSeen += found == after;
        // A clean exit means Save completed before the counted call, and higher counts would only
        // repeat that outcome.
        if (!killed) break;
    }
    // Both outcomes must occur: early kills leave the state before the save, and the completed
    // save leaves the state after it.
    EXPECT_GE(beforeSeen, 1);
    EXPECT_GE(afterSeen, 1);
}

}  // namespace
}  // namespace agendix::testing
