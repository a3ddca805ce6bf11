#pragma once
// The page area's web view as the program sees it. The web engine and the toolkit's web view live
// in a module of their own (libagendix-web.so), loaded once the window is on the screen: linked
// into the program, their libraries alone would take a large share of its start.
#include <functional>
#include <string>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWebView;
class wxWindow;

namespace agendix {

class PageView {
  public:
    virtual ~PageView() = default;

    // The view's window, a child of the window it was made in; the toolkit owns it.
    virtual wxWindow* Window() = 0;
    // The toolkit's web view (the tests drive pages through it).
    virtual wxWebView* WebView() = 0;
    // The engine's own widget (a GtkWidget), or nullptr.
    virtual void* NativeWidget() = 0;

    virtual void LoadUrl(const wxString& url) = 0;
    virtual void Print(bool printBackgrounds) = 0;
    virtual void RunScriptAsync(const wxString& script) = 0;
    // The visible part of the page as PNG bytes, given to done from the event loop (empty when
    // the engine could not draw it). done may run after the view is gone.
    virtual void Snapshot(std::function<void(std::string png)> done) = 0;

    // Every navigation of the view, a click or a key of the user's (userStarted) or one a page
    // script or the program started; true cancels it. New windows are never opened: their
    // address comes here and, when let through, loads in the view.
    std::function<bool(const std::string& url, bool userStarted)> Navigating;
    // A page finished loading, with its url.
    std::function<void(const std::string& url)> Loaded;
};

// The module's entry: a view showing url over bounds of parent, or nullptr when the engine
// cannot start.
using PageViewMaker = PageView* (*)(wxWindow* parent, const wxRect& bounds, const wxString& url);
inline constexpr const char* kPageViewMakerName = "agendix_make_page_view";

}  // namespace agendix

extern "C" agendix::PageView* agendix_make_page_view(wxWindow* parent, const wxRect& bounds,
                                                     const wxString& url);
