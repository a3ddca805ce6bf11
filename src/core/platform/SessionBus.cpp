/*
 * Answers whether a D-Bus session bus is present and whether a well-known name has an owner on it.
 * SessionBusHasName checks SessionBusKnown first, so g_bus_get_sync is reached only when an
 * address or a runtime socket already exists, then asks the bus daemon's NameHasOwner with a
 * bounded wait.
 */
#include "core/platform/SessionBus.h"

#include <cstdlib>

#include <gio/gio.h>
#include <sys/stat.h>

namespace agendix {

namespace {
constexpr int kBusTimeoutMilliseconds = 2000;
}  // namespace

bool SessionBusKnown() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    struct stat info {};
    // Only a socket counts: a plain file or a folder named bus in the runtime folder gives false.
    return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool SessionBusHasName(const std::string& name) {
    // g_dbus_is_name rejects a malformed name before any connection is opened.
    if (!SessionBusKnown() || !g_dbus_is_name(name.c_str())) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        if (error != nullptr) g_error_free(error);
        return false;
    }
    bool owned = false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMilliseconds, nullptr, nullptr);
    // A timeout, an error reply or no answer leaves reply null, so owned stays false.
    if (reply != nullptr) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        owned = has;
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

}  // namespace agendix
