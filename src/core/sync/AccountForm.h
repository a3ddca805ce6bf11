#pragma once
// The rules of the account settings window: what the fields must hold, and where an account is
// kept when the user presses OK (the accounts file for the address, user, choices; the
// PasswordStore for the password, never the settings or the accounts file). The window only
// shows the fields and the message Check gives.
#include <string>
#include <vector>

#include "core/sync/PasswordStore.h"
#include "core/sync/SyncAccounts.h"

namespace agendix {

// A collection whose last sync stopped before deleting what one side lost (see DeletionGuard.h).
struct HeldCollection {
    std::string url;
    std::string message;  // the guard's words, as the status bar showed them
};

class AccountForm {
  public:
    // Reads the accounts of the program folder; the form starts on the first one, or empty.
    AccountForm(std::string programFolder, PasswordStore& passwords);

    // What the window shows and the user types.
    std::string url;
    std::string user;
    std::string password;  // empty: keep the one stored
    bool allowPlainHttp = false;
    // The account's collections as the last discovery found them, each on or off.
    std::vector<AccountCollection> collections;
    std::string newEventsCalendar;  // a collection url, or empty: new events stay here

    // The accounts kept now (what the window lists).
    const std::vector<SyncAccount>& Accounts() const { return accounts_; }
    // A message for the file that could not be read, else "".
    const std::string& LoadError() const { return loadError_; }

    // "" when the fields can be saved, else what to fix, in plain words.
    std::string Check() const;
    // Check, then keeps the account (replacing the one of the same address and user) and its
    // password. "" when saved, else the message.
    std::string Save();
    // Forgets the account of the fields' address and user, its password and its sync state.
    std::string Remove();

    // The collections of the fields whose sync waits for the user to confirm its deletions.
    std::vector<HeldCollection> Held() const;
    // Lets the next sync of each held collection delete what it held back. "" when done, else
    // the message.
    std::string ConfirmDeletions();

  private:
    std::string folder_;
    PasswordStore& passwords_;
    std::vector<SyncAccount> accounts_;
    std::string loadError_;
};

}  // namespace agendix
