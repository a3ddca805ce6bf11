#include "gui/app/PagePicture.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "core/app/PageSnapshot.h"
#include "gui/app/Trace.h"

namespace agendix {
namespace {

// The engine puts a loaded page's pixels into the view a while after it reports it loaded (a
// round trip to its own process, longer on a busy machine): until the view draws what the
// picture shows, the picture stays, and the view is looked at again about once a frame.
constexpr int kCheckEveryMilliseconds = 15;
// A page whose live pixels never equal its picture (its engine draws it differently) gets the
// view after this.
constexpr int kCheckAtMostMilliseconds = 3000;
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

// How many pixels of the view's own drawing differ from picture, -1 when the view cannot draw at
// the picture's size. The view draws what the screen will show of it: the engine's pixels as its
// process last sent them, or nothing (transparent) before it sent any.
long long DifferingPixels(GtkWidget* widget, const wxImage& picture) {
    const int width = picture.GetWidth(), height = picture.GetHeight();
    if (!gtk_widget_is_drawable(widget) || gtk_widget_get_allocated_width(widget) != width ||
        gtk_widget_get_allocated_height(widget) != height)
        return -1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    gtk_widget_draw(widget, cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    const unsigned char* drawn = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* rgb = picture.GetData();
    long long differing = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(drawn + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, rgb += 3) {
            const uint32_t pixel = row[x];
            if ((pixel >> 24) != 0xff || ((pixel >> 16) & 0xff) != rgb[0] ||
                ((pixel >> 8) & 0xff) != rgb[1] || (pixel & 0xff) != rgb[2])
                ++differing;
        }
    }
    cairo_surface_destroy(surface);
    return differing;
}

}  // namespace

int PagePicture::ViewDrawn(void*, void*, void* data) {
    // Out of the draw: the check draws the view itself.
    static_cast<wxTimer*>(data)->StartOnce(1);
    return FALSE;  // the view's other handlers draw too
}

void PagePicture::KeepOnTop() {
    if (!picture_) return;
    wxWindow* covered = picture_;
    picture_ = new PictureWindow(&parent_, covered->GetRect(), bitmap_, pendingClick_);
    covered->Destroy();
}

PagePicture::PagePicture(wxWindow& parent) : parent_(parent) {
    checkTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CheckView(); });
    captureTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TakeSnapshot(); });
}

PagePicture::~PagePicture() {
    *alive_ = false;
    checkTimer_.Stop();
    captureTimer_.Stop();
    if (liveView_)
        if (void* widget = liveView_->NativeWidget())
            g_signal_handlers_disconnect_by_data(widget, &checkTimer_);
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
    image_ = std::move(image);
    picture_ = new PictureWindow(&parent_, bounds, bitmap_, pendingClick_);
    picture_->Raise();
    TraceMark("picture shown");
    return true;
}

void PagePicture::LiveViewReady(PageView& view, Moment moment) {
    if (!picture_) return;
    picture_->Raise();
    liveView_ = &view;
    TraceMark(moment == Moment::Restore ? "view back" : "view live");
    // A window that is not on the screen shows nothing of either; it takes the picture again
    // when it comes back.
    if (!parent_.IsShownOnScreen()) {
        Hide();
        return;
    }
    checkUntil_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckAtMostMilliseconds);
    if (void* widget = view.NativeWidget())
        g_signal_connect_after(widget, "draw", G_CALLBACK(&ViewDrawn), &checkTimer_);
    CheckView();
}

void PagePicture::CheckView() {
    if (!picture_ || !liveView_) return;
    auto* widget = static_cast<GtkWidget*>(liveView_->NativeWidget());
    long long differing = -1;
    if (widget) {
        // The check's own drawing is no news from the engine.
        g_signal_handlers_block_by_func(widget, reinterpret_cast<gpointer>(&ViewDrawn),
                                        &checkTimer_);
        differing = DifferingPixels(widget, image_);
        g_signal_handlers_unblock_by_func(widget, reinterpret_cast<gpointer>(&ViewDrawn),
                                          &checkTimer_);
    }
    TraceMark("view checked", std::to_string(differing));
    // Equal: the view draws the page from pixels it already holds, so the frame that no longer
    // has the picture shows the same page.
    if (differing == 0 || std::chrono::steady_clock::now() >= checkUntil_) {
        Hide();
        return;
    }
    checkTimer_.StartOnce(kCheckEveryMilliseconds);
}

void PagePicture::Drop() {
    pendingClick_.reset();
    Hide();
}

void PagePicture::Hide() {
    checkTimer_.Stop();
    if (liveView_)
        if (void* widget = liveView_->NativeWidget())
            g_signal_handlers_disconnect_by_data(widget, &checkTimer_);
    if (picture_) {
        picture_->Destroy();
        picture_ = nullptr;
        bitmap_ = wxBitmap();
        image_ = wxImage();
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
