#pragma once
// What the desktop session offers the program: which kind of tray icon its panel shows, and
// which display backend the toolkit should use.
#include <optional>
#include <string>

#include "core/platform/EnvironmentDefault.h"

namespace agendix {

// The bus name of the panel service that shows StatusNotifierItem icons (KDE Plasma, GNOME with
// the AppIndicator extension, most Wayland panels).
inline constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

enum class TrayKind {
    StatusNotifier,  // an item registered with the watcher over D-Bus
    XEmbed,          // the X11 system tray
    None,            // no tray: minimising keeps a taskbar entry
};

// A watcher wins: panels that host it often still offer an X11 tray that they no longer show.
TrayKind ChooseTray(bool statusNotifierWatcher, bool xembedTray);

// A StatusNotifierWatcher owns its name on the session bus now.
bool StatusNotifierWatcherPresent();

// The GDK backend to force before the toolkit starts, or nothing to leave GDK's own choice. In a
// Wayland session with Xwayland the skinned windows need the X11 backend: Wayland lets no client
// place its windows or learn their position on the screen, which dragging and docking a borderless
// window rely on. A GDK_BACKEND the user set is kept.
struct DisplayEnvironment {
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string x11Display;      // DISPLAY (Xwayland's, in a Wayland session)
    std::string gdkBackend;      // GDK_BACKEND
};
std::optional<std::string> ForcedGdkBackend(const DisplayEnvironment& environment);

// Reads the three variables, and sets GDK_BACKEND when ForcedGdkBackend asks for one; returns the
// backend set, if any. To be called before the toolkit opens its display.
std::optional<std::string> ForceGdkBackendForSession();

// GDK probes the GL drivers when it opens an X11 display, to pick visuals for GL drawing. The
// program draws nothing with GL (its web view runs without compositing), and the probe loads the
// whole driver stack, a large part of the start-up. While one of these lives, GDK_GL=disable is
// set, unless the user set GDK_GL; GDK reads it once, as it opens the display. It goes again
// with this, so the programs started from this one see the user's environment.
class ToolkitGlProbeOff : public EnvironmentDefault {
  public:
    ToolkitGlProbeOff() : EnvironmentDefault("GDK_GL", "disable") {}
};

}  // namespace agendix
