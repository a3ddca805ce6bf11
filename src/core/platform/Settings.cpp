/*
 * Reads and rewrites a key=value settings file one key at a time, re-reading the whole file on
 * every call with no cache. Get keeps the last matching line; Set rebuilds the line list with the
 * key replaced or appended, writes it to a sibling ".new" file and renames that over the original.
 * The helpers below store booleans as the strings "yes" and "no" under fixed keys.
 */
#include "core/platform/Settings.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace agendix {
namespace {

// A missing or unreadable file gives an empty list, so Get sees every key as missing and Set
// starts from an empty file. A trailing CR is dropped so CR LF files compare the same.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The key of a "key=value" line, without surrounding blanks; empty for other lines.
std::string KeyOf(const std::string& line, std::string* value = nullptr) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return {};
    // Example: "  Theme = dark " gives key "Theme" and value "dark"; a line of only "=" gives an
    // empty key, which never matches since Get and Set refuse empty keys.
    auto trim = [](std::string text) {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos) return std::string();
        const size_t last = text.find_last_not_of(" \t");
        return text.substr(first, last - first + 1);
    };
    if (value) *value = trim(line.substr(equals + 1));
    return trim(line.substr(0, equals));
}

}  // namespace

Settings::Settings(std::string path) : path_(std::move(path)) {}

std::string Settings::Get(const std::string& key, const std::string& fallback) const {
    std::string result = fallback;
    for (const std::string& line : ReadLines(path_)) {
        std::string value;
        if (!key.empty() && KeyOf(line, &value) == key) result = value;  // the last one counts
    }
    return result;
}

bool Settings::Set(const std::string& key, const std::string& value) {
    // A key holding '=' or a line break, or a value holding a line break, would read back as a
    // different line, so both are refused.
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
        return false;
    std::vector<std::string> lines = ReadLines(path_);
    bool replaced = false;
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (KeyOf(line) == key) {
            // Later lines with the same key are dropped, so the key ends up once, where it first
            // appeared.
            if (replaced) continue;
            kept.push_back(key + "=" + value);
            replaced = true;
        } else {
            kept.push_back(line);
        }
    }
    if (!replaced) kept.push_back(key + "=" + value);

    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const std::string& line : kept) out << line << '\n';
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    // On POSIX, rename replaces the target in one step, so a reader sees the old file or the new
    // one.
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string SettingsPath(const std::string& appDir) {
    return appDir + "settings.ini";
}

namespace {
constexpr const char* kPrintBackgroundKey = "Print_Background";
}

bool PrintBackgroundEnabled(const Settings& settings) {
    return settings.Get(kPrintBackgroundKey) == "yes";
}

void SetPrintBackground(Settings& settings, bool on) {
    settings.Set(kPrintBackgroundKey, on ? "yes" : "no");
}

namespace {
constexpr const char* kRemindNewEventsKey = "Remind_New_Events";
constexpr const char* kToldCloseKey = "Told_Close_Keeps_Running";
}  // namespace

bool RemindNewEvents(const Settings& settings) {
    return settings.Get(kRemindNewEventsKey) == "yes";
}

void SetRemindNewEvents(Settings& settings, bool on) {
    // Writes only when the stored value differs, so an unchanged choice leaves the file untouched.
    if (RemindNewEvents(settings) != on) settings.Set(kRemindNewEventsKey, on ? "yes" : "no");
}

bool ToldCloseKeepsRunning(const Settings& settings) {
    return settings.Get(kToldCloseKey) == "yes";
}

void SetToldCloseKeepsRunning(Settings& settings) {
    settings.Set(kToldCloseKey, "yes");
}

}  // namespace agendix
