// The web module's entry: the page area's view on the toolkit's web view and WebKitGTK.
#include <cairo.h>
#include <webkit2/webkit2.h>

#include <memory>

#include <wx/clntdata.h>
#include <wx/webview.h>

#include "gui/ui/TextConversion.h"
#include "gui/web/PageView.h"
#include "gui/web/WebKitNavigation.h"
#include "gui/web/WebKitTuning.h"

namespace agendix {
namespace {

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

using SnapshotDone = std::function<void(std::string png)>;

void SnapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<SnapshotDone> done(static_cast<SnapshotDone*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) g_error_free(error);
    std::string png;
    if (surface) {
        if (cairo_surface_write_to_png_stream(surface, &AppendPng, &png) != CAIRO_STATUS_SUCCESS)
            png.clear();
        cairo_surface_destroy(surface);
    }
    (*done)(std::move(png));
}

// Kept as the web view's client data, so that it lives exactly as long as the view whose
// events it handles.
class WebKitPageView final : public PageView, public wxClientData {
  public:
    explicit WebKitPageView(wxWebView& view) : view_(view) {
        TuneWebView(view_);
        FollowNewWindowsInPlace(view_);
        view_.EnableContextMenu(false);
        view_.EnableHistory(false);
        // Only the engine's own decision tells the user's click from a page script's navigation.
        const bool decided = DecideNavigations(view_, [this](const std::string& url, bool user) {
            return !(Navigating && Navigating(url, user));
        });
        if (!decided) {
            // An engine without it: every navigation counts as the page's own.
            view_.Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) {
                if (Navigating && Navigating(FromWx(event.GetURL()), false)) event.Veto();
            });
            // A link meant for another window is followed here, through the navigation handler.
            view_.Bind(wxEVT_WEBVIEW_NEWWINDOW, [this](wxWebViewEvent& event) {
                if (!event.GetURL().empty()) view_.LoadURL(event.GetURL());
            });
        }
        view_.Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) {
            WebKitStarted();
            if (Loaded) Loaded(FromWx(event.GetURL()));
        });
        view_.Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            SizeEngineWhileHidden();
        });
        SizeEngineWhileHidden();
    }

    wxWindow* Window() override { return &view_; }
    wxWebView* WebView() override { return &view_; }
    void* NativeWidget() override { return view_.GetNativeBackend(); }
    void LoadUrl(const wxString& url) override { view_.LoadURL(url); }

    void Print(bool printBackgrounds) override {
        SetPrintBackgrounds(view_, printBackgrounds);
        view_.Print();
    }

    void RunScriptAsync(const wxString& script) override { view_.RunScriptAsync(script); }

    void Snapshot(std::function<void(std::string png)> done) override {
        void* native = view_.GetNativeBackend();
        if (!native) {
            done({});
            return;
        }
        webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(native), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                     WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, &SnapshotTaken,
                                     new SnapshotDone(std::move(done)));
    }

  private:
    // A window that never was on the screen (a start in the tray) gives its children no size:
    // the engine would lay the page out for a widget of one pixel and, when the window comes
    // back, lay it out again and draw a picture of the wrong size in between. The engine gets
    // the view's size now, so that the page is ready for the screen.
    void SizeEngineWhileHidden() {
        auto* widget = static_cast<GtkWidget*>(view_.GetNativeBackend());
        if (!widget || gtk_widget_get_mapped(widget)) return;
        const wxRect bounds = view_.GetRect();
        if (bounds.IsEmpty()) return;
        if (gtk_widget_get_allocated_width(widget) == bounds.width &&
            gtk_widget_get_allocated_height(widget) == bounds.height)
            return;
        GtkRequisition minimum;
        gtk_widget_get_preferred_size(widget, &minimum, nullptr);
        GtkAllocation allocation{bounds.x, bounds.y, bounds.width, bounds.height};
        gtk_widget_size_allocate(widget, &allocation);
    }

    wxWebView& view_;
};

}  // namespace
}  // namespace agendix

extern "C" __attribute__((visibility("default"))) agendix::PageView* agendix_make_page_view(
    wxWindow* parent, const wxRect& bounds, const wxString& url) {
    agendix::PrepareWebKit();
    wxWebView* view = wxWebView::New(parent, wxID_ANY, url, bounds.GetPosition(), bounds.GetSize(),
                                     wxWebViewBackendDefault, wxBORDER_NONE);
    if (!view) return nullptr;
    auto* page = new agendix::WebKitPageView(*view);
    view->SetClientObject(page);
    return page;
}
