#pragma once
// The page controller of the main window: turns a view request into a page in the page file,
// lets the browser load it, remembers the view so it can be made again, and sizes the browser and
// the window to what the page asks for.
#include <cstdint>
#include <string>
#include <vector>

#include "core/app/MainViews.h"
#include "core/app/PageFile.h"
#include "core/pages/TemplateSet.h"
#include "core/platform/Clock.h"

namespace agendix {

// The view shown last. A render writes only its own fields; the others keep earlier values.
struct LastPageState {
    PageKind kind = PageKind::Start;
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
    int32_t week = 0;
    friend bool operator==(const LastPageState&, const LastPageState&) = default;
};

// What went wrong in the renders since they were last taken: files a page could not read (the
// page was built without them) and whether a page could not be written (the browser still shows
// the page before).
struct PageProblems {
    std::vector<UnreadableArchive> unreadable;
    bool pageNotWritten = false;
    int writeError = 0;  // the system's error number of the failed write
    bool Empty() const { return unreadable.empty() && !pageNotWritten; }
};

// The one message that tells the user about problems (empty when there are none), naming files
// relative to the program folder appDir.
std::string PageProblemsText(const PageProblems& problems, const std::string& appDir);

// The main window as its form lays it out before any page asked for a size.
inline constexpr ClientSize kInitialClientSize{326, 326};
inline constexpr Bounds kInitialBrowserBounds{6, 24, 300, 150};

struct PageControllerParts {
    std::string appDir;  // ends in "/"
    TemplateSet& templates;
    PageFile& pageFile;
    PageGenerators& generators;
    BrowserView& browser;
    MainWindowView& window;
    const Clock& clock = DefaultClock();
};

class PageController {
  public:
    explicit PageController(PageControllerParts parts);

    // Render and show one view; size receives what the page asks for. They do not resize; the
    // caller fits when it wants to. A template that breaks a rule throws PageError (nothing is
    // written then, LastPage already names the view).
    void ShowMonthPage(int month, int year, PageSize& size);
    void ShowYearPage(int year, PageSize& size);
    void ShowWeekPage(int week, int year, PageSize& size);
    void ShowDayPage(int day, int month, int year, PageSize& size);
    void ShowAddressPage(PageSize& size);

    // The view recorded in LastPage again; size as the render reports it (no resize).
    void ShowLastPage(PageSize& size);
    // The skin's "current/_start.htm" when it exists, else this week.
    void ShowStartPage();
    // Views of today, window fitted.
    void ShowThisMonth();
    void ShowThisWeek();
    void ShowToday();

    // Stores one page text in the page file; false (noted in the problems) when it cannot.
    bool WritePageFile(const std::string& text);
    // The problems of the renders since the last call, which empties them.
    PageProblems TakeProblems();
    // Makes the browser load a local file.
    void NavigateTo(const std::string& path);
    // Reads the "xsize=" and "ysize=" keys of a local page the browser is about to load (an
    // absolute path or a file:// url, decoded); anything else, the page file itself and missing
    // files leave size as it is.
    static void ReadPageSize(const std::string& url, PageSize& size);

    // Size browser and window to a page; the window never grows beyond the work area.
    void FitWidth(int width);
    void FitHeight(int height);

    const LastPageState& LastPage() const { return lastPage_; }
    void ClearLastPage() { lastPage_ = LastPageState{}; }
    const Bounds& BrowserBounds() const { return browserBounds_; }
    const ClientSize& WindowClientSize() const { return clientSize_; }
    const std::string& PagePath() const { return parts_.pageFile.Path(); }
    std::string StartPagePath() const { return parts_.appDir + "current/_start.htm"; }

    // Whether the views of today do anything (off in a copy that hands over to a running one).
    void SetShowMainForm(bool on) { showMainForm_ = on; }

  private:
    void BeginRender(PageKind kind);
    void FinishRender();
    DateParts Today() const;

    PageControllerParts parts_;
    LastPageState lastPage_;
    PageProblems problems_;
    Bounds browserBounds_ = kInitialBrowserBounds;
    ClientSize clientSize_ = kInitialClientSize;
    bool showMainForm_ = true;
};

}  // namespace agendix
