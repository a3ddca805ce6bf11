/*
 * Finds the folders the program runs from: a set AGENDIX_HOME, else the executable's own folder
 * when it looks like a portable copy, else a per-user data folder; InstalledSkinsDir separately
 * finds where skin packages come from. Every folder returned ends in '/' through WithSlash, while
 * ExecutableFolder returns one without it. Most filesystem calls take an error code, and an error
 * reads as "not there", so each lookup falls through to its next choice.
 */
#include "core/platform/AppDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace agendix {
namespace fs = std::filesystem;

namespace {

// Appends '/' only when it is missing, so an empty path becomes "/" and "a/" stays "a/".
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// True as soon as one regular file with the .agx extension is listed; a missing or unreadable
// folder, or an error partway through, ends the scan with false.
bool HoldsPackage(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".agx" && it->is_regular_file(ec)) return true;
    return false;
}

}  // namespace

std::string ExecutableFolder(const std::string& argv0) {
    std::error_code ec;
    // /proc/self/exe names the actual executable file; when it cannot be read, argv0 is made
    // absolute against the current directory, and if that fails too the result is empty.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0, ec);
    return self.parent_path().string();
}

std::string ResolveAppDir(const std::string& argv0) {
    // A non-empty AGENDIX_HOME wins outright and is not checked for existence.
    if (const char* home = std::getenv("AGENDIX_HOME"); home && *home)
        return WithSlash(fs::absolute(home).string());
    const fs::path exeDir = ExecutableFolder(argv0);
    std::error_code ec;
    if (!exeDir.empty() &&
        (fs::is_directory(exeDir / "skins", ec) || fs::is_directory(exeDir / "current", ec)))
        return WithSlash(exeDir.string());
    return PerUserAppDir();
}

std::string PerUserAppDir() {
    std::error_code ec;
    fs::path data;
    // A relative XDG_DATA_HOME is ignored, and the lookup falls back to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        data = xdg;
    else if (const char* userHome = std::getenv("HOME"); userHome && *userHome)
        data = fs::path(userHome) / ".local/share";
    else
        data = fs::temp_directory_path(ec);
    return WithSlash((data / "agendix").string());
}

std::string InstalledSkinsDir(const std::string& exeFolder) {
    if (exeFolder.empty()) return {};
    const fs::path exeDir(exeFolder);
    if (HoldsPackage(exeDir / "skins")) return WithSlash((exeDir / "skins").string());
    // The macro is a relative path from the executable's folder to the installed data;
    // lexically_normal folds its ".." steps without touching the disk.
    const fs::path installed = (exeDir / AGENDIX_DATA_FROM_BIN / "skins").lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return WithSlash(installed.string());
    return {};
}

}  // namespace agendix
