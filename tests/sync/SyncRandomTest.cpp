// The sync engine against a server and a local side held in memory, driven by seeded random
// sequences: edits, creations and deletions on both sides, runs killed at a random write, writes
// that fail before they happen or whose answer is lost, repeated syncs. After a final sync both
// sides hold the same items, item by item; none that was never deleted is lost; none is twice.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

#include "MemoryServer.h"
#include "RadicaleServer.h"
#include "core/archive/ArchiveJournal.h"
#include "core/sync/DavClient.h"
#include "core/sync/SyncEngine.h"
#include "core/sync/SyncState.h"

namespace agendix::testing {
namespace {

const std::string kCollection = "https://memory.test/cal/";

std::string Event(const std::string& uid, const std::string& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Agendix tests//EN\r\nBEGIN:VEVENT\r\n"
           "UID:" +
           uid + "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:20261214T090000Z\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct Killed : std::runtime_error {
    Killed() : std::runtime_error("killed") {}
};

class RandomRun {
  public:
    RandomRun(unsigned seed, const std::string& statePath)
        : rng_(seed), server_(kCollection), statePath_(statePath) {}

    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng_); }

    template <class Map>
    std::string AnyKey(const Map& map) {
        auto at = map.begin();
        std::advance(at, Pick(static_cast<int>(map.size())));
        return at->first;
    }

    // One random edit on one side.
    void Edit() {
        const bool here = Pick(2) == 0;
        const int what = Pick(10);  // 0-3 new, 4-7 change, 8-9 delete
        const std::string summary = "v" + std::to_string(++edits_);
        if (here) {
            std::map<std::string, std::string>& records = local_.records;
            if (what < 4 || records.empty()) {
                const std::string uid = "here-" + std::to_string(++made_);
                created_.insert(uid);
                records[uid] = Event(uid, summary);
                story_ += "here new " + uid + "\n";
            } else if (what < 8) {
                const std::string uid = AnyKey(records);
                records[uid] = Event(uid, summary + " here");
                story_ += "here change " + uid + "\n";
            } else {
                const std::string uid = AnyKey(records);
                deleted_.insert(uid);
                records.erase(uid);
                story_ += "here delete " + uid + "\n";
            }
            return;
        }
        const std::map<std::string, std::string> members = server_.Members();
        if (what < 4 || members.empty()) {
            const std::string uid = "there-" + std::to_string(++made_);
            created_.insert(uid);
            server_.Put(DavClient::MemberUrlFor(kCollection, uid, CollectionKind::Calendar),
                        Event(uid, summary));
            story_ += "there new " + uid + "\n";
        } else if (what < 8) {
            const std::string url = AnyKey(members);
            const std::string uid =
                SyncEngine::UidOfResource(members.at(url), url, CollectionKind::Calendar);
            server_.Put(url, Event(uid, summary + " there"));
            story_ += "there change " + uid + "\n";
        } else {
            const std::string url = AnyKey(members);
            deleted_.insert(
                SyncEngine::UidOfResource(members.at(url), url, CollectionKind::Calendar));
            server_.Delete(url);
            story_ += "there delete " + url + "\n";
        }
    }

    // One run, killed at its killAt-th write (0: never), with writes failing at random when
    // faults. False when killed.
    bool Sync(int killAt, bool faults) {
        SyncTarget target{server_.Collection(), &local_, true};
        target.deletionsConfirmed = confirm_;
        SyncEngine engine(server_, SyncStateFile(statePath_));
        int writes = 0;
        engine.afterWrite = [&] {
            if (++writes == killAt) throw Killed();
        };
        server_.nextFault = [&] {
            if (!faults) return MemoryServer::Fault::None;
            const int roll = Pick(20);
            return roll == 0   ? MemoryServer::Fault::Before
                   : roll == 1 ? MemoryServer::Fault::AnswerLost
                               : MemoryServer::Fault::None;
        };
        try {
            const std::vector<CollectionReport> reports = engine.Run({target});
            last_ = reports.at(0);
        } catch (const Killed&) {
            story_ += "sync killed at write " + std::to_string(killAt) + "\n";
            return false;
        }
        story_ += std::string("sync") + (faults ? " with failing writes" : "") + ": " +
                  last_.Summary() + "\n";
        // The guard is checked elsewhere: here every deletion it holds back is confirmed next.
        confirm_ = last_.awaitsConfirmation;
        return true;
    }

    void Check(unsigned seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", what happened:\n" + story_);
        // Quiet runs: the last one finds nothing to do.
        bool quiet = false;
        for (int run = 0; run < 6 && !quiet; ++run) {
            confirm_ = true;
            ASSERT_TRUE(Sync(0, false));
            EXPECT_EQ(last_.error, "");
            EXPECT_EQ(last_.problems, std::vector<std::string>{});
            quiet = last_.sent + last_.received + last_.deletedHere + last_.deletedThere +
                        last_.conflicts ==
                    0;
        }
        EXPECT_TRUE(quiet) << last_.Summary();

        std::map<std::string, std::string> there;  // uid -> body
        for (const auto& [url, body] : server_.Members()) {
            const std::string uid = SyncEngine::UidOfResource(body, url, CollectionKind::Calendar);
            EXPECT_EQ(there.count(uid), 0u) << "twice on the server: " << uid;
            there[uid] = body;
        }
        std::set<std::string> uids;
        for (const auto& [uid, body] : there) uids.insert(uid);
        for (const auto& [uid, body] : local_.records) uids.insert(uid);
        for (const std::string& uid : uids) {
            const auto server = there.find(uid);
            const auto local = local_.records.find(uid);
            ASSERT_NE(server, there.end()) << uid << " is only here";
            ASSERT_NE(local, local_.records.end()) << uid << " is only on the server";
            EXPECT_TRUE(SameResourceContent(server->second, local->second))
                << uid << ":\n"
                << server->second << "\nhere:\n"
                << local->second;
        }
        for (const std::string& uid : created_) {
            if (!deleted_.count(uid)) {
                EXPECT_EQ(uids.count(uid), 1u) << uid << " was lost";
            }
        }
        EXPECT_GT(uids.size(), 0u);
    }

    MemoryServer& Server() { return server_; }
    MemoryLocal& Local() { return local_; }

  private:
    std::mt19937 rng_;
    MemoryServer server_;
    MemoryLocal local_;
    std::string statePath_;
    std::set<std::string> created_;
    std::set<std::string> deleted_;  // deleted on some side at some time
    int made_ = 0, edits_ = 0;
    std::string story_;  // every edit and run, for a failure's message
    bool confirm_ = false;
    CollectionReport last_;
};

TEST(SyncRandom, BothSidesEndEqualWithNothingLostOrDoubledWhateverTheOrderAndKills) {
    ScratchFolder scratch;
    // Kills are simulated here, not power cuts: the state's flushes to disk only cost time.
    struct NoFlush {
        bool before = ArchiveSync();
        NoFlush() { SetArchiveSync(false); }
        ~NoFlush() { SetArchiveSync(before); }
    } noFlush;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const std::string statePath = scratch.Path() + "/state-" + std::to_string(seed) + ".agd";
        RandomRun run(seed, statePath);
        // One seed in four with a local side that cannot compare bodies.
        run.Local().blind = seed % 4 == 1;
        // Some seeds have the server forget old tokens now and then (full listings).
        const bool forgetful = seed % 3 == 0;
        for (int round = 0; round < 30; ++round) {
            const int edits = run.Pick(5);
            for (int k = 0; k < edits; ++k) run.Edit();
            if (forgetful && run.Pick(4) == 0) run.Server().oldestToken = 1 << 30;
            // Two runs in three are killed at one of their first writes, a third fails writes.
            const int kill = run.Pick(3) < 2 ? 1 + run.Pick(8) : 0;
            run.Sync(kill, run.Pick(3) == 0);
            run.Server().oldestToken = 0;
            if (run.Pick(2) == 0) run.Sync(0, false);
        }
        run.Check(seed);
        if (::testing::Test::HasFailure()) return;  // one seed's story is enough to read
    }
}

}  // namespace
}  // namespace agendix::testing
