/*
 * Lists the files whose names match a shell-style mask in one folder, and optionally in its
 * subfolders, appending full paths to the caller's list. Each folder's matches are added in sorted
 * order before its sorted subfolders are searched, so the list is depth-first and the same on
 * every run. The folder must end in '/', because names are joined to it by plain concatenation.
 */
#include "core/platform/FindFiles.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace agendix {
namespace fs = std::filesystem;

void FindFiles(const std::string& folder, const std::string& mask, bool recurse,
               std::vector<std::string>& list) {
    std::vector<std::string> files, folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        const bool isLink = it->is_symlink(typeError);
        const bool isFolder = it->is_directory(typeError);
        // A symlink to a folder is neither entered nor matched as a file, which keeps link loops
        // from recursing forever.
        if (isFolder) {
            if (!isLink) folders.push_back(name);
        } else if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            files.push_back(name);
        }
    }
    // std::sort compares bytes, so uppercase names sort before lowercase ones.
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) list.push_back(folder + name);
    if (!recurse) return;
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : folders) FindFiles(folder + name + "/", mask, true, list);
}

}  // namespace agendix
