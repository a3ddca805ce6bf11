// The page controller: rendering into the page file, LastPage, the start page, the views of
// today, the size keys of a page and the fitting of browser and window.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/app/Defaults.h"
#include "core/archive/Archive.h"
#include "support/AppFixture.h"

namespace agendix::testing {
namespace {

// What the pages say in place of what cannot be read (the tests run in Italian).
constexpr const char* kItalianUnreadableDay = "Impossibile leggere questo giorno.";
constexpr const char* kItalianUnreadableAddressBook = "Impossibile leggere la rubrica.";

// Each test in this fixture reaches the page controller through Pages(); the fake generators log
// one line per render, and the browser logs "load" with the file it is given.
class PageControllerTest : public AppFixture {};

// Every line the generator gives is written with CR LF after it, the last line included. The
// browser then loads the page file under current/.
TEST_F(PageControllerTest, RenderWritesTheLinesWithCrLfAndLoadsThePageFile) {
    generators.pages["month"] = {"<html>", "  <p>marzo</p>", "</html>"};
    PageSize size;
    Pages().ShowMonthPage(3, 2002, size);
    EXPECT_EQ(ReadFile(appDir + "current/TMP.htm"), "<html>\r\n  <p>marzo</p>\r\n</html>\r\n");
    EXPECT_EQ(log.back(), "load current/TMP.htm");
    EXPECT_EQ(Pages().PagePath(), appDir + "current/TMP.htm");
}

// A 500-byte page followed by a 3-byte one must leave exactly "y\r\n". So the page file is cut to
// the new length and does not keep the old bytes past it.
TEST_F(PageControllerTest, ShorterPageLeavesNoTailInThePageFile) {
    generators.pages["month"] = {std::string(500, 'm')};
    generators.pages["year"] = {"y"};
    PageSize size;
    Pages().ShowMonthPage(3, 2002, size);
    Pages().ShowYearPage(2002, size);
    EXPECT_EQ(ReadFile(appDir + "current/TMP.htm"), "y\r\n");
}

// Lines left in the template output from an earlier use must not reach the next page. Only the
// "<year>" line of this render stays.
TEST_F(PageControllerTest, RenderClearsTheOutputListFirst) {
    templates.output = {"left over"};
    PageSize size;
    Pages().ShowYearPage(2002, size);
    EXPECT_EQ(templates.output, (LineList{"<year>"}));
}

// The size starts at {999, 999} and comes back {0, 250}. So the controller zeroes it before the
// generator reports, and a width the generator leaves at 0 stays 0.
TEST_F(PageControllerTest, RenderReportsTheGeneratorsSizeFromZero) {
    generators.sizes["day"] = {0, 250};
    PageSize size{999, 999};
    Pages().ShowDayPage(7, 3, 2002, size);
    EXPECT_EQ(size.Width, 0);
    EXPECT_EQ(size.Height, 250);
}

// Each view sets only the fields it has. The week page keeps day 7 and month 3 from the day page.
// The month page then changes month and year but keeps week 9. The address page changes only the
// kind.
TEST_F(PageControllerTest, EachRenderWritesOnlyItsOwnLastPageFields) {
    PageSize size;
    Pages().ShowDayPage(7, 3, 2002, size);
    EXPECT_EQ(Pages().LastPage(), (LastPageState{PageKind::Day, 7, 3, 2002, 0}));
    Pages().ShowWeekPage(9, 2003, size);
    EXPECT_EQ(Pages().LastPage(), (LastPageState{PageKind::Week, 7, 3, 2003, 9}));
    Pages().ShowMonthPage(5, 2004, size);
    EXPECT_EQ(Pages().LastPage(), (LastPageState{PageKind::Month, 7, 5, 2004, 9}));
    Pages().ShowYearPage(2005, size);
    EXPECT_EQ(Pages().LastPage(), (LastPageState{PageKind::Year, 7, 5, 2005, 9}));
    Pages().ShowAddressPage(size);
    EXPECT_EQ(Pages().LastPage(), (LastPageState{PageKind::Address, 7, 5, 2005, 9}));
}

// ShowLastPage goes by the kind alone. After day 7-3 and then month 4, it repeats month 4 2002,
// not the day still held in the day fields.
TEST_F(PageControllerTest, ShowLastAfterMonthFollowingDayShowsTheMonth) {
    PageSize size;
    Pages().ShowDayPage(7, 3, 2002, size);
    Pages().ShowMonthPage(4, 2002, size);
    log.clear();
    Pages().ShowLastPage(size);
    EXPECT_EQ(log, (Log{"month 4 2002 T:month.htm", "load current/TMP.htm"}));
}

// For every kind, ShowLastPage makes the same generator call, with the same templates, as the view
// that set it.
TEST_F(PageControllerTest, ShowLastRepeatsEveryKindOfView) {
    struct Step {
        std::function<void(PageSize&)> show;
        std::string again;
    };
    const Step steps[] = {
        {[&](PageSize& s) { Pages().ShowMonthPage(3, 2002, s); }, "month 3 2002 T:month.htm"},
        {[&](PageSize& s) { Pages().ShowYearPage(2002, s); }, "year 2002 T:year.htm"},
        {[&](PageSize& s) { Pages().ShowWeekPage(9, 2002, s); },
         "week 9 2002 T:week.htm T:bd-week.htm T:week_event.htm"},
        {[&](PageSize& s) { Pages().ShowDayPage(7, 3, 2002, s); },
         "day 7 3 2002 T:bd-day.htm T:day_event.htm T:day.htm"},
        {[&](PageSize& s) { Pages().ShowAddressPage(s); },
         "address T:address.htm T:address_letter.htm T:address_body.htm"},
    };
    for (const Step& step : steps) {
        PageSize size;
        step.show(size);
        log.clear();
        Pages().ShowLastPage(size);
        EXPECT_EQ(log, (Log{step.again, "load current/TMP.htm"}));
    }
}

// Repeating the last page still reports the generator's size (500 wide), but it sends no size to
// the window.
TEST_F(PageControllerTest, ShowLastDoesNotResize) {
    generators.sizes["year"] = {500, 400};
    PageSize size;
    Pages().ShowYearPage(2002, size);
    Pages().ShowLastPage(size);
    EXPECT_EQ(size.Width, 500);
    EXPECT_TRUE(window.sizes.empty());
}

// With no _start.htm in the skin, the start page is this week. The clock reads 2 January 2004, so
// that is week 52 of 2003. It is stored as LastPage, so ShowLastPage renders it again.
TEST_F(PageControllerTest, StartPageWithoutSkinFileIsThisWeekAndSetsLastPage) {
    Pages().ShowStartPage();
    EXPECT_EQ(log, (Log{"week 52 2003 T:week.htm T:bd-week.htm T:week_event.htm",
                        "load current/TMP.htm"}));
    EXPECT_EQ(Pages().LastPage().kind, PageKind::Week);
    log.clear();
    PageSize size;
    Pages().ShowLastPage(size);
    EXPECT_EQ(log.front(), "week 52 2003 T:week.htm T:bd-week.htm T:week_event.htm");
}

// A skin's own _start.htm goes to the browser as it is, with no render. LastPage stays at its
// default and the window is not touched. ShowLastPage then loads the same file again.
TEST_F(PageControllerTest, StartPageOfTheSkinIsLoadedAsItIs) {
    WriteFile(appDir + "current/_start.htm", "<html>benvenuto</html>");
    Pages().ShowStartPage();
    EXPECT_EQ(log, (Log{"load current/_start.htm"}));
    EXPECT_EQ(Pages().LastPage(), LastPageState{});
    EXPECT_TRUE(window.log.empty());
    PageSize size;
    Pages().ShowLastPage(size);
    EXPECT_EQ(log, (Log{"load current/_start.htm", "load current/_start.htm"}));
}

struct WeekCase {
    int year, month, day;
    std::string expected;
};

// Days before a year's first Monday belong to the last week of the year before. For example,
// Friday 2 January 2004 is in week 52 of 2003, Monday 5 January 2004 is in week 1 of 2004, and 1
// January 2002 falls in week 53 of 2001.
TEST_F(PageControllerTest, ThisWeekPairsJanuaryDaysWithThePreviousYearsLastWeek) {
    const WeekCase cases[] = {
        {2004, 1, 2, "week 52 2003"},  // before the first Monday of 2004
        {2004, 1, 4, "week 52 2003"},   {2004, 1, 5, "week 1 2004"},  // the first Monday
        {2002, 1, 1, "week 53 2001"},                                 // 2001 has 53 weeks
        {2003, 12, 31, "week 52 2003"}, {2004, 6, 15, "week 24 2004"},
    };
    for (const WeekCase& c : cases) {
        clock.Set(EncodeDate(c.year, c.month, c.day) + 0.75);
        log.clear();
        Pages().ShowThisWeek();
        ASSERT_FALSE(log.empty());
        // The match ends in a space, so "week 5" cannot pass for "week 52".
        EXPECT_EQ(log.front().rfind(c.expected + " ", 0), 0u)
            << c.day << "/" << c.month << "/" << c.year << ": " << log.front();
    }
}

// The window grows 20 wider and 48 taller than the page. A month of 300x200 gives 320x248. The day
// page asks for height 0, which keeps the height of 248 and changes only the width, 250 + 20 =
// 270.
TEST_F(PageControllerTest, ViewsOfTodayFitTheWindow) {
    generators.sizes["month"] = {300, 200};
    generators.sizes["day"] = {250, 0};
    Pages().ShowThisMonth();
    EXPECT_EQ(log.front(), "month 1 2004 T:month.htm");
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{320, 248}));
    log.clear();
    Pages().ShowToday();
    EXPECT_EQ(log.front(), "day 2 1 2004 T:bd-day.htm T:day_event.htm T:day.htm");
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{270, 248}));
}

// With the main form not to be shown, the three views of today render and load nothing.
TEST_F(PageControllerTest, ViewsOfTodayDoNothingInACopyThatHandsOver) {
    Pages().SetShowMainForm(false);
    Pages().ShowThisMonth();
    Pages().ShowThisWeek();
    Pages().ShowToday();
    EXPECT_TRUE(log.empty());
}

// ---- Fitting ----

TEST_F(PageControllerTest, FitOfTheSameSizeChangesNothingButTheDocking) {
    // Asking for the size the window already has sends no new size and no new browser bounds. Only
    // the docking is done again.
    Pages().FitWidth(400);
    Pages().FitHeight(300);
    window.log.clear();
    browser.bounds_.clear();
    Pages().FitWidth(400);
    Pages().FitHeight(300);
    EXPECT_EQ(window.log, (Log{"dock"}));
    EXPECT_TRUE(browser.bounds_.empty());
}

// Width 0 leaves the widths as they stood. Height 300 gives a browser 308 high, and a window 348
// high, which is 308 plus 20 above and 20 below.
TEST_F(PageControllerTest, FitOfHeightOnlyKeepsTheWidth) {
    Pages().FitWidth(0);
    Pages().FitHeight(300);
    EXPECT_EQ(Pages().BrowserBounds(), (Bounds{6, 20, 300, 308}));
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{326, 348}));
    EXPECT_EQ(window.log, (Log{"dock", "size 326x348"}));
}

// Height 0 keeps the browser's top at 24 and its height at 150. Width 500 gives a browser 508 wide
// and a window 520 wide, which is 508 plus 6 on each side. Here the resize is logged before the
// docking.
TEST_F(PageControllerTest, FitOfWidthOnlyKeepsTheBrowsersTop) {
    Pages().FitWidth(500);
    Pages().FitHeight(0);
    EXPECT_EQ(Pages().BrowserBounds(), (Bounds{6, 24, 508, 150}));
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{520, 326}));
    EXPECT_EQ(window.log, (Log{"size 520x326", "dock"}));
}

// A page may ask for any size; the window stops at the work area (the browser keeps its 6 + 6
// beside it and 20 + 20 above and below).
struct FitCase {
    const char* name;
    // A work area of {0, 0} means none was told; the window then stops at 4096 by 4096.
    ClientSize workArea;
    // The size the page asks for, as its keys were read.
    PageSize page;
    Bounds browser;
    ClientSize window;
};

// The browser is the page plus 8 each way, and the window is the browser plus 12 wide and plus 40
// high, both capped by the work area. For example, 1261x977 would give a 1281x1025 window, so it
// is clamped to 1280x1024 with a 1268x984 browser. The largest int must clamp the same way, so
// adding the margins must not wrap around.
TEST_F(PageControllerTest, FitKeepsTheWindowInsideTheWorkArea) {
    const FitCase cases[] = {
        {"fits", {1280, 1024}, {400, 300}, {6, 20, 408, 308}, {420, 348}},
        {"exactly the work area", {1280, 1024}, {1260, 976}, {6, 20, 1268, 984}, {1280, 1024}},
        {"one pixel more", {1280, 1024}, {1261, 977}, {6, 20, 1268, 984}, {1280, 1024}},
        {"xsize=99999", {1280, 1024}, {99999, 99999}, {6, 20, 1268, 984}, {1280, 1024}},
        {"10^9", {1280, 1024}, {1000000000, 1000000000}, {6, 20, 1268, 984}, {1280, 1024}},
        {"largest number",
         {1280, 1024},
         {2147483647, 2147483647},
         {6, 20, 1268, 984},
         {1280, 1024}},
        // "<!-- xsize=400 ysize=300 -->" reads as 400300 wide.
        {"keys on one line", {1280, 1024}, {400300, 300}, {6, 20, 1268, 308}, {1280, 348}},
        {"small screen", {800, 600}, {1000, 700}, {6, 20, 788, 560}, {800, 600}},
        {"work area not told", {0, 0}, {99999, 99999}, {6, 20, 4084, 4056}, {4096, 4096}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseArguments({});
        window.workArea = c.workArea;
        Pages().FitWidth(c.page.Width);
        Pages().FitHeight(c.page.Height);
        EXPECT_EQ(Pages().BrowserBounds(), c.browser);
        EXPECT_EQ(Pages().WindowClientSize(), c.window);
        // The sizes last sent to the window and to the browser must match what the controller
        // reports, not only its own record.
        ASSERT_FALSE(window.sizes.empty());
        EXPECT_EQ(window.sizes.back(), c.window);
        ASSERT_FALSE(browser.bounds_.empty());
        EXPECT_EQ(browser.bounds_.back(), c.browser);
    }
}

// A week page 99999 wide gets the work area's 1024, with height 300 + 48 = 348.
TEST_F(PageControllerTest, ViewOfTodayAskingForAHugeWindowGetsTheWorkArea) {
    window.workArea = {1024, 768};
    generators.sizes["week"] = {99999, 300};
    Pages().ShowThisWeek();
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{1024, 348}));
    // Asked again, the clamped size is the size it has: nothing changes but the docking.
    window.log.clear();
    // The clamped size now equals the current one, so the second render changes nothing but the
    // docking.
    Pages().ShowThisWeek();
    EXPECT_EQ(window.log, (Log{"dock"}));
}

// ---- Size keys of ordinary pages ----

struct SizeCase {
    const char* name;
    std::string text;
    PageSize expected;
};

// The xsize and ysize keys are found in any case, on any line. The table records these rules: on
// one line, the digits after a key run on through the rest of the line, so "400 ysize=300" reads
// as 400300. If y stands before x, only x is read. A later line wins. A key with no digits, or a
// number too large, keeps the value already read. Digits before the key do not count.
TEST(ReadPageSize, ReadsTheKeysOfALocalPage) {
    const SizeCase cases[] = {
        {"two lines", "xsize=400\nysize=300\n", {400, 300}},
        {"comment", "<!-- xsize=400 -->\n", {400, 0}},
        {"any case", "<!-- XSize=120 -->\r\n<!-- ySIZE=80 -->\r\n", {120, 80}},
        {"one line runs digits together", "<!-- xsize=400 ysize=300 -->\n", {400300, 300}},
        {"y before x on one line", "ysize=300 xsize=400\n", {400, 0}},
        {"later line wins", "xsize=100\nxsize=200\n", {200, 0}},
        {"key without digits keeps the value", "xsize=100\nxsize=none\n", {100, 0}},
        {"digits before the key do not count", "<td width=50>xsize=7</td>\n", {7, 0}},
        {"number too large is ignored", "xsize=100\nxsize=99999999999\n", {100, 0}},
        {"no keys", "<html><body>ciao</body></html>\n", {0, 0}},
    };
    const std::string folder = MakeTempFolder();
    for (const SizeCase& c : cases) {
        const std::string path = folder + "page.htm";
        WriteFile(path, c.text);
        PageSize size;
        PageController::ReadPageSize("file://" + path, size);
        EXPECT_EQ(size.Width, c.expected.Width) << c.name;
        EXPECT_EQ(size.Height, c.expected.Height) << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(ReadPageSize, LooksOnlyAtLocalFilesOtherThanThePageFile) {
    const std::string folder = MakeTempFolder();
    for (const char* name : {"page.htm", "TMP.htm", "tmp.HTM", "with space.htm"})
        WriteFile(folder + name, "xsize=400\nysize=300\n");
    struct UrlCase {
        std::string url;
        bool read;
    };
    const UrlCase cases[] = {
        {"file://" + folder + "page.htm", true},
        {folder + "page.htm", true},
        {"file://localhost" + folder + "page.htm", true},
        {"file://" + folder + "with space.htm", true},  // decoded by the dispatcher
        {"file://" + folder + "page.htm#top", true},
        {"file://" + folder + "TMP.htm", false},
        {"file://" + folder + "tmp.HTM", false},
        {"file://otherhost" + folder + "page.htm", false},
        {"page.htm", false},
        {"http://example.com/page.htm", false},
        {"file://" + folder + "missing.htm", false},
        {"file://" + folder, false},
        {"/", false},
    };
    for (const UrlCase& c : cases) {
        PageSize size;
        PageController::ReadPageSize(c.url, size);
        EXPECT_EQ(size.Width, c.read ? 400 : 0) << c.url;
        EXPECT_EQ(size.Height, c.read ? 300 : 0) << c.url;
    }
    std::filesystem::remove_all(folder);
}

// ---- The page file ----

TEST(PageFile, KeptFormTruncatesAndIsRemovedWhenClosed) {
    const std::string folder = MakeTempFolder();
    const std::string path = folder + "TMP.htm";
    WriteFile(path, "an old page from an earlier run");
    {
        PageFile page(path, true);
        ASSERT_TRUE(page.Open());
        EXPECT_EQ(ReadFile(path), "");
        EXPECT_TRUE(page.Write("a long first page\r\n"));
        EXPECT_TRUE(page.Write("short\r\n"));
        EXPECT_EQ(ReadFile(path), "short\r\n");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);
}

// Where the folder does not exist, Open fails, and Write fails in both forms rather than
// pretending to succeed.
TEST(PageFile, FileThatCannotBeCreatedIsReported) {
    PageFile kept("/nonexistent-folder-of-agendix/current/TMP.htm", true);
    EXPECT_FALSE(kept.Open());
    EXPECT_FALSE(kept.Write("x"));
    PageFile plain("/nonexistent-folder-of-agendix/current/TMP.htm", false);
    EXPECT_FALSE(plain.Write("x"));
}

// The plain form also replaces the content on each Write. It leaves no ".new" side file, and the
// file remains after the PageFile is gone.
TEST(PageFile, PlainFormRewritesTheFileForEveryPage) {
    const std::string folder = MakeTempFolder();
    const std::string path = folder + "TMP.htm";
    {
        PageFile page(path, false);
        EXPECT_TRUE(page.Open());
        EXPECT_TRUE(page.Write("a long first page\r\n"));
        EXPECT_TRUE(page.Write("short\r\n"));
        EXPECT_EQ(ReadFile(path), "short\r\n");
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);
}

// ---- Files the pages cannot read or write ---------------------------------------------------

// The main form over the real page generators and stores of its program folder. Closing a
// message activates the main window again, as the real dialog does.
class UnreadableFiles : public AppFixture {
  protected:
    // The form is replaced by one built on real generators over a real DayStore and AddressBook in
    // appDir, with their folders made first. One event, "Dentista", is saved on 2 January 2004, so
    // this week's page must read that day.
    UnreadableFiles() : days(appDir), book(appDir), realGenerators(regional, &days, &book) {
        std::filesystem::create_directories(appDir + "day");
        std::filesystem::create_directories(appDir + "rubrica");
        form = std::make_unique<MainForm>(
            MainFormParts{appDir, arguments, templates, pageFile, realGenerators, browser, window,
                          dialog, messageBox, editors, shell, settings, clock, regional});
        // 2 January 2004 is the Friday of week 52 of 2003.
        templates.week = {"<p><!--DAY5--></p>", "<a href=\"$N_WEEKx\">next</a>"};
        templates.week_event = {"$EVENT_TITLE$"};
        days.DayEvents.resize(1);
        days.DayEvents[0].Id.assign("0102-01-2004");
        days.DayEvents[0].Start = EncodeDate(2004, 1, 2) + 0.5;
        days.DayEvents[0].Title.assign("Dentista");
        EXPECT_EQ(days.SaveDayEvents("02-01-2004"), kDaySaved);
        // Each message reactivates the main window for its first four showings. A fifth stops the
        // chain, so a report that repeats on every reactivation ends instead of looping, and the
        // count shows it.
        dialog.onShow = [this] {
            if (++shown < 5) form->Activated(Activation::FromOwnWindow);
        };
    }
    // The dialog's messages are the log lines that start with "ask ".
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const std::string& line : log)
            if (line.starts_with("ask ")) messages.push_back(line);
        return messages;
    }
    const std::string dayFile = appDir + "day/02-01-2004.day";
    DayStore days;
    AddressBook book;
    ProgramPageGenerators realGenerators;
    int shown = 0;
};

// The day is made unreadable in two ways. In the first, the file is kept open by a second Archive.
// In the second, one bit of its second byte is flipped. Both cases must give the same single
// message and the same page.
TEST_F(UnreadableFiles, ADayOfThisWeekThatCannotBeReadGivesOneMessageAndAPageWithLinks) {
    const std::string sound = ReadFile(dayFile);
    std::string damaged = sound;
    damaged[1] ^= 0x20;
    struct Case {
        const char* what;
        std::string bytes;
        bool hold;
        const char* reason;
    };
    const Case cases[] = {
        {"held by another program", sound, true, "in uso da un altro programma"},
        {"a damaged header", damaged, false, "file danneggiato"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dayFile, c.bytes);
        std::unique_ptr<Archive> holder;
        if (c.hold) holder = std::make_unique<Archive>(dayFile, false);
        log.clear();
        shown = 0;
        form->Activated(Activation::FirstShow);
        // There is exactly one message, although closing it reactivates the main window up to four
        // times. The message names the file and says it was left unchanged.
        EXPECT_EQ(Messages(), (Log{std::string("ask Il giorno 02-01-2004 non si può leggere:\n"
                                               "day/02-01-2004.day: ") +
                                   c.reason + ".\nIl file non è stato modificato.||"}));
        // The page is still written. The unreadable text fills the day's slot, and the next-week
        // link becomes week 1 of 2004, since week 52 of 2003 is followed by week 1 of 2004.
        EXPECT_EQ(ReadFile(appDir + "current/TMP.htm"),
                  std::string("<p>") + kItalianUnreadableDay +
                      "</p>\r\n<a href=\"$C_WEEK,1,2004,x\">next</a>\r\n");
        EXPECT_EQ(std::count(log.begin(), log.end(), "load current/TMP.htm"), 1);

        // Coming back to the week by a link tries the day again and says so again.
        log.clear();
        // Following a link back to the week reads the day again, so one new message appears.
        Navigate(Link("$C_WEEK,52,2003,"));
        EXPECT_EQ(Messages().size(), 1u);
        holder.reset();
        // Neither failure may rewrite the day's file.
        EXPECT_EQ(ReadFile(dayFile), c.bytes);
    }
    // Readable again: the day shows, with no message.
    WriteFile(dayFile, sound);
    log.clear();
    form->OnTrayOpen();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ReadFile(appDir + "current/TMP.htm"),
              "<p>Dentista\r\n</p>\r\n<a href=\"$C_WEEK,1,2004,x\">next</a>\r\n");
}

// A broken address book is reported once at start, while the week page still shows the day's
// event.
TEST_F(UnreadableFiles, AnAddressBookThatCannotBeReadLeavesTheOtherViews) {
    const std::string bookFile = appDir + "rubrica/rubrica.agd";
    WriteFile(bookFile, "FArc? not an archive at all, byte 1 flipped");
    templates.address = {"<main><!--START--></main>", "<a href=\"$C_WEEK,1,2004,\">w</a>"};
    form->Activated(Activation::FirstShow);
    EXPECT_EQ(Messages(), (Log{"ask La rubrica non si può leggere:\nrubrica/rubrica.agd: file "
                               "danneggiato.\nIl file non è stato modificato.||"}));
    EXPECT_NE(ReadFile(appDir + "current/TMP.htm").find("Dentista"), std::string::npos);
    // The address view says so, with its links, and stays when the message closes.
    std::string pageUnderTheMessage;
    // The page file is read while the message is up, to prove the address view was written before
    // the message, then the window is reactivated as the real dialog does.
    dialog.onShow = [&] {
        pageUnderTheMessage = ReadFile(appDir + "current/TMP.htm");
        form->Activated(Activation::FromOwnWindow);
    };
    log.clear();
    Navigate(Link("$ADDRESS$"));
    EXPECT_EQ(Messages().size(), 1u);
    // The address view puts the unreadable text in its list slot and keeps its links. It stays
    // loaded after the message closes and is kept as LastPage, and the book's file is left byte
    // for byte.
    EXPECT_EQ(pageUnderTheMessage, std::string("<main>") + kItalianUnreadableAddressBook +
                                       "</main>\r\n<a href=\"$C_WEEK,1,2004,\">w</a>\r\n");
    EXPECT_EQ(ReadFile(appDir + "current/TMP.htm"), pageUnderTheMessage);
    EXPECT_EQ(Pages().LastPage().kind, PageKind::Address);
    EXPECT_EQ(ReadFile(bookFile), "FArc? not an archive at all, byte 1 flipped");
}

// A full disk: the page cannot be written, the browser keeps the page it shows, and a message
// says so. The run happens in a child process whose file size limit stands for the full disk.
TEST_F(PageControllerTest, APageThatCannotBeWrittenIsReportedAndNotLoaded) {
    // A 20000-byte month page cannot fit under the child's 4096-byte limit. The year page shown
    // first is what must remain.
    generators.pages["month"] = {std::string(20000, 'm')};
    Navigate(Link("$C_YEAR,2002"));
    const std::string yearPage = ReadFile(appDir + "current/TMP.htm");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The limit is set in a forked child, so the test process keeps its own limits. The child
    // sends its log back through the pipe.
    const pid_t child = fork();
    if (child == 0) {
        ::close(ends[0]);
        // By default, exceeding RLIMIT_FSIZE sends SIGXFSZ, which ends the process. Ignored, it
        // makes the write fail with an error the controller must report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        log.clear();
        Navigate(Link("$C_MONTH,3,2002,"));
        std::string result;
        for (const std::string& line : log) result += line + "\n";
        [[maybe_unused]] auto n = write(ends[1], result.data(), result.size());
        // _exit ends the child without running the test framework's exit handlers, which belong to
        // the parent.
        _exit(0);
    }
    ::close(ends[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The month render happens, the disk-full message follows, and no "load" line appears, so the
    // browser keeps the previous page.
    EXPECT_EQ(result,
              "month 3 2002 T:month.htm\n"
              "ask Impossibile scrivere la pagina (current/TMP.htm): spazio su disco esaurito.\n"
              "Resta visibile la pagina precedente.||\n");
    EXPECT_EQ(ReadFile(appDir + "current/TMP.htm"), yearPage);
    // No half-written side file may be left behind.
    EXPECT_FALSE(std::filesystem::exists(appDir + "current/TMP.htm.new"));
}

TEST_F(PageControllerTest, APageThatCannotBeWrittenAtStartIsReportedOnceNotOnEveryReactivation) {
    // A folder taking the side file's name stops the page from being written at start. The result
    // must be one message, not one per reactivation, and nothing loaded.
    std::filesystem::create_directories(appDir + "current/TMP.htm.new");  // no room for the page
    int shown = 0;
    dialog.onShow = [&] {
        if (++shown < 5) form->Activated(Activation::FromOwnWindow);
    };
    form->Activated(Activation::FirstShow);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "load current/TMP.htm"), 0);
}

}  // namespace
}  // namespace agendix::testing
