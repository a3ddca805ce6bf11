/*
 * Tests the autostart helpers in a temporary folder of the test process's own. The tests check
 * where the entry file goes according to the environment, and that switching on writes a desktop
 * entry that starts the program with /minimize while switching off removes it. They also check how
 * the program path and an optional data folder are quoted into the Exec line, that entries the
 * user disabled read as off, and that values holding a line break are refused before anything is
 * written.
 */
#include "core/app/Autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace agendix {
namespace {
namespace fs = std::filesystem;

class AutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the folder name keeps parallel test processes apart, and remove_all
        // clears whatever an earlier run with the same id left behind.
        root_ = fs::temp_directory_path() / ("agendix-autostart-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Only root_ exists at this point, so SetAutostart has to create the config/autostart
        // folders itself when switching on.
        entry_ = (root_ / "config/autostart/agendix.desktop").string();
    }
    void TearDown() override { fs::remove_all(root_); }
    // Returns the whole entry file as text, or an empty string when the file cannot be opened.
    std::string Read() const {
        std::ifstream in(entry_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path root_;
    std::string entry_;
};

TEST_F(AutostartTest, EntryPathFollowsXdgConfigHomeThenHome) {
    // setenv may invalidate what getenv returned, so both values are copied into strings before
    // anything is changed.
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(AutostartEntryPath(), "/x/conf/autostart/agendix.desktop");
    // A relative XDG_CONFIG_HOME is ignored and the path falls back to HOME/.config, exactly as
    // when the variable is unset.
    setenv("XDG_CONFIG_HOME", "relative/not/allowed", 1);
    EXPECT_EQ(AutostartEntryPath(), "/home/u/.config/autostart/agendix.desktop");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutostartEntryPath(), "/home/u/.config/autostart/agendix.desktop");
    // Restores the caller's environment, unsetting a variable that was absent, so later tests in
    // the same process see it unchanged; EXPECT failures do not return early, so this always runs.
    savedXdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST_F(AutostartTest, SwitchingOnWritesAnEntryThatStartsInTheTrayAndOffRemovesIt) {
    std::string error;
    // No file at all reads as off.
    EXPECT_FALSE(IsAutostartOn(entry_));
    ASSERT_TRUE(SetAutostart(entry_, true, "/opt/agendix/bin/agendix", error)) << error;
    EXPECT_TRUE(IsAutostartOn(entry_));
    const std::string text = Read();
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/agendix/bin/agendix\" /minimize\n"), std::string::npos);
    ASSERT_TRUE(SetAutostart(entry_, false, "", error)) << error;
    EXPECT_FALSE(fs::exists(entry_));
    EXPECT_FALSE(IsAutostartOn(entry_));
    // Removing an entry that is already gone still succeeds.
    EXPECT_TRUE(SetAutostart(entry_, false, "", error)) << "switching off twice is no error";
}

TEST_F(AutostartTest, ExecArgumentIsQuotedByTheDesktopEntryRules) {
    // Each expected line is a C++ literal: in the file, % is doubled, and $, " and ` get a
    // backslash, with every backslash then doubled. For example, /p/a"b ends up as "/p/a\\"b" in
    // the file.
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/home/a b/agendix", "Exec=\"/home/a b/agendix\" /minimize"},
        {"/p/100%/agendix", "Exec=\"/p/100%%/agendix\" /minimize"},
        {"/p/$HOME/agendix", "Exec=\"/p/\\\\$HOME/agendix\" /minimize"},
        {"/p/a\"b", "Exec=\"/p/a\\\\\"b\" /minimize"},
        {"/p/a\\b", "Exec=\"/p/a\\\\\\\\b\" /minimize"},
        {"/p/`x`", "Exec=\"/p/\\\\`x\\\\`\" /minimize"},
    };
    for (const Case& c : cases) {
        // The surrounding newlines make the Exec line match as a whole line, not as part of a
        // longer one.
        EXPECT_NE(AutostartEntryText(c.path).find(std::string("\n") + c.exec + "\n"),
                  std::string::npos)
            << c.path << "\n"
            << AutostartEntryText(c.path);
    }
}

// A copy on a folder of its own names it in the entry, quoted by the same rules.
TEST_F(AutostartTest, AFolderOfItsOwnGoesIntoTheEntry) {
    struct Case {
        const char* folder;
        const char* exec;
    } cases[] = {
        {"", "Exec=\"/opt/agendix\" /minimize"},
        {"/srv/dati/", "Exec=env \"AGENDIX_HOME=/srv/dati/\" \"/opt/agendix\" /minimize"},
        {"/home/a b/Agenda 100%/",
         "Exec=env \"AGENDIX_HOME=/home/a b/Agenda 100%%/\" \"/opt/agendix\" /minimize"},
        {"/p/$x\"y/", "Exec=env \"AGENDIX_HOME=/p/\\\\$x\\\\\"y/\" \"/opt/agendix\" /minimize"},
    };
    for (const Case& c : cases) {
        // An empty folder keeps the plain Exec line. Any other folder puts env and a quoted
        // AGENDIX_HOME=folder argument before the quoted program.
        const std::string text = AutostartEntryText("/opt/agendix", c.folder);
        EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos)
            << c.folder << "\n"
            << text;
    }
    std::string error;
    ASSERT_TRUE(SetAutostart(entry_, true, "/opt/agendix", error, "/srv/dati/")) << error;
    std::ifstream in(entry_);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // The file written by SetAutostart is byte for byte the text AutostartEntryText builds.
    EXPECT_EQ(written, AutostartEntryText("/opt/agendix", "/srv/dati/"));
    // A line break in the folder is refused like one in the program path.
    EXPECT_FALSE(SetAutostart(entry_, true, "/opt/agendix", error, "/srv/x\nExec=evil/"));
}

TEST_F(AutostartTest, AnEntryTheUserDisabledCountsAsOff) {
    // Each pass rewrites the whole file, and the "True" spelling shows the Hidden value is
    // compared case-insensitively.
    for (const char* line : {"Hidden=true", "Hidden=True", "X-GNOME-Autostart-enabled=false"}) {
        // The folders must be made here, because SetAutostart is not called in this test.
        fs::create_directories(fs::path(entry_).parent_path());
        std::ofstream(entry_) << "[Desktop Entry]\nType=Application\nExec=agendix\n"
                              << line << "\n";
        EXPECT_FALSE(IsAutostartOn(entry_)) << line;
    }
}

TEST_F(AutostartTest, APathWithALineBreakIsRefusedAndNothingWritten) {
    std::string error;
    // The refusal must come with a message and must leave no file behind.
    EXPECT_FALSE(SetAutostart(entry_, true, "/tmp/x\nExec=evil", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(entry_));
}

}  // namespace
}  // namespace agendix
