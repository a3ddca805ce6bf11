/*
 * Carries out the account window's rules. The constructor loads the kept accounts and fills the
 * fields from the first one. Check validates the fields. Save and Remove build the next accounts
 * list as a copy, write the whole accounts file, and only then adopt the copy as accounts_, so a
 * failed write leaves the form's list unchanged. Held and ConfirmDeletions read the sync state for
 * the collections now in the fields.
 */
#include "core/sync/AccountForm.h"

#include <algorithm>
#include <filesystem>

#include "core/sync/DeletionConfirmations.h"
#include "core/sync/HttpClient.h"
#include "core/sync/SyncState.h"
#include "core/text/Translate.h"

namespace agendix {

namespace {

// Strips spaces, tabs, CR and LF from both ends: "  a b \n" gives "a b". A text of only those
// characters gives "". Once first is found, find_last_not_of cannot return npos.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

AccountForm::AccountForm(std::string programFolder, PasswordStore& passwords)
    : folder_(std::move(programFolder)), passwords_(passwords) {
    // On a failed load, loadError_ keeps the message and whatever Load left in accounts_ is
    // dropped, so the form starts empty.
    if (!AccountsFile(folder_).Load(accounts_, loadError_)) accounts_.clear();
    if (!accounts_.empty()) {
        const SyncAccount& first = accounts_.front();
        url = first.url;
        user = first.user;
        allowPlainHttp = first.allowPlainHttp;
        collections = first.collections;
        newEventsCalendar = first.newEventsCalendar;
    }
}

// Checks run in this order and the first failure's message is returned, so an empty address is
// reported before a bad scheme or a missing user.
std::string AccountForm::Check() const {
    const std::string address = Trimmed(url);
    if (address.empty()) return Tr("Enter the server address.");
    UrlParts parts;
    if (!ParseHttpUrl(address, parts))
        return Tr(
            "The server address must begin with https:// (for example "
            "https://cloud.example.org/).");
    // Plain http passes without allowPlainHttp only for a loopback host.
    if (parts.scheme == "http" && !IsLoopbackHost(parts.host) && !allowPlainHttp)
        return Tr(
            "This address is plain http: the password would cross the network unencrypted. "
            "Use https://, or allow plain http for this account.");
    if (Trimmed(user).empty()) return Tr("Enter the user name.");
    // An empty newEventsCalendar is always accepted. Otherwise it must be the url of an enabled
    // Calendar collection in the fields' list.
    if (!newEventsCalendar.empty() &&
        std::none_of(collections.begin(), collections.end(), [&](const AccountCollection& c) {
            return c.url == newEventsCalendar && c.kind == CollectionKind::Calendar && c.enabled;
        }))
        return Tr("New events can go only to a calendar that is synced.");
    return {};
}

std::string AccountForm::Save() {
    if (std::string problem = Check(); !problem.empty()) return problem;
    SyncAccount account;
    account.url = Trimmed(url);
    account.user = Trimmed(user);
    // Accounts are identified by trimmed url and user. A matching stored account is copied whole,
    // so anything the form does not set keeps its stored value. With duplicates, the last match
    // wins.
    for (const SyncAccount& before : accounts_)
        if (before.url == account.url && before.user == account.user) account = before;
    account.allowPlainHttp = allowPlainHttp;
    // An empty collections field keeps the stored collections rather than clearing them.
    if (!collections.empty()) account.collections = collections;
    account.newEventsCalendar = newEventsCalendar;

    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    std::string error;
    // The password is written before the accounts file. An empty field sends nothing, so the
    // stored password stays.
    if (!password.empty() && !passwords_.Save(account.Key(), password, error))
        return Tr("The password could not be kept: ") + error;
    // Erasing every match, then appending, leaves exactly one entry for this url and user, placed
    // at the end of the list.
    std::vector<SyncAccount> next = accounts_;
    std::erase_if(
        next, [&](const SyncAccount& a) { return a.url == account.url && a.user == account.user; });
    next.push_back(account);
    if (!AccountsFile(folder_).Save(next, error))
        return Tr("The account could not be saved: ") + error;
    // The typed password is cleared only after both writes succeed, so after a failure it is still
    // there for another try.
    accounts_ = std::move(next);
    password.clear();
    return {};
}

std::string AccountForm::Remove() {
    const std::string address = Trimmed(url), name = Trimmed(user);
    std::vector<SyncAccount> next = accounts_;
    std::vector<SyncAccount> gone;
    // Every stored account with the trimmed url and user is collected, duplicates included.
    for (const SyncAccount& a : accounts_)
        if (a.url == address && a.user == name) gone.push_back(a);
    if (gone.empty()) return Tr("There is no such account.");
    std::erase_if(next, [&](const SyncAccount& a) { return a.url == address && a.user == name; });
    std::string error;
    if (!AccountsFile(folder_).Save(next, error))
        return Tr("The account could not be saved: ") + error;
    accounts_ = std::move(next);
    // The passwords and sync state are forgotten only after the file is saved. Their errors do not
    // change the "" result.
    const SyncStateFile state(SyncStateFile::PathIn(folder_));
    for (const SyncAccount& account : gone) {
        passwords_.Remove(account.Key(), error);
        for (const AccountCollection& c : account.collections) state.Forget(c.url, error);
    }
    return {};
}

std::vector<HeldCollection> AccountForm::Held() const {
    std::vector<CollectionSyncState> states;
    std::vector<std::string> problems;
    std::string error;
    std::vector<HeldCollection> held;
    // A state file that cannot be loaded gives an empty list.
    if (!SyncStateFile(SyncStateFile::PathIn(folder_)).Load(states, problems, error)) return held;
    // Uses the collections in the fields, not those of the stored account.
    for (const AccountCollection& c : collections)
        for (const CollectionSyncState& state : states)
            if (state.url == c.url && !state.held.empty()) held.push_back({c.url, state.held});
    return held;
}

std::string AccountForm::ConfirmDeletions() {
    const DeletionConfirmations confirmations(folder_);
    std::string error;
    // Stops at the first failure. Collections confirmed before it stay confirmed.
    for (const HeldCollection& c : Held())
        if (!confirmations.Confirm(c.url, error))
            return Tr("The confirmation could not be kept: ") + error;
    return {};
}

}  // namespace agendix
