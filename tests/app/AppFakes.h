/*
 * Fakes of the main window's views record each call as a line in one shared Log, or in the
 * window's own log, so tests compare what the form did as plain text; public fields script their
 * answers. AppFixture builds every fake, the settings, the page file and a fixed clock over a
 * fresh folder, then hands them all to MainForm through MainFormParts; helpers rebuild the form
 * with other arguments or a fall-back skin. Members are constructed in declaration order, so
 * appDir is ready before pageFile, settings and browser use it, and form, declared last, is built
 * after everything it refers to.
 */
#pragma once
// Recording fakes of the main window's views, and a fixture that wires a main form over a
// temporary program folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/MainForm.h"
#include "core/app/MainViews.h"
#include "core/app/PageFile.h"
#include "core/pages/PageBuilders.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/platform/Settings.h"
#include "core/platform/Shell.h"

namespace agendix::testing {

using Log = std::vector<std::string>;

// If mkdtemp fails, the test is marked failed and "/tmp" is used instead; the result always ends
// in a slash, so names can be appended directly.
inline std::string MakeTempFolder() {
    char pattern[] = "/tmp/agendix-app-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    return std::string(made ? made : "/tmp") + "/";
}

// Reads the whole file unchanged in binary mode; when nothing can be read the result is empty.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    // Any existing content is replaced.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class FakeBrowser : public BrowserView {
  public:
    FakeBrowser(Log& log, std::string appDir) : log_(log), appDir_(std::move(appDir)) {}
    void LoadFile(const std::string& path) override {
        // A path under the program folder is logged relative to it: with appDir "/tmp/a/",
        // "/tmp/a/current/page.htm" logs as "load current/page.htm", so expectations don't depend
        // on the temporary name.
        log_.push_back("load " +
                       (path.rfind(appDir_, 0) == 0 ? path.substr(appDir_.size()) : path));
    }
    bool CanPrint() override { return canPrint; }
    void Print(bool printBackgrounds) override {
        // The call is logged before the scripted failure, so a print that throws still shows in
        // the log.
        log_.push_back(std::string("print ") + (printBackgrounds ? "backgrounds" : "plain"));
        if (failPrint) throw std::runtime_error("printer on fire");
    }
    void SetBounds(const Bounds& bounds) override { bounds_.push_back(bounds); }
    bool canPrint = true;
    bool failPrint = false;
    std::vector<Bounds> bounds_;

  private:
    Log& log_;
    std::string appDir_;
};

class FakeWindow : public MainWindowView {
  public:
    // Sizes are kept both as values and in the window's own log, apart from the shared Log the
    // other fakes use.
    void SetClientSize(const ClientSize& size) override {
        sizes.push_back(size);
        log.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    ClientSize WorkArea() override { return workArea; }
    void DockToTop() override { log.push_back("dock top"); }
    void Dock() override { log.push_back("dock"); }
    void ConfigureFrame(const MainFrameSettings& settings) override {
        frame = settings;
        log.push_back("frame");
    }
    bool IsShown() override { return shown; }
    bool IsMinimized() override { return minimized; }
    // The flags move with the calls, so IsShown and IsMinimized follow what the form last asked of
    // the window; Restore undoes this.
    void MinimizeToTray() override {
        log.push_back("minimize to tray");
        shown = false;
        minimized = true;
    }
    void HideTaskbarEntry() override { log.push_back("hide taskbar"); }
    void Restore() override {
        log.push_back("restore");
        shown = true;
        minimized = false;
    }
    void BringToFront() override { log.push_back("front"); }
    void SetTrayIcon(bool show) override { log.push_back(show ? "tray on" : "tray off"); }
    void Quit() override { log.push_back("quit"); }

    Log log;
    std::vector<ClientSize> sizes;
    MainFrameSettings frame;
    // The work area that is reported unless a test sets another.
    ClientSize workArea{1280, 1024};
    bool shown = true;
    bool minimized = false;
};

// Answers with the scripted results in turn, then with 2 (closed).
class FakeDialog : public MessageDialogView {
  public:
    explicit FakeDialog(Log& log) : log_(log) {}
    int MexDialog(const std::string& text, const std::string& first,
                  const std::string& second) override {
        log_.push_back("ask " + text + "|" + first + "|" + second);
        // onShow runs before the answer is chosen, so a test can act while the dialog is "open",
        // even change the answers still queued.
        if (onShow) onShow();
        if (answers.empty()) return 2;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
    std::function<void()> onShow;

  private:
    Log& log_;
};

class FakeMessageBox : public MessageBoxView {
  public:
    explicit FakeMessageBox(Log& log) : log_(log) {}
    void ShowMessageBox(const std::string& text, MessageBoxIcon icon) override {
        // Any icon other than error or information is logged as "plain".
        const char* kind = icon == MessageBoxIcon::Error         ? "error"
                           : icon == MessageBoxIcon::Information ? "info"
                                                                 : "plain";
        log_.push_back(std::string("box ") + kind + " " + text);
    }

  private:
    Log& log_;
};

class FakeEditors : public Editors {
  public:
    explicit FakeEditors(Log& log) : log_(log) {}
    // Each method that opens an editor calls Closed before returning its scripted result; the two
    // delete methods open nothing and don't.
    int NewEventForDate(DateTime date) override {
        const DateParts d = DecodeDate(date);
        log_.push_back("NewEventForDate " + std::to_string(d.day) + "/" + std::to_string(d.month) +
                       "/" + std::to_string(d.year));
        Closed();
        return newEventResult;
    }
    int EditEvent(const EventRef& ref, bool fromAlert) override {
        log_.push_back("EditEvent " + ref + (fromAlert ? " alert" : ""));
        Closed();
        return eventResult;
    }
    int DeleteDayEvents(const EventRef& ref) override {
        log_.push_back("DeleteDayEvents " + ref);
        return 0;
    }
    bool EditDayNotes(const EventRef& ref) override {
        log_.push_back("EditDayNotes " + ref);
        Closed();
        return notesResult;
    }
    bool DeleteDayNotes(const EventRef& ref) override {
        log_.push_back("DeleteDayNotes " + ref);
        return deleteNotesResult;
    }
    int NewContact() override {
        log_.push_back("NewContact");
        Closed();
        return contactResult;
    }
    int EditContact(int number) override {
        log_.push_back("EditContact " + std::to_string(number));
        Closed();
        return contactResult;
    }
    int ShowSkinManager() override {
        log_.push_back("ShowSkinManager");
        Closed();
        return skinManagerResult;
    }
    void ShowCredits() override {
        log_.push_back("ShowCredits");
        Closed();
    }

    int newEventResult = 1;
    int eventResult = -1;
    bool notesResult = true;
    bool deleteNotesResult = true;
    int contactResult = -1;
    int skinManagerResult = -1;
    // Runs as each window closes (the real program activates the main window then).
    std::function<void()> onClose;

  private:
    // A test with no onClose set sees nothing happen here.
    void Closed() {
        if (onClose) onClose();
    }
    Log& log_;
};

// Logs each call with the first line of every template it was given (the fixture's templates
// hold their own name), writes a small page and reports the size set for the view.
class FakeGenerators : public PageGenerators {
  public:
    explicit FakeGenerators(Log& log) : log_(log) {}
    void BuildMonthPage(int month, int year, const LineList& page, PageSize& size,
                        LineList& output) override {
        Record("month " + N(month) + " " + N(year) + " " + F(page), "month", size, output);
    }
    void BuildYearPage(int year, const LineList& page, LineList& output, PageSize& size) override {
        Record("year " + N(year) + " " + F(page), "year", size, output);
    }
    void BuildWeekPage(int week, int year, const LineList& page, PageSize& size,
                       const LineList& birthdays, const LineList& events,
                       LineList& output) override {
        Record("week " + N(week) + " " + N(year) + " " + F(page) + " " + F(birthdays) + " " +
                   F(events),
               "week", size, output);
    }
    void BuildDayPage(int day, int month, int year, PageSize& size, const LineList& birthdays,
                      const LineList& events, LineList& output, const LineList& page) override {
        Record("day " + N(day) + " " + N(month) + " " + N(year) + " " + F(birthdays) + " " +
                   F(events) + " " + F(page),
               "day", size, output);
    }
    void BuildAddressPage(const LineList& page, const LineList& letters, const LineList& bodies,
                          PageSize& size, LineList& output) override {
        Record("address " + F(page) + " " + F(letters) + " " + F(bodies), "address", size, output);
    }
    // Week numbers come from the program's own function, not from a scripted value.
    int WeekNumber(DateTime date) override { return agendix::WeekNumber(date); }

    std::map<std::string, PageSize> sizes;  // by view
    std::string failing;                    // a view whose template is broken
    // Lines of the page each view writes, "<view>" when none given.
    std::map<std::string, LineList> pages;

  private:
    static std::string N(int number) { return std::to_string(number); }
    // With the fixture's templates this is "T:<name>", showing which template reached which call;
    // "-" marks an empty list.
    static std::string F(const LineList& list) { return list.empty() ? "-" : list.front(); }
    // Logs first, so a failing view still shows its call; that view then throws with size and
    // output untouched; otherwise it applies any scripted size and appends the scripted lines or
    // "<view>".
    void Record(const std::string& call, const std::string& view, PageSize& size,
                LineList& output) {
        log_.push_back(call);
        if (view == failing) throw PageError(view + ".htm, riga 3: manca la cifra della colonna");
        if (const auto found = sizes.find(view); found != sizes.end()) size = found->second;
        const auto page = pages.find(view);
        if (page != pages.end())
            output.insert(output.end(), page->second.begin(), page->second.end());
        else
            output.push_back("<" + view + ">");
    }
    Log& log_;
};

class FakeShell : public Shell {
  public:
    explicit FakeShell(Log& log) : log_(log) {}
    // Both calls always report success.
    bool Open(const std::string& target) override {
        log_.push_back("open " + target);
        return true;
    }
    bool Start(const std::string& program) override {
        log_.push_back("start " + program);
        return true;
    }

  private:
    Log& log_;
};

// A main form over a temporary program folder with "current/" and nothing else, the clock at
// 2 January 2004, fakes everywhere.
class AppFixture : public ::testing::Test {
  protected:
    AppFixture()
        : appDir(MakeTempFolder()),
          pageFile(PageFilePath(appDir), false),
          settings(SettingsPath(appDir)),
          clock(EncodeDate(2004, 1, 2) + 0.5),
          browser(log, appDir),
          dialog(log),
          messageBox(log),
          editors(log),
          generators(log),
          shell(log) {
        std::filesystem::create_directories(appDir + "current");
        for (const char* name : TemplateSet::kNames)
            *templates.ByName(name) = {std::string("T:") + name};
        // The form is built last, once the "current" folder and the templates exist.
        form = std::make_unique<MainForm>(
            MainFormParts{appDir, arguments, templates, pageFile, generators, browser, window,
                          dialog, messageBox, editors, shell, settings, clock, regional});
    }
    ~AppFixture() override {
        // The form goes first so it is gone before its folder is deleted; the error_code overload
        // keeps a failed removal from throwing in the destructor.
        form.reset();
        std::error_code ec;
        std::filesystem::remove_all(appDir, ec);
    }

    // Rebuilds the form with another command line.
    void UseArguments(std::vector<std::string> args) {
        arguments = std::move(args);
        // The new form is built before the old one is destroyed by the assignment.
        form = std::make_unique<MainForm>(
            MainFormParts{appDir, arguments, templates, pageFile, generators, browser, window,
                          dialog, messageBox, editors, shell, settings, clock, regional});
    }

    // Rebuilds the form with a stand-in for a skin whose first page breaks.
    void UseFallBack(std::function<bool(std::string&)> fallBack) {
        // The same parts as the constructor's, plus the fall-back skin.
        MainFormParts parts{appDir, arguments,  templates, pageFile, generators, browser, window,
                            dialog, messageBox, editors,   shell,    settings,   clock,   regional};
        parts.fallBackSkin = std::move(fallBack);
        form = std::make_unique<MainForm>(std::move(parts));
    }

    // A navigation the user started (a click), or one of the page's own (a script).
    bool Navigate(const std::string& url, Initiator initiator = Initiator::User) {
        // cancel starts false; the result is whatever the form set it to.
        bool cancel = false;
        form->WebBrowser1BeforeNavigate2(url, cancel, initiator);
        return cancel;
    }

    // A url as the web view delivers a link of the page file.
    std::string Link(const std::string& target) const {
        return "file://" + appDir + "current/" + target;
    }

    PageController& Pages() { return form->Pages(); }

    std::string appDir;
    std::vector<std::string> arguments;
    TemplateSet templates;
    PageFile pageFile;
    Settings settings;
    FixedClock clock;
    FixedRegionalSettings regional;
    // Declared before the fakes that keep a reference to it.
    Log log;
    FakeBrowser browser;
    FakeWindow window;
    FakeDialog dialog;
    FakeMessageBox messageBox;
    FakeEditors editors;
    FakeGenerators generators;
    FakeShell shell;
    std::unique_ptr<MainForm> form;
};

}  // namespace agendix::testing
