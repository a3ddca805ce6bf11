#pragma once
#include <string>
#include <vector>

namespace agendix {

// Appends folder + name of every file (anything but a folder) in folder that matches mask, in
// name order; with recurse, then searches each subfolder the same way (its own matches first, then
// its subfolders), also in name order. folder ends in "/". The mask is a shell pattern matched
// without regard to case ("*.agx"). Folders reached through symbolic links are not entered, so a
// link loop cannot make the search endless. Unreadable folders are passed over.
void FindFiles(const std::string& folder, const std::string& mask, bool recurse,
               std::vector<std::string>& list);

}  // namespace agendix
