// The sync account window, driven by real clicks and keys on a
// virtual display: an address and a user typed, OK, and the account is kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <wx/uiaction.h>

#include "WxTestSupport.h"
#include "core/skins/SkinManagerForm.h"
#include "core/sync/DeletionConfirmations.h"
#include "core/sync/SyncAccounts.h"
#include "core/sync/SyncState.h"
#include "gui/skins/SkinManagerDialog.h"
#include "gui/sync/AccountDialog.h"
#include "gui/ui/MessageDialog.h"
#include "gui/ui/ModalWindow.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::Pump;

// Runs fn on the first shown modal window of type W, once it is up.
template <class W>
void WhenModal(std::function<void(W&)> fn) {
    // The poller sits in a shared_ptr so each queued copy can queue it again. All copies share one
    // function object, which lives as long as a copy is still pending.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* shown = dynamic_cast<W*>(window);
            // A dialog counts only once it is modal and on screen, so fn never runs before
            // ShowModal has started its loop.
            if (shown && shown->IsModal() && shown->IsShownOnScreen()) {
                Pump(150);
                fn(*shown);
                return;
            }
        }
        // Nothing is up yet, so the poll is queued again for the next idle turn. It keeps polling
        // until such a window appears.
        wxTheApp->CallAfter([poll] { (*poll)(); });
    };
    // The first poll runs only when an event loop turns, which here is the modal loop that
    // ShowAccountDialog starts.
    wxTheApp->CallAfter([poll] { (*poll)(); });
}

void RealClick(wxWindow* control) {
    wxUIActionSimulator mouse;
    const wxRect area = control->GetScreenRect();
    // Aims at the control's centre: for a screen rect at left 100 and width 80, x is 140.
    mouse.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2);
    Pump(50);
    mouse.MouseClick();
    Pump(200);
}

void Type(wxWindow* field, const char* text) {
    // The click gives the field the focus, so the simulated keys go to it.
    RealClick(field);
    wxUIActionSimulator().Text(text);
    Pump(200);
}

TEST(AccountDialogTest, AnAccountTypedIsKeptAndTheSkinManagerOffersTheWindow) {
    // The folder name carries the process id, so runs in parallel get separate folders.
    const std::string home =
        (fs::temp_directory_path() / ("agendix_account_" + std::to_string(::getpid()))).string() +
        "/";
    fs::remove_all(home);
    fs::create_directories(home + "current");

    bool refused = false, saved = false;
    // This body runs inside the dialog's modal loop, before ShowAccountDialog returns at the line
    // below.
    WhenModal<AccountDialog>([&](AccountDialog& account) {
        Type(account.userEdit_, "ann");
        RealClick(account.okButton_);  // no address yet
        // Refusal means the dialog stayed open and put up a message.
        refused = account.IsModal() && !account.messageLabel_->GetLabel().empty();
        Type(account.urlEdit_, "https://cloud.example.org/dav/");
        RealClick(account.okButton_);
        saved = !account.IsModal();
        // Ends the dialog if it is still open, so ShowAccountDialog returns and the test cannot
        // hang.
        if (!saved) FinishModal(account, wxID_CANCEL);
    });
    EXPECT_TRUE(ShowAccountDialog(nullptr, home));

    // The skin manager offers the same window.
    {
        // The scope destroys the manager window before the account checks that follow.
        SkinnedMessageDialog messages;
        SkinManagerForm skins(
            home, messages, [] {}, [] { return int32_t(-1); });
        SkinManagerDialog manager(nullptr, skins, home + "current/");
        EXPECT_EQ(manager.accountButton->GetLabel().utf8_string(),
                  "Account di sincronizzazione...");
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(saved);
    std::vector<SyncAccount> accounts;
    std::string error;
    // The accounts are read back from disk, so the save itself is checked, not only the dialog's
    // state.
    ASSERT_TRUE(AccountsFile(home).Load(accounts, error)) << error;
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].url, "https://cloud.example.org/dav/");
    EXPECT_EQ(accounts[0].user, "ann");
    fs::remove_all(home);
}

TEST(AccountDialogTest, ACollectionWaitingForConfirmationIsShownAndConfirmedWithTheButton) {
    const std::string home =
        (fs::temp_directory_path() / ("agendix_held_" + std::to_string(::getpid()))).string() + "/";
    fs::remove_all(home);
    fs::create_directories(home + "current");
    const std::string calendar = "https://cloud.example.org/dav/ann/casa/";
    SyncAccount account;
    account.url = "https://cloud.example.org/dav/";
    account.user = "ann";
    account.collections = {{calendar, CollectionKind::Calendar, "Casa"}};
    std::string error;
    ASSERT_TRUE(AccountsFile(home).Save({account}, error)) << error;
    const std::string why =
        "The server's calendar \"Casa\" is now empty; nothing was deleted here.";
    CollectionSyncState state;
    state.url = calendar;
    // A state marked as held with a reason stands for a calendar waiting for the user's
    // confirmation.
    state.held = why;
    ASSERT_TRUE(SyncStateFile(SyncStateFile::PathIn(home)).Save(state, error)) << error;

    bool shown = false, closed = false;
    WhenModal<AccountDialog>([&](AccountDialog& dialog) {
        std::string label = dialog.messageLabel_->GetLabel().utf8_string();
        std::replace(label.begin(), label.end(), '\n', ' ');  // wrapped to the window
        // rfind at position 0 is a starts-with test: the message must begin with the reason.
        shown = dialog.confirmButton_->IsShown() && label.rfind(why, 0) == 0;
        RealClick(dialog.confirmButton_);
        closed = !dialog.IsModal();
        if (!closed) FinishModal(dialog, wxID_CANCEL);
    });
    EXPECT_TRUE(ShowAccountDialog(nullptr, home));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    // The button's effect is checked on disk: the calendar is now recorded as confirmed in the
    // program folder.
    EXPECT_TRUE(DeletionConfirmations(home).IsConfirmed(calendar));
    fs::remove_all(home);
}

}  // namespace
}  // namespace agendix
