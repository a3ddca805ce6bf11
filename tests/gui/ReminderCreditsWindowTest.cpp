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
#include <wx/timer.h>

#include "WxTestSupport.h"
#include "agenda/popupwindow.h"
#include "app/creditswindow.h"
#include "pages/TemplateSet.h"
#include "skins/Opt.h"
#include "skins/SkinActivation.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::GrabScreen;
using testing::Pump;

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
            Tskin_info info;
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

TEST(ReminderWindowOnScreen, DueEventIsShownAndAcceptedOnesAreHandedOverAfterTheCheck) {
    ProgramFolder folder;
    TEvent_editor days(folder.AppDir());
    const TDateTime start = EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0);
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
    std::vector<std::string> listed;
    bool timerOffWhileShown = false;
    WhenShown<Tpopupwindow> alert([&](Tpopupwindow* window) {
        for (unsigned k = 0; k < window->ListBox1->GetCount(); ++k)
            listed.push_back(window->ListBox1->GetString(k).utf8_string());
        timerOffWhileShown = !reminders.Timer().IsRunning();
        SaveShot(window, "alert.png");
        window->EndModal(wxID_OK);
    });
    reminders.CheckNow();
    EXPECT_EQ(listed, (std::vector<std::string>{"sabato 12 dicembre 2026, ore 10:00",
                                                "Preavviso: 15 minuti", "Riunione di reparto",
                                                std::string(57, '_'), "Sala 3, secondo piano",
                                                "portare il bilancio"}));
    EXPECT_TRUE(timerOffWhileShown);
    EXPECT_TRUE(alert.Done());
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
    TEvent_editor days(folder.AppDir());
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
    WhenShown<TFcredits> first([&](TFcredits* window) {
        version = window->Label2->GetLabel().utf8_string();
        system = window->Label4->GetLabel().utf8_string();
        SaveShot(window, "credits.png");
        for (char c : std::string("TOBBYtobby")) TypeKey(window->Memo1, c);
        Pump(200);
        caption = window->Iform().caption();
        dogShown = window->Image2->IsShown();
        SaveShot(window, "credits-tobby.png");
        wxHyperlinkEvent click(window->Label3, window->Label3->GetId(), kSupportSite);
        window->Label3->GetEventHandler()->ProcessEvent(click);
        window->EndModal(wxID_CANCEL);
    });
    credits.ShowCredits();
    EXPECT_EQ(version, VersionLine(AGENDIX_VERSION));
    EXPECT_TRUE(system.find(" System ") != std::string::npos) << system;
    EXPECT_EQ(caption, " Our dog Tobby ");
    EXPECT_TRUE(dogShown);
    EXPECT_EQ(shell.opened, std::vector<std::string>{kSupportSite});

    // Opened again: the logo and the caption are back.
    WhenShown<TFcredits> second([&](TFcredits* window) {
        caption = window->Iform().caption();
        dogShown = window->Image2->IsShown();
        window->EndModal(wxID_CANCEL);
    });
    credits.ShowCredits();
    EXPECT_EQ(caption, " Credits ");
    EXPECT_FALSE(dogShown);
}

}  // namespace
}  // namespace agendix
