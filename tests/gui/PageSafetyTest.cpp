// User text and page scripts in the running program: text that looks like markup is shown as
// typed and runs nothing; a page script changes the view at most; addresses outside the program
// go to the desktop on the user's click and never load into the small window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "PageClicks.h"
#include "WxTestSupport.h"
#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/archive/Archive.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Program.h"
#include "gui/ui/MessageDialog.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::BuiltSkins;
using testing::MakeTempFolder;
using testing::Pump;
using testing::PumpUntil;
using testing::UserClicksLink;

constexpr int kPageTimeout = 30000;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every window the program opens modally (message boxes, the skin manager, the editors, the
// skinned dialog), by its message or caption; each is closed at once.
class WindowRecorder final : public wxModalDialogHook {
  public:
    WindowRecorder() { Register(); }
    ~WindowRecorder() override { Unregister(); }
    std::vector<std::string> opened;

  protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            opened.push_back("box: " + box->GetMessage().utf8_string());
            return wxID_OK;
        }
        const auto* skinned = dynamic_cast<MessageDialog*>(dialog);
        opened.push_back(skinned ? "ask: " + skinned->Frame().MessageText
                                 : "window: " + dialog->GetTitle().utf8_string());
        dialog->CallAfter([dialog] {
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

const char* const kEventTitle = "<img src=x onerror=location='$OPTIONS$'>";
const char* const kEventText = "<img src=x onerror=\"location='$C_START<xmessage>'\"> & more";
const char* const kNotes = "<script>location='$ADDRESS$'</script>\r\n\"$C_DAY,07-03-2002,x\"";
const char* const kContactName = "<img src=x onerror=location='$OPTIONS$'>";

class PageSafetyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = MakeTempFolder("agendix_gui_safety_");
        fs::create_directories(home_ / "skins");
        for (const auto& package : fs::directory_iterator(BuiltSkins()))
            fs::copy_file(package.path(), home_ / "skins" / package.path().filename());
        fs::create_directories(home_ / "day");
        fs::create_directories(home_ / "rubrica");
        runtime_ = MakeTempFolder("agendix_gui_safety_run_");
        chmod(runtime_.c_str(), 0700);
        // The desktop's opener: it only writes down what it was given.
        desktop_ = runtime_ / "desktop";
        fs::create_directories(desktop_);
        std::ofstream(desktop_ / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (runtime_ / "opened").string() << "'\n";
        chmod((desktop_ / "xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (desktop_.string() + ":" + oldPath_).c_str(), 1);
        setenv("AGENDIX_HOME", home_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);

        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        today_ = {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
    }

    void TearDown() override {
        program_.reset();
        Pump(100);
        setenv("PATH", oldPath_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(home_, ec);
        fs::remove_all(runtime_, ec);
    }

    // Today: an event whose title and description are markup, notes that hold a script, and a
    // contact with such a name whose birthday it is.
    void StoreHostileData() {
        const std::string appDir = home_.string() + "/";
        const DateTime day = EncodeDate(today_.year, today_.month, today_.day);
        DayStore store(appDir);
        EventRecord event;
        event.Id.assign(MakeEventId(1, day));
        event.Start = day + EncodeTime(23, 59, 0);
        event.End = event.Start;
        event.Title.assign(kEventTitle);
        event.Description.assign(kEventText);
        store.DayEvents = {event};
        const std::string key = DayKey(day);
        ASSERT_EQ(store.SaveDayEvents(key), kDaySaved);
        Archive notes(store.DayArchivePath(key));
        ASSERT_TRUE(notes.WriteEntryText("notes.dat", kNotes));

        Contact contact;
        contact.surname = kContactName;
        contact.birthDate = static_cast<int64_t>(EncodeDate(1980, today_.month, today_.day));
        contact.birthdayNotice = true;
        AddressBook book(appDir);
        book.Add(contact);
    }

    void Start() {
        ProgramOptions options;
        options.argv0 = AGENDIX_PROGRAM;
        options.trayAvailable = true;
        options.quit = [] {};
        program_ = std::make_unique<AgendixProgram>(std::move(options));
        ASSERT_TRUE(program_->Start());
        ASSERT_TRUE(PumpUntil([&] { return Window().LoadCount() > 0; }, kPageTimeout));
        Pump(500);
    }

    MainWindow& Window() { return *program_->Window(); }
    MainForm& Form() { return *program_->Form(); }
    wxWebView* Browser() { return Window().Browser(); }

    std::string PageText() {
        wxString text;
        Browser()->RunScript("document.body.innerText", &text);
        return text.utf8_string();
    }

    // Waits until a page more than before finished loading.
    bool PageLoadedAfter(int before) {
        return PumpUntil([&] { return Window().LoadCount() > before; }, kPageTimeout);
    }

    std::string Opened() { return ReadText(runtime_ / "opened"); }
    std::string PageFileUrl() { return "file://" + (home_ / "current/TMP.htm").string(); }

    struct {
        int day, month, year;
    } today_{};
    fs::path home_, runtime_, desktop_;
    std::string oldPath_;
    std::unique_ptr<AgendixProgram> program_;
};

TEST_F(PageSafetyTest, UserTextThatLooksLikeMarkupIsShownAndRunsNothing) {
    StoreHostileData();
    WindowRecorder windows;
    Start();
    windows.opened.clear();  // the fresh folder's warning of the extra package

    // The start page is this week: the event's title and the birthday are on it.
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Week);
    std::string text = PageText();
    EXPECT_NE(text.find(kEventTitle), std::string::npos) << text;
    EXPECT_NE(text.find(kContactName), std::string::npos) << text;

    int loads = Window().LoadCount();
    UserClicksLink(Browser(), "$DAY_NOW$");
    ASSERT_TRUE(PageLoadedAfter(loads));
    Pump(1500);  // time for any script of the page to act
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Day);
    text = PageText();
    for (const char* typed : {kEventTitle, kContactName, "<script>location='$ADDRESS$'</script>",
                              "\"$C_DAY,07-03-2002,x\""})
        EXPECT_NE(text.find(typed), std::string::npos) << typed << " in " << text;
    // The description is clipped to two lines by the skin; its start shows.
    EXPECT_NE(text.find("<img src=x onerror="), std::string::npos) << text;
    EXPECT_EQ(Window().LoadedUrl(), PageFileUrl());
    EXPECT_TRUE(windows.opened.empty()) << windows.opened.front();
    EXPECT_EQ(Opened(), "");

    // Coming back to the window shows the start page again, and still nothing opens.
    Form().Activated(Activation::FromOwnWindow);
    Pump(1500);
    EXPECT_TRUE(windows.opened.empty()) << windows.opened.front();
}

TEST_F(PageSafetyTest, PageScriptsChangeTheViewButOpenNothing) {
    WindowRecorder windows;
    Start();
    windows.opened.clear();

    // A page of the program folder whose own script tries, one by one, commands that open a
    // window or reach outside; none is carried out and the page stays.
    const fs::path page = home_ / "scripts.htm";
    std::ofstream(page) << R"(<html><body><script>
var steps = [
  function() { location = '$OPTIONS$'; },
  function() { location = '$C_START<xmessage>'; },
  function() { location = '$EVENT,0107-03-2002'; },
  function() { location = '$NO_SUCH_COMMAND$'; },
  function() { location = 'mailto:anna@example.com'; },
  function() { location = 'https://example.com/?contacts'; },
  function() { window.open('$C_ADD_ADDRESS$'); },
  function() { click('$PRINT$'); },
  function() { click('$C_EDIT_ADDR,0'); },
  function() { click('file:///etc/hostname'); },
];
function click(href) {
  var a = document.createElement('a');
  a.href = href;
  document.body.appendChild(a);
  a.click();
}
var i = 0;
function next() {
  if (i < steps.length) { steps[i++](); setTimeout(next, 300); } else { document.title = 'done'; }
}
setTimeout(next, 100);
</script></body></html>
)";
    int loads = Window().LoadCount();
    Window().BrowserSide().LoadFile(page.string());
    ASSERT_TRUE(PageLoadedAfter(loads));
    ASSERT_TRUE(PumpUntil(
        [&] {
            wxString title;
            Browser()->RunScript("document.title", &title);
            return title == "done";
        },
        kPageTimeout));
    Pump(500);
    EXPECT_TRUE(windows.opened.empty()) << windows.opened.front();
    EXPECT_EQ(Opened(), "");
    EXPECT_EQ(Window().LoadCount(), loads + 1);
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Week);

    // A plain change of view is the page's to make.
    std::ofstream(page, std::ios::trunc)
        << "<html><body><script>location='$C_MONTH,3,2002,x';</script></body></html>\n";
    loads = Window().LoadCount();
    Window().BrowserSide().LoadFile(page.string());
    ASSERT_TRUE(
        PumpUntil([&] { return Form().Pages().LastPage().kind == PageKind::Month; }, kPageTimeout));
    EXPECT_EQ(Form().Pages().LastPage().month, 3);
    ASSERT_TRUE(PumpUntil([&] { return Window().LoadedUrl() == PageFileUrl(); }, kPageTimeout));
}

TEST_F(PageSafetyTest, TheUsersClickStillCarriesEveryCommandOut) {
    WindowRecorder windows;
    Start();
    windows.opened.clear();
    UserClicksLink(Browser(), "$OPTIONS$");
    ASSERT_TRUE(PumpUntil([&] { return !windows.opened.empty(); }, kPageTimeout));
    EXPECT_EQ(windows.opened[0].rfind("window: ", 0), 0u) << windows.opened[0];

    // Links meant for a new window are followed in this one, those that open a window too.
    // (Not window.open from a click: WebKitGTK 2.50 of Debian 12 aborts on it before any
    // decision reaches the program.)
    Pump(500);
    windows.opened.clear();
    UserClicksLink(Browser(), "$C_ADD_ADDRESS$", "_blank");
    ASSERT_TRUE(PumpUntil([&] { return !windows.opened.empty(); }, kPageTimeout));
    EXPECT_EQ(windows.opened[0].rfind("window: ", 0), 0u) << windows.opened[0];
    Pump(500);
    const int loads = Window().LoadCount();
    UserClicksLink(Browser(), "$C_MONTH,3,2002,x", "_blank");
    ASSERT_TRUE(PumpUntil(
        [&] {
            return Window().LoadCount() > loads &&
                   Form().Pages().LastPage().kind == PageKind::Month;
        },
        kPageTimeout));
    EXPECT_EQ(Window().LoadedUrl(), PageFileUrl());
}

TEST_F(PageSafetyTest, ClickedAddressesGoToTheDesktopAndThePageStays) {
    WindowRecorder windows;
    Start();
    windows.opened.clear();
    const int loads = Window().LoadCount();

    UserClicksLink(Browser(), "mailto:anna@example.com");
    ASSERT_TRUE(PumpUntil([&] { return Opened() == "mailto:anna@example.com\n"; }, kPageTimeout))
        << Opened();
    UserClicksLink(Browser(), "https://example.com/page");
    ASSERT_TRUE(
        PumpUntil([&] { return Opened() == "mailto:anna@example.com\nhttps://example.com/page\n"; },
                  kPageTimeout))
        << Opened();
    Pump(500);
    EXPECT_EQ(Window().LoadCount(), loads);
    EXPECT_EQ(Window().LoadedUrl(), PageFileUrl());
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Week);
    EXPECT_TRUE(windows.opened.empty()) << windows.opened.front();
}

TEST_F(PageSafetyTest, AScriptLinkLeavesThePageAlive) {
    WindowRecorder windows;
    Start();
    UserClicksLink(Browser(), "javascript:void(0)");
    Pump(1000);
    UserClicksLink(Browser(), "javascript:'replaced'");
    Pump(1000);
    const int loads = Window().LoadCount();
    UserClicksLink(Browser(), "$C_MONTH,3,2002,x");
    ASSERT_TRUE(PageLoadedAfter(loads));
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Month);
    EXPECT_EQ(Window().LoadedUrl(), PageFileUrl());
}

// A skin whose link asks for a new window on the user's click: the engine would end the whole
// program there; the link is followed in the view instead.
TEST_F(PageSafetyTest, AClickThatOpensANewWindowFollowsTheLinkInThePage) {
    WindowRecorder windows;
    Start();
    windows.opened.clear();
    const int loads = Window().LoadCount();
    Browser()->RunScript(
        R"js(document.body.innerHTML = '<div style="position:fixed;left:0;top:0;width:100%;)js"
        R"js(height:100%" onclick="window.open(\'$C_MONTH,3,2002,x\')"></div>';)js");
    wxUIActionSimulator mouse;
    const wxSize size = Browser()->GetClientSize();
    mouse.MouseMove(Browser()->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
    Pump(50);
    mouse.MouseClick();
    ASSERT_TRUE(PageLoadedAfter(loads));
    EXPECT_EQ(Form().Pages().LastPage().kind, PageKind::Month);
    EXPECT_EQ(Form().Pages().LastPage().month, 3);
    EXPECT_TRUE(windows.opened.empty()) << windows.opened.front();
}

}  // namespace
}  // namespace agendix
