// `agx account` and `agx sync` end to end against a real Radicale, with folders of files as the
// local side; and a sync process killed at many moments, then finished by the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "RadicaleServer.h"
#include "core/sync/AccountForm.h"
#include "core/sync/DavClient.h"
#include "core/sync/SyncEngine.h"

// Declared here so the child's environment can be built from the test's own.
extern char** environ;

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

// The child's exit code, or 128 plus the signal number when a signal ended it, or -1 when it could
// not be waited for; with its standard output and error as read back from files.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A minimal iCalendar object holding one event at fixed times, with CRLF line ends; the uid
// doubles as the local file stem in these tests, which is what Files keys on.
std::string Event(const std::string& uid, const std::string& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Agendix tests//EN\r\nBEGIN:VEVENT\r\n"
           "UID:" +
           uid +
           "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:20261214T090000Z\r\n"
           "DTEND:20261214T100000Z\r\nSUMMARY:" +
           summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A minimal vCard 3.0 with a birthday, so finding BDAY on the server shows the card arrived whole.
std::string Card(const std::string& uid, const std::string& name) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
           ";;;;\r\nBDAY:1990-05-17\r\nEND:VCARD\r\n";
}

// One Radicale serves the whole suite; each test gets its own scratch folder, with home for agx's
// accounts and files for the local side.
class AgxSync : public ::testing::Test {
  protected:
    // A failed start leaves server_ null and keeps startError_, so every SetUp fails with the
    // reason instead of each test talking to a dead server.
    static void SetUpTestSuite() {
        server_ = new RadicaleServer;
        if (!server_->Start(startError_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // Only paths: agx or the test itself creates these folders when needed.
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "Radicale did not start: " << startError_;
        home_ = scratch_.Path() + "/home";
        files_ = scratch_.Path() + "/files";
    }

    // Starts agx with input on its standard input; the keyring is out of reach, so passwords go
    // to the program folder's file.
    pid_t Start(const std::vector<std::string>& args, const std::string& input) {
        // The child reads its standard input from this file, e.g. "builder\n" as the password that
        // account add asks for.
        const std::string inPath = scratch_.Path() + "/stdin";
        std::ofstream(inPath, std::ios::binary) << input;
        std::vector<std::string> all{AGX_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The inherited D-Bus address is skipped below, so this unreachable one is the only one
        // the child sees.
        std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, descriptor 0 reads the input file and 1 and 2 go to out and err, truncated
        // at each start so Finish reads this run's output alone.
        posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (scratch_.Path() + "/out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch_.Path() + "/err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        // posix_spawn reports failure by its return value; pid is then set to -1, so Finish waits
        // for nothing and reports status -1.
        if (posix_spawn(&pid, AGX_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    Outcome Finish(pid_t pid) {
        Outcome outcome;
        int status = 0;
        // Worked example: exit(3) gives 3, and a child ended by SIGKILL (9) gives 137.
        if (pid > 0 && waitpid(pid, &status, 0) == pid)
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The output files are read even when waiting failed, so an error message still reaches
        // the assertion.
        outcome.out = ReadText(scratch_.Path() + "/out");
        outcome.err = ReadText(scratch_.Path() + "/err");
        return outcome;
    }
    Outcome Agx(const std::vector<std::string>& args, const std::string& input = "") {
        return Finish(Start(args, input));
    }

    // A direct client as alice, used to prepare and inspect the server without going through agx;
    // the 20-second timeout bounds each request.
    DavClient Client() {
        DavAccount account;
        account.url = server_->BaseUrl();
        account.user = "alice";
        account.password = "wonder land";
        account.timeoutSeconds = 20;
        return DavClient(account);
    }
    // uid -> body of every file in a local folder
    std::map<std::string, std::string> Files(const std::string& kind) {
        // Keyed by file stem, so "here-3.ics" is "here-3"; the error_code overload makes a missing
        // folder give an empty map instead of throwing.
        std::map<std::string, std::string> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(files_ + "/" + kind, ec))
            files[entry.path().stem().string()] = ReadText(entry.path().string());
        return files;
    }
    // Fetches every member and keys it by the uid SyncEngine finds in the body, so a uid stored
    // under two urls, a duplicate, fails the test.
    std::map<std::string, std::string> OnServer(DavClient& client, const std::string& collection,
                                                CollectionKind kind) {
        std::map<std::string, std::string> found;
        const DavResult<std::vector<DavMember>> members = client.ListMembers(collection);
        EXPECT_TRUE(members.Ok()) << members.status.message;
        for (const DavMember& member : members.value) {
            const DavResult<DavResource> got = client.Get(member.url);
            const std::string uid = SyncEngine::UidOfResource(got.value.body, member.url, kind);
            EXPECT_EQ(found.count(uid), 0u) << "twice on the server: " << uid;
            found[uid] = got.value.body;
        }
        return found;
    }

    static RadicaleServer* server_;
    static std::string startError_;
    ScratchFolder scratch_;
    std::string home_, files_;
};

RadicaleServer* AgxSync::server_ = nullptr;
std::string AgxSync::startError_;

// bob gets his own client, so this test's collections live apart from alice's.
TEST_F(AgxSync, AccountsAreAddedListedSyncedAndRemoved) {
    DavClient bob = [] {
        DavAccount account;
        account.url = server_->BaseUrl();
        account.user = "bob";
        account.password = "builder";
        return DavClient(account);
    }();
    const std::string calendar = server_->BaseUrl() + "bob/work/";
    const std::string book = server_->BaseUrl() + "bob/people/";
    ASSERT_TRUE(bob.MakeCollection(calendar, CollectionKind::Calendar, "Work").Ok());
    ASSERT_TRUE(bob.MakeCollection(book, CollectionKind::AddressBook, "People").Ok());
    ASSERT_TRUE(
        bob.Create(calendar + "meet.ics", CollectionKind::Calendar, Event("meet", "Meet")).Ok());

    // A wrong password keeps nothing.
    Outcome wrong = Agx({"account", "--home", home_, "add", server_->BaseUrl(), "bob"}, "nope\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "agx: account: The server 127.0.0.1 refused the user name or password\n");
    EXPECT_EQ(Agx({"account", "--home", home_, "list"}).out, "");

    Outcome added =
        Agx({"account", "--home", home_, "add", server_->BaseUrl(), "bob"}, "builder\n");
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Added bob at " + server_->BaseUrl() + ": 1 calendar, 1 address book\n");
    // The password is kept apart from the accounts, readable by the user alone.
    EXPECT_EQ(ReadText(home_ + "/sync/accounts.agd").find("builder"), std::string::npos);
    EXPECT_EQ(fs::status(home_ + "/sync/passwords").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // list prints a line for the account, then one tab-separated line for each collection, the
    // address book before the calendar here.
    EXPECT_EQ(Agx({"account", "--home", home_, "list"}).out,
              server_->BaseUrl() + "\tbob\n" + "\ton\taddress book\tPeople\t" + book +
                  "\tnew items\n" + "\ton\tcalendar\tWork\t" + calendar + "\tnew items\n");

    fs::create_directories(files_ + "/calendar");
    fs::create_directories(files_ + "/contacts");
    std::ofstream(files_ + "/calendar/lunch.ics", std::ios::binary) << Event("lunch", "Lunch");
    std::ofstream(files_ + "/contacts/ann.vcf", std::ios::binary) << Card("ann", "Ann");
    // The first sync sends lunch and receives meet in Work, and sends ann in People, hence the
    // counts 1 sent 1 received and 1 sent.
    Outcome synced = Agx({"sync", "--home", home_, "--files", files_});
    ASSERT_EQ(synced.status, 0) << synced.out << synced.err;
    EXPECT_EQ(synced.out, "bob at " + server_->BaseUrl() +
                              "\n"
                              "  People: 1 sent, 0 received, 0 deleted, 0 conflicts\n"
                              "  Work: 1 sent, 1 received, 0 deleted, 0 conflicts\n");
    // Two local events now: lunch and meet.
    EXPECT_EQ(Files("calendar").size(), 2u);
    EXPECT_NE(Files("calendar")["meet"].find("SUMMARY:Meet"), std::string::npos);
    const auto cards = OnServer(bob, book, CollectionKind::AddressBook);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_NE(cards.at("ann").find("BDAY"), std::string::npos);

    // A calendar switched off is left alone.
    ASSERT_EQ(Agx({"account", "--home", home_, "collection", calendar, "off"}).status, 0);
    std::ofstream(files_ + "/calendar/later.ics", std::ios::binary) << Event("later", "Later");
    synced = Agx({"sync", "--home", home_, "--files", files_});
    EXPECT_EQ(synced.out, "bob at " + server_->BaseUrl() +
                              "\n  People: 0 sent, 0 received, 0 deleted, 0 conflicts\n");
    EXPECT_EQ(OnServer(bob, calendar, CollectionKind::Calendar).size(), 2u);

    // Removing the account also erases its password from the passwords file; the local events
    // lunch, meet and later stay, hence 3.
    Outcome removed = Agx({"account", "--home", home_, "remove", server_->BaseUrl()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(Agx({"account", "--home", home_, "list"}).out, "");
    EXPECT_EQ(ReadText(home_ + "/sync/passwords").find("builder"), std::string::npos);
    EXPECT_EQ(Agx({"sync", "--home", home_, "--files", files_}).out,
              "No account to sync (add one with agx account add)\n");
    EXPECT_EQ(Files("calendar").size(), 3u);  // the local items stay
}

// 40 events on the server and 40 local ones, so a completed sync leaves 80 on each side.
TEST_F(AgxSync, ASyncKilledAtManyMomentsIsFinishedWithoutDuplicates) {
    DavClient alice = Client();
    const std::string calendar = server_->BaseUrl() + "alice/killed/";
    ASSERT_TRUE(alice.MakeCollection(calendar, CollectionKind::Calendar, "Killed").Ok());
    for (int k = 0; k < 40; ++k) {
        const std::string uid = "there-" + std::to_string(k);
        ASSERT_TRUE(
            alice.Create(calendar + uid + ".ics", CollectionKind::Calendar, Event(uid, uid)).Ok());
    }
    fs::create_directories(files_ + "/calendar");
    for (int k = 0; k < 40; ++k) {
        const std::string uid = "here-" + std::to_string(k);
        std::ofstream(files_ + "/calendar/" + uid + ".ics", std::ios::binary) << Event(uid, uid);
    }
    // The account is added with the collection's own url.
    ASSERT_EQ(Agx({"account", "--home", home_, "add", calendar, "alice"}, "wonder land\n").status,
              0);

    // Kill the sync after a growing delay, many times; each run takes up what the last left.
    int killed = 0;
    // Delays of 20, 60, ..., 1980 ms, at most 50 runs; the loop stops early once both sides hold
    // 80 events.
    for (int delayMs = 20; delayMs < 2000; delayMs += 40) {
        const pid_t pid = Start({"sync", "--home", home_, "--files", files_}, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // Finish reaps the child whether the kill came before or after it ended; at least 4
        // delivered kills are required below.
        if (::kill(pid, SIGKILL) == 0) ++killed;
        Finish(pid);
        if (Files("calendar").size() >= 80 &&
            OnServer(alice, calendar, CollectionKind::Calendar).size() >= 80)
            break;
    }
    EXPECT_GT(killed, 3);
    // One uninterrupted sync finishes what the killed runs left; a second must then find nothing
    // to send, receive or delete, which shows the state left behind is consistent.
    const Outcome last = Agx({"sync", "--home", home_, "--files", files_});
    EXPECT_EQ(last.status, 0) << last.out << last.err;
    const Outcome quiet = Agx({"sync", "--home", home_, "--files", files_});
    EXPECT_EQ(quiet.out,
              "alice at " + calendar + "\n  Killed: 0 sent, 0 received, 0 deleted, 0 conflicts\n");

    const auto local = Files("calendar");
    const auto there = OnServer(alice, calendar, CollectionKind::Calendar);
    EXPECT_EQ(local.size(), 80u);
    EXPECT_EQ(there.size(), 80u);
    // Each server event has a local file and no "(conflict)" copy.
    for (const auto& [uid, body] : there) {
        EXPECT_EQ(local.count(uid), 1u) << uid;
        EXPECT_EQ(body.find("(conflict)"), std::string::npos) << uid;
    }
}

// Three events reach the server, which another client then empties; agx must hold back the three
// local deletions.
TEST_F(AgxSync, AnEmptiedServerCalendarLeavesEveryEventHereUntilConfirmed) {
    DavClient alice = Client();
    const std::string calendar = server_->BaseUrl() + "alice/casa/";
    ASSERT_TRUE(alice.MakeCollection(calendar, CollectionKind::Calendar, "Casa").Ok());
    fs::create_directories(files_ + "/calendar");
    for (const char* uid : {"dinner", "plumber", "party"})
        std::ofstream(files_ + "/calendar/" + uid + ".ics", std::ios::binary) << Event(uid, uid);
    ASSERT_EQ(Agx({"account", "--home", home_, "add", calendar, "alice"}, "wonder land\n").status,
              0);
    ASSERT_EQ(Agx({"sync", "--home", home_, "--files", files_}).status, 0);
    ASSERT_EQ(OnServer(alice, calendar, CollectionKind::Calendar).size(), 3u);

    // Emptied by another client, with plain DELETEs.
    for (const auto& [uid, body] : OnServer(alice, calendar, CollectionKind::Calendar))
        ASSERT_TRUE(
            alice.Remove(DavClient::MemberUrlFor(calendar, uid, CollectionKind::Calendar), "")
                .Ok());
    const std::string held =
        "The server's calendar \"Casa\" is now empty; nothing was deleted "
        "here. If that is right, confirm it with agx sync --accept-empty " +
        calendar + " or with the Confirm deletions button in the sync account window.";
    // Run twice: the hold repeats with status 3 and the same message, and the 3 local files
    // survive each time.
    for (int run = 0; run < 2; ++run) {
        const Outcome waiting = Agx({"sync", "--home", home_, "--files", files_});
        EXPECT_EQ(waiting.status, 3) << waiting.err;
        EXPECT_EQ(waiting.out, "alice at " + calendar + "\n  Casa: " + held + "\n");
        EXPECT_EQ(Files("calendar").size(), 3u);
    }

    // A confirmation of another collection changes nothing and says so.
    const Outcome elsewhere = Agx({"sync", "--home", home_, "--files", files_, "--accept-empty",
                                   server_->BaseUrl() + "alice/other/"});
    EXPECT_EQ(elsewhere.status, 3);
    EXPECT_EQ(elsewhere.err, "agx: sync: --accept-empty " + server_->BaseUrl() +
                                 "alice/other/ is no synced collection\n");
    EXPECT_EQ(Files("calendar").size(), 3u);

    // Naming the held calendar lets the deletions through: 3 deleted here, status 0.
    const Outcome confirmed =
        Agx({"sync", "--home", home_, "--files", files_, "--accept-empty", calendar});
    EXPECT_EQ(confirmed.status, 0) << confirmed.out << confirmed.err;
    EXPECT_EQ(confirmed.out,
              "alice at " + calendar + "\n  Casa: 0 sent, 0 received, 3 deleted, 0 conflicts\n");
    EXPECT_EQ(Files("calendar").size(), 0u);
}

// The local side is emptied this time; the account window must see the held collection and confirm
// it.
TEST_F(AgxSync, TheAccountWindowConfirmsWhatTheSyncHeldBack) {
    DavClient alice = Client();
    const std::string calendar = server_->BaseUrl() + "alice/confirmed/";
    ASSERT_TRUE(alice.MakeCollection(calendar, CollectionKind::Calendar, "Casa").Ok());
    for (const char* uid : {"a", "b"})
        ASSERT_TRUE(alice
                        .Create(DavClient::MemberUrlFor(calendar, uid, CollectionKind::Calendar),
                                CollectionKind::Calendar, Event(uid, uid))
                        .Ok());
    ASSERT_EQ(Agx({"account", "--home", home_, "add", calendar, "alice"}, "wonder land\n").status,
              0);
    ASSERT_EQ(Agx({"sync", "--home", home_, "--files", files_}).status, 0);
    ASSERT_EQ(Files("calendar").size(), 2u);
    // Recreated empty, so the local calendar folder exists with nothing in it.
    fs::remove_all(files_ + "/calendar");
    fs::create_directories(files_ + "/calendar");

    const Outcome waiting = Agx({"sync", "--home", home_, "--files", files_});
    EXPECT_EQ(waiting.status, 3);
    // The same file-backed store that agx uses in this home.
    PasswordStore passwords(home_ + "/", PasswordBackend::File);
    {
        AccountForm form(home_ + "/", passwords);
        const std::vector<HeldCollection> held = form.Held();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].url, calendar);
        EXPECT_EQ(held[0].message.rfind("The calendar \"Casa\" is now empty here; nothing was "
                                        "deleted on the server. If that is right",
                                        0),
                  0u)
            << held[0].message;
        // Confirming only records the choice; the server still has both events until the next
        // sync.
        EXPECT_EQ(form.ConfirmDeletions(), "");
    }
    EXPECT_EQ(OnServer(alice, calendar, CollectionKind::Calendar).size(), 2u);

    // The next plain sync, with no --accept-empty, carries out the confirmed deletions and clears
    // the held list.
    const Outcome confirmed = Agx({"sync", "--home", home_, "--files", files_});
    EXPECT_EQ(confirmed.status, 0) << confirmed.out;
    EXPECT_EQ(OnServer(alice, calendar, CollectionKind::Calendar).size(), 0u);
    EXPECT_TRUE(AccountForm(home_ + "/", passwords).Held().empty());

    // The confirmation was for those deletions alone: an emptied side later is held again.
    ASSERT_TRUE(alice
                    .Create(DavClient::MemberUrlFor(calendar, "c", CollectionKind::Calendar),
                            CollectionKind::Calendar, Event("c", "c"))
                    .Ok());
    ASSERT_EQ(Agx({"sync", "--home", home_, "--files", files_}).status, 0);
    ASSERT_EQ(Files("calendar").size(), 1u);
    fs::remove(files_ + "/calendar/c.ics");
    EXPECT_EQ(Agx({"sync", "--home", home_, "--files", files_}).status, 3);
    EXPECT_EQ(OnServer(alice, calendar, CollectionKind::Calendar).size(), 1u);
}

}  // namespace
}  // namespace agendix::testing
