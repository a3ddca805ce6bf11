#pragma once
// The picture of the first page, drawn in the browser's place while the web engine starts, and the
// taking of that picture after each page the browser loaded. The picture is drawn only when the
// kept one shows exactly the page about to load at the browser's size (PageSnapshot); a click on
// it waits for the live page and is then delivered there.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "gui/web/PageView.h"

namespace agendix {

class PagePicture {
  public:
    // parent: the window that holds the browser.
    explicit PagePicture(wxWindow& parent);
    ~PagePicture();
    PagePicture(const PagePicture&) = delete;
    PagePicture& operator=(const PagePicture&) = delete;

    // The program folder whose current/ keeps the picture (ends in "/"); nothing is drawn or kept
    // before it is known.
    void SetProgramFolder(const std::string& appDir) { appDir_ = appDir; }

    // Draws the kept picture over bounds when it shows pageBytes at that size. False, with the
    // page area left empty, otherwise.
    bool ShowIfMatching(const std::string& pageBytes, const wxRect& bounds);
    // The live page is on screen, at the first page or back from the tray: the picture goes once
    // the view has drawn itself, and a click made on the picture meanwhile is delivered to the
    // view.
    enum class Moment { FirstPage, Restore };
    void LiveViewReady(PageView& view, Moment moment = Moment::FirstPage);
    // Gone at once (the browser moved or showed another page before it was ready).
    void Drop();

    // Keeps the view's picture of pageBytes at the view's size, a moment after the page loaded
    // (a later page replaces the request).
    void Capture(PageView& view, std::string pageBytes);

    // For tests: the picture is on the screen; whether the last check found a kept picture whose
    // key did not match the page.
    bool Shown() const;
    bool MismatchDetected() const { return mismatch_; }
    // How many pictures were kept since start.
    int KeptCount() const { return *kept_; }

  private:
    void Hide();
    void TakeSnapshot();
    // The view's draw signal (a GTK callback) starts the hide timer again.
    struct DrawWatch {
        wxTimer* timer = nullptr;
        std::chrono::steady_clock::time_point deadline;
        bool eachDrawDelays = true;  // false: only the first draw counts
        bool drawn = false;
    };
    static int ViewDrawn(void* widget, void* cairo, void* data);
    DrawWatch drawWatch_;

    wxWindow& parent_;
    std::string appDir_;
    wxWindow* picture_ = nullptr;  // the toolkit owns it, as the parent's child
    wxBitmap bitmap_;
    bool mismatch_ = false;
    std::optional<wxPoint> pendingClick_;  // in the page's own coordinates
    PageView* liveView_ = nullptr;
    wxTimer hideTimer_;
    wxTimer captureTimer_;
    PageView* captureView_ = nullptr;
    std::string capturePage_;
    // Shared with the engine's pending snapshot calls, which may end after this object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<int> kept_ = std::make_shared<int>(0);
};

}  // namespace agendix
