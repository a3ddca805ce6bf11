/*
 * Shows the program in the desktop panel as an application indicator with a small GTK menu and
 * sends menu picks to the callbacks given at construction. The constructor first writes the icon
 * to a per-user folder so the panel can load it by name, then builds the menu and activates the
 * indicator; OfferStartAtLogin may later insert a check item. Picked and Toggled are static signal
 * handlers that reach the tray through their data pointer, so the destructor disconnects them
 * before the widgets go.
 */
#include "gui/app/StatusNotifierTray.h"

#include "core/text/Translate.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <glib.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "core/app/AlwaysRunning.h"
#include "core/text/Translate.h"
#include "gui/app/ProgramIcon.h"

namespace agendix {

namespace {

constexpr const char* kIndicatorId = "agendix";
constexpr const char* kIconName = "agendix";

// A folder that cannot be made is not reported here; the write then fails and the stream state
// gives false.
bool WriteText(const std::filesystem::path& path, const char* text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

std::string TrayIconThemeFolder() {
    // The panel reads the icon from a folder of its own choosing on the same machine; the user's
    // runtime folder is private to the user and cleared at logout.
    const std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) /
                                         ("agendix-" + std::to_string(::getuid())) / "icons";
    // Panels look either in the folder itself or in a theme layout below it.
    if (!WriteText(folder / "agendix.svg", kProgramIconSvg) ||
        !WriteText(folder / "hicolor" / "scalable" / "apps" / "agendix.svg", kProgramIconSvg))
        return {};
    return folder.string();
}

StatusNotifierTray::StatusNotifierTray(std::function<void()> open, std::function<void()> close,
                                       std::function<void()> account)
    : open_(std::move(open)), close_(std::move(close)), account_(std::move(account)) {
    const std::string themeFolder = TrayIconThemeFolder();
    indicator_ = app_indicator_new_with_path(kIndicatorId, kIconName,
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             themeFolder.empty() ? nullptr : themeFolder.c_str());
    app_indicator_set_title(indicator_, "Agendix");

    menu_ = gtk_menu_new();
    // The new menu starts with a floating reference; sinking it makes the tray its owner, and the
    // destructor's final unref releases it.
    g_object_ref_sink(menu_);
    openItem_ = gtk_menu_item_new_with_label(Tr("Open"));
    closeItem_ = gtk_menu_item_new_with_label(Tr("Quit"));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), openItem_);
    // Without an account callback no item is made and accountItem_ stays null, which Picked and
    // the destructor check.
    if (account_) {
        accountItem_ = gtk_menu_item_new_with_label(Tr("Sync account..."));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), accountItem_);
        g_signal_connect(accountItem_, "activate", G_CALLBACK(&StatusNotifierTray::Picked), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), closeItem_);
    g_signal_connect(openItem_, "activate", G_CALLBACK(&StatusNotifierTray::Picked), this);
    g_signal_connect(closeItem_, "activate", G_CALLBACK(&StatusNotifierTray::Picked), this);
    gtk_widget_show_all(menu_);
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    // Secondary activation is sent to the Open item, so it runs open_ just as picking Open does.
    app_indicator_set_secondary_activate_target(indicator_, openItem_);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

StatusNotifierTray::~StatusNotifierTray() {
    g_signal_handlers_disconnect_by_data(openItem_, this);
    g_signal_handlers_disconnect_by_data(closeItem_, this);
    if (accountItem_) g_signal_handlers_disconnect_by_data(accountItem_, this);
    if (startAtLoginItem_) g_signal_handlers_disconnect_by_data(startAtLoginItem_, this);
    // Passive first, so that the panel drops the icon at once rather than when the bus notices.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    // The menu is destroyed, then the reference sunk in the constructor is dropped.
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
}

void StatusNotifierTray::OfferStartAtLogin(std::function<bool()> isOn,
                                           std::function<void(bool)> set) {
    // A second call, or one with either callback missing, changes nothing.
    if (startAtLoginItem_ || !isOn || !set) return;
    isStartAtLoginOn_ = std::move(isOn);
    setStartAtLogin_ = std::move(set);
    startAtLoginItem_ = gtk_check_menu_item_new_with_label(Tr(kStartAtLoginItem));
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(startAtLoginItem_), isStartAtLoginOn_());
    // Position 1 puts the check item right after Open, ahead of the account item when there is
    // one.
    gtk_menu_shell_insert(GTK_MENU_SHELL(menu_), startAtLoginItem_, 1);
    g_signal_connect(startAtLoginItem_, "toggled", G_CALLBACK(&StatusNotifierTray::Toggled), this);
    gtk_widget_show(startAtLoginItem_);
}

void StatusNotifierTray::Toggled(GtkWidget* item, void* data) {
    auto* tray = static_cast<StatusNotifierTray*>(data);
    tray->setStartAtLogin_(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
    // The item shows what the desktop will do, also when the switch failed.
    const bool on = tray->isStartAtLoginOn_();
    if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != on) {
        // The handler is blocked while the state is put back; otherwise set_active would emit
        // toggled again and call set a second time.
        g_signal_handlers_block_by_func(item, reinterpret_cast<void*>(&StatusNotifierTray::Toggled),
                                        data);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), on);
        g_signal_handlers_unblock_by_func(
            item, reinterpret_cast<void*>(&StatusNotifierTray::Toggled), data);
    }
}

void StatusNotifierTray::Picked(GtkWidget* item, void* data) {
    auto* tray = static_cast<StatusNotifierTray*>(data);
    if (item == tray->openItem_ && tray->open_) tray->open_();
    if (item == tray->closeItem_ && tray->close_) tray->close_();
    // The null check keeps a null item from matching accountItem_ when there is no account item.
    if (item != nullptr && item == tray->accountItem_ && tray->account_) tray->account_();
}

}  // namespace agendix
