#pragma once
// One collection's run of the sync engine (see SyncEngine.h), inside the engine only. It holds
// the collection's state and writes it after every step. Its parts live in three files: this
// run's frame, the recovery and the deletion guard (CollectionSync.cpp); the server's changes
// taken here (CollectionSyncReceive.cpp); the local changes sent there (CollectionSyncSend.cpp).
// What happens to each item is chosen by Decide (SyncDecision.h); these files carry it out.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/sync/CollectionServer.h"
#include "core/sync/DeletionGuard.h"
#include "core/sync/SyncDecision.h"
#include "core/sync/SyncEngine.h"

namespace agendix {

// Thrown when the state cannot be written: the collection's run ends there (its report says why).
struct StateNotSaved {};
// Thrown when shouldStop asks the run to end: safe at any write, as a kill is.
struct StopRequested {};

class CollectionSync {
  public:
    CollectionSync(CollectionServer& server, const SyncStateFile& file, const SyncTarget& target,
                   CollectionSyncState& state, const std::set<std::string>& linkedElsewhere,
                   const std::function<void()>& afterWrite, CollectionReport& report);

    void Run();

  private:
    // uid -> fingerprint of the local records this collection may see
    using LocalList = std::map<std::string, std::string>;

    struct ServerChanges {
        bool any = false;  // false: nothing changed there since the last run
        std::vector<DavMember> changed;
        std::vector<std::string> deleted;
        std::string token;
    };

    // ---- state and outcome (CollectionSync.cpp) ----
    SyncItem* Find(const std::string& href);
    SyncItem& Insert(const SyncItem& item);
    void Erase(const std::string& href);
    bool Save();
    void Stop(const std::string& error, DavError serverError = DavError::None);
    bool StopOn(const DavStatus& status);
    bool ItemFailed(const DavStatus& status, const std::string& uid);
    void Wrote();
    LocalList ListLocal();
    bool LinkedHere(const std::string& uid) const;
    // What the local side did to a linked item since the last sync.
    Change LocalChangeOf(const SyncItem& item, const LocalList& local) const;

    // 1. writes an interrupted run left pending
    bool Recover();
    // the deletion guard: stops before anything is written when a side lost too much
    bool Guard(const LocalList& local, const ServerChanges& changes);
    bool Hold(EmptiedSide side, int linked, int gone);
    // 3. what was received gets its local fingerprint
    bool Adopt(const LocalList& local);

    // ---- 2. the server's changes (CollectionSyncReceive.cpp) ----
    bool ListServerChanges(ServerChanges& changes);
    bool Receive(const ServerChanges& changes, const LocalList& local);
    // 1 applied, 0 left as a problem, -1 the run stops.
    int TakeServerVersion(const DavResource& resource, const LocalList& local);
    bool Apply(const std::string& key, const DavResource& resource, const std::string& uid);
    bool TakeServerDeletion(const std::string& href, const LocalList& local);
    bool KeepLocalCopy(const std::string& uid, const std::string& fingerprint);

    // ---- 4. the local changes (CollectionSyncSend.cpp) ----
    void Send(const LocalList& local);
    SyncItem& MarkPending(SyncItem item, PendingWrite pending);
    bool SendDeletion(const SyncItem& item);
    bool SendChange(const SyncItem& item, const std::string& fingerprint);
    bool SendNew(const std::string& uid, const std::string& fingerprint);
    bool TakeCurrent(const std::string& href, const std::string& uid, bool changedHere);
    std::string NewMemberUrl(const std::string& uid) const;
    std::string EtagNow(const std::string& href);

    CollectionServer& server_;
    const SyncStateFile& file_;
    const SyncTarget& target_;
    CollectionKind kind_;
    std::string url_;
    CollectionSyncState& state_;
    const std::set<std::string>& elsewhere_;
    const std::function<void()>& afterWrite_;
    CollectionReport& report_;
    std::map<std::string, std::string> index_;  // comparable path -> state key
};

// The fingerprint of a record whose change was being sent when a run stopped and did not reach
// the server: matches no real fingerprint, so the record is sent again. (An empty fingerprint
// marks a record being received: the local one is not its own change, and the next listing gives
// the fingerprint to keep.)
extern const std::string kUnsentFingerprint;

}  // namespace agendix
