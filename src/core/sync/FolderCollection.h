#pragma once
// A folder of .ics (or .vcf) files, one resource each, named after its UID: a LocalCollection
// for scripts (`agx sync --files DIR`) and for the tests, which need local data they can read
// and change directly. Each write replaces its file in one rename.

#include <string>

#include "core/sync/SyncEngine.h"

namespace agendix {

class FolderCollection : public LocalCollection {
  public:
    // The folder is made when missing.
    FolderCollection(std::string folder, CollectionKind kind);

    std::vector<LocalEntry> List() override;
    std::string Get(const std::string& uid) override;
    LocalWrite Put(const std::string& uid, const std::string& body) override;
    bool Remove(const std::string& uid) override;
    bool KeepConflictCopy(const std::string& uid, const std::string& copyUid) override;

    std::string PathOf(const std::string& uid) const;
    const std::string& Folder() const { return folder_; }

  private:
    std::string folder_;
    CollectionKind kind_;
};

// body with its object's UID replaced by uid and " (conflict)" added to its title (SUMMARY of
// every event, FN of a card; one is added when there is none).
std::string ConflictCopyBody(const std::string& body, const std::string& uid, CollectionKind kind);

}  // namespace agendix
