#pragma once
// The tray icon as today's panels show it: a StatusNotifierItem (libayatana-appindicator) that
// registers with the session's StatusNotifierWatcher. Its menu holds "Apri" and "Chiudi"; a
// middle click on the icon (the protocol's secondary activation) opens the window as "Apri" does.
// The library offers no primary activation: a left click opens the menu on every panel.
#include <functional>
#include <string>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace agendix {

class StatusNotifierTray {
  public:
    // open, close and account run on the toolkit's thread when the menu items are picked;
    // without account the menu has no item for the sync account.
    StatusNotifierTray(std::function<void()> open, std::function<void()> close,
                       std::function<void()> account = {});
    ~StatusNotifierTray();
    // Adds the "Start at login" check item, showing isOn() and switching through set.
    void OfferStartAtLogin(std::function<bool()> isOn, std::function<void(bool)> set);
    StatusNotifierTray(const StatusNotifierTray&) = delete;
    StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;

  private:
    static void Picked(GtkWidget* item, void* tray);
    static void Toggled(GtkWidget* item, void* tray);

    std::function<void()> open_;
    std::function<void()> close_;
    std::function<void()> account_;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    GtkWidget* openItem_ = nullptr;
    GtkWidget* closeItem_ = nullptr;
    GtkWidget* accountItem_ = nullptr;
    GtkWidget* startAtLoginItem_ = nullptr;
    std::function<bool()> isStartAtLoginOn_;
    std::function<void(bool)> setStartAtLogin_;
};

// The folder that holds the icon for the panel (the program's icon written as SVG under the
// user's runtime folder, in a theme layout); empty when it cannot be written.
std::string TrayIconThemeFolder();

}  // namespace agendix
