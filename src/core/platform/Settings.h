#pragma once
// The program's own settings: a small "key=value" text file in the program folder.
#include <string>

namespace agendix {

class Settings {
  public:
    // path: the settings file; it need not exist.
    explicit Settings(std::string path);

    // The value of key, or fallback when the file or the key is missing. Read from the file on
    // every call, so that a change made by another copy is seen.
    std::string Get(const std::string& key, const std::string& fallback = "") const;
    // Stores key=value, keeping the other lines of the file; the file is replaced whole, never left
    // half written. False when it could not be written.
    bool Set(const std::string& key, const std::string& value);

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The settings file of a program folder (ending in "/").
std::string SettingsPath(const std::string& appDir);

// Whether pages are printed with their background colours and images: true exactly when the
// stored value reads "yes".
bool PrintBackgroundEnabled(const Settings& settings);
// Stores "yes" or "no".
void SetPrintBackground(Settings& settings, bool on);

// Whether a new event starts with "Remind me" ticked: as the user last stored one, off at first.
bool RemindNewEvents(const Settings& settings);
void SetRemindNewEvents(Settings& settings, bool on);

// Whether the user was told once that closing the main window leaves the program in the tray.
bool ToldCloseKeepsRunning(const Settings& settings);
void SetToldCloseKeepsRunning(Settings& settings);

}  // namespace agendix
