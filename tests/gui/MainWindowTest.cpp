// The program on a virtual display, driven in-process: the first page of a fresh program folder,
// links followed in the real browser, the unknown-command message, the tray and the status bar,
// the second copy handing over to the first, the handshake query, and the run without a display.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "PageClicks.h"
#include "WxTestSupport.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "core/pages/PageBuilders.h"
#include "core/platform/Clock.h"
#include "core/platform/DateTime.h"
#include "core/platform/InstanceGuard.h"
#include "gui/agenda/AgendaWindows.h"
#include "gui/agenda/EventEditorWindow.h"
#include "gui/agenda/ReminderWindow.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Program.h"
#include "gui/app/ProgramIcon.h"
#include "gui/ui/MessageDialog.h"

extern char** environ;

namespace agendix {
namespace {

// What the pages say in place of what cannot be read (the tests run in Italian).
constexpr const char* kItalianUnreadableDay = "Impossibile leggere questo giorno.";

namespace fs = std::filesystem;
using testing::BuiltSkins;
using testing::MakeTempFolder;
using testing::Pump;
using testing::PumpUntil;

// Generous: a web view's first page starts a web process.
constexpr int kPageTimeout = 30000;

// The "xsize=" and "ysize=" keys of a skin's source template.
wxSize TemplateSize(const std::string& name) {
    std::ifstream in(fs::path(AGENDIX_SOURCE_DIR) / "skins/default" / name);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch x, y;
    const std::string page = text.str();
    std::regex_search(page, x, std::regex("xsize=(\\d+)"));
    std::regex_search(page, y, std::regex("ysize=(\\d+)"));
    return {std::stoi(x[1]), std::stoi(y[1])};
}

struct Today {
    int day, month, year;
};
Today TodayDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

// This week as the core's week helper numbers it; the year is the one whose week of that number
// holds today (early January days belong to the last week of the year before).
std::pair<int, int> ThisWeek(const Today& today) {
    const DateTime date = EncodeDate(today.year, today.month, today.day);
    const int week = WeekNumber(date);
    for (const int year : {today.year, today.year - 1}) {
        const DateTime monday = WeekMonday(week, year);
        if (monday <= date && date < monday + 7) return {week, year};
    }
    ADD_FAILURE() << "no year holds week " << week << " around today";
    return {week, today.year};
}

// Answers the program's modal windows as a user would, after they are shown, and keeps their
// texts (the caption of windows other than message boxes). Plain message boxes are answered at
// once (their native loop is not ours to pump); other windows are closed.
class DialogAnswerer : public wxModalDialogHook {
  public:
    DialogAnswerer() { Register(); }
    ~DialogAnswerer() override { Unregister(); }

    std::vector<std::string> texts;
    int answer = kFirstButton;
    // Windows the test answers itself: left alone and not recorded.
    std::function<bool(wxDialog*)> leaveAlone;

  protected:
    int Enter(wxDialog* dialog) override {
        if (leaveAlone && leaveAlone(dialog)) return wxID_NONE;
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            texts.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        // The skinned dialog by its message, any other window by its caption.
        const auto* skinned = dynamic_cast<MessageDialog*>(dialog);
        texts.push_back(skinned ? skinned->Frame().MessageText : dialog->GetTitle().utf8_string());
        const int result = skinned ? answer : wxID_CANCEL;
        dialog->CallAfter([dialog, result] {
            if (dialog->IsModal()) dialog->EndModal(result);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = MakeTempFolder("agendix_gui_home_");
        fs::create_directories(home_ / "skins");
        for (const auto& package : fs::directory_iterator(BuiltSkins()))
            fs::copy_file(package.path(), home_ / "skins" / package.path().filename());
        runtime_ = MakeTempFolder("agendix_gui_run_");
        chmod(runtime_.c_str(), 0700);
        setenv("AGENDIX_HOME", home_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // The start-at-login entry goes here, never into the user's own autostart folder.
        config_ = MakeTempFolder("agendix_gui_config_");
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        // The question of the first start was answered; the tests of that question remove this.
        std::ofstream(home_ / "settings.ini") << "Start_At_Login_Asked=yes\n";
    }

    void TearDown() override {
        program_.reset();
        Pump(100);  // lets the toolkit delete the windows
        std::error_code ec;
        fs::remove_all(home_, ec);
        fs::remove_all(runtime_, ec);
        fs::remove_all(config_, ec);
    }

    // Starts the program and waits for its first page.
    void Start(std::vector<std::string> arguments = {}) {
        ProgramOptions options;
        options.argv0 = AGENDIX_PROGRAM;
        options.arguments = std::move(arguments);
        options.trayAvailable = true;
        options.quit = [this] { quitRequested_ = true; };
        program_ = std::make_unique<AgendixProgram>(std::move(options));
        ASSERT_TRUE(program_->Start());
        ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > 0; }, kPageTimeout))
            << "the first page never finished loading";
    }

    MainWindow& Window() { return *program_->Window(); }
    MainForm& Form() { return *program_->Form(); }

    // Clicks a link with the given target in the page shown, as the user would.
    void ClickLink(const std::string& href) { testing::UserClicksLink(Window().Browser(), href); }

    // Clicks a link and waits until the browser finished loading the page it leads to.
    void FollowLink(const std::string& href) {
        const int before = Window().LoadCount();
        ClickLink(href);
        ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > before; }, kPageTimeout))
            << "no page loaded after " << href;
    }

    std::string PageTitle() {
        wxString title;
        Window().Browser()->RunScript("document.title", &title);
        return title.utf8_string();
    }

    // The built default package with changes, as the current package of the program folder.
    void PutCurrentSkin(const std::function<void(Archive&)>& change) {
        fs::create_directories(home_ / "current");
        const fs::path current = home_ / "current/current.agx";
        fs::copy_file(home_ / "skins/default.agx", current, fs::copy_options::overwrite_existing);
        Archive archive(current.string());
        change(archive);
    }

    // Opens the message of an unknown command and waits until its closing made the main window
    // active again.
    void OpenAndCloseAModalWindow(DialogAnswerer& dialogs) {
        const size_t texts = dialogs.texts.size();
        ClickLink("$NO_SUCH_COMMAND$");
        ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() > texts; }, kPageTimeout));
        ASSERT_TRUE(PumpUntil([] { return !AnyModalWindow(); }, kPageTimeout));
        Pump(200);
    }

    static bool AnyModalWindow() {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog && dialog->IsModal()) return true;
        }
        return false;
    }

    // Clicks, with the mouse, the first link of the page shown that matches the CSS selector.
    void ClickPageLink(const std::string& selector) {
        wxWebView* browser = Window().Browser();
        wxString centre;
        ASSERT_TRUE(browser->RunScript(
            "(function(){var a=document.querySelector(\"" + selector +
                "\");if(!a)return '';a.scrollIntoView({block:'center'});"
                "var r=a.getBoundingClientRect();"
                "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()",
            &centre));
        ASSERT_FALSE(centre.empty()) << "no link " << selector << " in the page";
        long x = 0, y = 0;
        ASSERT_TRUE(centre.BeforeFirst(',').ToLong(&x) && centre.AfterFirst(',').ToLong(&y));
        wxUIActionSimulator mouse;
        mouse.MouseMove(browser->ClientToScreen(wxPoint(x, y)));
        Pump(100);
        mouse.MouseClick();
    }

    wxSize ClientSize() { return Window().GetClientSize(); }
    // The window around a page of the given size: 10 on each side, title and status bars.
    static wxSize WindowFor(const wxSize& page) { return page + wxSize(20, 48); }

    fs::path home_, runtime_, config_;
    std::unique_ptr<AgendixProgram> program_;
    bool quitRequested_ = false;
};

// The extra package is optional: a folder without it gets an empty one, without a word.
TEST_F(ProgramTest, FreshFolderShowsThisWeekDockedToTheTopWithoutAMessage) {
    DialogAnswerer dialogs;
    Start();

    EXPECT_TRUE(dialogs.texts.empty()) << dialogs.texts[0];
    EXPECT_TRUE(fs::exists(home_ / "oem.oem"));

    const Today today = TodayDate();
    const auto [week, year] = ThisWeek(today);
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Week);
    EXPECT_EQ(Form().Pages().LastPage().week, week);
    EXPECT_EQ(Form().Pages().LastPage().year, year);
    EXPECT_EQ(PageTitle(), "Week " + std::to_string(week));
    EXPECT_EQ(Window().LoadedUrl(), "file://" + (home_ / "current/TMP.htm").string());

    EXPECT_EQ(ClientSize(), WindowFor(TemplateSize("week.htm")));
    const wxRect browser = Window().Browser()->GetRect();
    EXPECT_EQ(browser,
              wxRect(6, 20, TemplateSize("week.htm").x + 8, TemplateSize("week.htm").y + 8));
    const wxRect workArea = wxDisplay(&Window()).GetClientArea();
    EXPECT_EQ(Window().GetPosition().y, workArea.GetTop());

    EXPECT_TRUE(Window().OnScreen());
    EXPECT_TRUE(Window().HasTrayIcon());
    EXPECT_EQ(Window().GetTitle(), " Agendix ");
}

TEST_F(ProgramTest, SecondStartFindsTheExtraPackageInPlace) {
    {
        DialogAnswerer dialogs;
        Start();
    }
    program_.reset();
    Pump(100);
    DialogAnswerer dialogs;
    Start();
    EXPECT_TRUE(dialogs.texts.empty());
}

struct LinkCase {
    const char* href;
    PageKind kind;
    int day, month, year, week;
    const char* templateName;
    const char* titleHolds;
};
const LinkCase kLinkCases[] = {
    {"$C_MONTH,3,2002,", PageKind::Month, 0, 3, 2002, 0, "month.htm", "2002"},
    {"$C_MONTH,11,1999,x", PageKind::Month, 0, 11, 1999, 0, "month.htm", "1999"},
    {"$C_YEAR,2002", PageKind::Year, 0, 0, 2002, 0, "year.htm", "2002"},
    {"$C_WEEK,9,2002,", PageKind::Week, 0, 0, 2002, 9, "week.htm", "Week 9"},
    {"$C_DAY,07-03-2002,", PageKind::Day, 7, 3, 2002, 0, "day.htm", "07-03-2002"},
    {"$ADDRESS$", PageKind::Address, 0, 0, 0, 0, "address.htm", "Address"},
};

TEST_F(ProgramTest, LinksShowTheirViewAndTheWindowTakesItsSize) {
    DialogAnswerer dialogs;
    Start();
    for (const LinkCase& link : kLinkCases) {
        SCOPED_TRACE(link.href);
        FollowLink(link.href);
        const LastPageState& last = Form().Pages().LastPage();
        EXPECT_EQ(last.kind, link.kind);
        if (link.day) {
            EXPECT_EQ(last.day, link.day);
        }
        if (link.month) {
            EXPECT_EQ(last.month, link.month);
        }
        if (link.year) {
            EXPECT_EQ(last.year, link.year);
        }
        if (link.week) {
            EXPECT_EQ(last.week, link.week);
        }
        EXPECT_NE(PageTitle().find(link.titleHolds), std::string::npos) << PageTitle();
        EXPECT_EQ(ClientSize(), WindowFor(TemplateSize(link.templateName)));
        // The link itself was not followed: the browser shows the regenerated page file.
        EXPECT_EQ(Window().LoadedUrl(), "file://" + (home_ / "current/TMP.htm").string());
    }
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(ProgramTest, UnknownCommandShowsTheMessageAndStaysOnThePage) {
    DialogAnswerer dialogs;
    Start();
    FollowLink("$C_MONTH,3,2002,");
    dialogs.texts.clear();
    const int loads = Window().LoadCount();

    ClickLink("$NO_SUCH_COMMAND$");
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.texts.empty(); }, kPageTimeout));
    EXPECT_EQ(dialogs.texts[0],
              "Il comando eseguito è errato o supportato\n solo da una versione successiva di "
              "Agendix");
    // Back from the message the month is still shown.
    ASSERT_TRUE(PumpUntil([] { return !AnyModalWindow(); }, kPageTimeout));
    Pump(500);
    EXPECT_EQ(Window().LoadCount(), loads);
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Month);
    EXPECT_NE(PageTitle().find("2002"), std::string::npos) << PageTitle();
    EXPECT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(Window().LoadedUrl(), "file://" + (home_ / "current/TMP.htm").string());
}

TEST_F(ProgramTest, PlainLinkToALocalPageIsFollowedAndSizesTheWindow) {
    DialogAnswerer dialogs;
    Start();
    const fs::path page = home_ / "plain page.htm";
    std::ofstream(page) << "<html><body>\n<!-- xsize=400 -->\n<!-- ysize=300 -->\nplain\n"
                           "</body></html>\n";
    FollowLink("file://" + page.string());
    EXPECT_EQ(Window().LoadedUrl(), "file://" + (home_ / "plain%20page.htm").string());
    EXPECT_EQ(ClientSize(), WindowFor(wxSize(400, 300)));
}

TEST_F(ProgramTest, TrayLeftClickHidesAndBringsBackOtherClicksDoNothing) {
    DialogAnswerer dialogs;
    Start();
    Window().TrayMessage(TrayMouse::Other);
    EXPECT_TRUE(Window().OnScreen());
    Window().TrayMessage(TrayMouse::LeftUp);
    EXPECT_FALSE(Window().IsShown());
    EXPECT_TRUE(Window().HasTrayIcon());
    Window().TrayMessage(TrayMouse::Other);
    EXPECT_FALSE(Window().IsShown());
    Window().TrayMessage(TrayMouse::LeftUp);
    EXPECT_TRUE(Window().OnScreen());

    Window().OnTrayClose();
    EXPECT_TRUE(quitRequested_);
}

TEST_F(ProgramTest, MinimizeArgumentHidesTheWindowToTheTray) {
    DialogAnswerer dialogs;
    Start({"/MiniMize"});
    Pump(500);
    EXPECT_FALSE(Window().IsShown());
    EXPECT_TRUE(Window().HasTrayIcon());
    Window().OnTrayOpen();
    EXPECT_TRUE(Window().OnScreen());
}

// A window that never was on the screen gives its children no size of their own: the page
// loaded in the tray is laid out for the window all the same, ready for its return.
TEST_F(ProgramTest, APageLoadedInTheTrayIsLaidOutForTheWindow) {
    DialogAnswerer dialogs;
    Start({"/minimize"});
    ASSERT_FALSE(Window().IsShown());
    wxString viewport;
    ASSERT_TRUE(Window().Browser()->RunScript(
        "String(window.innerWidth)+'x'+String(window.innerHeight)", &viewport));
    const wxSize size = Window().Browser()->GetSize();
    EXPECT_EQ(viewport.utf8_string(),
              std::to_string(size.GetWidth()) + "x" + std::to_string(size.GetHeight()));
    EXPECT_GT(size.GetWidth(), 100);
}

TEST_F(ProgramTest, ClickOnTheStatusBarDateShowsTodayElsewhereNothing) {
    DialogAnswerer dialogs;
    Start();
    const Rect status = Window().StatusRect();
    ASSERT_FALSE(status.IsEmpty());

    // Real clicks, through the mover that covers the frame.
    wxUIActionSimulator mouse;
    auto clickAt = [&](int x, int y) {
        mouse.MouseMove(Window().ClientToScreen(wxPoint(x, y)));
        Pump(50);
        mouse.MouseClick();
    };
    clickAt(status.Left + 40, status.Top - 6);  // the frame's bottom edge, above the status bar
    Pump(500);
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Week);

    const int loads = Window().LoadCount();
    clickAt(status.Left + 40, status.Top + status.Height() / 2);
    ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > loads; }, kPageTimeout));
    const Today today = TodayDate();
    const LastPageState& last = Form().Pages().LastPage();
    EXPECT_EQ(last.kind, PageKind::Day);
    EXPECT_EQ(last.day, today.day);
    EXPECT_EQ(last.month, today.month);
    EXPECT_EQ(last.year, today.year);
    EXPECT_EQ(ClientSize(), WindowFor(TemplateSize("day.htm")));
}

TEST_F(ProgramTest, FrameButtonsMinimiseToTheTrayShowTheCreditsAndClose) {
    DialogAnswerer dialogs;
    Start();
    dialogs.texts.clear();
    const SkinnedFrame& frame = Window().Frame();
    wxUIActionSimulator mouse;
    auto click = [&](const Rect& button) {
        ASSERT_FALSE(button.IsEmpty());
        mouse.MouseMove(Window().ClientToScreen(
            wxPoint(button.Left + button.Width() / 2, button.Top + button.Height() / 2)));
        Pump(50);
        mouse.MouseClick();
    };

    click(frame.HelpRect());
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.texts.empty(); }, kPageTimeout));
    EXPECT_EQ(dialogs.texts[0], " Credits ");

    click(frame.MinimizeRect());
    ASSERT_TRUE(PumpUntil([&] { return !Window().IsShown(); }, kPageTimeout));
    EXPECT_TRUE(Window().HasTrayIcon());
    Window().TrayMessage(TrayMouse::LeftUp);
    ASSERT_TRUE(PumpUntil([&] { return Window().OnScreen(); }, kPageTimeout));

    // Close hides the program to the tray, and says so the first time only; the tray's "Quit"
    // ends it.
    std::vector<std::string> notices;
    Window().ShowDesktopNotice = [&](const std::string& text) { notices.push_back(text); };
    click(frame.CloseRect());
    ASSERT_TRUE(PumpUntil([&] { return !Window().IsShown(); }, kPageTimeout));
    EXPECT_FALSE(quitRequested_);
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Agendix è ancora attivo nell'area di notifica; per terminarlo scegli "
                           "Chiudi nel suo menu."}));
    Window().TrayMessage(TrayMouse::LeftUp);
    ASSERT_TRUE(PumpUntil([&] { return Window().OnScreen(); }, kPageTimeout));
    click(frame.CloseRect());
    ASSERT_TRUE(PumpUntil([&] { return !Window().IsShown(); }, kPageTimeout));
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(quitRequested_);
    Window().OnTrayClose();
    EXPECT_TRUE(quitRequested_);
}

// The same three buttons without a mouse, the keyboard's focus in the page: F1 shows the credits,
// Alt+F9 minimises to the tray, Alt+F4 closes to the tray as well.
TEST_F(ProgramTest, FrameButtonsAnswerRealKeysFromThePage) {
    DialogAnswerer dialogs;
    Start();
    dialogs.texts.clear();
    auto focusThePage = [&] {
        Window().Raise();
        wxUIActionSimulator mouse;
        mouse.MouseMove(Window().GetScreenRect().GetPosition() + wxPoint(40, 60));
        Pump(100);
        Window().Browser()->SetFocus();
        ASSERT_TRUE(PumpUntil([&] {
            const wxWindow* focus = wxWindow::FindFocus();
            return focus &&
                   (focus == Window().Browser() || focus->GetParent() == Window().Browser());
        }));
    };
    auto press = [](int key, int modifiers) {
        wxUIActionSimulator().Char(key, modifiers);
        Pump(100);
    };
    focusThePage();

    press(WXK_F1, wxMOD_NONE);
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.texts.empty(); }, kPageTimeout));
    EXPECT_EQ(dialogs.texts[0], " Credits ");

    ASSERT_TRUE(PumpUntil([] { return !AnyModalWindow(); }, kPageTimeout));
    focusThePage();
    press(WXK_F9, wxMOD_ALT);
    ASSERT_TRUE(PumpUntil([&] { return !Window().IsShown(); }, kPageTimeout));
    EXPECT_TRUE(Window().HasTrayIcon());
    Window().TrayMessage(TrayMouse::LeftUp);
    ASSERT_TRUE(PumpUntil([&] { return Window().OnScreen(); }, kPageTimeout));

    focusThePage();
    Window().ShowDesktopNotice = [](const std::string&) {};
    press(WXK_F4, wxMOD_ALT);
    ASSERT_TRUE(PumpUntil([&] { return !Window().IsShown(); }, kPageTimeout));
    EXPECT_FALSE(quitRequested_);
    EXPECT_TRUE(Window().HasTrayIcon());
    EXPECT_EQ(dialogs.texts.size(), 1u);
}

TEST_F(ProgramTest, DebugMessagesOnlyWithTheDebugArgument) {
    {
        DialogAnswerer dialogs;
        Start();
        dialogs.texts.clear();
        Form().ShowDebugMessage("Event Id: 0107-03-2002");
        EXPECT_TRUE(dialogs.texts.empty());
    }
    program_.reset();
    Pump(100);
    DialogAnswerer dialogs;
    Start({"/DEBUG"});
    Form().ShowDebugMessage("Event Id: 0107-03-2002");
    ASSERT_EQ(dialogs.texts.size(), 1u) << dialogs.texts[0];
    EXPECT_EQ(dialogs.texts[0], "DeBug Message:\nEvent Id: 0107-03-2002");
}

// A skin may ask for any window size, on the lines the size keys share too: the window takes the
// work area at most, at this start and the next, and goes back to a page's own size after it.
TEST_F(ProgramTest, SkinAskingForAHugeWindowGetsTheWorkArea) {
    const struct {
        const char* name;
        const char* keys;
    } cases[] = {
        {"xsize=99999", "<!-- xsize=99999 -->\r\n<!-- ysize=99999 -->"},
        {"10^9", "<!-- xsize=1000000000 -->\r\n<!-- ysize=1000000000 -->"},
        // Every digit of a line holding a key counts: 400300 wide and high.
        {"keys on one line", "<!-- xsize=400 ysize=300 -->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutCurrentSkin([&](Archive& package) {
            std::string week;
            ASSERT_NE(package.ReadEntryText("week.htm", week, false), kEntryNotDone);
            week = std::regex_replace(week, std::regex("<!-- [xy]size=\\d+ -->\r?\n?"), "");
            ASSERT_TRUE(package.WriteEntryText("week.htm", std::string(c.keys) + "\r\n" + week));
        });
        for (int start = 0; start < 2; ++start) {
            DialogAnswerer dialogs;
            Start();
            const wxRect workArea = wxDisplay(&Window()).GetClientArea();
            EXPECT_EQ(ClientSize(), workArea.GetSize());
            EXPECT_EQ(Window().Browser()->GetRect().width, workArea.width - 12);
            Pump(300);  // a paint of the whole window
            FollowLink("$C_MONTH,3,2002,");
            EXPECT_EQ(ClientSize(), WindowFor(TemplateSize("month.htm")));
            program_.reset();
            Pump(100);
        }
    }
}

// Every closing of a modal window activates the main window, which sets its skin folder again:
// a frame bitmap that cannot be read is reported once, not after every OK.
TEST_F(ProgramTest, UnreadableFrameBitmapIsReportedOnce) {
    DialogAnswerer dialogs;
    Start();
    const std::string message = "Problema nel caricare la grafica!";
    auto reports = [&] { return std::count(dialogs.texts.begin(), dialogs.texts.end(), message); };
    fs::remove(home_ / "current/buttons.bmp");
    for (int i = 0; i < 3; ++i) OpenAndCloseAModalWindow(dialogs);
    EXPECT_EQ(reports(), 1);
    EXPECT_FALSE(Window().Frame().CloseRect().IsEmpty());  // the plain glyphs stand in

    // A strip 9000 pixels wide is another fault of another file: one more message, once.
    {
        std::ofstream strip(home_ / "current/top.bmp", std::ios::binary);
        const unsigned char header[26] = {'B', 'M', 0, 0, 0, 0,    0,    0, 0, 0,  54, 0, 0,
                                          0,   40,  0, 0, 0, 0x28, 0x23, 0, 0, 20, 0,  0, 0};
        strip.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    for (int i = 0; i < 3; ++i) OpenAndCloseAModalWindow(dialogs);
    EXPECT_EQ(reports(), 2);
    EXPECT_TRUE(Window().OnScreen());
}

// Runs the program binary with the test's environment (with lang: that LANG and no other choice of
// language); returns its exit status and its standard error.
struct ProgramRun {
    int status = -1;
    std::string errors;
};
ProgramRun RunProgram(const std::vector<std::string>& arguments, bool withDisplay,
                      const std::function<bool()>& whileWaiting = {},
                      const std::string& lang = {}) {
    const fs::path errors =
        fs::temp_directory_path() / ("agendix_gui_err_" + std::to_string(getpid()));
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!withDisplay &&
            (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0))
            continue;
        if (!lang.empty() && (text.rfind("LANG=", 0) == 0 || text.rfind("LANGUAGE=", 0) == 0 ||
                              text.rfind("LC_ALL=", 0) == 0 || text.rfind("LC_MESSAGES=", 0) == 0))
            continue;
        environment.push_back(text);
    }
    if (!lang.empty()) environment.push_back("LANG=" + lang);
    environment.push_back("AGENDIX_TRACE=1");
    std::vector<char*> argv{const_cast<char*>(AGENDIX_PROGRAM)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawn(&pid, AGENDIX_PROGRAM, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            if (whileWaiting)
                whileWaiting();
            else
                usleep(10000);
        }
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        } else if (WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    fs::remove(errors);
    return run;
}

TEST_F(ProgramTest, SecondCopyEndsAtOnceAndTheFirstComesForwardFromTheTray) {
    DialogAnswerer dialogs;
    Start();
    Window().TrayMessage(TrayMouse::LeftUp);
    ASSERT_FALSE(Window().IsShown());

    const ProgramRun second = RunProgram({}, true, [] {
        Pump(10);
        return true;
    });
    EXPECT_EQ(second.status, 0) << second.errors;
    // It ran the start-up but loaded no page: it never had a window.
    EXPECT_NE(second.errors.find(" start"), std::string::npos) << second.errors;
    EXPECT_EQ(second.errors.find(" load"), std::string::npos) << second.errors;

    EXPECT_TRUE(PumpUntil([&] { return Window().OnScreen(); }, kPageTimeout));
}

// A connection to the program's instance socket that sends nothing, made without blocking while
// the program's queue is full (its event loop is pumped meanwhile); -1 when none could be made.
int IdleConnection(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        close(fd);
        if (errno != EAGAIN) return -1;
        Pump(10);
    }
    return -1;
}

TEST_F(ProgramTest, IdleConnectionsToTheInstanceSocketKeepNoSecondCopyOut) {
    DialogAnswerer dialogs;
    Start();
    Window().TrayMessage(TrayMouse::LeftUp);
    ASSERT_FALSE(Window().IsShown());

    // Another program of the user holds 20 connections open and sends nothing.
    std::vector<int> idle;
    for (int k = 0; k < 20; ++k) {
        idle.push_back(IdleConnection(program_->Guard()->SocketPath()));
        ASSERT_GE(idle.back(), 0);
    }
    const ProgramRun second = RunProgram({}, true, [] {
        Pump(10);
        return true;
    });
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_TRUE(PumpUntil([&] { return Window().OnScreen(); }, kPageTimeout));

    // The program closes them after a short while.
    auto allClosed = [&] {
        for (int fd : idle) {
            pollfd ready{fd, POLLIN, 0};
            char byte;
            if (poll(&ready, 1, 0) <= 0 || recv(fd, &byte, 1, MSG_DONTWAIT) != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(PumpUntil(allClosed, 10000));
    for (int fd : idle) close(fd);
}

TEST_F(ProgramTest, AnswersTheHandshakeQuery) {
    DialogAnswerer dialogs;
    Start();
    ASSERT_TRUE(program_->Guard()->IsListening());
    auto answer = std::async(std::launch::async, [folder = runtime_.string(), home = home_] {
        return QueryRunningCopy(folder, std::chrono::milliseconds(20000), home.string());
    });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) Pump(10);
    EXPECT_TRUE(answer.get());
}

TEST_F(ProgramTest, WithoutADisplayStartupMessagesGoToStandardErrorAndTheProgramFails) {
    std::ofstream(home_ / "oem.oem") << "damaged";
    const ProgramRun run = RunProgram({}, false);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("Il file OEM.OEM è errato o mancante"), std::string::npos)
        << run.errors;
}

// The program takes its language from the environment and finds its catalogs beside itself in
// the build folder.
TEST_F(ProgramTest, StartupMessagesSpeakTheLanguageOfTheEnvironment) {
    std::ofstream(home_ / "oem.oem") << "damaged";
    const struct {
        const char* lang;
        const char* message;
    } cases[] = {
        {"en_US.UTF-8", "The file OEM.OEM is damaged or missing."},
        {"it_IT.UTF-8", "Il file OEM.OEM è errato o mancante"},
        {"C.UTF-8", "The file OEM.OEM is damaged or missing."},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunProgram({}, false, {}, c.lang);
        EXPECT_NE(run.status, 0) << c.lang;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.lang << ": " << run.errors;
    }
}

// Another program holding a file as `flock -x FILE` does, here through an open file description
// of its own; an empty path holds nothing.
class HeldFile {
  public:
    explicit HeldFile(const fs::path& path)
        : fd_(path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~HeldFile() {
        if (fd_ >= 0) close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Answers the program's modal windows other than the alert and the event editor, keeping their
// texts.
class OtherWindowsAnswerer final : public DialogAnswerer {
  public:
    OtherWindowsAnswerer() {
        leaveAlone = [](wxDialog* dialog) {
            return dynamic_cast<ReminderDialog*>(dialog) ||
                   dynamic_cast<EventEditorWindow*>(dialog);
        };
    }
};

// A long run: an event due every minute from 23:50 to 00:09, a check every 30 seconds of the
// program's clock, the day archives held by another program now and then (across midnight too).
// Every alert is accepted with a click, and the editor it opens confirmed: each event alerts
// exactly once and ends done.
TEST_F(ProgramTest, AnEventDueEveryMinuteAlertsOnceEachThroughLockedDaysAndMidnight) {
    const DateTime day12 = EncodeDate(2026, 12, 12), day13 = EncodeDate(2026, 12, 13);
    FixedClock clock(day12 + EncodeTime(23, 40, 0));
    SetDefaultClock(&clock);
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() { run(); }
    } restore{[&] {
        program_.reset();
        SetDefaultClock(nullptr);
    }};
    const fs::path dayFolder = home_ / "day";
    std::vector<std::string> expected;
    {
        DayStore days(home_.string() + "/");
        for (const auto& [date, firstHour, key] :
             {std::tuple{day12, 23, "12-12-2026"}, std::tuple{day13, 0, "13-12-2026"}}) {
            days.DayEvents.clear();
            for (int k = 0; k < 10; ++k) {
                const int minute = firstHour == 23 ? 50 + k : k;
                EventRecord event;
                event.Id.assign((k < 9 ? "0" : "") + std::to_string(k + 1) + key);
                event.Start = date + EncodeTime(firstHour, minute, 0);
                event.End = event.Start + 1.0 / 24 / 60;
                event.Notify = 1;
                const std::string title = std::string("Promemoria ") +
                                          (firstHour == 23 ? "23:" : "00:") +
                                          (minute < 10 ? "0" : "") + std::to_string(minute);
                event.Title.assign(title);
                days.DayEvents.push_back(event);
                expected.push_back(title);
            }
            ASSERT_EQ(days.SaveDayEvents(key), kDaySaved);
        }
    }

    OtherWindowsAnswerer others;
    Start();
    ReminderWindow& reminders = *program_->Reminders();
    ReminderDialog& alert = reminders.Window();

    // The alert is answered with a real click on its OK button once it is on the screen.
    std::vector<std::string> alerted;
    wxUIActionSimulator mouse;
    int shownTicks = 0;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!alert.AlertUp()) {
            shownTicks = 0;
            return;
        }
        ++shownTicks;
        if (shownTicks == 10) alerted.push_back(alert.alertList->GetString(1).utf8_string());
        if (shownTicks % 50 == 10) {
            mouse.MouseMove(alert.okButton->GetScreenRect().GetPosition() + wxPoint(20, 12));
            mouse.MouseClick();
        }
        if (shownTicks > 1000) {
            ADD_FAILURE() << "the alert's OK button did not take the click";
            alert.Withdraw();
        }
    });
    answer.Start(20);
    // The accepted event opens in the editor with "Effettuato" ticked; OK stores it done.
    int confirmed = 0;
    program_->Agenda()->EventWindowShown = [&](EventEditorWindow& editor) {
        EXPECT_TRUE(editor.doneCheck->GetValue());
        wxCommandEvent ok(wxEVT_BUTTON, editor.okButton->GetId());
        ok.SetEventObject(editor.okButton);
        editor.okButton->ProcessWindowEvent(ok);
        ++confirmed;
    };

    struct Held {
        int fromStep, toStep;  // checks 30 s apart from 23:49:30
        bool day12, day13;
    };
    const Held held[] = {{2, 5, true, false},    // 23:50:30 to 23:52:00
                         {19, 23, true, false},  // 23:59:00 to 00:01:00, midnight inside
                         {24, 27, false, true},  // 00:01:30 to 00:03:00
                         {28, 28, true, true},
                         {30, 31, false, true}};
    const DateTime first = day12 + EncodeTime(23, 49, 30);
    for (int step = 0; step <= 60; ++step) {
        clock.Set(first + step * 30.0 / 86400);
        bool hold12 = false, hold13 = false;
        for (const Held& h : held) {
            if (step < h.fromStep || step > h.toStep) continue;
            hold12 = hold12 || h.day12;
            hold13 = hold13 || h.day13;
        }
        {
            HeldFile lock12(hold12 ? dayFolder / "12-12-2026.day" : fs::path());
            HeldFile lock13(hold13 ? dayFolder / "13-12-2026.day" : fs::path());
            ASSERT_EQ(lock12.Held(), hold12);
            ASSERT_EQ(lock13.Held(), hold13);
            reminders.CheckNow();
            // The alert stays up, without holding the check, until it is answered.
            ASSERT_TRUE(PumpUntil([&] { return !alert.AlertUp(); }, kPageTimeout));
        }
        // The accepted alert's event is opened once the check returned, and stored done.
        ASSERT_TRUE(PumpUntil(
            [&] {
                wxTheApp->ProcessPendingEvents();  // what was posted, as the main loop runs it
                return confirmed == static_cast<int>(alerted.size());
            },
            kPageTimeout))
            << "the accepted alert opened no editor at step " << step << "; alerted "
            << ::testing::PrintToString(alerted) << "; other windows "
            << ::testing::PrintToString(others.texts) << "; last alert "
            << reminders.Form().AlertEventRef;
        Pump(20);
    }
    answer.Stop();

    std::vector<std::string> sorted = alerted;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(alerted.size(), 20u);
    DayStore days(home_.string() + "/");
    for (const char* key : {"12-12-2026", "13-12-2026"}) {
        days.LoadDay(key, false, false);
        for (const EventRecord& event : days.DayEvents)
            EXPECT_EQ(event.Done, 1) << event.Title.str();
    }
}

// A day of this week held by another program and an address book with a damaged header at
// start: one message names both files, and the week still shows, with its links, the day saying
// it cannot be read; nothing is written to either file.
TEST_F(ProgramTest, UnreadableDayAndAddressBookAtStartGiveOneMessageAndAWeekWithLinks) {
    { Archive oem((home_ / "oem.oem").string()); }  // no warning about the extra package
    const Today today = TodayDate();
    char key[16];
    std::snprintf(key, sizeof key, "%02d-%02d-%04d", today.day, today.month, today.year);
    DayStore days(home_.string() + "/");
    days.DayEvents.resize(1);
    days.DayEvents[0].Id.assign(std::string("01") + key);
    days.DayEvents[0].Start = EncodeDate(today.year, today.month, today.day) + 0.5;
    days.DayEvents[0].Title.assign("Dentista");
    ASSERT_EQ(days.SaveDayEvents(key), kDaySaved);
    const std::string dayFile = (home_ / "day" / (std::string(key) + ".day")).string();
    const std::string bookFile = (home_ / "rubrica/rubrica.agd").string();
    fs::create_directories(home_ / "rubrica");
    { Archive(bookFile).WriteEntryText("0", "01_Rossi\r\n02_Anna\r\n"); }
    std::string book;
    {
        std::ifstream in(bookFile, std::ios::binary);
        book.assign(std::istreambuf_iterator<char>(in), {});
    }
    book[1] ^= 0xFF;
    std::ofstream(bookFile, std::ios::binary | std::ios::trunc) << book;
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string dayBytes = bytes(dayFile);

    DialogAnswerer dialogs;
    {
        Archive holder(dayFile, false);  // an exclusive lock, as another program holds it
        Start();
        Pump(1500);  // closing the message activates the window again
    }
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0],
              "Alcuni file non si possono leggere e non sono stati modificati:\n"
              "rubrica/rubrica.agd: file danneggiato.\n"
              "day/" +
                  std::string(key) + ".day: in uso da un altro programma.");
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Week);
    wxString text, links;
    Window().Browser()->RunScript("document.body.innerText", &text);
    Window().Browser()->RunScript("String(document.links.length)", &links);
    EXPECT_NE(text.utf8_string().find(kItalianUnreadableDay), std::string::npos) << text;
    EXPECT_GT(std::stoi(links.utf8_string()), 5) << links;
    EXPECT_EQ(bytes(dayFile), dayBytes);
    EXPECT_EQ(bytes(bookFile), book);

    // Back to the week by its link, once the day is free: it shows, and only the book is named.
    dialogs.texts.clear();
    const LastPageState thisWeek = Form().Pages().LastPage();
    FollowLink("$C_WEEK," + std::to_string(thisWeek.week) + "," + std::to_string(thisWeek.year) +
               ",");
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.texts.empty(); }, kPageTimeout));
    Pump(500);
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0],
              "La rubrica non si può leggere:\nrubrica/rubrica.agd: file danneggiato.\n"
              "Il file non è stato modificato.");
    Window().Browser()->RunScript("document.body.innerText", &text);
    EXPECT_NE(text.utf8_string().find("Dentista"), std::string::npos) << text;
}

// The road of one click: a day of the week page clicked with the mouse, one of its events opened
// in the editor and the editor left with a click on "Annulla": the day page is shown again (the
// closing editor used to bring this week back).
TEST_F(ProgramTest, AnnullaInTheEventEditorReturnsToTheDayPage) {
    { Archive oem((home_ / "oem.oem").string()); }  // no warning about the extra package
    const Today today = TodayDate();
    char key[16];
    std::snprintf(key, sizeof key, "%02d-%02d-%04d", today.day, today.month, today.year);
    {
        DayStore days(home_.string() + "/");
        days.DayEvents.resize(1);
        days.DayEvents[0].Id.assign(std::string("01") + key);
        days.DayEvents[0].Start = EncodeDate(today.year, today.month, today.day) + 0.5;
        days.DayEvents[0].End = days.DayEvents[0].Start + 1.0 / 24;
        days.DayEvents[0].Title.assign("Dentista");
        ASSERT_EQ(days.SaveDayEvents(key), kDaySaved);
    }
    OtherWindowsAnswerer others;
    Start();
    ASSERT_EQ(Form().Pages().LastPage().kind, PageKind::Week);

    int loads = Window().LoadCount();
    ClickPageLink(std::string("a[href*='$C_DAY,") + key + "']");
    ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > loads; }, kPageTimeout));
    ASSERT_EQ(Form().Pages().LastPage().kind, PageKind::Day);
    ASSERT_NE(PageTitle().find(key), std::string::npos) << PageTitle();
    Pump(300);

    // The editor's "Annulla" is clicked with the mouse once the window is on the screen.
    EventEditorWindow* editor = nullptr;
    bool opened = false;
    int ticks = 0;
    wxUIActionSimulator mouse;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!editor || !editor->IsModal() || !editor->IsShownOnScreen()) return;
        ++ticks;
        if (ticks == 10) {
            EXPECT_EQ(editor->titleEdit->GetValue().utf8_string(), "Dentista");
            mouse.MouseMove(editor->cancelButton->GetScreenRect().GetPosition() + wxPoint(20, 12));
            Pump(50);
            mouse.MouseClick();
        }
        if (ticks > 200) {
            ADD_FAILURE() << "the editor's Annulla did not take the click";
            editor->EndModal(wxID_CANCEL);
        }
    });
    program_->Agenda()->EventWindowShown = [&](EventEditorWindow& window) {
        editor = &window;
        opened = true;
        window.Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == editor) editor = nullptr;
            event.Skip();
        });
    };
    answer.Start(20);
    loads = Window().LoadCount();
    ClickPageLink("a[href*='$EVENT']");
    ASSERT_TRUE(PumpUntil([&] { return opened && !editor && !AnyModalWindow(); }, kPageTimeout))
        << "the event editor did not open and close";
    answer.Stop();
    // The editor says data may have changed: the day is made again.
    ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > loads; }, kPageTimeout));
    Pump(500);
    const LastPageState& last = Form().Pages().LastPage();
    EXPECT_EQ(last.kind, PageKind::Day);
    EXPECT_EQ(last.day, today.day);
    EXPECT_NE(PageTitle().find(key), std::string::npos) << PageTitle();
    EXPECT_TRUE(others.texts.empty()) << ::testing::PrintToString(others.texts);
}

// True while the toolkit shows a tooltip window.
bool TooltipShown() {
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    const auto toplevels =
        reinterpret_cast<List* (*)()>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    const auto mapped =
        reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    const auto typeName =
        reinterpret_cast<const char* (*)(void*)>(dlsym(RTLD_DEFAULT, "g_type_name_from_instance"));
    const auto freeList = reinterpret_cast<void (*)(List*)>(dlsym(RTLD_DEFAULT, "g_list_free"));
    if (!toplevels || !mapped || !typeName || !freeList) return false;
    bool shown = false;
    List* windows = toplevels();
    for (List* window = windows; window; window = window->next)
        if (mapped(window->data) && std::string(typeName(window->data)) == "GtkTooltipWindow")
            shown = true;
    freeList(windows);
    return shown;
}

TEST_F(ProgramTest, APagesTooltipGoesWhenAModalWindowOpens) {
    {
        DialogAnswerer dialogs;  // what the start may ask; the message below stays open
        Start();
    }
    // A link with a title over the whole page, and the pointer resting on it.
    Window().Browser()->RunScriptAsync(
        "var a=document.createElement('a');a.title='Suggerimento';a.href='#';"
        "a.style='position:fixed;left:0;top:0;right:0;bottom:0;display:block;z-index:9999';"
        "document.body.appendChild(a);");
    Pump(300);
    const wxRect page = Window().Browser()->GetScreenRect();
    wxUIActionSimulator mouse;
    mouse.MouseMove(page.GetLeft() + page.GetWidth() / 2 - 5, page.GetTop() + page.GetHeight() / 2);
    Pump(100);
    mouse.MouseMove(page.GetLeft() + page.GetWidth() / 2, page.GetTop() + page.GetHeight() / 2);
    ASSERT_TRUE(PumpUntil(TooltipShown, 10000)) << "no tooltip over the link";

    // A message opens over the page; the pointer stays where it is.
    int ticks = 0;
    bool stillShown = true;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<MessageDialog*>(window);
            if (!dialog || !dialog->IsModal()) continue;
            if (++ticks == 40) {  // two seconds after it opened
                stillShown = TooltipShown();
                dialog->EndModal(kFirstButton);
            }
        }
    });
    watch.Start(50);
    EXPECT_EQ(Ask("Sei sicuro?", "Sì", "No"), kFirstButton);
    watch.Stop();
    EXPECT_FALSE(stillShown);
}

TEST_F(ProgramTest, TheWeekShowsRepeatingEventsLinkedToTheirOccurrence) {
    {
        RepeatStore repeats(home_.string() + "/");
        repeats.Load();
        RepeatingEvent yoga;
        yoga.fields.start = yoga.fields.end = EncodeDate(2024, 1, 8) + EncodeTime(18, 30, 0);
        yoga.fields.title = "Yoga del lunedì";
        yoga.rule = FromRRule("FREQ=WEEKLY;COUNT=10", yoga.fields.start).rule;
        std::string problem;
        ASSERT_EQ(repeats.Add(yoga, problem), 0) << problem;
    }
    DialogAnswerer dialogs;
    Start();
    FollowLink("$C_WEEK,3,2024,x");
    wxString href;
    ASSERT_TRUE(Window().Browser()->RunScript(
        "(function(){var a=[...document.querySelectorAll('a')].find("
        "e=>e.textContent.indexOf('Yoga del luned')>=0);return a?a.getAttribute('href'):'';})()",
        &href));
    EXPECT_EQ(href.utf8_string(), "$EVENT,A015-01-2024");
    EXPECT_TRUE(dialogs.texts.empty());
}

// The first page is drawn from the picture kept at the last run while the engine starts, and the
// live page takes its place once loaded.
class PagePictureTest : public ProgramTest {
  protected:
    // A run that ends once the picture of its first page is kept.
    void RunUntilPictureKept() {
        DialogAnswerer dialogs;
        Start();
        ASSERT_TRUE(PumpUntil([&] { return Window().Picture().KeptCount() > 0; }, kPageTimeout))
            << "no picture of the first page was kept";
        program_.reset();
        Pump(100);
    }

    // Starts without waiting for the page; records, at every turn of the event loop until the
    // first page is live, whether the picture was on the screen.
    void StartWatchingThePicture() {
        ProgramOptions options;
        options.argv0 = AGENDIX_PROGRAM;
        options.trayAvailable = true;
        options.quit = [this] { quitRequested_ = true; };
        program_ = std::make_unique<AgendixProgram>(std::move(options));
        ASSERT_TRUE(program_->Start());
        ASSERT_TRUE(PumpUntil(
            [&] {
                if (Window().Picture().Shown()) shownBeforeLoad_ = true;
                return Window().LoadCount() > 0;
            },
            kPageTimeout));
    }

    void AddEventToday(const std::string& title) {
        const Today today = TodayDate();
        char key[16];
        std::snprintf(key, sizeof key, "%02d-%02d-%04d", today.day, today.month, today.year);
        DayStore days(home_.string() + "/");
        days.DayEvents.clear();
        EventRecord event;
        event.Id.assign(std::string("01") + key);
        event.Start = EncodeDate(today.year, today.month, today.day) + EncodeTime(23, 0, 0);
        event.End = event.Start + 1.0 / 24;
        event.Title.assign(title);
        days.DayEvents.push_back(event);
        ASSERT_EQ(days.SaveDayEvents(key), kDaySaved);
    }

    bool shownBeforeLoad_ = false;
};

TEST_F(PagePictureTest, TheKeptPictureShowsBeforeTheEngineAndGivesWayToTheLivePage) {
    RunUntilPictureKept();
    ASSERT_TRUE(fs::exists(home_ / "current/snapshot.png"));

    DialogAnswerer dialogs;
    StartWatchingThePicture();
    EXPECT_TRUE(shownBeforeLoad_) << "the picture was not drawn while the engine started";
    EXPECT_FALSE(Window().Picture().MismatchDetected());
    // Drawn over the browser's place, then gone once the live view drew its page.
    EXPECT_TRUE(PumpUntil([&] { return !Window().Picture().Shown(); }, kPageTimeout));
    EXPECT_TRUE(Window().Browser()->IsShown());
    const auto [week, year] = ThisWeek(TodayDate());
    EXPECT_EQ(PageTitle(), "Week " + std::to_string(week));
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(PagePictureTest, AChangedEventNeverShowsTheStalePicture) {
    RunUntilPictureKept();
    AddEventToday("Dentista");

    DialogAnswerer dialogs;
    StartWatchingThePicture();
    EXPECT_FALSE(shownBeforeLoad_) << "the picture of the page before the change was drawn";
    EXPECT_TRUE(Window().Picture().MismatchDetected());
    wxString html;
    ASSERT_TRUE(Window().Browser()->RunScript("document.body.innerText", &html));
    EXPECT_NE(html.utf8_string().find("Dentista"), std::string::npos);
    // The picture of the changed page is kept for the next start.
    EXPECT_TRUE(PumpUntil([&] { return Window().Picture().KeptCount() > 0; }, kPageTimeout));
}

TEST_F(PagePictureTest, AForgedPictureIsNotTrusted) {
    RunUntilPictureKept();
    // A picture swapped in behind the key's back.
    std::ofstream(home_ / "current/snapshot.png", std::ios::binary | std::ios::trunc) << "not ours";
    DialogAnswerer dialogs;
    StartWatchingThePicture();
    EXPECT_FALSE(shownBeforeLoad_);
    EXPECT_TRUE(dialogs.texts.empty());
}

// Back from the tray the engine redraws only after a round trip to its own process: the kept
// picture of the page covers that moment, and only when it shows the page that is loaded.
TEST_F(PagePictureTest, BackFromTheTrayThePictureCoversThePageUntilTheViewDrew) {
    DialogAnswerer dialogs;
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Window().Picture().KeptCount() > 0; }, kPageTimeout));
    const std::string title = PageTitle();
    Window().TrayMessage(TrayMouse::LeftUp);
    ASSERT_FALSE(Window().IsShown());
    Pump(200);

    Window().TrayMessage(TrayMouse::LeftUp);
    EXPECT_TRUE(Window().IsShown());
    EXPECT_TRUE(Window().Picture().Shown()) << "the window came back without the kept picture";
    EXPECT_TRUE(PumpUntil([&] { return !Window().Picture().Shown(); }, kPageTimeout));
    EXPECT_TRUE(Window().Browser()->IsShown());
    EXPECT_EQ(PageTitle(), title);
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(PagePictureTest, APageChangedWhileInTheTrayNeverShowsTheEarlierPicture) {
    DialogAnswerer dialogs;
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Window().Picture().KeptCount() > 0; }, kPageTimeout));
    const int kept = Window().Picture().KeptCount();
    Window().TrayMessage(TrayMouse::LeftUp);
    ASSERT_FALSE(Window().IsShown());
    // New data while in the tray (an import or a sync), and the page made again as they do.
    AddEventToday("Dentista");
    const int loads = Window().LoadCount();
    Form().ShowLastPageAgain();
    ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > loads; }, kPageTimeout));

    // Back before the new page could be pictured: the picture kept is of the page before.
    ASSERT_EQ(Window().Picture().KeptCount(), kept);
    Window().TrayMessage(TrayMouse::LeftUp);
    EXPECT_TRUE(Window().IsShown());
    EXPECT_FALSE(Window().Picture().Shown()) << "the picture of the page before the change";
    Pump(300);
    EXPECT_FALSE(Window().Picture().Shown());
    wxString text;
    ASSERT_TRUE(Window().Browser()->RunScript("document.body.innerText", &text));
    EXPECT_NE(text.utf8_string().find("Dentista"), std::string::npos);
}

// "Start at login" is offered once, at the first start that shows the window; the answer is
// remembered and the tray menu switches it later.
TEST_F(ProgramTest, StartAtLoginIsOfferedOnceAndYesWritesTheEntry) {
    fs::remove(home_ / "settings.ini");
    const fs::path entry = config_ / "autostart/agendix.desktop";
    {
        DialogAnswerer dialogs;
        dialogs.answer = kFirstButton;
        Start({"/minimize"});
        Pump(500);
        EXPECT_TRUE(dialogs.texts.empty()) << "asked at a start in the tray";
    }
    program_.reset();
    Pump(100);
    {
        DialogAnswerer dialogs;
        dialogs.answer = kFirstButton;
        Start();
        ASSERT_TRUE(PumpUntil([&] { return !dialogs.texts.empty(); }, kPageTimeout));
        std::string asked = dialogs.texts.front();
        std::replace(asked.begin(), asked.end(), '\r', ' ');  // the dialog's line wrap
        EXPECT_EQ(asked,
                  "Avviare Agendix nell'area di notifica all'accesso, "
                  "cos\xC3\xAC che i promemoria arrivino sempre?");
        ASSERT_TRUE(fs::exists(entry));
        std::stringstream text;
        text << std::ifstream(entry).rdbuf();
        EXPECT_NE(text.str().find("/minimize"), std::string::npos) << text.str();
        // This copy runs on a folder of its own: at login it starts on the same one.
        EXPECT_NE(text.str().find("Exec=env \"AGENDIX_HOME=" + home_.string()), std::string::npos)
            << text.str();
        EXPECT_TRUE(Window().IsStartAtLoginOn());
        Window().SetStartAtLogin(false);
        EXPECT_FALSE(fs::exists(entry));
    }
    program_.reset();
    Pump(100);
    DialogAnswerer dialogs;
    Start();
    Pump(500);
    EXPECT_TRUE(dialogs.texts.empty()) << "asked twice: " << dialogs.texts.front();
}

TEST_F(ProgramTest, AWeeklyRepeatChosenInTheEditorShowsOnTheNextWeeks) {
    DialogAnswerer dialogs;
    dialogs.leaveAlone = [](wxDialog* dialog) {
        return dynamic_cast<EventEditorWindow*>(dialog) != nullptr;
    };
    Start();
    bool stored = false;
    program_->Agenda()->EventWindowShown = [&](EventEditorWindow& editor) {
        ASSERT_TRUE(editor.repeatChoice->IsEnabled());
        EXPECT_FALSE(editor.untilEdit->IsEnabled());
        editor.titleEdit->SetValue(wxString::FromUTF8("Palestra del lunedì"));
        editor.repeatChoice->SetSelection(2);  // weekly
        wxCommandEvent choose(wxEVT_CHOICE, editor.repeatChoice->GetId());
        choose.SetEventObject(editor.repeatChoice);
        choose.SetInt(2);
        editor.repeatChoice->ProcessWindowEvent(choose);
        EXPECT_TRUE(editor.untilEdit->IsEnabled());
        editor.untilEdit->SetFocus();
        editor.untilEdit->SetValue("22/01/2024");
        editor.okButton->SetFocus();
        wxCommandEvent ok(wxEVT_BUTTON, editor.okButton->GetId());
        ok.SetEventObject(editor.okButton);
        editor.okButton->ProcessWindowEvent(ok);
        stored = true;
    };
    FollowLink("$C_EVENT_NEW,08-01-2024,x");
    ASSERT_TRUE(PumpUntil([&] { return stored && !AnyModalWindow(); }, kPageTimeout));
    EXPECT_FALSE(fs::exists(home_ / "day/08-01-2024.day"));
    // Weeks 2 to 4 of 2024 hold the Mondays 8, 15 and 22 January; week 5 is past the end.
    const std::string count =
        "(function(){return [...document.querySelectorAll('a')].filter("
        "e=>e.textContent.indexOf('Palestra del luned')>=0).length;})()";
    for (const auto& [week, shown] :
         std::vector<std::pair<int, long>>{{2, 1}, {3, 1}, {4, 1}, {5, 0}}) {
        FollowLink("$C_WEEK," + std::to_string(week) + ",2024,x");
        wxString found;
        ASSERT_TRUE(Window().Browser()->RunScript(count, &found));
        EXPECT_EQ(found, std::to_string(shown)) << "week " << week;
    }
    EXPECT_TRUE(dialogs.texts.empty()) << ::testing::PrintToString(dialogs.texts);
}

// A calendar of two events (one repeating weekly four times from Monday 8 January 2024) and a
// contact, written where the user keeps files.
struct FilesToImport {
    FilesToImport() : folder(MakeTempFolder("agendix_gui_files_")) {
        std::ofstream(folder / "agenda.ics", std::ios::binary)
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
               "BEGIN:VEVENT\r\nUID:drop-1@example.org\r\nDTSTART:20240115T090000\r\n"
               "DTEND:20240115T100000\r\nSUMMARY:Dentista\r\nEND:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:drop-2@example.org\r\nDTSTART:20240108T183000\r\n"
               "DTEND:20240108T193000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Yoga\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n";
        std::ofstream(folder / "rubrica.vcf", std::ios::binary)
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Anna;;;\r\nFN:Anna Rossi\r\nEND:VCARD\r\n";
        std::ofstream(folder / "note.txt") << "nothing";
    }
    ~FilesToImport() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

TEST_F(ProgramTest, FilesDroppedOnTheWindowAreImportedAndThePageShownAgain) {
    const FilesToImport files;
    DialogAnswerer dialogs;
    Start();
    FollowLink("$C_WEEK,3,2024,x");
    ASSERT_NE(Window().Browser()->GetDropTarget(), nullptr);
    auto* target = dynamic_cast<wxFileDropTarget*>(Window().GetDropTarget());
    ASSERT_NE(target, nullptr);
    program_->Contacts()->Check();
    ASSERT_TRUE(program_->Contacts()->Contacts.empty());

    wxArrayString names;
    for (const char* name : {"agenda.ics", "rubrica.vcf", "note.txt"}) names.Add(files.Path(name));
    const int loads = Window().LoadCount();
    EXPECT_TRUE(target->OnDropFiles(10, 10, names));
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.texts.empty(); }, kPageTimeout));
    const std::string& said = dialogs.texts[0];
    // (The dialog's text as laid out: a space where a line wraps is gone.)
    for (const std::string& part :
         {files.Path("agenda.ics") + ": events: 2 added",
          files.Path("rubrica.vcf") + ": contacts: 1 added",
          std::string("Ignorato (si importano solo i file .ics e .vcf):"), files.Path("note.txt")})
        EXPECT_NE(said.find(part), std::string::npos) << part << " in " << said;
    // The address book's list was read again (the week page shows birthdays from it).
    program_->Contacts()->Check();
    EXPECT_EQ(program_->Contacts()->Contacts.size(), 1u);

    // The week shown is made again with what came in.
    ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > loads; }, kPageTimeout));
    wxString text;
    ASSERT_TRUE(Window().Browser()->RunScript("document.body.textContent", &text));
    EXPECT_NE(text.Find("Dentista"), wxNOT_FOUND);
    EXPECT_NE(text.Find("Yoga"), wxNOT_FOUND);
    EXPECT_EQ(dialogs.texts.size(), 1u);
}

TEST_F(ProgramTest, ALaterCopyStartedOnAFileHasTheRunningOneImportIt) {
    const FilesToImport files;
    DialogAnswerer dialogs;
    Start();
    const ProgramRun second =
        RunProgram({files.Path("agenda.ics"), files.Path("note.txt")}, true, [] {
            Pump(10);
            return true;
        });
    EXPECT_EQ(second.status, 0) << second.errors;
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.texts.empty(); }, kPageTimeout));
    EXPECT_NE(dialogs.texts[0].find(files.Path("agenda.ics") + ": events: 2 added"),
              std::string::npos)
        << dialogs.texts[0];
    EXPECT_NE(dialogs.texts[0].find(files.Path("note.txt")), std::string::npos);
    ASSERT_EQ(program_->Repeats()->Series().size(), 1u);
    EXPECT_EQ(program_->Repeats()->Series()[0].fields.title, "Yoga");
}

TEST_F(ProgramTest, AFirstCopyStartedOnAFileImportsItOnceUp) {
    const FilesToImport files;
    DialogAnswerer dialogs;
    Start({files.Path("rubrica.vcf")});
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.texts.empty(); }, kPageTimeout));
    EXPECT_NE(dialogs.texts[0].find(files.Path("rubrica.vcf") + ": "), std::string::npos)
        << dialogs.texts[0];
    program_->Contacts()->Check();
    EXPECT_EQ(program_->Contacts()->Contacts.size(), 1u);
}

TEST(ProgramIconTest, CompiledIconIsTheInstalledOne) {
    std::ifstream in(fs::path(AGENDIX_SOURCE_DIR) /
                     "share/icons/hicolor/scalable/apps/agendix.svg");
    std::stringstream installed;
    installed << in.rdbuf();
    auto trim = [](std::string text) {
        text.erase(0, text.find_first_not_of(" \n"));
        text.erase(text.find_last_not_of(" \n") + 1);
        return text;
    };
    EXPECT_EQ(trim(kProgramIconSvg), trim(installed.str()));
    EXPECT_TRUE(ProgramIcon().GetBitmap(wxSize(32, 32)).IsOk());
}

}  // namespace
}  // namespace agendix
