// The two-way sync against a real Radicale, with a folder of .ics files as the local side:
// first sync, edits and deletions both ways, conflicts, runs stopped at every write, a network
// that drops, a wrong password.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "RadicaleServer.h"
#include "core/sync/DeletionGuard.h"
#include "core/sync/FolderCollection.h"
#include "core/sync/SyncEngine.h"
#include "support/TestMessages.h"

namespace agendix::testing {
namespace {

// Builds a one-event calendar body with CRLF line ends and fixed DTSTAMP, DTSTART and DTEND, so
// only the UID and SUMMARY vary; two calls with the same arguments give byte-identical bodies,
// which is what lets both sides hold "the same content" in the linking test.
std::string Event(const std::string& uid, const std::string& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Agendix tests//EN\r\nBEGIN:VEVENT\r\n"
           "UID:" +
           uid +
           "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:20261214T090000Z\r\n"
           "DTEND:20261214T100000Z\r\nSUMMARY:" +
           summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The SUMMARY of an event body ("" when none).
std::string SummaryOf(const std::string& body) {
    // The leading newline makes this match only a SUMMARY property at the start of a line, and
    // only the first one; a body with none gives "".
    const std::size_t at = body.find("\nSUMMARY:");
    if (at == std::string::npos) return "";
    // 9 is the length of "\nSUMMARY:" (the newline plus eight characters), so start is the first
    // character of the value.
    const std::size_t start = at + 9;
    // When no line end follows, end is npos and substr takes the rest of the body. A folded
    // continuation line is not joined: "SUMMARY:Lun\r\n ch" yields "Lun".
    std::size_t end = body.find_first_of("\r\n", start);
    return body.substr(start, end - start);
}

using Contents = std::map<std::string, std::string>;  // uid -> summary

// A local side that cannot tell whether a body matches its record (as a store that rewrites
// what it reads may be): the sync must then rely on its state alone.
class BlindFolder : public FolderCollection {
  public:
    using FolderCollection::FolderCollection;
    // Every comparison of a body with a local record reports a difference, whatever the two hold.
    bool Matches(const std::string&, const std::string&) override { return false; }
};

// Thrown from the engine's afterWrite hook to abandon a run between two writes, the way a killed
// process would; the tests catch it themselves so it never reaches gtest.
struct StopHere : std::runtime_error {
    StopHere() : std::runtime_error("stopped") {}
};

class SyncEngineTest : public ::testing::Test {
  protected:
    // One Radicale serves the whole suite. When it fails to start, server_ is left null and
    // startError_ keeps the reason, so every test then fails in SetUp with that reason instead of
    // touching a null server.
    static void SetUpTestSuite() {
        server_ = new RadicaleServer;
        if (!server_->Start(startError_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    // Deleting the server object here, once, after the last test of the suite.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // The ASSERT in SetUp stops the test before its body runs when there is no server. client_
    // uses the right password; NewRound with no suffix gives the test its own calendar, folder and
    // state.
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "Radicale did not start: " << startError_;
        client_ = std::make_unique<DavClient>(Account("wonder land"));
        NewRound("");
    }

    // Always user alice; the timeout defaults to 20 seconds, and the offline test passes 2 so that
    // a run against the paused server gives up quickly.
    static DavAccount Account(const std::string& password, long timeout = 20) {
        DavAccount account;
        account.url = server_->BaseUrl();
        account.user = "alice";
        account.password = password;
        account.timeoutSeconds = timeout;
        return account;
    }

    // A new calendar, local folder and state, for the running test (suffix tells rounds apart).
    void NewRound(const std::string& suffix) {
        // The calendar is named after the running test plus the suffix, for example
        // ".../alice/ARunStoppedAtAnyWriteIsFinishedByTheNextWithoutDuplicates-3-blind/", so
        // rounds within one test and different tests never share a collection.
        calendar_ = server_->BaseUrl() + "alice/" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix + "/";
        // The display name "Work" is what the reports' Summary and the guard's messages quote.
        const DavStatus made = client_->MakeCollection(calendar_, CollectionKind::Calendar, "Work");
        ASSERT_TRUE(made.Ok()) << made.message;
        // Folder and state file take the same suffix, so each round starts with an empty local
        // side and no state. blind_ is read only here, at construction: it must be set before
        // NewRound to take effect.
        const std::string folder = scratch_.Path() + "/local" + suffix;
        if (blind_)
            local_ = std::make_unique<BlindFolder>(folder, CollectionKind::Calendar);
        else
            local_ = std::make_unique<FolderCollection>(folder, CollectionKind::Calendar);
        statePath_ = scratch_.Path() + "/state" + suffix + ".agd";
    }

    // Each call builds a new SyncEngine over the state file, so whatever one run leaves for the
    // next goes through that file. hook is installed as afterWrite, which the tests use to count
    // writes, stop a run or change the server mid-run.
    CollectionReport Sync(DavClient& client, const std::function<void()>& hook = {}) {
        const DavResult<DavCollection> collection = client.ReadCollection(calendar_);
        SyncTarget target;
        // When the collection cannot be read (server paused, wrong password), a target with only
        // the URL and the name "Work" is built instead, so the engine still runs and reports the
        // failure in its own report.
        if (collection.Ok()) {
            target.collection = collection.value;
        } else {
            target.collection.url = calendar_;
            target.collection.displayName = "Work";
        }
        target.local = local_.get();
        // This calendar takes items new here; the test with two calendars sets this to false for
        // the other one.
        target.receivesNew = true;
        target.deletionsConfirmed = confirm_;
        SyncEngine engine(client, SyncStateFile(statePath_));
        engine.afterWrite = hook;
        std::vector<CollectionReport> reports = engine.Run({target});
        EXPECT_EQ(reports.size(), 1u);
        // An empty report stands in only after the EXPECT above has already failed, so the caller
        // does not index an empty vector.
        return reports.empty() ? CollectionReport{} : reports[0];
    }
    // The usual run, with the fixture's client and right password.
    CollectionReport Sync(const std::function<void()>& hook = {}) { return Sync(*client_, hook); }

    // What the server holds, by UID; fails the test on a UID kept twice.
    Contents Server() {
        // Lists the members, then fetches all their bodies in one call, and keys each by the UID
        // the engine itself derives from body and URL.
        Contents contents;
        const DavResult<std::vector<DavMember>> members = client_->ListMembers(calendar_);
        EXPECT_TRUE(members.Ok()) << members.status.message;
        std::vector<std::string> urls;
        for (const DavMember& member : members.value) urls.push_back(member.url);
        const DavResult<DavFetched> fetched =
            client_->Fetch(calendar_, CollectionKind::Calendar, urls);
        EXPECT_TRUE(fetched.Ok()) << fetched.status.message;
        for (const DavResource& resource : fetched.value.resources) {
            const std::string uid =
                SyncEngine::UidOfResource(resource.body, resource.url, CollectionKind::Calendar);
            // A UID seen twice means some item was created on the server twice, which the kill and
            // conflict tests must catch.
            EXPECT_EQ(contents.count(uid), 0u) << "twice on the server: " << uid;
            contents[uid] = SummaryOf(resource.body);
        }
        return contents;
    }
    // Keyed by the UID each listed entry reports, with the summary read from that entry's current
    // body.
    Contents Local() {
        Contents contents;
        for (const LocalEntry& entry : local_->List())
            contents[entry.uid] = SummaryOf(local_->Get(entry.uid));
        return contents;
    }

    // Creates the member at the URL the client derives from the UID, as the engine would for an
    // item sent from here.
    void PutOnServer(const std::string& uid, const std::string& summary) {
        const DavResult<std::string> made =
            client_->Create(DavClient::MemberUrlFor(calendar_, uid, CollectionKind::Calendar),
                            CollectionKind::Calendar, Event(uid, summary));
        ASSERT_TRUE(made.Ok()) << made.status.message;
    }
    // Reads the member first so that the Update carries the ETag of the version just read.
    void ChangeOnServer(const std::string& uid, const std::string& summary) {
        const std::string url = DavClient::MemberUrlFor(calendar_, uid, CollectionKind::Calendar);
        const DavResult<DavResource> now = client_->Get(url);
        ASSERT_TRUE(now.Ok()) << now.status.message;
        const DavResult<std::string> changed =
            client_->Update(url, CollectionKind::Calendar, Event(uid, summary), now.value.etag);
        ASSERT_TRUE(changed.Ok()) << changed.status.message;
    }
    void DeleteOnServer(const std::string& uid) {
        const std::string url = DavClient::MemberUrlFor(calendar_, uid, CollectionKind::Calendar);
        // Removed with an empty ETag argument, unlike the Update above.
        ASSERT_TRUE(client_->Remove(url, "").Ok());
    }
    // Put both creates and replaces a local record: the tests use it for new items and for edits
    // alike.
    void PutHere(const std::string& uid, const std::string& summary) {
        ASSERT_TRUE(local_->Put(uid, Event(uid, summary)).ok);
    }

    // Deletions are counted together whichever side they happened on; besides the counts, the
    // report must carry no error and no problems. A mismatch prints the report's Summary.
    static void ExpectCounts(const CollectionReport& report, int sent, int received, int deleted,
                             int conflicts) {
        EXPECT_EQ(report.error, "");
        EXPECT_EQ(report.problems, std::vector<std::string>{});
        EXPECT_EQ(report.sent, sent) << report.Summary();
        EXPECT_EQ(report.received, received) << report.Summary();
        EXPECT_EQ(report.deletedHere + report.deletedThere, deleted) << report.Summary();
        EXPECT_EQ(report.conflicts, conflicts) << report.Summary();
    }

    static RadicaleServer* server_;
    static std::string startError_;
    ScratchFolder scratch_;
    std::unique_ptr<DavClient> client_;
    // Declared as FolderCollection so that it can hold a BlindFolder as well.
    std::unique_ptr<FolderCollection> local_;
    std::string calendar_;
    std::string statePath_;
    // Chooses the local side's class in the next NewRound.
    bool blind_ = false;
    bool confirm_ = false;  // the user confirmed the deletions the guard holds back
};

// Definitions of the static members shared by every test of the suite.
RadicaleServer* SyncEngineTest::server_ = nullptr;
std::string SyncEngineTest::startError_;

TEST_F(SyncEngineTest, FirstSyncGoesBothWaysAndASecondFindsNothingToDo) {
    // A UID with a slash and spaces must still come back from the server as the same UID, whatever
    // URL is made for it.
    PutOnServer("server-1", "Dentist");
    PutOnServer("server-2", "Train to Rome");
    PutHere("local-1", "Call Anna");
    PutHere("local/2 with space", "Pay rent");

    // Two items sent, two received, nothing else: with no state, each side's items are new only
    // there.
    ExpectCounts(Sync(), 2, 2, 0, 0);
    const Contents all = {{"server-1", "Dentist"},
                          {"server-2", "Train to Rome"},
                          {"local-1", "Call Anna"},
                          {"local/2 with space", "Pay rent"}};
    EXPECT_EQ(Server(), all);
    EXPECT_EQ(Local(), all);

    // The two further runs must find nothing, showing the first run recorded every item it moved.
    ExpectCounts(Sync(), 0, 0, 0, 0);
    ExpectCounts(Sync(), 0, 0, 0, 0);
    EXPECT_EQ(Server(), all);
    EXPECT_EQ(Local(), all);
    EXPECT_EQ(Sync().Summary(), "Work: 0 sent, 0 received, 0 deleted, 0 conflicts");
}

TEST_F(SyncEngineTest, EditsAndDeletionsReachTheOtherSide) {
    for (const char* uid : {"a", "b", "c", "d"}) PutOnServer(uid, std::string("first ") + uid);
    // The first run only receives the four, so all four are known to the state afterwards.
    ExpectCounts(Sync(), 0, 4, 0, 0);

    // One case per action: a changed there is received, b deleted there is deleted here, c changed
    // here is sent, d deleted here is deleted there, giving 1 sent, 1 received and 2 deleted.
    ChangeOnServer("a", "changed there");
    DeleteOnServer("b");
    PutHere("c", "changed here");
    ASSERT_TRUE(local_->Remove("d"));
    ExpectCounts(Sync(), 1, 1, 2, 0);

    const Contents expected = {{"a", "changed there"}, {"c", "changed here"}};
    EXPECT_EQ(Server(), expected);
    EXPECT_EQ(Local(), expected);
    ExpectCounts(Sync(), 0, 0, 0, 0);
}

TEST_F(SyncEngineTest, AConflictKeepsTheServersVersionAndTheLocalOneAsACopy) {
    PutOnServer("both", "Lunch");
    PutOnServer("gone there", "Gym");
    ExpectCounts(Sync(), 0, 2, 0, 0);

    // both is changed on both sides with different content, and gone there is deleted on the
    // server but changed here: two conflicts, the server's both received, two copies sent and one
    // deletion here.
    ChangeOnServer("both", "Lunch at noon");
    PutHere("both", "Lunch at one");
    DeleteOnServer("gone there");
    PutHere("gone there", "Gym on Friday");
    ExpectCounts(Sync(), 2, 1, 1, 2);

    const Contents server = Server();
    const Contents local = Local();
    EXPECT_EQ(server, local);
    ASSERT_EQ(server.size(), 3u) << ::testing::PrintToString(server);
    EXPECT_EQ(server.at("both"), "Lunch at noon");
    // The copies take new UIDs the test cannot know, so they are matched by their summaries, each
    // marked " (conflict)".
    std::multiset<std::string> copies;
    for (const auto& [uid, summary] : server)
        if (uid != "both") copies.insert(summary);
    EXPECT_EQ(copies,
              (std::multiset<std::string>{"Lunch at one (conflict)", "Gym on Friday (conflict)"}));

    ExpectCounts(Sync(), 0, 0, 0, 0);
    EXPECT_EQ(Server(), server);
}

TEST_F(SyncEngineTest, TheSameItemOnBothSidesIsLinkedNotCopied) {
    // As after an account is added again: both sides hold the same events, no state.
    PutOnServer("same", "Standup");
    PutHere("same", "Standup");
    ExpectCounts(Sync(), 0, 0, 0, 0);
    EXPECT_EQ(Local(), (Contents{{"same", "Standup"}}));
    EXPECT_EQ(Server(), (Contents{{"same", "Standup"}}));

    // A later edit here is sent, which shows the first run recorded the link in its state.
    PutHere("same", "Standup moved");
    ExpectCounts(Sync(), 1, 0, 0, 0);
    EXPECT_EQ(Server(), (Contents{{"same", "Standup moved"}}));
}

TEST_F(SyncEngineTest, AChangeMadeThereWhileSendingIsAConflictNotOverwritten) {
    PutOnServer("a", "A");
    PutOnServer("b", "B");
    ExpectCounts(Sync(), 0, 2, 0, 0);
    PutHere("a", "A here");
    PutHere("b", "B here");
    // Between the listing and the write of b, another client changes b: its write meets 412.
    bool changed = false;
    const CollectionReport report = Sync([&] {
        if (!changed) {
            changed = true;
            ChangeOnServer("b", "B there");
        }
    });
    // a is sent, the server's b is received, and the refused write of b turns into one conflict
    // whose copy stays here.
    ExpectCounts(report, 1, 1, 0, 1);
    Contents local = Local();
    ASSERT_EQ(local.size(), 3u) << ::testing::PrintToString(local);
    EXPECT_EQ(local["a"], "A here");
    EXPECT_EQ(local["b"], "B there");
    // With a and b erased only the copy is left, whose UID the test cannot know.
    local.erase("a");
    local.erase("b");
    EXPECT_EQ(local.begin()->second, "B here (conflict)");

    ExpectCounts(Sync(), 1, 0, 0, 0);  // the copy
    EXPECT_EQ(Server(), Local());
}

TEST_F(SyncEngineTest, AnItemTheServerRefusesIsReportedAndTheRestIsSynced) {
    // A body that is not a calendar at all, which the server refuses when it is sent.
    ASSERT_TRUE(local_->Put("broken", "this is no calendar\r\n").ok);
    PutHere("fine", "Fine");
    PutOnServer("there", "There");
    const CollectionReport report = Sync();
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.received, 1);
    ASSERT_EQ(report.problems.size(), 1u);
    // rfind at position 0 checks that the problem text starts with this prefix; the server's
    // reason follows it.
    EXPECT_EQ(report.problems[0].rfind("The item broken was not sent: ", 0), 0u)
        << report.problems[0];
    EXPECT_EQ(report.Summary(), "Work: 1 sent, 1 received, 0 deleted, 0 conflicts, 1 problem");
    EXPECT_EQ(Server(), (Contents{{"fine", "Fine"}, {"there", "There"}}));

    // It stays here and is tried again; nothing else moves.
    const CollectionReport again = Sync();
    // The broken item is offered again and refused again, while the items already synced stay put;
    // locally there are still broken, fine and there.
    EXPECT_EQ(again.sent + again.received, 0);
    EXPECT_EQ(again.problems.size(), 1u);
    EXPECT_EQ(Local().size(), 3u);
}

TEST_F(SyncEngineTest, ARunStoppedAtAnyWriteIsFinishedByTheNextWithoutDuplicates) {
    // Each round stops the run after one more write (server or local), as a kill would, then
    // once more at its first write, then lets it finish. Both with a local side that can compare
    // bodies and with one that cannot.
    for (int stopAfter = 1;; ++stopAfter) {
        for (const bool blind : {false, true}) {
            SCOPED_TRACE("stopped after write " + std::to_string(stopAfter) +
                         (blind ? ", blind local side" : ""));
            blind_ = blind;
            NewRound("-" + std::to_string(stopAfter) + (blind ? "-blind" : ""));
            // The edits call for seven item actions: e1 and s1 received, e2 deleted here, e3, l1
            // and l2 sent, e4 deleted there.
            for (const char* uid : {"e1", "e2", "e3", "e4"}) PutOnServer(uid, uid);
            ExpectCounts(Sync(), 0, 4, 0, 0);
            ChangeOnServer("e1", "e1 changed there");
            DeleteOnServer("e2");
            PutOnServer("s1", "new there");
            PutHere("e3", "e3 changed here");
            ASSERT_TRUE(local_->Remove("e4"));
            PutHere("l1", "new here");
            PutHere("l2", "also new here");

            // writes counts the writes reported through afterWrite, so the hook stops the run
            // right after its stopAfter-th write.
            int writes = 0;
            bool stopped = false;
            try {
                Sync([&] {
                    if (++writes == stopAfter) throw StopHere();
                });
            } catch (const StopHere&) {
                stopped = true;
            }
            // A stopped run is followed by a second one stopped at its first write, so recovery is
            // tried from a state left by two interrupted runs in a row.
            if (stopped) {
                int again = 0;
                try {
                    Sync([&] {
                        if (++again == 1) throw StopHere();
                    });
                } catch (const StopHere&) {
                }
            }
            // The finishing run must end with no error and no conflicts: leftovers of the stopped
            // runs may not be taken for edits made on both sides.
            const CollectionReport last = Sync();
            EXPECT_EQ(last.error, "");
            EXPECT_EQ(last.conflicts, 0);
            const Contents expected = {{"e1", "e1 changed there"},
                                       {"e3", "e3 changed here"},
                                       {"s1", "new there"},
                                       {"l1", "new here"},
                                       {"l2", "also new here"}};
            EXPECT_EQ(Server(), expected);
            EXPECT_EQ(Local(), expected);
            ExpectCounts(Sync(), 0, 0, 0, 0);
            // A run that was not stopped had fewer writes than stopAfter, so every earlier value
            // has stopped it somewhere; the test ends at the first such round.
            if (!stopped) {
                // Every write of the run has been a stopping point.
                EXPECT_GE(stopAfter, 8);
                return;
            }
        }
    }
}

TEST_F(SyncEngineTest, ChangesMadeWhileTheServerIsUnreachableAreSentLater) {
    PutOnServer("kept", "Kept");
    PutOnServer("dropped", "Dropped");
    ExpectCounts(Sync(), 0, 2, 0, 0);

    PutHere("kept", "Kept and changed offline");
    ASSERT_TRUE(local_->Remove("dropped"));
    PutHere("offline", "Made offline");
    // A client with a 2-second timeout, so the run against the paused server fails quickly.
    DavClient impatient(Account("wonder land", 2));
    // Pause and Resume enclose only the offline run; the checks below need the server back.
    server_->Pause();
    const CollectionReport offline = Sync(impatient);
    server_->Resume();
    // The failed run reports an error and sends nothing; the local edits must still be waiting for
    // the next run.
    EXPECT_NE(offline.error, "");
    EXPECT_EQ(offline.sent, 0);

    // kept and offline are sent, and dropped is deleted on the server.
    ExpectCounts(Sync(), 2, 0, 1, 0);
    const Contents expected = {{"kept", "Kept and changed offline"}, {"offline", "Made offline"}};
    EXPECT_EQ(Server(), expected);
    EXPECT_EQ(Local(), expected);
}

TEST_F(SyncEngineTest, AWrongPasswordSaysSoAndChangesNothing) {
    PutOnServer("there", "There");
    PutHere("here", "Here");
    // Same user, wrong password.
    DavClient intruder(Account("not the password"));
    const CollectionReport report = Sync(intruder);
    EXPECT_EQ(report.serverError, DavError::Authentication);
    // The summary replaces the counts with the refusal, naming the server's host.
    EXPECT_EQ(report.Summary(), "Work: The server 127.0.0.1 refused the user name or password");
    EXPECT_EQ(Local(), (Contents{{"here", "Here"}}));
    EXPECT_EQ(Server(), (Contents{{"there", "There"}}));

    // With the right password the next run moves both items, so the refused run recorded nothing.
    ExpectCounts(Sync(), 1, 1, 0, 0);
}

TEST_F(SyncEngineTest, NewLocalItemsGoOnlyToTheChosenCalendar) {
    // A second calendar, "Home", whose event is created on the server directly.
    const std::string other = server_->BaseUrl() + "alice/NewLocalItemsOther/";
    ASSERT_TRUE(client_->MakeCollection(other, CollectionKind::Calendar, "Home").Ok());
    ASSERT_TRUE(
        client_->Create(other + "home-1.ics", CollectionKind::Calendar, Event("home-1", "Plumber"))
            .Ok());
    PutHere("fresh", "New here");

    // Both targets share the one local folder and the one state file; the third field says whether
    // the calendar takes new local items, and only Work does. Reports come back in target order,
    // home first.
    auto run = [&] {
        SyncTarget work{client_->ReadCollection(calendar_).value, local_.get(), true};
        SyncTarget home{client_->ReadCollection(other).value, local_.get(), false};
        SyncEngine engine(*client_, SyncStateFile(statePath_));
        return engine.Run({home, work});
    };
    std::vector<CollectionReport> reports = run();
    ASSERT_EQ(reports.size(), 2u);
    // Home delivers its event here and Work sends fresh, so the item new here reaches only Work.
    ExpectCounts(reports[0], 0, 1, 0, 0);
    ExpectCounts(reports[1], 1, 0, 0, 0);
    EXPECT_EQ(Server(), (Contents{{"fresh", "New here"}}));

    // A change to the event of the other calendar goes back there, not to the chosen one.
    PutHere("home-1", "Plumber at nine");
    reports = run();
    // The edited home-1 is sent to Home, the calendar it came from, and Work is left unchanged.
    ExpectCounts(reports[0], 1, 0, 0, 0);
    ExpectCounts(reports[1], 0, 0, 0, 0);
    EXPECT_EQ(Server(), (Contents{{"fresh", "New here"}}));
    const DavResult<DavResource> home = client_->Get(other + "home-1.ics");
    ASSERT_TRUE(home.Ok());
    EXPECT_EQ(SummaryOf(home.value.body), "Plumber at nine");
}

// The guard's words are checked in English; the Italian ones come from the catalog.
struct EnglishMessages {
    // Switches the messages to English for as long as the object lives and back to Italian when it
    // is destroyed, so the texts below compare in English.
    EnglishMessages() { EXPECT_TRUE(test::UseMessagesOf("en_US.UTF-8")); }
    ~EnglishMessages() { test::UseItalianMessages(); }
};

TEST_F(SyncEngineTest, AnEmptiedServerCalendarDeletesNothingHereUntilConfirmed) {
    EnglishMessages english;
    for (const char* uid : {"a", "b", "c"}) PutOnServer(uid, uid);
    ExpectCounts(Sync(), 0, 3, 0, 0);
    for (const char* uid : {"a", "b", "c"}) DeleteOnServer(uid);
    PutHere("new here", "New here");

    // Two held runs in a row: the hold does not wear off, and nothing at all moves meanwhile, not
    // even the item new here.
    for (int run = 0; run < 2; ++run) {
        const CollectionReport held = Sync();
        EXPECT_TRUE(held.awaitsConfirmation);
        EXPECT_EQ(held.error,
                  "The server's calendar \"Work\" is now empty; nothing was deleted here. If that "
                  "is right, confirm it with agx sync --accept-empty " +
                      calendar_ +
                      " or with the Confirm deletions button in the sync account window.");
        EXPECT_EQ(held.sent + held.received + held.deletedHere + held.deletedThere, 0);
        EXPECT_EQ(Local(),
                  (Contents{{"a", "a"}, {"b", "b"}, {"c", "c"}, {"new here", "New here"}}));
        EXPECT_EQ(Server(), Contents{});
    }

    // Once confirmed, the three deletions are applied here and the new item is sent: 1 sent, 3
    // deleted. confirm_ is then cleared so later runs are not confirmed.
    confirm_ = true;
    const CollectionReport confirmed = Sync();
    ExpectCounts(confirmed, 1, 0, 3, 0);
    EXPECT_TRUE(confirmed.confirmationUsed);
    confirm_ = false;
    EXPECT_EQ(Local(), (Contents{{"new here", "New here"}}));
    EXPECT_EQ(Server(), Local());
    ExpectCounts(Sync(), 0, 0, 0, 0);
}

TEST_F(SyncEngineTest, AnEmptiedLocalCalendarDeletesNothingOnTheServerUntilConfirmed) {
    EnglishMessages english;
    for (const char* uid : {"a", "b"}) PutOnServer(uid, uid);
    ExpectCounts(Sync(), 0, 2, 0, 0);
    ASSERT_TRUE(local_->Remove("a"));
    ASSERT_TRUE(local_->Remove("b"));
    ChangeOnServer("a", "a changed there");

    const CollectionReport held = Sync();
    EXPECT_TRUE(held.awaitsConfirmation);
    // Only the part of the message before the confirmation advice is compared.
    EXPECT_EQ(held.error.substr(0, held.error.find(" If that")),
              "The calendar \"Work\" is now empty here; nothing was deleted on the server.");
    EXPECT_EQ(Server(), (Contents{{"a", "a changed there"}, {"b", "b"}}));
    EXPECT_EQ(Local(), Contents{});

    // Confirmed, the deletion of the changed one meets the change there, which comes back.
    confirm_ = true;
    const CollectionReport confirmed = Sync();
    confirm_ = false;
    EXPECT_EQ(confirmed.error, "");
    EXPECT_EQ(Server(), (Contents{{"a", "a changed there"}}));
    EXPECT_EQ(Local(), Server());
}

TEST_F(SyncEngineTest, ACalendarMadeAgainAtTheSameAddressDeletesNothingHere) {
    EnglishMessages english;
    for (const char* uid : {"a", "b"}) PutOnServer(uid, uid);
    ExpectCounts(Sync(), 0, 2, 0, 0);
    // Removed and made again, empty, with a sync token the last run never saw.
    ASSERT_TRUE(client_->Remove(calendar_, "").Ok());
    ASSERT_TRUE(client_->MakeCollection(calendar_, CollectionKind::Calendar, "Work").Ok());

    const CollectionReport held = Sync();
    EXPECT_TRUE(held.awaitsConfirmation);
    EXPECT_EQ(held.error.substr(0, held.error.find(" If that")),
              "The server's calendar \"Work\" is now empty; nothing was deleted here.");
    EXPECT_EQ(Local(), (Contents{{"a", "a"}, {"b", "b"}}));
}

TEST_F(SyncEngineTest, DeletingMoreThanHalfOfEnoughItemsWaitsForConfirmation) {
    EnglishMessages english;
    const std::vector<std::string> six = {"1", "2", "3", "4", "5", "6"};
    for (const std::string& uid : six) PutOnServer(uid, uid);
    ExpectCounts(Sync(), 0, 6, 0, 0);

    // Half of six goes through: the rule asks only about more than half.
    for (const char* uid : {"1", "2", "3"}) DeleteOnServer(uid);
    ExpectCounts(Sync(), 0, 0, 3, 0);

    // Three items are too few for the share rule: two of them deleted here go out.
    ASSERT_TRUE(local_->Remove("4"));
    ASSERT_TRUE(local_->Remove("5"));
    ExpectCounts(Sync(), 0, 0, 2, 0);
    EXPECT_EQ(Server(), (Contents{{"6", "6"}}));

    NewRound("-more");
    for (const std::string& uid : six) PutOnServer(uid, uid);
    ExpectCounts(Sync(), 0, 6, 0, 0);
    // Four of six is more than half: the run is held until confirmed.
    for (const char* uid : {"1", "2", "3", "4"}) DeleteOnServer(uid);
    const CollectionReport held = Sync();
    EXPECT_TRUE(held.awaitsConfirmation);
    EXPECT_EQ(held.error.substr(0, held.error.find(" If that")),
              "4 of the 6 events of the server's calendar \"Work\" are gone; nothing was deleted "
              "here.");
    EXPECT_EQ(Local().size(), 6u);
    confirm_ = true;
    ExpectCounts(Sync(), 0, 0, 4, 0);
}

TEST(DeletionGuard, AsksWhenASideIsEmptiedOrLosesMoreThanHalfOfEnoughItems) {
    struct Case {
        int linked, gone;
        bool asks;
    };
    // An emptied side always asks when it held anything ({1,1}, {2,2}, {4,4}), and {0,0} does not.
    // Partial losses ask only from five items up and only above half: {4,3} does not ask, {5,3}
    // asks, {5,2} does not since 2 is not above 2.5, and {100,50} versus {100,51} shows the exact
    // limit.
    const Case cases[] = {
        {0, 0, false}, {1, 0, false},    {1, 1, true},    {2, 1, false}, {2, 2, true},
        {4, 3, false}, {4, 4, true},     {5, 2, false},   {5, 3, true},  {6, 3, false},
        {6, 4, true},  {100, 50, false}, {100, 51, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletionsNeedConfirmation(c.linked, c.gone), c.asks)
            << c.gone << " of " << c.linked;
}

TEST(DeletionGuard, TheMessageNamesTheSideTheKindAndHowToConfirm) {
    EnglishMessages english;
    const std::string url = "https://h/dav/ann/people/";
    const std::string confirm = " If that is right, confirm it with agx sync --accept-empty " +
                                url +
                                " or with the Confirm deletions button in the sync account window.";
    struct Case {
        EmptiedSide side;
        CollectionKind kind;
        int linked, gone;
        const char* what;
    };
    // When gone equals linked the message says the side is empty; otherwise it gives the count.
    // The server side says the items "are gone", the local side that they "were deleted here"; an
    // address book counts contacts, a calendar events.
    const Case cases[] = {
        {EmptiedSide::Server, CollectionKind::AddressBook, 3, 3,
         "The server's address book \"Amici\" is now empty; nothing was deleted here."},
        {EmptiedSide::Local, CollectionKind::AddressBook, 1, 1,
         "The address book \"Amici\" is now empty here; nothing was deleted on the server."},
        {EmptiedSide::Server, CollectionKind::AddressBook, 9, 5,
         "5 of the 9 contacts of the server's address book \"Amici\" are gone; nothing was "
         "deleted here."},
        {EmptiedSide::Local, CollectionKind::AddressBook, 9, 5,
         "5 of the 9 contacts of the address book \"Amici\" were deleted here; nothing was "
         "deleted on the server."},
        {EmptiedSide::Local, CollectionKind::Calendar, 10, 7,
         "7 of the 10 events of the calendar \"Amici\" were deleted here; nothing was deleted "
         "on the server."},
    };
    // Every message ends with the same advice naming the collection's URL, which is appended to
    // each expected text.
    for (const Case& c : cases)
        EXPECT_EQ(DeletionHoldMessage(c.side, c.kind, "Amici", url, c.linked, c.gone),
                  c.what + confirm);
}

TEST(DeletionGuard, TheProgramSaysItInItalian) {
    // The test programs speak Italian, as the program does in Italy.
    EXPECT_EQ(DeletionHoldMessage(EmptiedSide::Server, CollectionKind::Calendar, "Casa",
                                  "https://h/casa/", 4, 4),
              "Il calendario \"Casa\" del server ora è vuoto; qui non è stato cancellato nulla. Se "
              "è giusto, confermalo con agx sync --accept-empty https://h/casa/ o con il pulsante "
              "Conferma le cancellazioni nella finestra dell'account di sincronizzazione.");
}

TEST(ConflictCopy, TakesTheNewUidAndMarksTheTitle) {
    // A folded SUMMARY, an alarm with its own UID, and a recurrence override that has no SUMMARY.
    const std::string body =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nSUMMARY:Lun\r\n ch\r\nBEGIN:VALARM\r\n"
        "UID:alarm\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:x\r\n"
        "RECURRENCE-ID:20261214T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // Each VEVENT's UID becomes the new one, the override's too, while the VALARM keeps its UID;
    // the folded summary is unfolded before " (conflict)" is added, and an event without SUMMARY
    // gets "SUMMARY: (conflict)" before its END line.
    EXPECT_EQ(ConflictCopyBody(body, "y", CollectionKind::Calendar),
              "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:y\r\nSUMMARY:Lunch (conflict)\r\n"
              "BEGIN:VALARM\r\nUID:alarm\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:y\r\nRECURRENCE-ID:20261214T090000Z\r\n"
              "SUMMARY: (conflict)\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // For a card, FN takes the mark, and since the card had no UID one is added just before
    // END:VCARD.
    EXPECT_EQ(ConflictCopyBody("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n", "z",
                               CollectionKind::AddressBook),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann (conflict)\r\nUID:z\r\nEND:VCARD\r\n");
}

}  // namespace
}  // namespace agendix::testing
