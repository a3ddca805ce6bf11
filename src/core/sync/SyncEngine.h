#pragma once
// Two-way sync between local records and the members of server collections. The engine knows
// nothing of the stores: each side of the program offers its records as a LocalCollection of
// resource bodies (one iCalendar object or one vCard each) keyed by UID.
//
// One run, per collection: finish the writes an interrupted run left pending; take the server's
// changes since the last run (sync-collection, else the ctag and a listing of ETags); take the
// local changes (fingerprints against the state); stop there, before any deletion, when one side
// lost all or most of the items (DeletionGuard.h); then send the local ones with If-Match /
// If-None-Match. What happens to each item is Decide's choice (SyncDecision.h): an item changed
// on both sides keeps the server's version and the local one as a copy under a new UID. The run
// itself is CollectionSync's (CollectionSync.h); the server is any CollectionServer. Every step
// is written to the sync state as soon as it is done, and a server write is marked pending
// before it starts, so a run killed at any moment (or a network that drops) leaves both sides
// consistent and the next run finishes the work without duplicates.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/sync/DavClient.h"
#include "core/sync/SyncState.h"

namespace agendix {

struct LocalEntry {
    std::string uid;
    std::string fingerprint;  // changes whenever the local record changes; never empty
};

struct LocalWrite {
    bool ok = true;
    std::string message;  // plain words when not ok
};

class LocalCollection {
  public:
    virtual ~LocalCollection() = default;

    virtual std::vector<LocalEntry> List() = 0;
    // The record as one resource body; empty when there is none.
    virtual std::string Get(const std::string& uid) = 0;
    // Adds or replaces the record uid with what body holds.
    virtual LocalWrite Put(const std::string& uid, const std::string& body) = 0;
    // True when the record is gone (also when there was none).
    virtual bool Remove(const std::string& uid) = 0;
    // Keeps the record uid as it stands as a separate record copyUid the user can see (its title
    // followed by " (conflict)"). Called again with the same copyUid, it replaces that copy.
    virtual bool KeepConflictCopy(const std::string& uid, const std::string& copyUid) = 0;
    // True when putting body would leave the record uid as it is. The default compares the texts
    // line by line, ignoring order, folding and the stamps a writer sets (DTSTAMP, PRODID, REV).
    virtual bool Matches(const std::string& uid, const std::string& body);
};

// One server collection and the local records it mirrors. The collections of one kind share
// one LocalCollection: a record belongs to the collection whose state links it, and records
// linked to none go to the collection that receivesNew.
struct SyncTarget {
    DavCollection collection;  // as FindCollections gave it (url, kind, name, ctag, token)
    LocalCollection* local = nullptr;
    bool receivesNew = false;
    // The user confirmed that this run may delete what one side lost (see DeletionGuard.h).
    bool deletionsConfirmed = false;
};

struct CollectionReport {
    std::string url;
    std::string displayName;
    int sent = 0;          // created or changed on the server
    int received = 0;      // created or changed here
    int deletedHere = 0;   // removed here because the server had removed them
    int deletedThere = 0;  // removed on the server because they were removed here
    int conflicts = 0;     // changed on both sides: the server's kept, the local one copied
    // What stopped this collection's sync, in plain words; empty when it finished.
    std::string error;
    DavError serverError = DavError::None;  // the server's part in error, when it had one
    std::vector<std::string> problems;      // items left for the next run, one sentence each
    // Stopped before deleting because one side lost all or most of its items: error says which
    // and how to confirm.
    bool awaitsConfirmation = false;
    // The run went past the deletion guard on the user's confirmation (it is used up).
    bool confirmationUsed = false;

    bool Ok() const { return error.empty() && problems.empty(); }
    // "Work: 2 sent, 1 received, 0 deleted, 1 conflict" or "Work: <the error>".
    std::string Summary() const;
};

class CollectionServer;

class SyncEngine {
  public:
    SyncEngine(DavClient& client, SyncStateFile stateFile);
    // Any server that answers the engine's calls (see CollectionServer.h).
    SyncEngine(CollectionServer& server, SyncStateFile stateFile);
    ~SyncEngine();

    // Syncs each target in turn; a collection that fails does not stop the others.
    std::vector<CollectionReport> Run(const std::vector<SyncTarget>& targets);

    // Called after every write that is done on either side and before the state records it:
    // the tests throw from here to stop a run at that moment, as a kill would.
    std::function<void()> afterWrite;
    // Asked after every write and before each collection: true ends the run there (its
    // collections say so in their error), to be finished by the next run.
    std::function<bool()> shouldStop;

    // The UID of the conflict copy of uid as it stood with that fingerprint: the same copy when
    // an interrupted run makes it again.
    static std::string ConflictCopyUid(const std::string& uid, const std::string& fingerprint);
    // The UID of the resource: the first UID of its first component, else one made from href.
    static std::string UidOfResource(const std::string& body, const std::string& href,
                                     CollectionKind kind);

  private:
    std::unique_ptr<CollectionServer> ownServer_;  // the adapter over a DavClient given
    CollectionServer& server_;
    SyncStateFile stateFile_;
};

// The text comparison behind LocalCollection::Matches.
bool SameResourceContent(const std::string& a, const std::string& b);

}  // namespace agendix
