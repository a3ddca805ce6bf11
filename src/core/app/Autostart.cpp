/*
 * Builds, reads and writes the XDG autostart entry that starts the program with "/minimize" at
 * login. AutostartEntryPath gives the file's location and AutostartEntryText its contents.
 * IsAutostartOn reads the Hidden and X-GNOME-Autostart-enabled keys back. SetAutostart removes the
 * file, or writes AutostartEntryText's result to a ".new" file and renames it over the entry; it
 * turns an empty path from AutostartEntryPath into an error.
 */
#include "core/app/Autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace agendix {
namespace fs = std::filesystem;

namespace {

// An argument of an Exec line: quoted, with the characters the desktop entry rules reserve
// inside quotes escaped, and "%" doubled so that it is never read as a field code.
std::string QuoteExecArgument(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The string rule turns "\\" into "\", then the quoting rule takes "\x" as x.
        if (c == '\\') {
            out += "\\\\\\\\";
            continue;
        }
        // A quote, backquote or dollar gets two backslashes before it, so a"b comes out as
        // "a\\"b".
        if (c == '"' || c == '`' || c == '$') out += "\\\\";
        // A "%" is written twice: 50% becomes "50%%".
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string AutostartEntryPath() {
    fs::path config;
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME");
        xdg && *xdg && fs::path(xdg).is_absolute())
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = fs::path(home) / ".config";
    else
        return {};
    return (config / "autostart" / "agendix.desktop").string();
}

std::string AutostartEntryText(const std::string& programPath, const std::string& dataFolder) {
    // The folder goes in as an environment variable, the one way the program takes it.
    const std::string folder = dataFolder.empty()
                                   ? std::string()
                                   : "env " + QuoteExecArgument("AGENDIX_HOME=" + dataFolder) + " ";
    // With programPath /opt/a and dataFolder /d, the Exec line reads: env "AGENDIX_HOME=/d"
    // "/opt/a" /minimize.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Agendix\n"
           "Comment=Personal organiser: calendar, notes, address book\n"
           "Exec=" +
           folder + QuoteExecArgument(programPath) +
           " /minimize\n"
           "Icon=agendix\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// A missing or unreadable file counts as off. Keys must match exactly, with no trimming, while
// values match in any case, so "Hidden=TRUE" turns the entry off; a file without either setting
// counts as on.
bool IsAutostartOn(const std::string& entryPath) {
    std::ifstream in(entryPath);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = Lower(line.substr(eq + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

bool SetAutostart(const std::string& entryPath, bool on, const std::string& programPath,
                  std::string& error, const std::string& dataFolder) {
    std::error_code ec;
    if (entryPath.empty()) {
        error = "no configuration folder (HOME is not set)";
        return false;
    }
    if (!on) {
        // A file that is already gone is not an error, so turning autostart off twice succeeds.
        fs::remove(entryPath, ec);
        if (ec) error = ec.message();
        return !ec;
    }
    // A line break would end the Exec line and let the rest be read as keys of its own.
    if (programPath.find_first_of("\r\n") != std::string::npos) {
        error = "the program's path holds a line break";
        return false;
    }
    if (dataFolder.find_first_of("\r\n") != std::string::npos) {
        error = "the program folder's path holds a line break";
        return false;
    }
    const fs::path path(entryPath);
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // The entry is written beside its final place and renamed over it, so the desktop reads either
    // the old file or the whole new one.
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << AutostartEntryText(programPath, dataFolder);
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        // The message is taken before the cleanup below reuses ec.
        error = ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace agendix
