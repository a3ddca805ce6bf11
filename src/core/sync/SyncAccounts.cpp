/*
 * Keeps the sync accounts as escaped tab-separated text in the "accounts" entry of an archive in
 * the program folder, and drives one sync over all of them. SyncAllAccounts takes a non-blocking
 * exclusive lock on sync/lock, then loads the accounts. For each account it loads the password,
 * lists the server's collections, merges them in with MergeCollections and wraps bridge-backed
 * local sides in trashing collections. It then runs one SyncEngine over the enabled collections
 * and clears the deletion confirmations it used. The account list is saved only when a merge
 * changed it, and SyncStatusText condenses the reports into one line.
 */
#include "core/sync/SyncAccounts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/archive/Archive.h"
#include "core/sync/BridgeCollections.h"
#include "core/sync/DeletionConfirmations.h"
#include "core/sync/SyncState.h"
#include "core/sync/TrashingCollection.h"
#include "core/sync/WebDav.h"

namespace agendix {

namespace {

// Header of the encoded text; DecodeAccounts refuses text not starting with it, and refuses a
// version number above kVersion.
constexpr const char* kMagic = "agendix-accounts";
constexpr int kVersion = 1;
constexpr const char* kEntry = "accounts";

// Appends a slash to a non-empty folder so file names can be concatenated; an empty folder stays
// empty, making every path relative.
std::string Folder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Each special character becomes a backslash plus one letter, so the escaped text holds no raw tab
// or line feed and can be split on them.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Reverses Escape; a backslash at the very end, or one followed by any other character, returns
// false, reported as a broken escape.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\\') {
            out += text[k];
            continue;
        }
        if (++k == text.size()) return false;
        const char c = text[k];
        if (c == '\\')
            out += '\\';
        else if (c == 't')
            out += '\t';
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else
            return false;
    }
    return true;
}

// Always yields at least one field: "" gives [""] and "a\t" gives ["a", ""]; on the last field
// substr takes the rest of the line.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Two empty URLs never match, so an empty chosen receiver matches no collection in
// MergeCollections or SyncAllAccounts.
bool SameUrl(const std::string& a, const std::string& b) {
    return ComparablePath(a) == ComparablePath(b) && !a.empty() && !b.empty();
}

// Holds the sync lock of a program folder while it lives.
class SyncLock {
  public:
    // Creates the folder if needed and tries the lock without waiting; if another holder has it,
    // or the open fails, Held() is false. Closing the descriptor in the destructor releases the
    // lock.
    explicit SyncLock(const std::string& path) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SyncLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    SyncLock(const SyncLock&) = delete;
    SyncLock& operator=(const SyncLock&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace

// Each account line is followed by its own newevents, newcontacts and collection lines, since
// DecodeAccounts attaches those to the latest account; empty receivers are left out.
std::string EncodeAccounts(const std::vector<SyncAccount>& accounts) {
    std::string text = std::string(kMagic) + " " + std::to_string(kVersion) + "\n";
    for (const SyncAccount& account : accounts) {
        text += "account\t" + Escape(account.url) + "\t" + Escape(account.user) + "\t" +
                (account.allowPlainHttp ? "1" : "0") + "\n";
        if (!account.newEventsCalendar.empty())
            text += "newevents\t" + Escape(account.newEventsCalendar) + "\n";
        if (!account.newContactsBook.empty())
            text += "newcontacts\t" + Escape(account.newContactsBook) + "\n";
        for (const AccountCollection& c : account.collections)
            text += "collection\t" + Escape(c.url) + "\t" +
                    (c.kind == CollectionKind::Calendar ? "calendar" : "addressbook") + "\t" +
                    (c.enabled ? "on" : "off") + "\t" + Escape(c.displayName) + "\n";
    }
    return text;
}

bool DecodeAccounts(const std::string& text, std::vector<SyncAccount>& accounts,
                    std::string& error) {
    accounts.clear();
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (lineNumber == 1) {
            const std::string magic = std::string(kMagic) + " ";
            if (line.rfind(magic, 0) != 0) {
                error = "not an accounts file";
                return false;
            }
            // atoi reads a missing or non-numeric version as 0, which is accepted; only a number
            // above kVersion is refused.
            if (std::atoi(line.c_str() + magic.size()) > kVersion) {
                error = "written by a later version of the program";
                return false;
            }
            continue;
        }
        if (line.empty()) continue;
        std::vector<std::string> fields = SplitTabs(line);
        // Splitting on raw tabs comes before unescaping, so an escaped tab in a value never splits
        // it; even a line with an unknown key needs well-formed escapes.
        for (std::string& field : fields) {
            std::string plain;
            if (!Unescape(field, plain)) {
                error = where + "a field has a broken escape";
                return false;
            }
            field = plain;
        }
        const std::string& key = fields[0];
        if (key == "account") {
            // Fields past the fourth are ignored and the user may be empty, but the address may
            // not; plain http is allowed only for exactly "1".
            if (fields.size() < 4 || fields[1].empty()) {
                error = where + "an account needs an address, a user and the plain http choice";
                return false;
            }
            SyncAccount account;
            account.url = fields[1];
            account.user = fields[2];
            account.allowPlainHttp = fields[3] == "1";
            accounts.push_back(std::move(account));
            continue;
        }
        if (key != "newevents" && key != "newcontacts" && key != "collection") continue;
        if (accounts.empty()) {
            error = where + "\"" + key + "\" before any account";
            return false;
        }
        SyncAccount& account = accounts.back();
        if (key == "collection") {
            if (fields.size() < 5 || fields[1].empty()) {
                error = where + "a collection needs an address, a kind, on or off and a name";
                return false;
            }
            AccountCollection c;
            c.url = fields[1];
            // Any kind other than "addressbook" reads as a calendar, and any state other than
            // "off" as enabled.
            c.kind =
                fields[2] == "addressbook" ? CollectionKind::AddressBook : CollectionKind::Calendar;
            c.enabled = fields[3] != "off";
            c.displayName = fields[4];
            account.collections.push_back(std::move(c));
        } else if (fields.size() >= 2) {
            (key == "newevents" ? account.newEventsCalendar : account.newContactsBook) = fields[1];
        }
    }
    if (lineNumber == 0) {
        error = "the accounts file is empty";
        return false;
    }
    return true;
}

AccountsFile::AccountsFile(const std::string& programFolder)
    : path_(Folder(programFolder) + "sync/accounts.agd") {}

bool AccountsFile::Load(std::vector<SyncAccount>& accounts, std::string& error) const {
    accounts.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return true;
    try {
        Archive archive(path_, false, ArchiveAccess::ReadOnly);
        std::string text;
        // A missing or unreadable entry is an error, unlike a missing file, which gives no
        // accounts.
        if (archive.ReadEntryText(kEntry, text, false) != kEntryOk) {
            error = "The accounts in " + path_ + " cannot be read";
            return false;
        }
        std::string why;
        if (!DecodeAccounts(text, accounts, why)) {
            error = "The accounts in " + path_ + " cannot be read: " + why;
            return false;
        }
    } catch (const ArchiveError& fault) {
        error = "The accounts in " + path_ + " cannot be read: " + fault.what();
        return false;
    }
    return true;
}

bool AccountsFile::Save(const std::vector<SyncAccount>& accounts, std::string& error) const {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    try {
        Archive archive(path_, false);
        if (!archive.WriteEntryText(kEntry, EncodeAccounts(accounts))) {
            error = "The accounts could not be written to " + path_;
            return false;
        }
    } catch (const ArchiveError& fault) {
        error = "The accounts could not be written to " + path_ + ": " + fault.what();
        return false;
    }
    return true;
}

// The merged list follows found's order and holds only what the server lists now. A collection
// keeps its earlier on or off setting only when an old entry has the same kind and a matching URL;
// otherwise it joins switched on. Its URL and name are the server's.
void MergeCollections(SyncAccount& account, const std::vector<DavCollection>& found) {
    std::vector<AccountCollection> merged;
    for (const DavCollection& now : found) {
        AccountCollection c{now.url, now.kind, now.displayName, true};
        for (const AccountCollection& before : account.collections)
            if (SameUrl(before.url, now.url) && before.kind == now.kind) c.enabled = before.enabled;
        merged.push_back(std::move(c));
    }
    account.collections = std::move(merged);
    // Keeps the chosen receiver when a collection of that kind still matches it, rewritten to the
    // server's URL spelling; otherwise it takes the first enabled one of that kind, or empty.
    // Example: the chosen calendar is gone and calendars B (off) and C (on) are listed, so C
    // becomes the receiver.
    auto pick = [&](std::string& chosen, CollectionKind kind) {
        for (const AccountCollection& c : account.collections)
            if (c.kind == kind && SameUrl(c.url, chosen)) {
                chosen = c.url;
                return;
            }
        chosen.clear();
        for (const AccountCollection& c : account.collections)
            if (c.kind == kind && c.enabled) {
                chosen = c.url;
                return;
            }
    };
    pick(account.newEventsCalendar, CollectionKind::Calendar);
    pick(account.newContactsBook, CollectionKind::AddressBook);
}

bool AccountSyncReport::Ok() const {
    if (!error.empty()) return false;
    for (const CollectionReport& c : collections)
        if (!c.Ok()) return false;
    return true;
}

std::vector<AccountSyncReport> SyncAllAccounts(const std::string& programFolder,
                                               const LocalSides& sides, PasswordStore& passwords,
                                               const SyncRunOptions& options) {
    const std::string folder = Folder(programFolder);
    std::vector<AccountSyncReport> reports;
    // Taken before the accounts file is read, so a second run on the same folder stops here before
    // touching the accounts or the sync state; its report has an empty account name.
    SyncLock lock(folder + "sync/lock");
    if (!lock.Held()) {
        reports.push_back({"", "A sync is already running", DavError::None, {}});
        return reports;
    }
    AccountsFile file(folder);
    std::vector<SyncAccount> accounts;
    std::string error;
    if (!file.Load(accounts, error)) {
        reports.push_back({"", error, DavError::None, {}});
        return reports;
    }
    bool accountsChanged = false;
    const DeletionConfirmations confirmations(folder);
    for (SyncAccount& account : accounts) {
        // A stop between accounts ends the loop; the remaining accounts get no report.
        if (options.shouldStop && options.shouldStop()) break;
        AccountSyncReport report;
        report.account = account.user + " at " + account.url;
        std::string why;
        const std::optional<std::string> password = passwords.Load(account.Key(), why);
        if (!password) {
            // Load leaves why empty when no password is kept, so that case reads "No password is
            // kept for user at url", while a store failure keeps its own message.
            report.error = why.empty() ? "No password is kept for " + report.account : why;
            reports.push_back(std::move(report));
            continue;
        }
        DavAccount dav;
        dav.url = account.url;
        dav.user = account.user;
        dav.password = *password;
        dav.allowPlainHttp = account.allowPlainHttp;
        dav.timeoutSeconds = options.timeoutSeconds;
        DavClient client(dav);
        DavResult<std::vector<DavCollection>> found = client.FindCollections();
        if (!found.Ok()) {
            report.error = found.status.message;
            report.serverError = found.status.error;
            reports.push_back(std::move(report));
            continue;
        }
        // The same order every time, for the reports and the list.
        std::sort(found.value.begin(), found.value.end(),
                  [](const DavCollection& a, const DavCollection& b) { return a.url < b.url; });
        // A copy from before the merge shows whether the collections or receivers changed; only
        // then is the file saved at the end.
        const SyncAccount before = account;
        MergeCollections(account, found.value);
        if (!(before == account)) accountsChanged = true;

        std::vector<SyncTarget> targets;
        // The wrappers must outlive engine.Run below, because the targets point into them.
        std::vector<std::unique_ptr<TrashingCollection>> trashing;  // a sync's deletions: trash
        for (const DavCollection& collection : found.value) {
            const bool calendar = collection.kind == CollectionKind::Calendar;
            LocalCollection* local = calendar ? sides.calendar : sides.contacts;
            if (local == nullptr) continue;
            // The trash gives back into the organiser's stores: only their deletions go there.
            if (dynamic_cast<CalendarBridgeCollection*>(local) ||
                dynamic_cast<ContactBridgeCollection*>(local)) {
                trashing.push_back(std::make_unique<TrashingCollection>(
                    *local, folder, calendar ? TrashKind::Event : TrashKind::Contact,
                    collection.displayName.empty() ? collection.url : collection.displayName));
                local = trashing.back().get();
            }
            // Only collections switched on in the merged list are synced; the last matching entry
            // decides.
            bool enabled = false;
            for (const AccountCollection& c : account.collections)
                if (SameUrl(c.url, collection.url)) enabled = c.enabled;
            if (!enabled) continue;
            const std::string& receiver =
                calendar ? account.newEventsCalendar : account.newContactsBook;
            SyncTarget target{collection, local, SameUrl(receiver, collection.url)};
            // Deletions count as confirmed when the program folder keeps a confirmation for this
            // URL or the caller passed one for this run.
            target.deletionsConfirmed = confirmations.IsConfirmed(collection.url);
            for (const std::string& url : options.confirmedDeletions)
                if (SameUrl(url, collection.url)) target.deletionsConfirmed = true;
            targets.push_back(std::move(target));
        }
        // One engine per account, each reading the folder's one sync state file; afterWrite and
        // shouldStop pass straight through.
        SyncEngine engine(client, SyncStateFile(SyncStateFile::PathIn(folder)));
        engine.afterWrite = options.afterWrite;
        engine.shouldStop = options.shouldStop;
        report.collections = engine.Run(targets);
        // A confirmation is for the deletions it was given for, not for later ones; a run that
        // stopped before the end keeps it to finish them.
        for (const CollectionReport& c : report.collections)
            if (c.confirmationUsed && c.error.empty() && !confirmations.Clear(c.url, why))
                report.error = why;
        reports.push_back(std::move(report));
    }
    // Saved once, after every account; a failure is added as a report without an account name.
    if (accountsChanged && !file.Save(accounts, error))
        reports.push_back({"", error, DavError::None, {}});
    return reports;
}

// A collection awaiting confirmation comes first, and its message is returned as is. Next comes
// the first account or collection error, prefixed "Sync failed: ", then the first problem of any
// collection, then "No sync account" for no reports. Example: one problem and time "14:05" give
// "Synced at 14:05, with problems: " followed by that problem.
std::string SyncStatusText(const std::vector<AccountSyncReport>& reports, const std::string& time) {
    for (const AccountSyncReport& account : reports)
        for (const CollectionReport& c : account.collections)
            if (c.awaitsConfirmation) return c.error;
    for (const AccountSyncReport& account : reports) {
        if (!account.error.empty()) return "Sync failed: " + account.error;
        for (const CollectionReport& c : account.collections)
            if (!c.error.empty()) return "Sync failed: " + c.error;
    }
    for (const AccountSyncReport& account : reports)
        for (const CollectionReport& c : account.collections)
            if (!c.problems.empty())
                return "Synced at " + time + ", with problems: " + c.problems[0];
    if (reports.empty()) return "No sync account";
    return "Synced at " + time;
}

}  // namespace agendix
