/*
 * Tests when the program offers to start at login and which page it shows when restored from
 * hiding. The offer is made only at a start that shows the window, and only until
 * RememberStartAtLoginAsked has written the answer to the settings file, which a fresh Settings on
 * that file also reads; a stored value other than the one it writes counts as not yet asked, and
 * other settings survive the write. PageOnRestore is checked against a table: the same calendar
 * day keeps the page as shown, any other day, earlier or later, shows the last page again, and a
 * start page that was asked for wins over both.
 */
#include "core/app/AlwaysRunning.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace agendix {
namespace {
namespace fs = std::filesystem;

class StartAtLoginOfferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name carries the process id; anything left at that path is removed first, so
        // each run starts from an empty folder.
        root_ = fs::temp_directory_path() / ("agendix-offer-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string SettingsFile() const { return (root_ / "settings.ini").string(); }
    fs::path root_;
};

TEST_F(StartAtLoginOfferTest, AskedOnceAtAStartThatShowsTheWindow) {
    Settings settings(SettingsFile());
    EXPECT_FALSE(ShouldOfferStartAtLogin(settings, true)) << "a start in the tray asks nothing";
    EXPECT_TRUE(ShouldOfferStartAtLogin(settings, false));
    ASSERT_TRUE(RememberStartAtLoginAsked(settings));
    EXPECT_FALSE(ShouldOfferStartAtLogin(settings, false));
    // Another start reads the same file.
    EXPECT_FALSE(ShouldOfferStartAtLogin(Settings(SettingsFile()), false));
}

TEST_F(StartAtLoginOfferTest, OtherSettingsStayAndAnOddValueAsksAgain) {
    Settings settings(SettingsFile());
    SetPrintBackground(settings, true);
    // The key is set directly to a value the offer code never writes itself.
    ASSERT_TRUE(settings.Set("Start_At_Login_Asked", "maybe"));
    EXPECT_TRUE(ShouldOfferStartAtLogin(settings, false));
    ASSERT_TRUE(RememberStartAtLoginAsked(settings));
    EXPECT_TRUE(PrintBackgroundEnabled(settings));
    EXPECT_FALSE(ShouldOfferStartAtLogin(settings, false));
}

struct RestoreCase {
    const char* name;
    bool startPageAsked;
    DateParts hiddenOn;
    TimeParts hiddenAt;
    DateParts today;
    TimeParts now;
    RestorePage expected;
};

TEST(PageOnRestoreTest, TheDayChangedWhileHiddenMakesThePageAgainFirst) {
    const RestoreCase cases[] = {
        {"same minute",
         false,
         {2026, 12, 13},
         {9, 0},
         {2026, 12, 13},
         {9, 0},
         RestorePage::AsShown},
        {"later the same day",
         false,
         {2026, 12, 13},
         {0, 0},
         {2026, 12, 13},
         {23, 59, 59},
         RestorePage::AsShown},
        {"past midnight",
         false,
         {2026, 12, 13},
         {23, 59, 59},
         {2026, 12, 14},
         {0, 0},
         RestorePage::LastAgain},
        {"past new year",
         false,
         {2026, 12, 31},
         {22, 0},
         {2027, 1, 1},
         {8, 0},
         RestorePage::LastAgain},
        {"clock set back a day",
         false,
         {2026, 12, 13},
         {8, 0},
         {2026, 12, 12},
         {8, 0},
         RestorePage::LastAgain},
        {"open asks the start page",
         true,
         {2026, 12, 13},
         {9, 0},
         {2026, 12, 13},
         {9, 5},
         RestorePage::Start},
        {"open after midnight",
         true,
         {2026, 12, 13},
         {23, 0},
         {2026, 12, 14},
         {1, 0},
         RestorePage::Start},
    };
    // Each failing case is reported under its name.
    for (const RestoreCase& c : cases)
        EXPECT_EQ(PageOnRestore(c.startPageAsked, EncodeDateTime(c.hiddenOn, c.hiddenAt),
                                EncodeDateTime(c.today, c.now)),
                  c.expected)
            << c.name;
}

}  // namespace
}  // namespace agendix
