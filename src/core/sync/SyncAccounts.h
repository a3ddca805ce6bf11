#pragma once
// The accounts the program syncs with, and one call that syncs them all.
//
// Kept in <program folder>/sync/accounts.agd (an archive of the program's container, so every
// save is one atomic change), entry "accounts", text lines:
//
//   agendix-accounts 1
//   account<TAB>url<TAB>user<TAB>plain http allowed: 0 | 1
//   newevents<TAB>calendar url           where new local events go (of the account above)
//   newcontacts<TAB>address book url     where new local contacts go
//   collection<TAB>url<TAB>calendar | addressbook<TAB>on | off<TAB>display name
//
// Escapes as in the sync state ("\\", "\t", "\n", "\r"); unknown keys are skipped. Never the
// password: that is the PasswordStore's.

#include <functional>
#include <string>
#include <vector>

#include "core/sync/DavClient.h"
#include "core/sync/PasswordStore.h"
#include "core/sync/SyncEngine.h"

namespace agendix {

struct AccountCollection {
    std::string url;
    CollectionKind kind = CollectionKind::Calendar;
    std::string displayName;
    bool enabled = true;

    bool operator==(const AccountCollection&) const = default;
};

struct SyncAccount {
    std::string url;
    std::string user;
    bool allowPlainHttp = false;
    std::string newEventsCalendar;  // a collection url; empty: new local events stay local
    std::string newContactsBook;
    std::vector<AccountCollection> collections;

    bool operator==(const SyncAccount&) const = default;
    PasswordKey Key() const { return {url, user}; }
};

class AccountsFile {
  public:
    explicit AccountsFile(const std::string& programFolder);
    // A missing file is no account.
    bool Load(std::vector<SyncAccount>& accounts, std::string& error) const;
    bool Save(const std::vector<SyncAccount>& accounts, std::string& error) const;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

std::string EncodeAccounts(const std::vector<SyncAccount>& accounts);
bool DecodeAccounts(const std::string& text, std::vector<SyncAccount>& accounts,
                    std::string& error);

// Takes in what the server lists now: new collections join switched on, names follow the
// server, and the first calendar and address book receive new local items when none was chosen
// (or the chosen one is gone). Collections no longer listed are dropped from the account.
void MergeCollections(SyncAccount& account, const std::vector<DavCollection>& found);

// The local side of each kind (either may be null: that kind is not synced).
struct LocalSides {
    LocalCollection* calendar = nullptr;
    LocalCollection* contacts = nullptr;
};

struct AccountSyncReport {
    std::string account;  // "user at url"
    std::string error;    // what stopped the whole account (password, network...); empty if none
    DavError serverError = DavError::None;
    std::vector<CollectionReport> collections;

    bool Ok() const;
};

struct SyncRunOptions {
    long timeoutSeconds = 120;
    std::function<void()> afterWrite;  // see SyncEngine::afterWrite
    std::function<bool()> shouldStop;  // see SyncEngine::shouldStop
    // Collections whose deletions held by the guard the user confirmed for this run (agx sync
    // --accept-empty); those confirmed in the account window are read from the program folder.
    std::vector<std::string> confirmedDeletions;
};

// Syncs every account of the program folder with the local sides: finds its collections (and
// keeps the account's list up to date), then syncs the enabled ones. Only one run at a time per
// program folder: a second one started meanwhile returns at once with an error.
std::vector<AccountSyncReport> SyncAllAccounts(const std::string& programFolder,
                                               const LocalSides& sides, PasswordStore& passwords,
                                               const SyncRunOptions& options = {});

// One line for a status bar: "Synced at 14:05" or the first error in plain words; a collection
// waiting for the user to confirm its deletions comes before any other error.
std::string SyncStatusText(const std::vector<AccountSyncReport>& reports, const std::string& time);

}  // namespace agendix
