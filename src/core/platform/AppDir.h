#pragma once
#include <string>

namespace agendix {

// The program folder, always ending in "/": $AGENDIX_HOME, else the executable's folder when it
// holds skins/ or current/ (a portable copy), else $XDG_DATA_HOME/agendix/.
std::string ResolveAppDir(const std::string& argv0);

// The per-user program folder, $XDG_DATA_HOME/agendix/ (~/.local/share/agendix/), ending in "/":
// the one a copy takes when nothing names another.
std::string PerUserAppDir();

// The folder of the running executable (from /proc/self/exe, else argv0), without a trailing "/".
std::string ExecutableFolder(const std::string& argv0 = {});

// Where a new program folder takes its skin packages from, ending in "/": the skins/ folder beside
// the executable when it holds a package (a portable copy, or the build folder), else the
// installed data relative to the executable (exeFolder/../share/agendix/skins/ for the usual
// layout), so that an install into any prefix finds its own. Empty when neither is there.
std::string InstalledSkinsDir(const std::string& exeFolder = ExecutableFolder());

}  // namespace agendix
