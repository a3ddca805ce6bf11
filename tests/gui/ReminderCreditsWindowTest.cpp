// The reminder alert and the credits window on a virtual display: what they show, the alert's
// hand-over and timer, the hidden word typed into the credits window. With
// AGENDIX_SCREENSHOT_DIR set, each window is saved there as it is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "WxTestSupport.h"
#include "core/pages/TemplateSet.h"
#include "core/skins/SkinActivation.h"
#include "core/skins/SkinInfo.h"
#include "gui/agenda/AgendaWindows.h"
#include "gui/agenda/EventEditorWindow.h"
#include "gui/agenda/ReminderWindow.h"
#include "gui/app/CreditsWindow.h"
#include "support/RecordingDialog.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::GrabScreen;
using testing::Pump;
using testing::PumpUntil;

using testing::RecordingDialog;

void SaveShot(wxWindow* window, const std::string& name) {
    const char* folder = std::getenv("AGENDIX_SCREENSHOT_DIR");
    if (!folder) return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    GrabScreen(window->GetScreenRect())
        .SaveFile(std::string(folder) + "/" + name, wxBITMAP_TYPE_PNG);
}

class SilentReporter final : public StartupReporter {
  public:
    void ShowError(const std::string& text) override { ADD_FAILURE() << text; }
};

// A program folder with the test home's skins, the current one activated, and no day yet.
class ProgramFolder {
  public:
    ProgramFolder() {
        root_ = fs::temp_directory_path() / ("agendix_gui_popup_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "day");
        const char* home = std::getenv("AGENDIX_HOME");
        if (home && fs::is_directory(fs::path(home) / "skins"))
            fs::copy(fs::path(home) / "skins", root_ / "skins", fs::copy_options::recursive);
        SilentReporter reporter;
        if (ProvisionFolders(AppDir(), reporter)) {
            TemplateSet templates;
            SkinInfo info;
            ActivateSkin(AppDir(), templates, info);
        }
    }
    ~ProgramFolder() { fs::remove_all(root_); }
    std::string AppDir() const { return root_.string() + "/"; }

  private:
    fs::path root_;
};

template <typename Window>
Window* OpenWindowOf() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<Window*>(window); found && found->IsShown()) return found;
    return nullptr;
}

// Runs check on the window of type Window once it is shown modally (polled by a timer, which
// the modal loop serves).
template <typename Window>
class WhenShown {
  public:
    explicit WhenShown(std::function<void(Window*)> check) : check_(std::move(check)) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            Window* window = OpenWindowOf<Window>();
            if (!window || !window->IsModal() || done_) return;
            done_ = true;
            timer_.Stop();
            Pump(300);  // painted
            check_(window);
        });
        timer_.Start(20);
    }
    bool Done() const { return done_; }

  private:
    std::function<void(Window*)> check_;
    wxTimer timer_;
    bool done_ = false;
};

// Runs what was posted with CallAfter.
void RunPosted() {
    for (int k = 0; k < 10; ++k) {
        wxTheApp->ProcessPendingEvents();
        Pump(10);
    }
}

// Real input through the X server, as a user gives it. Without a window manager nothing moves
// the keyboard to a window: TakeKeyboard gives it the X focus, as a click would with one.
class User {
  public:
    void TakeKeyboard(wxWindow* window) {
        window->Raise();
        Pump(200);
    }
    void Click(wxWindow* window) {
        sim_.MouseMove(window->GetScreenPosition() +
                       wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
        Pump(50);
        sim_.MouseClick();
        Pump(200);
    }
    void Type(const char* text) {
        sim_.Text(text);
        Pump(100);
    }
    void Key(int key) {
        sim_.Char(key);
        Pump(100);
    }

  private:
    wxUIActionSimulator sim_;
};

// The day of the tests below: one event of 08:00 with a reminder, due at 09:00.
struct DueEvent {
    DueEvent() : days(folder.AppDir()), clock(EncodeDate(2026, 12, 12) + EncodeTime(9, 0, 0)) {
        EventRecord event;
        event.Id.assign("0112-12-2026");
        event.Start = EncodeDate(2026, 12, 12) + EncodeTime(8, 0, 0);
        event.End = event.Start;
        event.Notify = 1;
        event.Title.assign("Colazione");
        days.DayEvents = {event};
        EXPECT_EQ(days.SaveDayEvents("12-12-2026"), kDaySaved);
    }
    ProgramFolder folder;
    DayStore days;
    FixedClock clock;
    FixedRegionalSettings regional;
    std::vector<AlertTarget> opened;
};

// A window in which the user types, with no modal window of the program open: the alert that
// falls due in the middle comes on top, and every key still lands in the field.
TEST(ReminderWindowOnScreen, AlertNeverTakesTheKeyboardFromTheWindowBeingTypedIn) {
    DueEvent due;
    wxFrame frame(nullptr, wxID_ANY, "main", wxPoint(150, 100), wxSize(500, 300));
    auto* field = new wxTextCtrl(&frame, wxID_ANY, "", wxPoint(10, 10), wxSize(400, 30));
    ReminderWindow reminders(
        due.folder.AppDir(), due.days, &frame,
        [&](const AlertTarget& t) { due.opened.push_back(t); }, due.clock, due.regional);
    frame.Show();
    User user;
    user.TakeKeyboard(&frame);
    user.Click(field);

    // The keys come in steps from a timer, so that they go on even if the alert held a loop of
    // its own; the check runs after the first step.
    const char* steps[] = {"Dent", "ista ", "domani ", "alle ", "nove"};
    std::size_t next = 0;
    wxTimer typing;
    typing.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (next == std::size(steps)) return;
        user.Type(steps[next++]);
        if (next == 1) wxTheApp->CallAfter([&] { reminders.CheckNow(); });
        if (next == std::size(steps) && reminders.Window().IsModal())
            reminders.Window().EndModal(wxID_CANCEL);
    });
    typing.Start(300);
    EXPECT_TRUE(PumpUntil([&] { return next == std::size(steps); }, 8000));
    typing.Stop();
    Pump(300);
    RunPosted();
    EXPECT_EQ(field->GetValue(), "Dentista domani alle nove");
    EXPECT_TRUE(reminders.Window().IsShown());
    EXPECT_TRUE(due.opened.empty());
    EXPECT_EQ(wxWindow::FindFocus(), field);
    reminders.Window().Withdraw();
}

// Keys reach the alert's buttons only once it has been up, with the keyboard, for its guard time.
TEST(ReminderWindowOnScreen, AlertTakesKeysOnlyAfterItsGuardTime) {
    DueEvent due;
    ReminderWindow reminders(
        due.folder.AppDir(), due.days, nullptr,
        [&](const AlertTarget& t) { due.opened.push_back(t); }, due.clock, due.regional);
    reminders.CheckNow();
    ReminderDialog& alert = reminders.Window();
    ASSERT_TRUE(alert.IsShown());
    User user;
    user.TakeKeyboard(&alert);
    user.Key(WXK_RETURN);
    user.Key(WXK_SPACE);
    Pump(400);
    EXPECT_TRUE(alert.IsShown());
    Pump(kAlertKeyGuardMilliseconds);
    user.Key(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return !alert.IsShown(); }, 2000));
    RunPosted();
    ASSERT_EQ(due.opened.size(), 1u);
    EXPECT_EQ(due.opened[0].Ref, "0112-12-2026");
}

// Typing a new event's title while the alert falls due: the alert waits for the editor to close,
// one already up goes away when the editor opens, and every key lands in the title.
TEST(ReminderWindowOnScreen, EventEditorKeepsTheKeysWhileAnAlertFallsDue) {
    DueEvent due;
    SetDefaultRegional(&due.regional);
    RecordingDialog dialog;  // no message expected
    // The main window, as in the program: it owns the editor and the alert.
    wxFrame main(nullptr, wxID_ANY, "main", wxPoint(150, 100), wxSize(500, 300));
    main.Show();
    AgendaWindows agenda(due.folder.AppDir(), due.days, dialog, &main);
    ReminderWindow reminders(
        due.folder.AppDir(), due.days, &main,
        [&](const AlertTarget& t) { due.opened.push_back(t); }, due.clock, due.regional);
    ReminderDialog& alert = reminders.Window();
    reminders.CheckNow();
    ASSERT_TRUE(alert.AlertUp());  // up before the editor opens
    Pump(300);

    bool alertWhileEditing = true;
    agenda.EventWindowShown = [&](EventEditorWindow& w) {
        User user;
        alertWhileEditing = alert.AlertUp();
        user.TakeKeyboard(&w);
        user.Click(w.titleEdit);
        user.Type("Riunione");
        reminders.CheckNow();  // due now, with the editor open
        alertWhileEditing = alertWhileEditing || alert.AlertUp();
        user.Type(" di reparto");
        Pump(300);
        alertWhileEditing = alertWhileEditing || alert.AlertUp();
        user.Click(w.okButton);
    };
    EXPECT_EQ(agenda.NewEventForDate(EncodeDate(2026, 12, 13)), 1);
    EXPECT_FALSE(alertWhileEditing);
    EXPECT_TRUE(due.opened.empty());
    due.days.LoadDay("13-12-2026", false, false);
    ASSERT_EQ(due.days.DayEvents.size(), 1u);
    EXPECT_EQ(due.days.DayEvents[0].Title.str(), "Riunione di reparto");

    // Once the editor is closed the alert comes back at the next check.
    EXPECT_TRUE(reminders.Timer().IsRunning());
    reminders.CheckNow();
    EXPECT_TRUE(alert.AlertUp());
    alert.Withdraw();
    EXPECT_EQ(dialog.texts, std::vector<std::string>{});
    SetDefaultRegional(nullptr);
}

TEST(ReminderWindowOnScreen, DueEventIsShownAndAcceptedOnesAreHandedOverAfterTheCheck) {
    ProgramFolder folder;
    DayStore days(folder.AppDir());
    const DateTime start = EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0);
    EventRecord event;
    event.Id.assign("0412-12-2026");
    event.Start = start;
    event.End = start + 1.0 / 24;
    event.Notify = 1;
    event.Advance = 15;
    event.Title.assign("Riunione di reparto");
    event.Description.assign("Sala 3, secondo piano\r\nportare il bilancio");
    days.DayEvents = {event};
    ASSERT_EQ(days.SaveDayEvents("12-12-2026"), kDaySaved);

    FixedClock clock(start - 0.5 / 24);  // 09:30
    FixedRegionalSettings regional;
    std::vector<AlertTarget> opened;
    ReminderWindow reminders(
        folder.AppDir(), days, nullptr, [&](const AlertTarget& t) { opened.push_back(t); }, clock,
        regional);
    EXPECT_TRUE(reminders.Timer().IsRunning());
    EXPECT_EQ(reminders.Timer().GetInterval(), 60000);

    reminders.CheckNow();  // not due yet
    EXPECT_FALSE(reminders.Window().IsShown());
    EXPECT_EQ(reminders.Timer().GetInterval(), 5000);

    clock.Set(start - 10.0 / 24 / 60);  // 09:50
    reminders.CheckNow();
    ReminderDialog* window = &reminders.Window();
    ASSERT_TRUE(window->IsShown());
    Pump(300);  // painted
    std::vector<std::string> listed;
    for (unsigned k = 0; k < window->alertList->GetCount(); ++k)
        listed.push_back(window->alertList->GetString(k).utf8_string());
    EXPECT_EQ(listed, (std::vector<std::string>{"sabato 12 dicembre 2026, ore 10:00",
                                                "Preavviso: 15 minuti", "Riunione di reparto",
                                                std::string(57, '_'), "Sala 3, secondo piano",
                                                "portare il bilancio"}));
    EXPECT_FALSE(reminders.Timer().IsRunning());
    SaveShot(window, "alert.png");
    User user;
    user.Click(window->okButton);
    EXPECT_FALSE(window->IsShown());
    EXPECT_TRUE(opened.empty());  // posted: not yet
    RunPosted();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Ref, "0412-12-2026");
    EXPECT_EQ(opened[0].Day, 12);
    EXPECT_TRUE(reminders.Timer().IsRunning());
    EXPECT_EQ(reminders.Timer().GetInterval(), 5000);
}

TEST(ReminderWindowOnScreen, NoAlertWhileAnotherWindowOfTheProgramIsModal) {
    ProgramFolder folder;
    DayStore days(folder.AppDir());
    EventRecord event;
    event.Id.assign("0112-12-2026");
    event.Start = EncodeDate(2026, 12, 12) + EncodeTime(8, 0, 0);
    event.Notify = 1;
    event.Title.assign("Colazione");
    days.DayEvents = {event};
    ASSERT_EQ(days.SaveDayEvents("12-12-2026"), kDaySaved);
    FixedClock clock(EncodeDate(2026, 12, 12) + EncodeTime(9, 0, 0));
    FixedRegionalSettings regional;
    ReminderWindow reminders(
        folder.AppDir(), days, nullptr, [](const AlertTarget&) {}, clock, regional);

    // An editor stands in: a modal dialog of the program.
    wxDialog editor(nullptr, wxID_ANY, "editor");
    bool alertShown = true;
    WhenShown<wxDialog> during([&](wxDialog* dialog) {
        reminders.CheckNow();
        alertShown = reminders.Window().IsShown();
        dialog->EndModal(wxID_CANCEL);
    });
    editor.ShowModal();
    EXPECT_TRUE(during.Done());
    EXPECT_FALSE(alertShown);
    EXPECT_EQ(reminders.Timer().GetInterval(), 60000);  // no check got that far
}

class RecordingShell final : public Shell {
  public:
    bool Open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    std::vector<std::string> opened;
};

void TypeKey(wxWindow* window, char letter) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter;
    key.m_uniChar = key.m_keyCode;
    key.m_shiftDown = letter >= 'A' && letter <= 'Z';
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
}

TEST(CreditsWindowOnScreen, ShowsVersionAndSystemAndTheHiddenWordChangesTheCaption) {
    ProgramFolder folder;
    RecordingShell shell;
    CreditsWindow credits(folder.AppDir(), shell);

    std::string version, system, caption;
    bool dogShown = false;
    WhenShown<CreditsDialog> first([&](CreditsDialog* window) {
        version = window->versionLabel->GetLabel().utf8_string();
        system = window->systemLabel->GetLabel().utf8_string();
        SaveShot(window, "credits.png");
        for (char c : std::string("TOBBYtobby")) TypeKey(window->creditsText, c);
        Pump(200);
        caption = window->Frame().Caption();
        dogShown = window->dogImage->IsShown();
        SaveShot(window, "credits-tobby.png");
        wxHyperlinkEvent click(window->supportLink, window->supportLink->GetId(), kSupportSite);
        window->supportLink->GetEventHandler()->ProcessEvent(click);
        window->EndModal(wxID_CANCEL);
    });
    credits.ShowCredits();
    EXPECT_EQ(version, VersionLine(AGENDIX_VERSION));
    EXPECT_TRUE(system.find(" System ") != std::string::npos) << system;
    EXPECT_EQ(caption, " Our dog Tobby ");
    EXPECT_TRUE(dogShown);
    EXPECT_EQ(shell.opened, std::vector<std::string>{kSupportSite});

    // Opened again: the logo and the caption are back.
    WhenShown<CreditsDialog> second([&](CreditsDialog* window) {
        caption = window->Frame().Caption();
        dogShown = window->dogImage->IsShown();
        window->EndModal(wxID_CANCEL);
    });
    credits.ShowCredits();
    EXPECT_EQ(caption, " Credits ");
    EXPECT_FALSE(dogShown);
}

}  // namespace
}  // namespace agendix
