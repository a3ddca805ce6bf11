#include "AppDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace agendix {
namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

fs::path ExecutableFolder(const std::string& argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0, ec);
    return self.parent_path();
}

}  // namespace

std::string ResolveAppDir(const std::string& argv0) {
    if (const char* home = std::getenv("AGENDIX_HOME"); home && *home)
        return WithSlash(fs::absolute(home).string());
    const fs::path exeDir = ExecutableFolder(argv0);
    std::error_code ec;
    if (!exeDir.empty() &&
        (fs::is_directory(exeDir / "skins", ec) || fs::is_directory(exeDir / "current", ec)))
        return WithSlash(exeDir.string());
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        data = xdg;
    else if (const char* userHome = std::getenv("HOME"); userHome && *userHome)
        data = fs::path(userHome) / ".local/share";
    else
        data = fs::temp_directory_path(ec);
    return WithSlash((data / "agendix").string());
}

std::string InstalledSkinsDir() { return WithSlash(std::string(AGENDIX_INSTALL_DATADIR) + "/skins"); }

}  // namespace agendix
