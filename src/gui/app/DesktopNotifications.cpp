#include "gui/app/DesktopNotifications.h"

#include <glib.h>
#include <libnotify/notify.h>
#include <wx/app.h>

#include "core/platform/SessionBus.h"
#include "core/text/Translate.h"
#include "gui/ui/TextConversion.h"

namespace agendix {

namespace {

constexpr const char* kApplicationName = "Agendix";
constexpr const char* kDesktopEntry = "agendix";

// Texts of the user's records, as the bus takes them: valid UTF-8 (the same repair as in the
// windows).
std::string ValidUtf8(const std::string& text) {
    return FromWx(ToWx(text));
}

bool ServerHas(const char* capability) {
    GList* caps = notify_get_server_caps();
    bool has = false;
    for (GList* c = caps; c != nullptr; c = c->next)
        if (g_strcmp0(static_cast<const char*>(c->data), capability) == 0) has = true;
    g_list_free_full(caps, g_free);
    return has;
}

}  // namespace

struct DesktopNotifications::Shown {
    DesktopNotifications* owner;
    std::string event;
    NotifyNotification* notification;
};

DesktopNotifications::DesktopNotifications(ActionHandler onAction)
    : onAction_(std::move(onAction)) {
    // Never through an X11 autolaunch of a bus: without a session bus there is no service.
    usable_ = SessionBusKnown() && (notify_is_initted() || notify_init(kApplicationName));
}

DesktopNotifications::~DesktopNotifications() {
    // Notices of a program that ended would offer actions nobody answers.
    while (!shown_.empty()) Withdraw(shown_.begin()->first);
}

void DesktopNotifications::Show(const Notice& notice) {
    if (!usable_) return;
    const std::string summary = ValidUtf8(notice.summary);
    std::string body = ValidUtf8(notice.body);
    if (ServerHas("body-markup")) {
        gchar* escaped = g_markup_escape_text(body.c_str(), -1);
        body = escaped;
        g_free(escaped);
    }
    // The service replaces a notice in place only through the same object.
    auto found = shown_.find(notice.event);
    Shown* shown = found != shown_.end() ? found->second : nullptr;
    if (shown) {
        notify_notification_update(shown->notification, summary.c_str(), body.c_str(),
                                   kDesktopEntry);
        notify_notification_clear_actions(shown->notification);
    } else {
        // Closed by the user or the service, it stays until withdrawn: the rules count it as
        // shown, so that it is not sent again while its event stays due.
        shown = new Shown{this, notice.event,
                          notify_notification_new(summary.c_str(), body.c_str(), kDesktopEntry)};
        shown_[notice.event] = shown;
    }
    notify_notification_set_hint(shown->notification, "desktop-entry",
                                 g_variant_new_string(kDesktopEntry));
    notify_notification_set_category(shown->notification, "x-agendix.reminder");
    if (ServerHas("actions")) {
        // A click on the notification itself opens the event, as its Open button does.
        notify_notification_add_action(shown->notification, kNoticeDefault, Tr("Open"),
                                       &DesktopNotifications::Acted, shown, nullptr);
        for (const NoticeAction& action : notice.actions)
            notify_notification_add_action(shown->notification, action.key.c_str(),
                                           ValidUtf8(action.label).c_str(),
                                           &DesktopNotifications::Acted, shown, nullptr);
    }
    GError* error = nullptr;
    if (!notify_notification_show(shown->notification, &error)) {
        // No service answers now: as if there were none.
        if (error) g_error_free(error);
        Forget(notice.event);
    }
}

void DesktopNotifications::ShowMessage(const std::string& text) {
    if (!usable_) return;
    NotifyNotification* notification =
        notify_notification_new(kApplicationName, ValidUtf8(text).c_str(), kDesktopEntry);
    notify_notification_set_hint(notification, "desktop-entry",
                                 g_variant_new_string(kDesktopEntry));
    GError* error = nullptr;
    if (!notify_notification_show(notification, &error) && error) g_error_free(error);
    g_object_unref(notification);
}

void DesktopNotifications::Withdraw(const std::string& event) {
    auto found = shown_.find(event);
    if (found == shown_.end()) return;
    notify_notification_close(found->second->notification, nullptr);
    Forget(event);
}

void DesktopNotifications::Forget(const std::string& event) {
    auto found = shown_.find(event);
    if (found == shown_.end()) return;
    Shown* shown = found->second;
    shown_.erase(found);
    // Its actions point at shown: they go with the object.
    notify_notification_clear_actions(shown->notification);
    g_object_unref(shown->notification);
    delete shown;
}

void DesktopNotifications::Acted(NotifyNotification*, char* action, void* data) {
    auto* shown = static_cast<Shown*>(data);
    // After the service's signal has been handled: the handler may withdraw this very notice (a
    // snooze), which frees the object the signal is emitted on.
    auto run = [alive = std::weak_ptr<bool>(shown->owner->alive_), owner = shown->owner,
                event = shown->event, picked = std::string(action ? action : "")] {
        if (alive.lock() && owner->onAction_) owner->onAction_(event, picked);
    };
    if (wxTheApp)
        wxTheApp->CallAfter(run);
    else
        run();
}

}  // namespace agendix
