#include "app/WebViewTooltip.h"

#include <dlfcn.h>

#include <cstdint>

namespace agendix {
namespace {

template <typename Function>
Function Lookup(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

// GdkEventCrossing of GTK 3, whose layout is fixed for the life of that series.
struct CrossingEvent {
    int type;
    void* window;
    std::int8_t send_event;
    void* subwindow;
    std::uint32_t time;
    double x;
    double y;
    double x_root;
    double y_root;
    int mode;
    int detail;
    int focus;
    unsigned state;
};
constexpr int kLeaveNotify = 11;  // GDK_LEAVE_NOTIFY

}  // namespace

void SendPointerLeave(wxWebView& view) {
    using GetWindow = void* (*)(void*);
    using NewEvent = void* (*)(int);
    using Ref = void* (*)(void*);
    using SetDevice = void (*)(void*, void*);
    using DoEvent = void (*)(void*);
    using FreeEvent = void (*)(void*);
    const auto getWindow = Lookup<GetWindow>("gtk_widget_get_window");
    const auto newEvent = Lookup<NewEvent>("gdk_event_new");
    const auto ref = Lookup<Ref>("g_object_ref");
    const auto display = Lookup<GetWindow>("gdk_window_get_display");
    const auto seat = Lookup<GetWindow>("gdk_display_get_default_seat");
    const auto pointer = Lookup<GetWindow>("gdk_seat_get_pointer");
    const auto setDevice = Lookup<SetDevice>("gdk_event_set_device");
    const auto setSourceDevice = Lookup<SetDevice>("gdk_event_set_source_device");
    const auto doEvent = Lookup<DoEvent>("gtk_main_do_event");
    const auto freeEvent = Lookup<FreeEvent>("gdk_event_free");
    if (!getWindow || !newEvent || !ref || !display || !seat || !pointer || !setDevice ||
        !setSourceDevice || !doEvent || !freeEvent)
        return;
    void* widget = view.GetNativeBackend();
    void* window = widget ? getWindow(widget) : nullptr;
    void* device = window ? pointer(seat(display(window))) : nullptr;
    if (!device) return;

    void* event = newEvent(kLeaveNotify);
    auto* crossing = static_cast<CrossingEvent*>(event);
    crossing->window = ref(window);  // the event owns a reference, dropped when it is freed
    crossing->send_event = 1;
    crossing->x = crossing->y = crossing->x_root = crossing->y_root = -1;  // outside the view
    setDevice(event, device);
    setSourceDevice(event, device);
    // Through the main handler, so that the toolkit's tooltip code sees it as well as the view.
    doEvent(event);
    freeEvent(event);
}

WebViewTooltipHider::WebViewTooltipHider(std::function<wxWebView*()> view)
    : view_(std::move(view)) {
    Register();
}

WebViewTooltipHider::~WebViewTooltipHider() {
    Unregister();
    // The view outlives its window's members.
    using Disconnect = void (*)(void*, unsigned long);
    if (const auto disconnect = Lookup<Disconnect>("g_signal_handler_disconnect");
        disconnect && watched_ && handler_)
        disconnect(watched_, handler_);
}

int WebViewTooltipHider::QueryTooltip(void* widget, int, int, int, void*, void* self) {
    if (static_cast<WebViewTooltipHider*>(self)->modal_ == 0) return 0;  // the view answers
    using StopEmission = void (*)(void*, const char*);
    if (const auto stop = Lookup<StopEmission>("g_signal_stop_emission_by_name"))
        stop(widget, "query-tooltip");
    return 0;
}

int WebViewTooltipHider::Enter(wxDialog*) {
    ++modal_;
    wxWebView* view = view_ ? view_() : nullptr;
    if (!view) return wxID_NONE;
    void* widget = view->GetNativeBackend();
    if (widget && widget != watched_) {
        using Connect = unsigned long (*)(void*, const char*, void*, void*, void*, int);
        if (const auto connect = Lookup<Connect>("g_signal_connect_data")) {
            connect(widget, "query-tooltip", reinterpret_cast<void*>(&QueryTooltip), this, nullptr,
                    0);
            watched_ = widget;
        }
    }
    SendPointerLeave(*view);
    return wxID_NONE;
}

void WebViewTooltipHider::Exit(wxDialog*) {
    if (modal_ > 0) --modal_;
}

}  // namespace agendix
