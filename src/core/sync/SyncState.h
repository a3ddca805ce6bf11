#pragma once
// What the last sync left, per server collection: its address, ctag and sync token, and per
// member the server address, ETag, the local record it mirrors and a fingerprint of that record
// as last sent or received. A sync engine finds local changes by comparing fingerprints, server
// changes through the token (or ETags), and writes this only after a step has succeeded on the
// server, marking an item's pending write first, so a sync killed at any moment is finished by
// the next one without duplicates.
//
// Kept in an archive of the program's container (<program folder>/sync/state.agd), one entry per
// collection, each written in one atomic change. The entry holds text lines:
//
//   agendix-sync 1                      first line: the format and its version
//   url<TAB>https://host/cal/home/      the collection's absolute address
//   kind<TAB>calendar | addressbook
//   name<TAB>display name
//   ctag<TAB>...
//   token<TAB>...
//   held<TAB>message                    the last run stopped before deleting: why, in plain words
//   item<TAB>href<TAB>etag<TAB>local id<TAB>fingerprint<TAB>pending
//
// pending is "", "create", "update" or "delete". Fields escape "\" as "\\", a tab as "\t", a
// line feed as "\n" and a carriage return as "\r". Readers skip lines with unknown keys (later
// versions may add some) and refuse a record with a higher version.

#include <map>
#include <string>
#include <vector>

namespace agendix {

enum class SyncKind { Calendar, AddressBook };

// A write the engine has started on the server and not yet seen succeed.
enum class PendingWrite { None, Create, Update, Delete };

struct SyncItem {
    std::string href;         // absolute address on the server
    std::string etag;         // as the server gave it; empty when not yet known
    std::string localId;      // the local record's key
    std::string fingerprint;  // of the local record as last synced (engine's choice of hash)
    PendingWrite pending = PendingWrite::None;

    bool operator==(const SyncItem&) const = default;
};

struct CollectionSyncState {
    std::string url;
    SyncKind kind = SyncKind::Calendar;
    std::string displayName;
    std::string ctag;
    std::string syncToken;
    // Why the last run stopped before deleting, waiting for the user's confirmation; "" when not.
    std::string held;
    std::map<std::string, SyncItem> items;  // by href

    SyncItem* FindByLocalId(const std::string& localId);
    bool operator==(const CollectionSyncState&) const = default;
};

std::string EncodeSyncState(const CollectionSyncState& state);
// False with the reason when text is not a record this version reads.
bool DecodeSyncState(const std::string& text, CollectionSyncState& state, std::string& error);

// The state archive. Each call opens the archive for its own short task, so another object
// (another process) may use it between calls.
class SyncStateFile {
  public:
    explicit SyncStateFile(std::string path);
    // <program folder>/sync/state.agd
    static std::string PathIn(const std::string& programFolder);

    // Every collection's state; a missing file is an empty state. A record that cannot be read
    // is left out and named in problems (its collection then starts again from a full listing).
    bool Load(std::vector<CollectionSyncState>& states, std::vector<std::string>& problems,
              std::string& error) const;
    // Replaces the one collection's state in one atomic change.
    bool Save(const CollectionSyncState& state, std::string& error) const;
    bool Forget(const std::string& collectionUrl, std::string& error) const;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The archive entry name of a collection: "c" and 16 hex digits of a hash of its address.
std::string SyncStateEntryName(const std::string& collectionUrl);

}  // namespace agendix
