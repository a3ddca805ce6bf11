#pragma once
// Recording fakes of what the main form drives (browser, window, editors, page generators, shell)
// and small file helpers of the tests around it. Each fake logs its calls into one shared Log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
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
#include "support/FakeMessageBox.h"
#include "support/RecordingDialog.h"

namespace agendix::testing {

using Log = std::vector<std::string>;

inline std::string MakeTempFolder() {
    // mkdtemp fills in the XXXXXX part of this buffer. On failure the check records an error and
    // "/tmp" is used so the test can go on, and the result always ends in "/".
    char pattern[] = "/tmp/agendix-app-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    return std::string(made ? made : "/tmp") + "/";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    // Truncates any existing file and creates no folders, so the parent must already exist.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class FakeBrowser : public BrowserView {
  public:
    FakeBrowser(Log& log, std::string appDir) : log_(log), appDir_(std::move(appDir)) {}
    void LoadFile(const std::string& path) override {
        // rfind at position 0 is a prefix test. A path inside the program folder is logged
        // relative to it, so appDir + "pages/day.htm" logs as "load pages/day.htm", while any
        // other path is logged in full.
        log_.push_back("load " +
                       (path.rfind(appDir_, 0) == 0 ? path.substr(appDir_.size()) : path));
    }
    bool CanPrint() override { return canPrint; }
    void Print(bool printBackgrounds) override {
        // The call is logged before the throw, so a failing print still shows up in the log.
        log_.push_back(std::string("print ") + (printBackgrounds ? "backgrounds" : "plain"));
        if (failPrint) throw std::runtime_error("printer on fire");
    }
    // Bounds are only collected, not logged.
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
    // Minimizing and restoring flip shown and minimized, so IsShown and IsMinimized follow what
    // the form did.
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
    bool HasTray() override { return hasTray; }
    void ShowDesktopNotice(const std::string& text) override { log.push_back("notice " + text); }

    // The window keeps its own log, separate from the Log the other fakes share.
    Log log;
    std::vector<ClientSize> sizes;
    MainFrameSettings frame;
    // WorkArea reports this size until a test changes it.
    ClientSize workArea{1280, 1024};
    bool shown = true;
    bool minimized = false;
    bool hasTray = false;
};

class FakeEditors : public Editors {
  public:
    explicit FakeEditors(Log& log) : log_(log) {}
    int NewEventForDate(DateTime date) override {
        const DateParts d = DecodeDate(date);
        const TimeParts t = DecodeTime(date);
        char time[8];
        // Hours and minutes are zero-padded to two digits while day, month and year are not, so
        // hour 8, minute 5 prints "08:05" but day 3 stays "3".
        std::snprintf(time, sizeof time, "%02d:%02d", t.hour, t.minute);
        log_.push_back("NewEventForDate " + std::to_string(d.day) + "/" + std::to_string(d.month) +
                       "/" + std::to_string(d.year) + " " + time);
        // Each call that stands for a modal window runs Closed before returning, while the two
        // delete calls do not.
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

    // These are the values each call returns, and tests change them to take the form down its
    // other branches.
    int newEventResult = 1;
    int eventResult = -1;
    bool notesResult = true;
    bool deleteNotesResult = true;
    int contactResult = -1;
    int skinManagerResult = -1;
    // Runs as each window closes (the real program activates the main window then).
    std::function<void()> onClose;

  private:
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
    // Week numbers come from the real agendix::WeekNumber.
    int WeekNumber(DateTime date) override { return agendix::WeekNumber(date); }

    std::map<std::string, PageSize> sizes;  // by view
    std::string failing;                    // a view whose template is broken
    // Lines of the page each view writes, "<view>" when none given.
    std::map<std::string, LineList> pages;

  private:
    static std::string N(int number) { return std::to_string(number); }
    // An empty list logs as "-", otherwise only its first line.
    static std::string F(const LineList& list) { return list.empty() ? "-" : list.front(); }
    // The call is logged first. A failing view then throws before the size or the output are
    // touched, so its lines never reach the page.
    void Record(const std::string& call, const std::string& view, PageSize& size,
                LineList& output) {
        log_.push_back(call);
        if (view == failing) throw PageError(view + ".htm, riga 3: manca la cifra della colonna");
        // A size is set only for views listed in sizes, and otherwise the caller's value is kept.
        if (const auto found = sizes.find(view); found != sizes.end()) size = found->second;
        // Configured lines are appended, or else a single "<view>" placeholder line, so the
        // written page shows which builders ran.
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
    // Open and Start report success after logging.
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

}  // namespace agendix::testing
