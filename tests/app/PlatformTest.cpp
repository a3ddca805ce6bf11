// Settings file, starting programs without a shell, and reading urls.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "AppFakes.h"
#include "app/Url.h"
#include "platform/Settings.h"
#include "platform/Shell.h"

namespace agendix::testing {
namespace {

TEST(Settings, MissingFileReadsAsFallbackAndSetCreatesIt) {
    const std::string folder = MakeTempFolder();
    // The file reads below show that SettingsPath(folder) is the folder followed by settings.ini.
    // The file does not exist yet.
    Settings settings(SettingsPath(folder));
    // The second argument of Get is what comes back when the key is absent.
    EXPECT_EQ(settings.Get("Print_Background", "none"), "none");
    EXPECT_FALSE(PrintBackgroundEnabled(settings));
    SetPrintBackground(settings, true);
    // On a missing file, Set creates it with a single key=value line, and the flag is written as
    // yes or no.
    EXPECT_EQ(ReadFile(folder + "settings.ini"), "Print_Background=yes\n");
    EXPECT_TRUE(PrintBackgroundEnabled(settings));
    SetPrintBackground(settings, false);
    EXPECT_FALSE(PrintBackgroundEnabled(settings));
    EXPECT_EQ(ReadFile(folder + "settings.ini"), "Print_Background=no\n");
    std::filesystem::remove_all(folder);
}

TEST(Settings, SetKeepsOtherLinesAndOnlyYesCounts) {
    const std::string folder = MakeTempFolder();
    const std::string path = SettingsPath(folder);
    // The file starts with a comment line and spaces around the equals sign. The Set below must
    // keep both lines byte for byte and replace only the Print_Background value.
    WriteFile(path, "# mine\nOther = 5\nPrint_Background=Yes\n");
    Settings settings(path);
    // Spaces around the separator are dropped on reading, so "Other = 5" reads as 5.
    EXPECT_EQ(settings.Get("Other"), "5");
    EXPECT_FALSE(PrintBackgroundEnabled(settings));  // "Yes" is not "yes"
    SetPrintBackground(settings, true);
    EXPECT_EQ(ReadFile(path), "# mine\nOther = 5\nPrint_Background=yes\n");
    // A key or value with a newline in it is refused, because it would split one entry over two
    // lines of the file.
    EXPECT_FALSE(settings.Set("Bad\nKey", "x"));
    EXPECT_FALSE(settings.Set("Key", "two\nlines"));
    std::filesystem::remove_all(folder);
}

TEST(Settings, UnwritableFolderFailsQuietly) {
    Settings settings("/nonexistent-folder-of-agendix/settings.ini");
    // The folder does not exist, so Set returns false rather than throwing, and the flag still
    // reads as off afterwards.
    EXPECT_FALSE(settings.Set("Print_Background", "yes"));
    SetPrintBackground(settings, true);
    EXPECT_FALSE(PrintBackgroundEnabled(settings));
}

// Checks up to 200 times with 10 ms sleeps, so it gives up after about two seconds.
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
    // The whole path is a single argument. touch creates exactly that one file only when nothing
    // splits the path into words or expands it.
    ASSERT_TRUE(SpawnDetached("touch", {"touch", odd}));
    EXPECT_TRUE(WaitForFile(odd));
    // The short extra wait gives any stray command time to create its files before the folder is
    // counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Exactly one entry, the file with the odd name, may be in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove_all(folder);
}

TEST(Shell, MissingProgramIsReported) {
    EXPECT_FALSE(SpawnDetached("agendix-no-such-program", {"agendix-no-such-program"}));
    // An empty argument list is refused, even though the program exists.
    EXPECT_FALSE(SpawnDetached("touch", {}));
    XdgShell shell;
    EXPECT_FALSE(shell.Open(""));
}

TEST(Url, DecodesOnlyFileUrls) {
    // Only file urls are percent-decoded, whatever the case of the scheme. A bare % or an escape
    // that is invalid or cut short, such as %zz or %4, stays as written. Other schemes and plain
    // paths come back unchanged.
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

TEST(Url, FileNamePartAndLocalPath) {
    struct Case {
        std::string url, fileName, localPath;
    };
    // A local path comes only from a file url with an empty or localhost host, or from a plain
    // absolute path; every other case gives an empty path. The file name is the last segment,
    // except for the about and http cases, which keep everything after the scheme's colon.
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
