// A deletion made on the server reaches the organiser through `agx sync` against a real Radicale,
// lands in the trash, comes back with `agx trash restore` with its UID and properties, and the
// next sync puts it on the server again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "RadicaleServer.h"
#include "core/sync/DavClient.h"
#include "core/sync/SyncEngine.h"
#include "core/trash/TrashStore.h"

// The child's environment is built from the parent's environ.
extern char** environ;

namespace agendix::testing {
namespace {

struct Outcome {
    // The status stays at -1 when the spawn fails. Otherwise it holds the exit code, or 128 plus
    // the signal number when the program was killed.
    int status = -1;
    std::string out, err;
};

// Reads the whole file in binary; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds one event with CRLF line ends. The day is written as two digits, so day 2 gives
// 20270302T090000. LOCATION and X-PHONE-COLOUR are included so the test can check they survive the
// trip through the trash.
std::string Meeting(const std::string& uid, const std::string& title, int day) {
    char start[32];
    std::snprintf(start, sizeof start, "202703%02dT090000", day);
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:" + start +
           "\r\nDURATION:PT1H\r\nSUMMARY:" + title +
           "\r\nLOCATION:Room 4\r\nX-PHONE-COLOUR:green\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class TrashSync : public ::testing::Test {
  protected:
    // One Radicale instance is shared by the whole suite. If it fails to start, the pointer stays
    // null and the error is kept, so each test stops in SetUp with the reason.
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
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "Radicale did not start: " << startError_;
        home_ = scratch_.Path() + "/home/";
    }

    // The keyring is out of reach: the password goes to the program folder's file.
    Outcome Agx(std::vector<std::string> args, const std::string& input = "") {
        // The input text is written to a file that becomes the child's standard input, so the
        // password can be typed without a terminal.
        const std::string inPath = scratch_.Path() + "/stdin";
        std::ofstream(inPath, std::ios::binary) << input;
        std::vector<std::string> all{AGX_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, so all must outlive the spawn.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The inherited DBUS_SESSION_BUS_ADDRESS is filtered out below and replaced by a path that
        // does not exist, so the child finds no session bus.
        std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 0, 1 and 2 of the child are redirected to scratch files, which are read back
        // after it exits.
        posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (scratch_.Path() + "/out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch_.Path() + "/err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Outcome outcome;
        pid_t pid = -1;
        if (posix_spawn(&pid, AGX_PATH, &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = ReadAll(scratch_.Path() + "/out");
        outcome.err = ReadAll(scratch_.Path() + "/err");
        return outcome;
    }

    static RadicaleServer* server_;
    static std::string startError_;
    ScratchFolder scratch_;
    std::string home_;
};

RadicaleServer* TrashSync::server_ = nullptr;
std::string TrashSync::startError_;

TEST_F(TrashSync, AServerDeletionGoesToTheTrashAndComesBackEverywhere) {
    DavAccount account;
    account.url = server_->BaseUrl();
    account.user = "alice";
    account.password = "wonder land";
    account.timeoutSeconds = 20;
    // This client acts as the phone, writing to the server directly rather than through agx.
    DavClient phone(account);
    const std::string calendar = server_->BaseUrl() + "alice/casa/";
    ASSERT_TRUE(phone.MakeCollection(calendar, CollectionKind::Calendar, "Casa").Ok());
    const char* titles[] = {"Standup", "Team meeting", "Review"};
    // Creates meetings m0, m1 and m2 on March 1 to 3 under the URLs the client derives from each
    // UID.
    for (int k = 0; k < 3; ++k) {
        const std::string uid = "m" + std::to_string(k) + "@phone";
        ASSERT_TRUE(phone
                        .Create(DavClient::MemberUrlFor(calendar, uid, CollectionKind::Calendar),
                                CollectionKind::Calendar, Meeting(uid, titles[k], k + 1))
                        .Ok());
    }
    // The password is given on standard input, ending with a newline.
    ASSERT_EQ(Agx({"account", "--home", home_, "add", server_->BaseUrl(), "alice"}, "wonder land\n")
                  .status,
              0);
    Outcome synced = Agx({"sync", "--home", home_});
    ASSERT_EQ(synced.status, 0) << synced.out << synced.err;
    // An export to "-" writes to standard output, where the synced meeting must appear.
    ASSERT_NE(Agx({"export", "--home", home_, "calendar", "-"}).out.find("UID:m1@phone"),
              std::string::npos);

    // The phone deletes one meeting; the next sync deletes it here, into the trash.
    const std::string url = DavClient::MemberUrlFor(calendar, "m1@phone", CollectionKind::Calendar);
    ASSERT_TRUE(phone.Remove(url, "").Ok());
    synced = Agx({"sync", "--home", home_});
    ASSERT_EQ(synced.status, 0) << synced.out << synced.err;
    EXPECT_EQ(Agx({"export", "--home", home_, "calendar", "-"}).out.find("UID:m1@phone"),
              std::string::npos);
    // The trash is read directly from the home folder. deletedBySync holds the display name of the
    // collection whose sync removed the item.
    const std::vector<TrashItem> kept = TrashStore(home_).List();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].uid, "m1@phone");
    EXPECT_EQ(kept[0].deletedBySync, "Casa");
    const Outcome listed = Agx({"trash", "--home", home_, "list"});
    // The listing shows the index and kind of the item, then its title and start time; index 1 is
    // used for the restore below.
    EXPECT_NE(listed.out.find("1\tevent\t"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\tTeam meeting, 2027-03-02 09:00\n"), std::string::npos)
        << listed.out;

    const Outcome restored = Agx({"trash", "--home", home_, "restore", "1"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    const std::string here = Agx({"export", "--home", home_, "calendar", "-"}).out;
    for (const char* line : {"UID:m1@phone", "X-PHONE-COLOUR:green", "LOCATION:Room 4"})
        EXPECT_NE(here.find(line), std::string::npos) << line << "\n" << here;

    // The next sync sends it to the server again, once, under its UID.
    synced = Agx({"sync", "--home", home_});
    ASSERT_EQ(synced.status, 0) << synced.out << synced.err;
    // Each member is fetched and its UID extracted, so a duplicate under a different URL would
    // still be counted.
    const DavResult<std::vector<DavMember>> members = phone.ListMembers(calendar);
    ASSERT_TRUE(members.Ok());
    int m1 = 0;
    for (const DavMember& member : members.value) {
        const DavResult<DavResource> got = phone.Get(member.url);
        if (SyncEngine::UidOfResource(got.value.body, member.url, CollectionKind::Calendar) ==
            "m1@phone") {
            ++m1;
            EXPECT_NE(got.value.body.find("X-PHONE-COLOUR:green"), std::string::npos)
                << got.value.body;
        }
    }
    // Three members with m1 appearing once means the restored meeting went back without a copy and
    // the other two were untouched.
    EXPECT_EQ(members.value.size(), 3u);
    EXPECT_EQ(m1, 1);
}

}  // namespace
}  // namespace agendix::testing
