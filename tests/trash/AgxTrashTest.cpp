// agx trash end to end: the built kit over a program folder whose items a sync deleted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "TrashFixture.h"
#include "core/interchange/Interchange.h"
#include "core/sync/BridgeCollections.h"
#include "core/sync/TrashingCollection.h"

// Passed unchanged to each spawned agx.
extern char** environ;

namespace agendix::testing {
namespace {

// status is the exit code, 128 plus the signal for a killed run, or -1 when agx could not be
// started.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Binary mode so the output is compared byte for byte.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// home_ is joined to file names with no separator, so it ends with one.
class AgxTrash : public TrashFolder {
  protected:
    // Runs AGX_PATH with args, waits for it, and returns its status along with whatever it wrote
    // to home_/agx.out and agx.err. Both files are truncated for each run.
    Outcome Agx(std::vector<std::string> args) {
        std::vector<std::string> all{AGX_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outPath = home_ + "agx.out", errPath = home_ + "agx.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        Outcome outcome;
        if (posix_spawn(&pid, AGX_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = ReadFile(outPath);
        outcome.err = ReadFile(errPath);
        return outcome;
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(home_ + name, std::ios::binary) << text;
    }
    // Removes uid through a TrashingCollection over the matching bridge collection, as a sync
    // deletion would, so the item lands in the trash.
    void DeleteBySync(const std::string& uid, TrashKind kind) {
        Interchange stores(home_);
        CalendarBridgeCollection calendar(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        // The cast picks the shared LocalCollection base so one reference can hold either bridge.
        LocalCollection& local =
            kind == TrashKind::Event ? static_cast<LocalCollection&>(calendar) : contacts;
        ASSERT_TRUE(TrashingCollection(local, home_, kind, "Casa").Remove(uid));
    }
};

TEST_F(AgxTrash, ListsRestoresAndEmpties) {
    EXPECT_EQ(Agx({"trash", "--home", home_, "list"}).out, "The trash is empty\n");
    Write("in.ics", SeriesCalendar("series@x") + PlainCalendar("dentist@x", "Dentist"));
    Write("in.vcf", ContactCardText("anna@x"));
    ASSERT_EQ(Agx({"import", "--home", home_, home_ + "in.ics", home_ + "in.vcf"}).status, 0);
    const std::string before = Agx({"export", "--home", home_, "calendar", "-"}).out;
    ASSERT_NE(before.find("UID:series@x"), std::string::npos) << before;
    DeleteBySync("series@x", TrashKind::Event);
    DeleteBySync("anna@x", TrashKind::Contact);
    DeleteBySync("dentist@x", TrashKind::Event);

    // Items are numbered in deletion order and listed newest first. The deletion time changes from
    // run to run, so the regex accepts any date and time.
    const Outcome listed = Agx({"trash", "--home", home_, "list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const std::regex expected(
        "3\tevent\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\tDentist, 2027-03-05 10:30\n"
        "2\tcontact\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\tAnna Bianchi\n"
        "1\tevent\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\tTeam meeting, 2027-03-01 09:00\n");
    EXPECT_TRUE(std::regex_match(listed.out, expected)) << listed.out;

    const Outcome restored = Agx({"trash", "--home", home_, "restore", "1"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, "Restored the event \"Team meeting, 2027-03-01 09:00\".\n");
    const std::string after = Agx({"export", "--home", home_, "calendar", "-"}).out;
    // Restoring item 1 brings back the whole series, including a property from another client and
    // the override with its RECURRENCE-ID.
    for (const char* line :
         {"UID:series@x", "X-OTHER-CLIENT:kept", "RECURRENCE-ID:20270308T090000"})
        EXPECT_NE(after.find(line), std::string::npos) << line << "\n" << after;
    EXPECT_EQ(Agx({"trash", "--home", home_, "restore", "2"}).out,
              "Restored the contact \"Anna Bianchi\".\n");
    EXPECT_NE(Agx({"export", "--home", home_, "contacts", "-"}).out.find("ORG:Studio Bianchi"),
              std::string::npos);

    // A restored item leaves the trash: restoring it again exits 1, writes to stderr, and prints
    // nothing to stdout.
    const Outcome again = Agx({"trash", "--home", home_, "restore", "1"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "agx: trash: there is no item 1 in the trash\n");
    EXPECT_EQ(again.out, "");

    // The event is back by another way (a new import): the trash's copy is not put in twice.
    Write("again.ics", PlainCalendar("dentist@x", "Dentist"));
    ASSERT_EQ(Agx({"import", "--home", home_, home_ + "again.ics"}).status, 0);
    // Restore is refused while the same UID exists again. Item 3 stays in the trash, so empty
    // drops exactly one item.
    const Outcome twice = Agx({"trash", "--home", home_, "restore", "3"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("\"Dentist, 2027-03-05 10:30\" is not restored"), std::string::npos)
        << twice.err;

    EXPECT_EQ(Agx({"trash", "--home", home_, "empty"}).out, "Dropped 1 item from the trash\n");
    EXPECT_EQ(Agx({"trash", "--home", home_, "list"}).out, "The trash is empty\n");
}

TEST_F(AgxTrash, UsageErrorsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"trash"},
        {"trash", "--home", home_},
        {"trash", "--home", home_, "restore"},
        {"trash", "--home", home_, "restore", "1", "2"},
        {"trash", "--home", home_, "list", "x"},
        {"trash", "--home", home_, "shred"},
        {"trash", "--force", "list"},
    };
    for (const auto& args : cases) {
        const Outcome outcome = Agx(args);
        // Every malformed command line must exit 2 with the same usage line; args.back() labels
        // which case failed.
        EXPECT_EQ(outcome.status, 2) << args.back();
        EXPECT_EQ(outcome.err, "agx: usage: agx trash [--home DIR] list|restore ID|empty\n");
    }
}

}  // namespace
}  // namespace agendix::testing
