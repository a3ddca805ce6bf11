// Settings file, starting programs without a shell, and reading urls.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/app/Url.h"
#include "core/platform/Settings.h"
#include "core/platform/Shell.h"
#include "support/AppFakes.h"

namespace agendix::testing {
namespace {

// A new temp folder has no settings.ini, so Get returns its fallback and PrintBackgroundEnabled is
// false. The first SetPrintBackground creates the file with only its own line, and the second call
// rewrites that line instead of adding another.
TEST(Settings, MissingFileReadsAsFallbackAndSetCreatesIt) {
    const std::string folder = MakeTempFolder();
    Settings settings(SettingsPath(folder));
    EXPECT_EQ(settings.Get("Print_Background", "none"), "none");
    EXPECT_FALSE(PrintBackgroundEnabled(settings));
    SetPrintBackground(settings, true);
    // The path is built as folder + "settings.ini", so the test relies on MakeTempFolder returning
    // the folder with a trailing separator, and on SettingsPath naming that same file.
    EXPECT_EQ(ReadFile(folder + "settings.ini"), "Print_Background=yes\n");
    EXPECT_TRUE(PrintBackgroundEnabled(settings));
    SetPrintBackground(settings, false);
    EXPECT_FALSE(PrintBackgroundEnabled(settings));
    EXPECT_EQ(ReadFile(folder + "settings.ini"), "Print_Background=no\n");
    std::filesystem::remove_all(folder);
}

// The file starts with a comment and a spaced "Other = 5". Get trims the spaces to give "5". A Set
// must leave both lines byte for byte and change only the Print_Background line.
TEST(Settings, SetKeepsOtherLinesAndOnlyYesCounts) {
    const std::string folder = MakeTempFolder();
    const std::string path = SettingsPath(folder);
    WriteFile(path, "# mine\nOther = 5\nPrint_Background=Yes\n");
    Settings settings(path);
    EXPECT_EQ(settings.Get("Other"), "5");
    EXPECT_FALSE(PrintBackgroundEnabled(settings));  // "Yes" is not "yes"
    SetPrintBackground(settings, true);
    EXPECT_EQ(ReadFile(path), "# mine\nOther = 5\nPrint_Background=yes\n");
    // Each entry is one line of the file, so a newline in a key or a value would split it into
    // two. Set refuses both cases and returns false.
    EXPECT_FALSE(settings.Set("Bad\nKey", "x"));
    EXPECT_FALSE(settings.Set("Key", "two\nlines"));
    std::filesystem::remove_all(folder);
}

// The folder does not exist, so the write fails. SetPrintBackground does not report the failure,
// and nothing is kept in memory: the value still reads as disabled afterwards.
TEST(Settings, UnwritableFolderFailsQuietly) {
    Settings settings("/nonexistent-folder-of-agendix/settings.ini");
    EXPECT_FALSE(settings.Set("Print_Background", "yes"));
    SetPrintBackground(settings, true);
    EXPECT_FALSE(PrintBackgroundEnabled(settings));
}

// SpawnDetached returns before the child has run, so this polls up to 200 times at 10 ms each,
// about two seconds, before giving up.
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Shell, ArgumentReachesTheProgramAsOneWordWithoutAShell) {
    const std::string folder = MakeTempFolder();
    // Through a command interpreter this would touch "a" and "b" and run the rest.
    const std::string odd = folder + "a b; touch c && echo $(id) `id` > d";
    // The argument list is passed as given, with argv[0] first, so the whole odd name reaches
    // touch as a single argument.
    ASSERT_TRUE(SpawnDetached("touch", {"touch", odd}));
    EXPECT_TRUE(WaitForFile(odd));
    // The extra pause gives any command a shell would have run time to leave files behind. Exactly
    // one entry in the folder shows that only the single odd-named file was made.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove_all(folder);
}

TEST(Shell, MissingProgramIsReported) {
    // A program not found and an empty argument list both make SpawnDetached return false, and
    // Open fails on an empty target.
    EXPECT_FALSE(SpawnDetached("agendix-no-such-program", {"agendix-no-such-program"}));
    EXPECT_FALSE(SpawnDetached("touch", {}));
    XdgShell shell;
    EXPECT_FALSE(shell.Open(""));
}

// A folder with an executable, a file that is not one and a desktop entry.
class StartFolder : public ::testing::Test {
  protected:
    // bin holds a runnable script and a plain file without the execute bit. data/applications
    // holds a desktop entry. Each program touches its own marker file in folder, quoted because
    // the marker names contain a space, so a test can tell which one ran.
    StartFolder() : folder(MakeTempFolder()), bin(folder + "bin"), data(folder + "data") {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(data + "/applications");
        WriteFile(bin + "/agendix-tool", "#!/bin/sh\ntouch '" + folder + "tool ran'\n");
        chmod((bin + "/agendix-tool").c_str(), 0755);
        WriteFile(bin + "/agendix-plain", "not a program\n");
        WriteFile(data + "/applications/agendix-entry.desktop",
                  "[Desktop Entry]\nType=Application\nName=Entry\nExec=touch '" + folder +
                      "entry ran'\n");
    }
    // Removing folder also removes bin and data, which is why a test that changes into bin must
    // change back out first.
    ~StartFolder() override { std::filesystem::remove_all(folder); }

    std::string folder, bin, data;
};

TEST_F(StartFolder, ProgramNamesAreLookedUpOnPathThenAmongDesktopEntries) {
    const std::string entry = data + "/applications/agendix-entry.desktop";
    struct Case {
        std::string name;
        StartPlan::Kind kind;
        std::string path;
    };
    const Case cases[] = {
        {"agendix-tool", StartPlan::Executable, bin + "/agendix-tool"},
        {"agendix-entry", StartPlan::DesktopEntry, entry},
        {"agendix-entry.desktop", StartPlan::DesktopEntry, entry},
        {"agendix-plain", StartPlan::Open, ""},        // not executable
        {bin + "/agendix-tool", StartPlan::Open, ""},  // a path, not a name
        {"../bin/agendix-tool", StartPlan::Open, ""},
        {"../applications/agendix-entry", StartPlan::Open, ""},
        {"https://example.com/", StartPlan::Open, ""},
        {"", StartPlan::Open, ""},
    };
    for (const Case& c : cases) {
        // The search path starts with a missing folder, so lookup must skip it. Desktop entries
        // are looked for under applications/ of the given data folders. Names with a slash, URLs
        // and the empty string all fall back to Open with an empty path.
        const StartPlan plan = PlanStart(c.name, "/nonexistent:" + bin, {folder, data});
        EXPECT_EQ(plan.kind, c.kind) << c.name;
        EXPECT_EQ(plan.path, c.path) << c.name;
    }
    // Empty and relative entries of PATH (the current folder) are not searched.
    ASSERT_EQ(chdir(bin.c_str()), 0);
    // With bin as the current folder, the empty entry, "." and "bin" would all resolve to bin.
    // Getting Open here shows that only absolute entries are searched.
    EXPECT_EQ(PlanStart("agendix-tool", ":.:bin", {}).kind, StartPlan::Open);
    // This moves out of bin before the fixture destructor deletes it.
    ASSERT_EQ(chdir("/"), 0);
}

// Start takes PATH and XDG_DATA_HOME from the process environment. The test therefore points both
// at the fixture, then restores them, because the environment is shared by every later test.
TEST_F(StartFolder, StartRunsAnExecutableOrADesktopEntry) {
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::string oldDataHome = dataHome ? dataHome : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    XdgShell shell;
    EXPECT_TRUE(shell.Start("agendix-tool"));
    EXPECT_TRUE(WaitForFile(folder + "tool ran"));
    EXPECT_TRUE(shell.Start("agendix-entry"));
    EXPECT_TRUE(WaitForFile(folder + "entry ran"));
    // EXPECT failures do not return early, so the restore always runs. XDG_DATA_HOME is unset
    // again if it was unset at the start.
    setenv("PATH", oldPath.c_str(), 1);
    if (dataHome)
        setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// Only the file scheme is decoded, and its name is matched without regard to case. %3C becomes
// '<', while a lone trailing % or a pair that is not hex stays as written. http urls and plain
// paths keep their escapes.
TEST(Url, DecodesOnlyFileUrls) {
    const std::pair<std::string, std::string> cases[] = {
        {"file:///home/a%20b/current/$C_START%3Cprog%3E",
         "file:///home/a b/current/$C_START<prog>"},
        {"FILE:///x/%c3%a8.htm", "FILE:///x/\xc3\xa8.htm"},
        {"file:///x/100%", "file:///x/100%"},
        {"file:///x/%zz%4", "file:///x/%zz%4"},
        {"http://example.com/a%20b", "http://example.com/a%20b"},
        {"/plain/path%20x", "/plain/path%20x"},
    };
    for (const auto& [url, decoded] : cases) EXPECT_EQ(DecodeUrl(url), decoded) << url;
}

// UrlLocalPath gives a path only for a file url with an empty or localhost host, or for an
// absolute plain path. Another host, a drive path, another scheme or a bare name gives an empty
// string.
TEST(Url, FileNamePartAndLocalPath) {
    struct Case {
        std::string url, fileName, localPath;
    };
    const Case cases[] = {
        {"file:///home/u/current/$FOO", "$FOO", "/home/u/current/$FOO"},
        {"file:///home/u/$FOO/page.htm", "page.htm", "/home/u/$FOO/page.htm"},
        {"file://localhost/home/u/p.htm", "p.htm", "/home/u/p.htm"},
        {"file://server/share/p.htm", "p.htm", ""},
        {"/home/u/p.htm", "p.htm", "/home/u/p.htm"},
        {"C:\\agendix\\current\\$FOO", "$FOO", ""},
        {"about:$FOO", "$FOO", ""},
        {"http://example.com/x/$FOO", "//example.com/x/$FOO", ""},
        {"page.htm", "page.htm", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlFileName(c.url), c.fileName) << c.url;
        EXPECT_EQ(UrlLocalPath(c.url), c.localPath) << c.url;
    }
}

}  // namespace
}  // namespace agendix::testing
