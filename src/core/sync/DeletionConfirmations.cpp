/*
 * Records, checks and removes the user's confirmation of held deletions in one archive file under
 * the program folder, with one entry per collection named by SyncStateEntryName and holding the
 * collection's address. Failures come back as false with a message. A missing or unreadable file
 * reads as not confirmed.
 */
#include "core/sync/DeletionConfirmations.h"

#include <filesystem>

#include "core/archive/Archive.h"
#include "core/sync/SyncState.h"

namespace agendix {

DeletionConfirmations::DeletionConfirmations(const std::string& programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // A folder without a trailing slash gets one, so "/opt/x" yields "/opt/x/sync/confirmed.agd";
    // an empty folder leaves a path relative to the working directory.
    path_ = folder + "sync/confirmed.agd";
}

bool DeletionConfirmations::Confirm(const std::string& collectionUrl, std::string& error) const {
    std::error_code ec;
    // The sync folder may not exist yet. Its error is ignored here, and a failure surfaces when
    // the entry is written below.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    try {
        Archive archive(path_, false);
        if (archive.WriteEntryText(SyncStateEntryName(collectionUrl), collectionUrl)) return true;
        error = "The confirmation could not be written to " + path_;
    } catch (const ArchiveError& fault) {
        error = "The confirmation could not be written to " + path_ + ": " + fault.what();
    }
    return false;
}

bool DeletionConfirmations::IsConfirmed(const std::string& collectionUrl) const {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return false;
    try {
        Archive archive(path_, false, ArchiveAccess::ReadOnly);
        std::string text;
        // The stored text must also equal the address, so an entry under that name holding another
        // address does not count.
        return archive.ReadEntryText(SyncStateEntryName(collectionUrl), text, false) == kEntryOk &&
               text == collectionUrl;
    } catch (const ArchiveError&) {
        return false;
    }
}

bool DeletionConfirmations::Clear(const std::string& collectionUrl, std::string& error) const {
    std::error_code ec;
    // No file means there is nothing to remove, which counts as success.
    if (!std::filesystem::exists(path_, ec)) return true;
    try {
        Archive archive(path_, false);
        const std::string name = SyncStateEntryName(collectionUrl);
        if (archive.HasEntry(name)) archive.DeleteEntry(name);
    } catch (const ArchiveError& fault) {
        error = "The confirmation could not be removed from " + path_ + ": " + fault.what();
        return false;
    }
    return true;
}

}  // namespace agendix
