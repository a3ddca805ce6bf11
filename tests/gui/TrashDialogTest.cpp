// The "Recently deleted" window through real clicks and keys on a virtual display: opened from
// the skin manager's link, an item chosen and restored by a click, another by Tab and Enter, and
// both are back in the stores with their UIDs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <wx/timer.h>
#include <wx/uiaction.h>

#include "WxTestSupport.h"
#include "core/interchange/Interchange.h"
#include "core/skins/SkinManagerForm.h"
#include "core/sync/BridgeCollections.h"
#include "core/sync/TrashingCollection.h"
#include "gui/skins/SkinManagerDialog.h"
#include "gui/trash/TrashDialog.h"
#include "gui/ui/MessageDialog.h"
#include "gui/ui/ModalWindow.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::Pump;

template <class W>
void WhenModal(std::function<void(W&)> fn) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* shown = dynamic_cast<W*>(window);
            if (shown && shown->IsModal() && shown->IsShownOnScreen()) {
                Pump(150);
                fn(*shown);
                return;
            }
        }
        wxTheApp->CallAfter([poll] { (*poll)(); });
    };
    wxTheApp->CallAfter([poll] { (*poll)(); });
}

// Runs fn on the window of type W once it is shown modally inside another modal window's loop.
// A timer, not a chain of CallAfter: that chain would keep the outer loop from ever reaching the
// click that opens the inner window.
template <class W>
std::unique_ptr<wxTimer> WhenNestedModal(std::function<void(W&)> fn) {
    auto timer = std::make_unique<wxTimer>();
    wxTimer* raw = timer.get();
    raw->Bind(wxEVT_TIMER, [raw, fn](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* shown = dynamic_cast<W*>(window);
            if (shown && shown->IsModal() && shown->IsShownOnScreen()) {
                raw->Stop();
                Pump(150);
                fn(*shown);
                return;
            }
        }
    });
    raw->Start(50);
    return timer;
}

void ClickAt(const wxPoint& point) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(point);
    Pump(50);
    mouse.MouseClick();
    Pump(250);
}

void RealClick(wxWindow* control) {
    const wxRect area = control->GetScreenRect();
    ClickAt(area.GetPosition() + wxPoint(area.GetWidth() / 2, area.GetHeight() / 2));
}

void ClickRow(wxListCtrl* list, long row) {
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect));
    ClickAt(list->ClientToScreen(rect.GetPosition() + wxPoint(20, rect.GetHeight() / 2)));
}

void PressRealKey(int key) {
    wxUIActionSimulator().Char(key);
    Pump(250);
}

std::string Calendar(const std::string& uid) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTART:20270305T103000\r\nDTEND:20270305T113000\r\nSUMMARY:Dentist\r\n"
           "X-OTHER-CLIENT:kept\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string Card(const std::string& uid) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid +
           "\r\nFN:Anna Bianchi\r\nN:Bianchi;Anna;;;\r\nORG:Studio Bianchi\r\nEND:VCARD\r\n";
}

TEST(TrashDialogTest, TheSkinManagersLinkOpensTheListAndRestoreBringsItemsBack) {
    const fs::path folder = testing::MakeTempFolder("agendix_trash_");
    const std::string home = folder.string() + "/";
    fs::create_directories(home + "current");
    fs::copy(testing::BuiltSkins(), home + "skins", fs::copy_options::recursive);
    {
        // Both deleted by a sync.
        Interchange stores(home);
        ASSERT_FALSE(stores.ImportText("in.ics", Calendar("dentist@x")).failed);
        ASSERT_FALSE(stores.ImportText("in.vcf", Card("anna@x")).failed);
        CalendarBridgeCollection calendar(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        ASSERT_TRUE(
            TrashingCollection(calendar, home, TrashKind::Event, "Casa").Remove("dentist@x"));
        ASSERT_TRUE(
            TrashingCollection(contacts, home, TrashKind::Contact, "Casa").Remove("anna@x"));
    }

    int restores = 0;
    bool closedByEscape = false, linkOpened = false, clickedBack = false, tabReachedRestore = false,
         keyedBack = false;
    std::string firstRow, restoreLabel, linkLabel;
    const std::unique_ptr<wxTimer> watch = WhenNestedModal<TrashDialog>([&](TrashDialog& trash) {
        linkOpened = true;
        restoreLabel = trash.restoreButton->GetLabel().utf8_string();
        ASSERT_EQ(trash.itemList->GetItemCount(), 2);
        firstRow = trash.itemList->GetItemText(0).utf8_string();  // the newest
        // The event, by the mouse.
        ClickRow(trash.itemList, 1);
        EXPECT_EQ(trash.itemList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
        RealClick(trash.restoreButton);
        clickedBack = trash.itemList->GetItemCount() == 1;
        // The contact, by the keys: from the list, Tab to Restore, Enter.
        ClickRow(trash.itemList, 0);
        PressRealKey(WXK_TAB);
        tabReachedRestore = wxWindow::FindFocus() == trash.restoreButton;
        PressRealKey(WXK_RETURN);
        keyedBack = trash.itemList->GetItemCount() == 0;
        PressRealKey(WXK_ESCAPE);
        closedByEscape = !trash.IsModal();
        if (trash.IsModal()) FinishModal(trash, wxID_CANCEL);
        // Then the skin manager, once its own loop runs again.
        wxTheApp->CallAfter([] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* manager = dynamic_cast<SkinManagerDialog*>(window);
                    manager && manager->IsModal())
                    FinishModal(*manager, wxID_CANCEL);
        });
    });
    WhenModal<SkinManagerDialog>([&](SkinManagerDialog& manager) {
        linkLabel = manager.trashLink->GetLabel().utf8_string();
        // The click is taken by the window's own loop once this returns: the trash window's
        // loop then runs inside it, as it does for a person.
        const wxRect area = manager.trashLink->GetScreenRect();
        wxUIActionSimulator mouse;
        mouse.MouseMove(area.GetPosition() + wxPoint(area.GetWidth() / 2, area.GetHeight() / 2));
        Pump(100);
        mouse.MouseClick();
    });
    {
        SkinnedMessageDialog messages;
        SkinManagerForm skins(
            home, messages, [] {}, [] { return int32_t(-1); });
        skins.AfterRestore = [&] { ++restores; };
        SkinManagerDialog manager(nullptr, skins, home + "current/");
        manager.ShowSkinManager();
    }
    EXPECT_EQ(linkLabel, "Eliminati di recente");
    EXPECT_TRUE(linkOpened);
    EXPECT_EQ(restoreLabel, "Ripristina");
    EXPECT_EQ(firstRow, "Anna Bianchi");
    EXPECT_TRUE(clickedBack);
    EXPECT_TRUE(tabReachedRestore);
    EXPECT_TRUE(keyedBack);
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(restores, 2);

    Interchange stores(home);
    const std::string event = CalendarBridgeCollection(stores.Calendar()).Get("dentist@x");
    EXPECT_NE(event.find("X-OTHER-CLIENT:kept"), std::string::npos) << event;
    const std::string card = ContactBridgeCollection(stores.Contacts()).Get("anna@x");
    EXPECT_NE(card.find("ORG:Studio Bianchi"), std::string::npos) << card;
    EXPECT_TRUE(TrashStore(home).List().empty());
    fs::remove_all(folder);
}

}  // namespace
}  // namespace agendix
