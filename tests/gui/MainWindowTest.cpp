// The program on a virtual display, driven in-process: the first page of a fresh program folder,
// links followed in the real browser, the unknown-command message, the tray and the status bar,
// the second copy handing over to the first, the handshake query, and the run without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "PageClicks.h"
#include "WxTestSupport.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/ProgramIcon.h"
#include "platform/InstanceGuard.h"
#include "ui/mxdlg.h"

extern char** environ;

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::Pump;
using testing::PumpUntil;

// Generous: a web view's first page starts a web process.
constexpr int kPageTimeout = 30000;

fs::path MakeTempFolder(const std::string& stem) {
    std::string pattern = (fs::temp_directory_path() / (stem + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The skin packages of a program folder: those of $AGENDIX_HOME (set by the test runner), else
// the build's own.
fs::path BuiltSkins() {
    if (const char* home = std::getenv("AGENDIX_HOME");
        home && fs::is_directory(fs::path(home) / "skins"))
        return fs::path(home) / "skins";
    return fs::path(AGENDIX_BINARY_DIR) / "skins";
}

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

// Week 1 begins on the first Monday of January; earlier days belong to the last week of the
// year before. Returns {week, year}.
std::pair<int, int> WeekOf(int year, int month, int day) {
    auto dayNumber = [](int y, int m, int d) {  // days since 1 March 0, proleptic Gregorian
        y -= m <= 2;
        const int era = y / 400, yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    auto firstMonday = [&](int y) {
        int n = dayNumber(y, 1, 1);
        while ((n + 3) % 7 != 0) ++n;  // day number 0 (1 March 0) was a Wednesday
        return n;
    };
    const int n = dayNumber(year, month, day);
    int start = firstMonday(year);
    if (n < start) {
        --year;
        start = firstMonday(year);
    }
    return {(n - start) / 7 + 1, year};
}

// Answers the program's modal windows as a user would, after they are shown, and keeps their
// texts (the caption of windows other than message boxes). Plain message boxes are answered at
// once (their native loop is not ours to pump); other windows are closed.
class DialogAnswerer final : public wxModalDialogHook {
  public:
    DialogAnswerer() { Register(); }
    ~DialogAnswerer() override { Unregister(); }

    std::vector<std::string> texts;
    int answer = kMexFirstButton;

  protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            texts.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        // The skinned dialog by its message, any other window by its caption.
        const auto* skinned = dynamic_cast<TMexdlgForm*>(dialog);
        texts.push_back(skinned ? skinned->Iform().MessageText : dialog->GetTitle().utf8_string());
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
    }

    void TearDown() override {
        program_.reset();
        Pump(100);  // lets the toolkit delete the windows
        std::error_code ec;
        fs::remove_all(home_, ec);
        fs::remove_all(runtime_, ec);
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

    TMain_window& Window() { return *program_->MainWindow(); }
    TMain_form& Form() { return *program_->Form(); }

    // Clicks a link with the given target in the page shown, as the user would.
    void ClickLink(const std::string& href) {
        testing::UserClicksLink(Window().WebBrowser1(), href);
    }

    // Clicks a link and waits until the browser finished loading the page it leads to.
    void FollowLink(const std::string& href) {
        const int before = Window().LoadCount();
        ClickLink(href);
        ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > before; }, kPageTimeout))
            << "no page loaded after " << href;
    }

    std::string PageTitle() {
        wxString title;
        Window().WebBrowser1()->RunScript("document.title", &title);
        return title.utf8_string();
    }

    wxSize ClientSize() { return Window().GetClientSize(); }
    // The window around a page of the given size: 10 on each side, title and status bars.
    static wxSize WindowFor(const wxSize& page) { return page + wxSize(20, 48); }

    fs::path home_, runtime_;
    std::unique_ptr<AgendixProgram> program_;
    bool quitRequested_ = false;
};

TEST_F(ProgramTest, FreshFolderWarnsOfTheExtraPackageThenShowsThisWeekDockedToTheTop) {
    DialogAnswerer dialogs;
    Start();

    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], "Il file OEM.OEM è errato o mancante");

    const Today today = TodayDate();
    const auto [week, year] = WeekOf(today.year, today.month, today.day);
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Week);
    EXPECT_EQ(Form().Pages().LastPage().week, week);
    EXPECT_EQ(Form().Pages().LastPage().year, year);
    EXPECT_EQ(PageTitle(), "Week " + std::to_string(week));
    EXPECT_EQ(Window().LoadedUrl(), "file://" + (home_ / "current/TMP.htm").string());

    EXPECT_EQ(ClientSize(), WindowFor(TemplateSize("week.htm")));
    const wxRect browser = Window().WebBrowser1()->GetRect();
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
    EXPECT_EQ(dialogs.texts.size(), 1u);  // only the first start's warning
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
    // Back from the message the main window is active again, which shows the start page.
    ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > loads; }, kPageTimeout));
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Week);
    Pump(300);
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

    Window().Chiudi1Click();
    EXPECT_TRUE(quitRequested_);
}

TEST_F(ProgramTest, MinimizeArgumentHidesTheWindowToTheTray) {
    DialogAnswerer dialogs;
    Start({"/MiniMize"});
    Pump(500);
    EXPECT_FALSE(Window().IsShown());
    EXPECT_TRUE(Window().HasTrayIcon());
    Window().Open1Click();
    EXPECT_TRUE(Window().OnScreen());
}

TEST_F(ProgramTest, ClickOnTheStatusBarDateShowsTodayElsewhereNothing) {
    DialogAnswerer dialogs;
    Start();
    const TRect status = Window().StatusRect();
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
    const IformFrame& frame = Window().Iform();
    wxUIActionSimulator mouse;
    auto click = [&](const TRect& button) {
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

    EXPECT_FALSE(quitRequested_);
    click(frame.CloseRect());
    EXPECT_TRUE(PumpUntil([&] { return quitRequested_; }, kPageTimeout));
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
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], "DeBug Message:\nEvent Id: 0107-03-2002");
}

// Runs the program binary with the test's environment; returns its exit status and its
// standard error.
struct ProgramRun {
    int status = -1;
    std::string errors;
};
ProgramRun RunProgram(const std::vector<std::string>& arguments, bool withDisplay,
                      const std::function<bool()>& whileWaiting = {}) {
    const fs::path errors =
        fs::temp_directory_path() / ("agendix_gui_err_" + std::to_string(getpid()));
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!withDisplay &&
            (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0))
            continue;
        environment.push_back(text);
    }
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

TEST_F(ProgramTest, AnswersTheHandshakeQuery) {
    DialogAnswerer dialogs;
    Start();
    ASSERT_TRUE(program_->Guard()->IsListening());
    auto answer = std::async(std::launch::async, [folder = runtime_.string()] {
        return QueryRunningCopy(folder, std::chrono::milliseconds(20000));
    });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) Pump(10);
    EXPECT_TRUE(answer.get());
}

TEST_F(ProgramTest, WithoutADisplayStartupMessagesGoToStandardErrorAndTheProgramFails) {
    const ProgramRun run = RunProgram({}, false);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("Il file OEM.OEM è errato o mancante"), std::string::npos)
        << run.errors;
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
