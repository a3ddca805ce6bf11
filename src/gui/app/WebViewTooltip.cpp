#include "gui/app/WebViewTooltip.h"

#include <gtk/gtk.h>

namespace agendix {

void SendPointerLeave(void* view) {
    auto* widget = static_cast<GtkWidget*>(view);
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    GdkDevice* device =
        window ? gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)))
               : nullptr;
    if (!device) return;

    GdkEvent* event = gdk_event_new(GDK_LEAVE_NOTIFY);
    GdkEventCrossing& crossing = event->crossing;
    // The event owns a reference, dropped when it is freed.
    crossing.window = static_cast<GdkWindow*>(g_object_ref(window));
    crossing.send_event = TRUE;
    crossing.x = crossing.y = crossing.x_root = crossing.y_root = -1;  // outside the view
    gdk_event_set_device(event, device);
    gdk_event_set_source_device(event, device);
    // Through the main handler, so that the toolkit's tooltip code sees it as well as the view.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

WebViewTooltipHider::WebViewTooltipHider(std::function<void*()> view) : view_(std::move(view)) {
    Register();
}

WebViewTooltipHider::~WebViewTooltipHider() {
    Unregister();
    // The view outlives its window's members.
    StopWatching();
}

void WebViewTooltipHider::StopWatching() {
    // watched_ is a weak pointer: the engine clears it when the widget goes first.
    if (watched_) {
        if (handler_) g_signal_handler_disconnect(watched_, handler_);
        g_object_remove_weak_pointer(G_OBJECT(watched_), &watched_);
    }
    watched_ = nullptr;
    handler_ = 0;
}

int WebViewTooltipHider::QueryTooltip(void* widget, int, int, int, void*, void* self) {
    if (static_cast<WebViewTooltipHider*>(self)->modal_ == 0) return 0;  // the view answers
    g_signal_stop_emission_by_name(widget, "query-tooltip");
    return FALSE;
}

int WebViewTooltipHider::Enter(wxDialog*) {
    ++modal_;
    void* widget = view_ ? view_() : nullptr;
    if (!widget) return wxID_NONE;
    if (widget != watched_) {
        StopWatching();
        handler_ = g_signal_connect(widget, "query-tooltip", G_CALLBACK(&QueryTooltip), this);
        watched_ = widget;
        g_object_add_weak_pointer(G_OBJECT(watched_), &watched_);
    }
    SendPointerLeave(widget);
    return wxID_NONE;
}

void WebViewTooltipHider::Exit(wxDialog*) {
    if (modal_ > 0) --modal_;
}

}  // namespace agendix
