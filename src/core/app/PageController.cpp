/*
 * Renders calendar and address views into the page file, has the browser load it, then sizes the
 * browser and the window from the extents the page asks for. Each Show*Page method runs
 * BeginRender, which clears the template output and records the view kind, then a generator build
 * that fills the output lines and the size, then FinishRender, which joins the lines, gathers
 * unreadable archives into the problems and writes the file. Problems accumulate across renders
 * until TakeProblems hands them over, and PageProblemsText turns them into one message. FitWidth
 * and FitHeight keep browserBounds_ and clientSize_ in step with what was last sent to the views.
 */
#include "core/app/PageController.h"
#include "core/platform/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/app/Url.h"
#include "core/text/Translate.h"

namespace agendix {
namespace {

// The error_code overload turns failures such as a missing or unreachable path into false instead
// of throwing.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// After the first occurrence of key in line (which is cut there), every decimal digit of the rest
// of the line in order makes the value. False when the key is missing, no digit follows, or the
// number does not fit.
bool TakeKey(std::string& line, const char* key, int32_t& value) {
    const std::string keyText = key;
    const size_t at = line.find(keyText);
    if (at == std::string::npos) return false;
    // Cutting the line at the key means a second TakeKey on the same string only searches what
    // follows this key.
    line.erase(0, at + keyText.size());
    long long number = 0;
    bool anyDigit = false;
    for (char c : line) {
        if (c < '0' || c > '9') continue;
        anyDigit = true;
        number = number * 10 + (c - '0');
        // Checked after each digit, so a long digit run stops before the long long can overflow;
        // value is then left untouched.
        if (number > INT32_MAX) return false;
    }
    if (!anyDigit) return false;
    // Example: for "XSIZE= 640 " the rest is " 640 ", which gives 640.
    value = static_cast<int32_t>(number);
    return true;
}

// The window around the browser: 6 + 6 beside it, title and status bars above and below.
constexpr int kWindowWidthAroundBrowser = 12;
constexpr int kWindowHeightAroundBrowser = 40;
// The browser keeps a border of 4 around the page on each side.
constexpr int kBrowserAroundPage = 8;
// The limit of a window when the desktop does not tell its work area.
constexpr int kUnknownWorkAreaExtent = 4096;

// The browser's extent for a page extent: the page with its border, but never more than lets the
// window fit the work area. A skin can ask for any size (a key and a number on one line run
// together); a window larger than the screen aborts the toolkit.
int FittedExtent(int page, int workArea, int aroundBrowser) {
    const long long area = workArea > 0 ? workArea : kUnknownWorkAreaExtent;
    // The max keeps most at least kBrowserAroundPage, so the clamp below always gets a lower bound
    // no greater than its upper bound, even on a tiny work area.
    const long long most = std::max<long long>(kBrowserAroundPage, area - aroundBrowser);
    const long long wanted = static_cast<long long>(page) + kBrowserAroundPage;
    // Example: page 300, work area 1080, 40 around the browser: most is 1040 and wanted is 308, so
    // 308; a page of 2000 gives 1040; a work area of 0 uses 4096; a page of 0 or below gives 8.
    return static_cast<int>(std::clamp<long long>(wanted, kBrowserAroundPage, most));
}

}  // namespace

PageController::PageController(PageControllerParts parts) : parts_(std::move(parts)) {}

void PageController::BeginRender(PageKind kind) {
    // The output lines live in the shared template set, so clearing them here keeps the previous
    // page's lines out of this one.
    parts_.templates.output.clear();
    // The kind is recorded before the build, so LastPage names the view even when the build
    // throws.
    lastPage_.kind = kind;
}

void PageController::FinishRender() {
    std::string text;
    for (const std::string& line : parts_.templates.output) {
        text += line;
        // Every output line ends with CR LF, the last one included.
        text += "\r\n";
    }
    for (UnreadableArchive& file : parts_.generators.TakeUnreadableFiles()) {
        // Matched by path, so a file that fails in several renders is reported once until the
        // problems are taken.
        const bool known =
            std::any_of(problems_.unreadable.begin(), problems_.unreadable.end(),
                        [&](const UnreadableArchive& seen) { return seen.path == file.path; });
        if (!known) problems_.unreadable.push_back(std::move(file));
    }
    // A page that could not be written is not loaded: the browser keeps the page it shows.
    if (WritePageFile(text)) NavigateTo(PagePath());
}

void PageController::ShowMonthPage(int month, int year, PageSize& size) {
    BeginRender(PageKind::Month);
    lastPage_.month = month;
    lastPage_.year = year;
    // Reset so that keys the page does not set come out as the PageSize defaults rather than a
    // caller's earlier values.
    size = PageSize{};
    TemplateSet& t = parts_.templates;
    parts_.generators.BuildMonthPage(month, year, t.month, size, t.output);
    FinishRender();
}

void PageController::ShowYearPage(int year, PageSize& size) {
    BeginRender(PageKind::Year);
    lastPage_.year = year;
    size = PageSize{};
    TemplateSet& t = parts_.templates;
    parts_.generators.BuildYearPage(year, t.year, t.output, size);
    FinishRender();
}

void PageController::ShowWeekPage(int week, int year, PageSize& size) {
    BeginRender(PageKind::Week);
    lastPage_.week = week;
    lastPage_.year = year;
    size = PageSize{};
    TemplateSet& t = parts_.templates;
    parts_.generators.BuildWeekPage(week, year, t.week, size, t.bd_week, t.week_event, t.output);
    FinishRender();
}

void PageController::ShowDayPage(int day, int month, int year, PageSize& size) {
    BeginRender(PageKind::Day);
    lastPage_.day = day;
    lastPage_.month = month;
    lastPage_.year = year;
    size = PageSize{};
    TemplateSet& t = parts_.templates;
    parts_.generators.BuildDayPage(day, month, year, size, t.bd_day, t.day_event, t.output, t.day);
    FinishRender();
}

void PageController::ShowAddressPage(PageSize& size) {
    BeginRender(PageKind::Address);
    size = PageSize{};
    TemplateSet& t = parts_.templates;
    parts_.generators.BuildAddressPage(t.address, t.address_letter, t.address_body, size, t.output);
    FinishRender();
}

void PageController::ShowLastPage(PageSize& size) {
    // A Start view goes through ShowStartPage, which neither fills size nor resizes, so size stays
    // as given.
    switch (lastPage_.kind) {
        case PageKind::Start:
            ShowStartPage();
            break;
        case PageKind::Month:
            ShowMonthPage(lastPage_.month, lastPage_.year, size);
            break;
        case PageKind::Year:
            ShowYearPage(lastPage_.year, size);
            break;
        case PageKind::Week:
            ShowWeekPage(lastPage_.week, lastPage_.year, size);
            break;
        case PageKind::Day:
            ShowDayPage(lastPage_.day, lastPage_.month, lastPage_.year, size);
            break;
        case PageKind::Address:
            ShowAddressPage(size);
            break;
    }
}

void PageController::ShowStartPage() {
    const std::string startPage = StartPagePath();
    // When showMainForm_ is off the fallback to this week does nothing, so no page is loaded.
    if (IsFile(startPage))
        NavigateTo(startPage);
    else
        ShowThisWeek();
}

DateParts PageController::Today() const {
    return DecodeDate(parts_.clock.Now());
}

void PageController::ShowThisMonth() {
    // Off means the today views neither render nor resize.
    if (!showMainForm_) return;
    const DateParts today = Today();
    PageSize size;
    ShowMonthPage(today.month, today.year, size);
    FitWidth(size.Width);
    FitHeight(size.Height);
}

void PageController::ShowThisWeek() {
    if (!showMainForm_) return;
    const DateParts today = Today();
    // Example: on a January day for which the generators report week 52 or 53, the year used is
    // today.year - 1.
    const int week = parts_.generators.WeekNumber(DateOf(parts_.clock.Now()));
    // January days before the first Monday belong to the previous year's last week.
    const int year = (today.month == 1 && week > 49) ? today.year - 1 : today.year;
    PageSize size;
    ShowWeekPage(week, year, size);
    FitWidth(size.Width);
    FitHeight(size.Height);
}

void PageController::ShowToday() {
    if (!showMainForm_) return;
    const DateParts today = Today();
    PageSize size;
    ShowDayPage(today.day, today.month, today.year, size);
    FitWidth(size.Width);
    FitHeight(size.Height);
}

bool PageController::WritePageFile(const std::string& text) {
    // The error number of the failed write is kept; a later failure replaces it, while
    // pageNotWritten stays true until taken.
    if (parts_.pageFile.Write(text)) return true;
    problems_.pageNotWritten = true;
    problems_.writeError = parts_.pageFile.LastError();
    return false;
}

PageProblems PageController::TakeProblems() {
    // Hands back the accumulated problems and leaves an empty set, so each problem reaches one
    // caller only.
    return std::exchange(problems_, PageProblems{});
}

std::string PageProblemsText(const PageProblems& problems, const std::string& appDir) {
    auto relative = [&](const std::string& path) {
        // Paths under appDir lose that prefix; since appDir ends in "/", names come out like
        // "day/x.day".
        return path.starts_with(appDir) ? path.substr(appDir.size()) : path;
    };
    auto reasonOf = [](const UnreadableArchive& file) -> std::string {
        switch (file.failure) {
            case ReadFailure::InUse:
                return Tr("in use by another program");
            case ReadFailure::Damaged:
                return Tr("damaged");
            // Any other failure shows the reason text the archive carries.
            default:
                return file.reason;
        }
    };
    std::string text;
    const std::vector<UnreadableArchive>& files = problems.unreadable;
    if (files.size() == 1) {
        const std::string name = relative(files[0].path);
        if (name.starts_with("day/") && name.ends_with(".day")) {
            // Drops the 4-character "day/" prefix and the 4-character ".day" suffix: "day/x.day"
            // becomes "x".
            text = FormatText(Tr("Day %s cannot be read:"), name.substr(4, name.size() - 8));
        } else if (name == "rubrica/rubrica.agd") {
            text = Tr("The address book cannot be read:");
        } else {
            text = Tr("A file cannot be read:");
        }
        text += kLineBreak + name + ": " + reasonOf(files[0]) + "." + kLineBreak +
                Tr("The file was not changed.");
    } else if (!files.empty()) {
        // The dialog has room for a few lines only.
        constexpr std::size_t kShown = 3;
        text = Tr("Some files cannot be read and were not changed:");
        for (std::size_t i = 0; i < files.size() && i < kShown; ++i)
            text += kLineBreak + relative(files[i].path) + ": " + reasonOf(files[i]) + ".";
        // Example: with five files the first three are listed and "And 2 more." is added.
        if (files.size() > kShown)
            text += std::string(kLineBreak) +
                    FormatText(TrPlural("And %d more.", "And %d more.", files.size() - kShown),
                               static_cast<int>(files.size() - kShown));
    }
    if (problems.pageNotWritten) {
        const int error = problems.writeError;
        // These three error numbers are all told as a full disk; any other gets the system's text
        // from strerror.
        const std::string reason = error == ENOSPC || error == EDQUOT || error == EFBIG
                                       ? std::string(Tr("the disk is full"))
                                       : std::strerror(error);
        // Separates the write message from the file message above it.
        if (!text.empty()) text += kLineBreak;
        text += FormatText(Tr("Cannot write the page (current/TMP.htm): %s."), reason) +
                kLineBreak + Tr("The previous page stays on screen.");
    }
    return text;
}

void PageController::NavigateTo(const std::string& path) {
    parts_.browser.LoadFile(path);
}

void PageController::ReadPageSize(const std::string& url, PageSize& size) {
    // The page file is recognised by its upper-cased file name, so any spelling of "tmp.htm" is
    // skipped.
    if (UpperAscii(UrlFileName(url)) == "TMP.HTM") return;
    if (url.size() <= 2) return;
    std::string path = UrlLocalPath(url);
    if (!IsFile(path)) {
        // A query or fragment behind the file name.
        const size_t mark = path.find_first_of("?#");
        if (mark == std::string::npos) return;
        // Example: "/a/page.htm?x=1" is retried as "/a/page.htm".
        path.erase(mark);
        if (!IsFile(path)) return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Every line is scanned: a key on a later line replaces the value from an earlier one, and a
    // key with no number leaves the value as it was.
    while (std::getline(in, line)) {
        std::string upper = UpperAscii(line);
        TakeKey(upper, "XSIZE=", size.Width);
        TakeKey(upper, "YSIZE=", size.Height);
    }
}

void PageController::FitWidth(int width) {
    // Zero means the page asked for no width, so the window keeps its size.
    if (width == 0) return;
    const ClientSize area = parts_.window.WorkArea();
    const int browserWidth = FittedExtent(width, area.width, kWindowWidthAroundBrowser);
    // An unchanged width skips both view calls.
    if (browserBounds_.width == browserWidth) return;
    browserBounds_.width = browserWidth;
    parts_.browser.SetBounds(browserBounds_);
    // Example: a browser width of 308 gives a client width of 320.
    clientSize_.width = browserBounds_.width + kWindowWidthAroundBrowser;
    parts_.window.SetClientSize(clientSize_);
}

void PageController::FitHeight(int height) {
    // A window docked to the bottom or right edge stays against it.
    parts_.window.Dock();
    // Dock runs before this check, so it happens on every fit, even with no height asked for.
    if (height == 0) return;
    const ClientSize area = parts_.window.WorkArea();
    const int browserHeight = FittedExtent(height, area.height, kWindowHeightAroundBrowser);
    if (browserBounds_.height == browserHeight) return;
    browserBounds_.height = browserHeight;
    browserBounds_.top = 20;
    parts_.browser.SetBounds(browserBounds_);
    // The client height adds the 40 taken by the title and status bars to the browser height.
    clientSize_.height = browserBounds_.height + kWindowHeightAroundBrowser;
    parts_.window.SetClientSize(clientSize_);
}

}  // namespace agendix
