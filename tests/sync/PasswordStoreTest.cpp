// Passwords stay where only their owner reads them: the keyring, or a private file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "RadicaleServer.h"
#include "core/sync/PasswordStore.h"

namespace agendix::testing {
namespace {

// lstat reports a link itself rather than its target. The mask keeps the permission bits, so 0600
// means owner read and write only; a missing path leaves the zeroed struct and gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Two keys share a server and differ by user; the third has the same user on another server, so
// the tests check that a key uses both parts.
const PasswordKey kAlice{"https://dav.example.org/", "alice"};
const PasswordKey kBob{"https://dav.example.org/", "bob"};
const PasswordKey kAliceElsewhere{"https://other.example.org/dav/", "alice"};

TEST(PasswordFile, KeepsEachAccountsPasswordPrivately) {
    ScratchFolder folder;
    PasswordStore store(folder.Path(), PasswordBackend::File);
    EXPECT_EQ(store.InUse(), PasswordBackend::File);
    std::string error;
    // A store with no file yet loads nothing and reports no error: absence is not a fault.
    EXPECT_EQ(store.Load(kAlice, error), std::nullopt);
    EXPECT_EQ(error, "");

    // Tab, newline and backslash are characters a line- and tab-based file must escape; the
    // non-ASCII letters check that other bytes pass through unchanged.
    const std::string awkward = "tab\there\nnew line \\ back slash ünïcode";
    ASSERT_TRUE(store.Save(kAlice, "wonder land", error)) << error;
    ASSERT_TRUE(store.Save(kBob, awkward, error)) << error;
    ASSERT_TRUE(store.Save(kAliceElsewhere, "other", error)) << error;
    // Saving the same key again replaces its password.
    ASSERT_TRUE(store.Save(kAlice, "changed", error)) << error;

    EXPECT_EQ(store.FilePath(), folder.Path() + "/sync/passwords");
    EXPECT_EQ(ModeOf(store.FilePath()), 0600u);
    EXPECT_EQ(ModeOf(folder.Path() + "/sync"), 0700u);
    // A second object (a later start) reads the same.
    PasswordStore later(folder.Path(), PasswordBackend::File);
    EXPECT_EQ(later.Load(kAlice, error), "changed");
    EXPECT_EQ(later.Load(kBob, error), awkward);
    EXPECT_EQ(later.Load(kAliceElsewhere, error), "other");

    ASSERT_TRUE(later.Remove(kAlice, error)) << error;
    EXPECT_EQ(later.Load(kAlice, error), std::nullopt);
    EXPECT_EQ(later.Load(kBob, error), awkward);
    // Nothing but the file itself is left in the folder (no temporary copies).
    int files = 0;
    // Counting entries catches any temporary file a save left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/sync")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(PasswordFile, AFileOthersCouldReadIsMadePrivateAgain) {
    ScratchFolder folder;
    PasswordStore store(folder.Path(), PasswordBackend::File);
    std::string error;
    ASSERT_TRUE(store.Save(kAlice, "wonder land", error)) << error;
    ::chmod(store.FilePath().c_str(), 0644);
    ::chmod((folder.Path() + "/sync").c_str(), 0755);
    // Reading the loosened file still works and tightens it back to 0600; the folder's mode is
    // checked after the next save.
    EXPECT_EQ(store.Load(kAlice, error), "wonder land") << error;
    EXPECT_EQ(ModeOf(store.FilePath()), 0600u);
    ASSERT_TRUE(store.Save(kBob, "builder", error)) << error;
    EXPECT_EQ(ModeOf(folder.Path() + "/sync"), 0700u);
}

TEST(PasswordFile, ALinkOrADamagedFileIsRefusedWithTheReason) {
    ScratchFolder folder;
    PasswordStore store(folder.Path(), PasswordBackend::File);
    std::string error;
    ASSERT_TRUE(store.Save(kAlice, "wonder land", error)) << error;
    const std::string path = store.FilePath();

    // A link could point the next write anywhere.
    std::filesystem::rename(path, path + ".real");
    // The real file moves aside and a link takes its name, so any use of the path would go through
    // the link.
    std::filesystem::create_symlink(path + ".real", path);
    EXPECT_EQ(store.Load(kAlice, error), std::nullopt);
    EXPECT_EQ(error, "The password file " + path + " is a link; it is not used");
    EXPECT_FALSE(store.Save(kAlice, "x", error));
    // The refused save leaves the link in place.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // remove deletes the link, not the file it points to.
    std::filesystem::remove(path);

    struct Case {
        const char* content;
        std::string error;
    };
    const Case cases[] = {
        {"some other file\n", "The password file " + path + " is not one this program reads"},
        {"agendix-passwords 1\nurl\tuser\n", "The password file " + path + " is damaged at line 2"},
        {"agendix-passwords 1\nu\tv\tp\\x\n",
         "The password file " + path + " is damaged at line 2"},
    };
    for (const Case& c : cases) {
        // Each case rewrites the file as a plain regular file.
        std::ofstream(path, std::ios::trunc) << c.content;
        EXPECT_EQ(store.Load(kAlice, error), std::nullopt) << c.content;
        EXPECT_EQ(error, c.error);
        // Nothing is written over a file that could not be read.
        EXPECT_FALSE(store.Save(kAlice, "x", error));
    }
}

// Runs only inside the private session the next test starts.
TEST(PasswordKeyring, InsideAPrivateSession) {
    // This test needs the private keyring that the next test sets up; run on its own, it skips.
    if (std::getenv("AGENDIX_TEST_PRIVATE_KEYRING") == nullptr)
        GTEST_SKIP() << "started by PasswordKeyring.KeepsThePasswordInTheSecretService";
    ScratchFolder folder;
    // With no backend named, the store picks one itself, and inside the session it must pick the
    // Secret Service.
    PasswordStore store(folder.Path());
    ASSERT_EQ(store.InUse(), PasswordBackend::SecretService);
    std::string error;
    EXPECT_EQ(store.Load(kAlice, error), std::nullopt) << error;
    ASSERT_TRUE(store.Save(kAlice, "wonder land", error)) << error;
    ASSERT_TRUE(store.Save(kBob, "builder", error)) << error;
    // A fresh store reads what the first one saved, so the password lives in the keyring, not in
    // the object.
    EXPECT_EQ(PasswordStore(folder.Path()).Load(kAlice, error), "wonder land") << error;
    EXPECT_EQ(store.Load(kBob, error), "builder");
    EXPECT_EQ(store.Load(kAliceElsewhere, error), std::nullopt);
    ASSERT_TRUE(store.Remove(kAlice, error)) << error;
    EXPECT_EQ(store.Load(kAlice, error), std::nullopt);
    EXPECT_EQ(store.Load(kBob, error), "builder");
    // The keyring holds it: no password file was made.
    EXPECT_FALSE(std::filesystem::exists(store.FilePath()));
}

TEST(PasswordKeyring, KeepsThePasswordInTheSecretService) {
    // A missing tool skips the test instead of failing it.
    for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/gnome-keyring-daemon"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    // A private session bus with a keyring of its own, unlocked with a throwaway password; this
    // test program runs its inner test there.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ScratchFolder home;
    // HOME and XDG_DATA_HOME point into a scratch folder, so the keyring's files land there. The
    // daemon reads its unlock password from stdin, exec reruns this same program with only the
    // inner test, and 2>&1 brings its errors into the captured output.
    const std::string command =
        "HOME=" + home.Path() + " XDG_DATA_HOME=" + home.Path() +
        " AGENDIX_TEST_PRIVATE_KEYRING=1 /usr/bin/dbus-run-session -- sh -c '"
        "printf keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
        "exec \"" +
        self + "\" --gtest_filter=PasswordKeyring.InsideAPrivateSession' 2>&1";
    // popen runs the command through sh and gives its output as a stream.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    const int status = ::pclose(pipe);
    // Exit code 0 alone is not enough: the output must show the inner test passed rather than
    // skipped, as a missing variable would make it.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

}  // namespace
}  // namespace agendix::testing
