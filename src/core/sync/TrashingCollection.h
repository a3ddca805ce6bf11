#pragma once
// A local collection whose deletions go to the trash first: what a sync removes here because the
// server removed it can be brought back for 30 days. Every other call goes straight through.

#include <string>
#include <utility>

#include "core/sync/SyncEngine.h"
#include "core/trash/TrashStore.h"

namespace agendix {

class TrashingCollection : public LocalCollection {
  public:
    // inner is not owned. collectionName: the server collection whose sync deletes, as the trash
    // names it.
    TrashingCollection(LocalCollection& inner, const std::string& appDir, TrashKind kind,
                       std::string collectionName)
        : inner_(inner), trash_(appDir), kind_(kind), collectionName_(std::move(collectionName)) {}

    std::vector<LocalEntry> List() override { return inner_.List(); }
    std::string Get(const std::string& uid) override { return inner_.Get(uid); }
    LocalWrite Put(const std::string& uid, const std::string& body) override {
        return inner_.Put(uid, body);
    }
    // The item stays when the trash cannot keep it (false: the engine tries again next time).
    bool Remove(const std::string& uid) override;
    bool KeepConflictCopy(const std::string& uid, const std::string& copyUid) override {
        return inner_.KeepConflictCopy(uid, copyUid);
    }
    bool Matches(const std::string& uid, const std::string& body) override {
        return inner_.Matches(uid, body);
    }

  private:
    LocalCollection& inner_;
    TrashStore trash_;
    TrashKind kind_;
    std::string collectionName_;
};

}  // namespace agendix
