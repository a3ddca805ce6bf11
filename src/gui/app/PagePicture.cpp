#include "gui/app/PagePicture.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "core/app/PageSnapshot.h"
#include "gui/app/Trace.h"

namespace agendix {
namespace {

// The engine draws a page a moment after it reports it loaded; the picture stays until then.
constexpr int kHideAfterDrawMilliseconds = 30;
constexpr int kHideAtLatestMilliseconds = 400;
// Back from the tray the view's first draw waits for its process's drawing of the page: the
// picture goes right after it, and later draws (the caption's animation redraws the window's
// children all the time) keep a click on the picture waiting no longer.
constexpr int kHideAtLatestAfterRestoreMilliseconds = 600;
// A page is pictured once it stood still for a moment, so that a quick run of pages costs one.
constexpr int kCaptureDelayMilliseconds = 300;

// The picture in the browser's place: drawn as it is, and keeping the click meant for the page.
class PictureWindow final : public wxWindow {
  public:
    PictureWindow(wxWindow* parent, const wxRect& bounds, const wxBitmap& bitmap,
                  std::optional<wxPoint>& click)
        : wxWindow(parent, wxID_ANY, bounds.GetPosition(), bounds.GetSize(), wxBORDER_NONE),
          bitmap_(bitmap),
          click_(click) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.DrawBitmap(bitmap_, 0, 0);
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            if (!click_) click_ = event.GetPosition();
        });
    }

  private:
    const wxBitmap& bitmap_;
    std::optional<wxPoint>& click_;
};

// Kept for the engine's snapshot, which may end after the picture's owner.
struct SnapshotRequest {
    std::weak_ptr<bool> alive;
    std::shared_ptr<int> kept;
    std::string appDir;
    std::string pageBytes;
    int width = 0;
    int height = 0;
};

void SnapshotTaken(const SnapshotRequest& request, const std::string& png) {
    if (png.empty() || request.alive.expired()) return;
    if (PageSnapshot(request.appDir).Keep(request.pageBytes, request.width, request.height, png))
        ++*request.kept;
    TraceMark("picture kept");
}

// A click at the same place of the live page, as the user's own (the engine tells a user's
// click from a page script's by its source).
void SendClick(PageView& view, const wxPoint& at) {
    auto* widget = static_cast<GtkWidget*>(view.NativeWidget());
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = at.x;
        event->button.y = at.y;
        event->button.x_root = originX + at.x;
        event->button.y_root = originY + at.y;
        event->button.button = 1;
        if (pointer) gdk_event_set_device(event, pointer);
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
}

}  // namespace

int PagePicture::ViewDrawn(void*, void*, void* data) {
    // At the first page each draw puts the end off, never past the deadline: a window whose
    // caption animates draws its children all the time.
    DrawWatch& watch = *static_cast<DrawWatch*>(data);
    if (watch.drawn && !watch.eachDrawDelays) return FALSE;
    watch.drawn = true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          watch.deadline - std::chrono::steady_clock::now())
                          .count();
    watch.timer->StartOnce(static_cast<int>(
        std::max<long long>(1, std::min<long long>(kHideAfterDrawMilliseconds, left))));
    return FALSE;  // the view's other handlers draw too
}

PagePicture::PagePicture(wxWindow& parent) : parent_(parent) {
    hideTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Hide(); });
    captureTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TakeSnapshot(); });
}

PagePicture::~PagePicture() {
    *alive_ = false;
    hideTimer_.Stop();
    captureTimer_.Stop();
    if (liveView_)
        if (void* widget = liveView_->NativeWidget())
            g_signal_handlers_disconnect_by_data(widget, &drawWatch_);
}

bool PagePicture::ShowIfMatching(const std::string& pageBytes, const wxRect& bounds) {
    if (appDir_.empty() || picture_) return false;
    const PageSnapshot kept(appDir_);
    const std::optional<std::string> png =
        kept.MatchingPicture(pageBytes, bounds.GetWidth(), bounds.GetHeight());
    if (!png) {
        mismatch_ = wxFileExists(kept.KeyPath());
        TraceMark(mismatch_ ? "picture not matching" : "no picture");
        return false;
    }
    mismatch_ = false;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(png->data(), png->size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG) || !image.IsOk()) {
        TraceMark("picture unreadable");
        return false;
    }
    bitmap_ = wxBitmap(image);
    picture_ = new PictureWindow(&parent_, bounds, bitmap_, pendingClick_);
    picture_->Raise();
    TraceMark("picture shown");
    return true;
}

void PagePicture::LiveViewReady(PageView& view, Moment moment) {
    if (!picture_) return;
    picture_->Raise();
    liveView_ = &view;
    const bool restore = moment == Moment::Restore;
    const int latest = restore ? kHideAtLatestAfterRestoreMilliseconds : kHideAtLatestMilliseconds;
    drawWatch_ = {&hideTimer_, std::chrono::steady_clock::now() + std::chrono::milliseconds(latest),
                  !restore};
    if (void* widget = view.NativeWidget())
        g_signal_connect_after(widget, "draw", G_CALLBACK(&ViewDrawn), &drawWatch_);
    hideTimer_.StartOnce(latest);
}

void PagePicture::Drop() {
    pendingClick_.reset();
    Hide();
}

void PagePicture::Hide() {
    hideTimer_.Stop();
    if (liveView_)
        if (void* widget = liveView_->NativeWidget())
            g_signal_handlers_disconnect_by_data(widget, &drawWatch_);
    if (picture_) {
        picture_->Destroy();
        picture_ = nullptr;
        bitmap_ = wxBitmap();
        TraceMark("picture hidden");
    }
    if (liveView_ && pendingClick_) SendClick(*liveView_, *pendingClick_);
    pendingClick_.reset();
    liveView_ = nullptr;
}

bool PagePicture::Shown() const {
    return picture_ != nullptr && picture_->IsShown();
}

void PagePicture::Capture(PageView& view, std::string pageBytes) {
    if (appDir_.empty()) return;
    captureView_ = &view;
    capturePage_ = std::move(pageBytes);
    captureTimer_.StartOnce(kCaptureDelayMilliseconds);
}

void PagePicture::TakeSnapshot() {
    if (!captureView_ || capturePage_.empty()) return;
    const wxSize size = captureView_->Window()->GetSize();
    auto request = std::make_shared<SnapshotRequest>(SnapshotRequest{
        alive_, kept_, appDir_, std::move(capturePage_), size.GetWidth(), size.GetHeight()});
    capturePage_.clear();
    captureView_->Snapshot([request](const std::string& png) { SnapshotTaken(*request, png); });
}

}  // namespace agendix
