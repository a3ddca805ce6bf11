#pragma once
#include <string>

namespace agendix {

// The program folder, always ending in "/": $AGENDIX_HOME, else the executable's folder when it
// holds skins/ or current/ (a portable copy), else $XDG_DATA_HOME/agendix/.
std::string ResolveAppDir(const std::string& argv0);

// The folder the installed skin packages live in (<prefix>/share/agendix/skins/).
std::string InstalledSkinsDir();

}  // namespace agendix
