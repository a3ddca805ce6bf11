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
#include <wx/image.h>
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
    // The live page is loaded, at the first page or back from the tray: the picture goes once the
    // view draws exactly what it shows, so that the frame after it shows the same page, and a
    // click made on the picture meanwhile is delivered to the view.
    enum class Moment { FirstPage, Restore };
    void LiveViewReady(PageView& view, Moment moment = Moment::FirstPage);
    // A view made while the picture shows: the toolkit draws a window's children in the order
    // they were made, whatever their stacking, and the view's empty page would cover the picture,
    // so the picture is made again after it.
    void KeepOnTop();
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
    // Compares the view's own drawing with the picture; the picture goes once they are the same.
    void CheckView();
    // The view's draw signal (a GTK callback): the engine may have new pixels, checked at once.
    static int ViewDrawn(void* widget, void* cairo, void* data);

    wxTimer checkTimer_;
    std::chrono::steady_clock::time_point checkUntil_;

    wxWindow& parent_;
    std::string appDir_;
    wxWindow* picture_ = nullptr;  // the toolkit owns it, as the parent's child
    wxBitmap bitmap_;
    wxImage image_;  // the picture's pixels, for the comparison with the view's
    bool mismatch_ = false;
    std::optional<wxPoint> pendingClick_;  // in the page's own coordinates
    PageView* liveView_ = nullptr;
    wxTimer captureTimer_;
    PageView* captureView_ = nullptr;
    std::string capturePage_;
    // Shared with the engine's pending snapshot calls, which may end after this object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<int> kept_ = std::make_shared<int>(0);
};

}  // namespace agendix
