#pragma once
// The desktop session's message bus (D-Bus), asked without starting one: a session that has no
// bus has none of the services found on it.
#include <string>

namespace agendix {

// DBUS_SESSION_BUS_ADDRESS is set, or $XDG_RUNTIME_DIR/bus is a socket. Without either, GLib would
// try to start a bus through X11.
bool SessionBusKnown();

// Some program owns the well-known name on the session bus now. False without a bus, or when the
// bus does not answer within two seconds.
bool SessionBusHasName(const std::string& name);

}  // namespace agendix
