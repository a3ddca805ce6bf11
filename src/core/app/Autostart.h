#pragma once
// "Start at login": the XDG autostart entry that starts the program in the tray
// (~/.config/autostart/agendix.desktop, "/minimize").
#include <string>

namespace agendix {

// $XDG_CONFIG_HOME/autostart/agendix.desktop, or ~/.config/autostart/agendix.desktop; empty when
// neither variable names a folder.
std::string AutostartEntryPath();

// The entry's text for the program at programPath. A dataFolder (not empty) is the program
// folder of a copy that does not use the per-user one: the entry starts it on that folder, as
// "env AGENDIX_HOME=<folder> <program> /minimize".
std::string AutostartEntryText(const std::string& programPath, const std::string& dataFolder = {});

// True when the entry exists and the desktop would run it (not Hidden, not disabled).
bool IsAutostartOn(const std::string& entryPath);

// Writes (on) or removes (off) the entry, never leaving it half written. False with a reason in
// error when that failed.
bool SetAutostart(const std::string& entryPath, bool on, const std::string& programPath,
                  std::string& error, const std::string& dataFolder = {});

}  // namespace agendix
