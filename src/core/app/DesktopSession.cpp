/*
 * Picks the tray kind and the GDK backend for the session: ChooseTray prefers a watcher over an
 * X11 tray, and ForceGdkBackendForSession reads three environment variables, lets ForcedGdkBackend
 * decide and exports its choice.
 */
#include "core/app/DesktopSession.h"

#include <cstdlib>

#include "core/platform/SessionBus.h"

namespace agendix {

TrayKind ChooseTray(bool statusNotifierWatcher, bool xembedTray) {
    if (statusNotifierWatcher) return TrayKind::StatusNotifier;
    return xembedTray ? TrayKind::XEmbed : TrayKind::None;
}

bool StatusNotifierWatcherPresent() {
    return SessionBusHasName(kStatusNotifierWatcher);
}

std::optional<std::string> ForcedGdkBackend(const DisplayEnvironment& environment) {
    if (!environment.gdkBackend.empty()) return std::nullopt;
    // Both displays must be set: WAYLAND_DISPLAY "wayland-0" with DISPLAY ":0" gives "x11", while
    // a session with only one of them gives nothing.
    if (environment.waylandDisplay.empty() || environment.x11Display.empty()) return std::nullopt;
    return std::string("x11");
}

std::optional<std::string> ForceGdkBackendForSession() {
    auto read = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const DisplayEnvironment environment{read("WAYLAND_DISPLAY"), read("DISPLAY"),
                                         read("GDK_BACKEND")};
    std::optional<std::string> backend = ForcedGdkBackend(environment);
    // ForcedGdkBackend answers only when GDK_BACKEND was empty, so overwriting replaces no value
    // the user set.
    if (backend) ::setenv("GDK_BACKEND", backend->c_str(), 1);
    return backend;
}

}  // namespace agendix
