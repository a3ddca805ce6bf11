// The program's non-window parts put together: a fresh folder, a first and a later copy.
#include "AppFakes.h"
#include "app/Program.h"

#include <thread>

namespace agendix::testing {
namespace {

// The built skin packages sit under the build directory; the first test expects exactly two of
// them, default and midnight.
const std::string kBuiltSkins = std::string(AGENDIX_BINARY_DIR) + "/skins";

TEST(CopyInstalledSkins, OnlyIntoAFolderWithoutAnyPackage) {
    const std::string appDir = MakeTempFolder();
    // The result is the number of packages copied.
    EXPECT_EQ(CopyInstalledSkins(appDir, kBuiltSkins), 2);
    EXPECT_TRUE(std::filesystem::exists(appDir + "skins/default.agx"));
    EXPECT_TRUE(std::filesystem::exists(appDir + "skins/midnight.agx"));
    std::filesystem::remove(appDir + "skins/midnight.agx");
    // After the removal, default.agx is still there, so the folder counts as already having a
    // package and nothing is copied back.
    EXPECT_EQ(CopyInstalledSkins(appDir, kBuiltSkins), 0);  // it has one already
    const std::string empty = MakeTempFolder();
    // A source folder that does not exist copies nothing and gives 0.
    EXPECT_EQ(CopyInstalledSkins(empty, appDir + "no-such-folder"), 0);
    std::filesystem::remove_all(empty);
    std::filesystem::remove_all(appDir);
}

TEST(ProgramCore, FirstCopyShowsThisWeekAndALaterCopyBringsItForward) {
    const std::string appDir = MakeTempFolder();
    const std::string instances = MakeTempFolder();
    std::filesystem::create_directories(appDir + "skins");
    std::filesystem::copy_file(kBuiltSkins + "/default.agx", appDir + "skins/default.agx");
    Log log;
    FakeMessageBox messages(log);

    // Both copies are given the same instances folder, and that shared folder is how the later
    // copy finds the first.
    ProgramCore first(appDir, {}, messages, instances);
    ASSERT_EQ(first.StartUp(), 0);
    ASSERT_TRUE(first.ClaimInstance());
    FakeBrowser browser(log, appDir);
    FakeWindow window;
    FakeDialog dialog(log);
    TMain_form& form = first.CreateMainForm(browser, window, dialog);
    form.creazione();
    form.Activated(Activation::FirstShow);
    EXPECT_EQ(log.back(), "load current/TMP.htm");
    EXPECT_NE(ReadFile(appDir + "current/TMP.htm").find("<html"), std::string::npos);
    EXPECT_EQ(first.ActiveSkinInfo().SkinName.empty(), false);

    // Cleared so that the loop below waits for the front request alone.
    window.log.clear();
    {
        // The later copy fails to claim the instance and is destroyed before any polling. What it
        // leaves behind still reaches the first copy.
        ProgramCore later(appDir, {}, messages, instances);
        ASSERT_EQ(later.StartUp(), 0);
        EXPECT_FALSE(later.ClaimInstance());
    }
    // Polls the first copy at most 200 times, 5 ms apart, until its window logs something.
    for (int i = 0; i < 200 && window.log.empty(); ++i) {
        first.PollInstance();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(window.log, (Log{"front"}));

    // Missing windows answer in the dialog; deleting a day's events needs none.
    log.clear();
    bool cancel = false;
    // The form cancels navigation to this page and answers in the dialog with the fixed text
    // below; no window is opened.
    form.WebBrowser1BeforeNavigate2("file://" + appDir + "current/$OPTIONS$", cancel);
    EXPECT_TRUE(cancel);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(),
              "ask Questa funzione non è ancora disponibile:\nla gestione degli skin||");
    std::filesystem::remove_all(appDir);
    std::filesystem::remove_all(instances);
}

}  // namespace
}  // namespace agendix::testing
