#pragma once
// Outlook and Exchange name time zones by their Windows names ("W. Europe Standard Time").

#include <string_view>

namespace agendix {

// The zone database name for a common Windows zone name ("Europe/Berlin"), empty when unknown.
std::string_view ZoneNameOfWindowsZone(std::string_view windowsName);

}  // namespace agendix
