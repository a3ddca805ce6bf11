// The kit's sync commands: the accounts of a program folder, and a sync of all of them.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "Commands.h"
#include "core/archive/Archive.h"
#include "core/interchange/Interchange.h"
#include "core/platform/AppDir.h"
#include "core/sync/BridgeCollections.h"
#include "core/sync/FolderCollection.h"
#include "core/sync/SyncAccounts.h"
#include "core/sync/SyncState.h"
#include "core/sync/WebDav.h"

namespace agendix::agx {

namespace {

const char kAccountUsage[] =
    "usage: agx account [--home DIR] add [--plain-http] URL USER   (password on standard input)\n"
    "       agx account [--home DIR] list\n"
    "       agx account [--home DIR] remove URL [USER]\n"
    "       agx account [--home DIR] collection COLLECTION-URL on|off|new";
const char kSyncUsage[] =
    "usage: agx sync [--home DIR] [--files DIR] [--accept-empty COLLECTION-URL]...";
// Printed after the usage by sync --help.
const char kSyncHelp[] =
    "\n"
    "Syncs every account of the program folder (--home DIR, else the usual one) and prints one\n"
    "line per collection.\n"
    "--files DIR          sync the .ics files of DIR/calendar and the .vcf files of DIR/contacts\n"
    "                     instead of the program's own data\n"
    "--accept-empty URL   confirm, for this run, the deletions the sync of that collection held\n"
    "                     back (may be given more than once)\n"
    "\n"
    "When every item a collection shared is gone from one side, or more than half of them (of\n"
    "more than 4) in one run, its sync stops before deleting anything on the other side and says\n"
    "so, e.g.:\n"
    "  Casa: The server's calendar \"Casa\" is now empty; nothing was deleted here. If that is\n"
    "  right, confirm it with agx sync --accept-empty URL or with the Confirm deletions button in\n"
    "  the sync account window.\n"
    "\n"
    "exit status: 0 every collection synced; 1 an account or collection failed, or items were\n"
    "left for the next run (each named); 2 a usage error; 3 a collection waits for the\n"
    "confirmation of its deletions (this comes before 1)";

// Takes "--home DIR" (and the options named in flags) from the front of args.
bool TakeOptions(Args& args, std::string& home,
                 std::vector<std::pair<std::string, std::string*>> valued = {}) {
    // --home is always accepted besides valued. A known option with a value is erased from args
    // along with that value, so on true args starts at the first word that is not an option. An
    // unknown option, or one with no value after it, returns false.
    valued.emplace_back("--home", &home);
    for (;;) {
        if (args.empty() || args[0].rfind("--", 0) != 0) return true;
        bool known = false;
        for (auto& [name, value] : valued)
            if (args[0] == name && args.size() >= 2) {
                *value = args[1];
                args.erase(args.begin(), args.begin() + 2);
                known = true;
                break;
            }
        if (!known) return false;
    }
}

std::string HomeFolder(std::string home) {
    // Empty means the usual folder, and a given folder gets a trailing /.
    if (home.empty()) return ResolveAppDir("agx");
    if (home.back() != '/') home += '/';
    return home;
}

// One line from standard input, without echo when it is a terminal.
std::string ReadPassword(const std::string& prompt) {
    // The prompt goes to standard error and only on a terminal, leaving standard output to the
    // command's report. Only ECHO is cleared, so the line is still ended with Enter as usual.
    const bool terminal = ::isatty(0);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt.c_str());
        std::fflush(stderr);
        ::tcgetattr(0, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(0, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // A trailing carriage return from CRLF input is dropped; end of input leaves an empty line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

const char* KindName(CollectionKind kind) {
    return kind == CollectionKind::Calendar ? "calendar" : "address book";
}

// An empty user matches every account at that URL, so remove URL without USER takes them all.
bool SameAccount(const SyncAccount& account, const std::string& url, const std::string& user) {
    return account.url == url && (user.empty() || account.user == user);
}

// --plain-http counts only straight after add. The server is asked for its collections before any
// file is saved, so a wrong URL or password leaves the accounts and passwords as they were.
int AccountAdd(const std::string& home, Args args) {
    bool plainHttp = false;
    if (!args.empty() && args[0] == "--plain-http") {
        plainHttp = true;
        args.erase(args.begin());
    }
    if (args.size() != 2) return Fail(2, kAccountUsage);
    SyncAccount account;
    account.url = args[0];
    account.user = args[1];
    account.allowPlainHttp = plainHttp;

    PasswordStore passwords(home);
    std::string error;
    std::string password =
        ReadPassword("Password for " + account.user + " at " + account.url + ": ");
    // An empty line means reuse the stored password. If none is stored, the message is the store's
    // error or, when that is empty, a plain note.
    if (password.empty()) {
        const std::optional<std::string> kept = passwords.Load(account.Key(), error);
        if (!kept)
            return Fail(
                1,
                "account: " + (error.empty() ? "no password on standard input, and none kept for " +
                                                   account.user + " at " + account.url
                                             : error));
        password = *kept;
    }

    DavAccount dav;
    dav.url = account.url;
    dav.user = account.user;
    dav.password = password;
    dav.allowPlainHttp = plainHttp;
    DavResult<std::vector<DavCollection>> found = DavClient(dav).FindCollections();
    if (!found.Ok()) return Fail(1, "account: " + found.status.message);
    // Sorted by URL before merging, so the result does not depend on the order of the server's
    // reply.
    std::sort(found.value.begin(), found.value.end(),
              [](const DavCollection& a, const DavCollection& b) { return a.url < b.url; });

    AccountsFile file(home);
    std::vector<SyncAccount> accounts;
    if (!file.Load(accounts, error)) return Fail(1, "account: " + error);
    // An account already kept for the same URL and user is the starting point, so its settings go
    // into MergeCollections; only allowPlainHttp comes afresh from this command.
    for (const SyncAccount& before : accounts)
        if (SameAccount(before, account.url, account.user)) account = before;
    account.allowPlainHttp = plainHttp;
    MergeCollections(account, found.value);
    // Every match is dropped and the merged account appended, so adding twice leaves one entry,
    // now at the end of the list.
    std::erase_if(accounts,
                  [&](const SyncAccount& a) { return SameAccount(a, account.url, account.user); });
    accounts.push_back(account);
    std::error_code made;
    // Its error is not looked at: a folder that cannot be made shows up as a failed save below.
    std::filesystem::create_directories(home, made);
    // The password is saved before the account list, so a failed list save still leaves the
    // password stored.
    if (!passwords.Save(account.Key(), password, error)) return Fail(1, "account: " + error);
    if (!file.Save(accounts, error)) return Fail(1, "account: " + error);
    int calendars = 0, books = 0;
    // The conditional picks which counter to increment.
    for (const AccountCollection& c : account.collections)
        ++(c.kind == CollectionKind::Calendar ? calendars : books);
    std::printf("Added %s at %s: %d calendar%s, %d address book%s\n", account.user.c_str(),
                account.url.c_str(), calendars, calendars == 1 ? "" : "s", books,
                books == 1 ? "" : "s");
    return 0;
}

// Prints one line per account (url, user, and a plain http note when allowed), then an indented
// line per collection. "new items" marks the collection the account sends its new events or
// contacts to.
int AccountList(const std::string& home) {
    std::vector<SyncAccount> accounts;
    std::string error;
    if (!AccountsFile(home).Load(accounts, error)) return Fail(1, "account: " + error);
    for (const SyncAccount& account : accounts) {
        std::printf("%s\t%s%s\n", account.url.c_str(), account.user.c_str(),
                    account.allowPlainHttp ? "\tplain http allowed" : "");
        for (const AccountCollection& c : account.collections) {
            const bool receives =
                c.url == (c.kind == CollectionKind::Calendar ? account.newEventsCalendar
                                                             : account.newContactsBook);
            std::printf("\t%s\t%s\t%s\t%s%s\n", c.enabled ? "on" : "off", KindName(c.kind),
                        c.displayName.c_str(), c.url.c_str(), receives ? "\tnew items" : "");
        }
    }
    return 0;
}

// The list is saved without the accounts first. Failures to remove their passwords or sync state
// after that are printed but leave the status at 0, as the accounts are already gone.
int AccountRemove(const std::string& home, const Args& args) {
    if (args.empty() || args.size() > 2) return Fail(2, kAccountUsage);
    const std::string url = args[0];
    const std::string user = args.size() == 2 ? args[1] : std::string();
    AccountsFile file(home);
    std::vector<SyncAccount> accounts;
    std::string error;
    if (!file.Load(accounts, error)) return Fail(1, "account: " + error);
    std::vector<SyncAccount> removed;
    for (const SyncAccount& a : accounts)
        if (SameAccount(a, url, user)) removed.push_back(a);
    if (removed.empty())
        return Fail(1, "account: no account " + url + (user.empty() ? "" : " of " + user));
    std::erase_if(accounts, [&](const SyncAccount& a) { return SameAccount(a, url, user); });
    if (!file.Save(accounts, error)) return Fail(1, "account: " + error);
    PasswordStore passwords(home);
    // Sync state is forgotten per collection URL of each removed account.
    const SyncStateFile state(SyncStateFile::PathIn(home));
    for (const SyncAccount& account : removed) {
        if (!passwords.Remove(account.Key(), error)) Fail(1, "account: " + error);
        for (const AccountCollection& c : account.collections)
            if (!state.Forget(c.url, error)) Fail(1, "account: " + error);
        std::printf("Removed %s at %s (the items here stay)\n", account.user.c_str(),
                    account.url.c_str());
    }
    return 0;
}

// The same collection URL may sit under several accounts, and each match is changed. new also
// turns it on and makes it the account's target for new events or contacts by its kind, replacing
// the previous one; off does not clear such a target.
int AccountCollectionChoice(const std::string& home, const Args& args) {
    if (args.size() != 2 || (args[1] != "on" && args[1] != "off" && args[1] != "new"))
        return Fail(2, kAccountUsage);
    AccountsFile file(home);
    std::vector<SyncAccount> accounts;
    std::string error;
    if (!file.Load(accounts, error)) return Fail(1, "account: " + error);
    bool found = false;
    for (SyncAccount& account : accounts)
        for (AccountCollection& c : account.collections) {
            if (c.url != args[0]) continue;
            found = true;
            if (args[1] == "new") {
                c.enabled = true;
                (c.kind == CollectionKind::Calendar ? account.newEventsCalendar
                                                    : account.newContactsBook) = c.url;
            } else {
                c.enabled = args[1] == "on";
            }
        }
    if (!found) return Fail(1, "account: no collection " + args[0] + " (see agx account list)");
    if (!file.Save(accounts, error)) return Fail(1, "account: " + error);
    return 0;
}

}  // namespace

int RunAccount(const Args& arguments) {
    // A copy, since TakeOptions erases the options it takes.
    Args args = arguments;
    std::string home;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
        std::printf("%s\n", kAccountUsage);
        return 0;
    }
    if (!TakeOptions(args, home) || args.empty()) return Fail(2, kAccountUsage);
    home = HomeFolder(home);
    const std::string verb = args[0];
    args.erase(args.begin());
    if (verb == "add") return AccountAdd(home, args);
    // list takes no further words; any extra makes it a usage error.
    if (verb == "list" && args.empty()) return AccountList(home);
    if (verb == "remove") return AccountRemove(home, args);
    if (verb == "collection") return AccountCollectionChoice(home, args);
    return Fail(2, kAccountUsage);
}

int RunSync(const Args& arguments) {
    Args args = arguments;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
        std::printf("%s\n%s\n", kSyncUsage, kSyncHelp);
        return 0;
    }
    std::string home, files;
    SyncRunOptions options;
    // Words are read in pairs, option then value, so a lone last word is a usage error. --home and
    // --files keep the last value, and each --accept-empty is collected.
    for (std::size_t k = 0; k < args.size(); k += 2) {
        if (k + 1 == args.size()) return Fail(2, kSyncUsage);
        if (args[k] == "--home")
            home = args[k + 1];
        else if (args[k] == "--files")
            files = args[k + 1];
        else if (args[k] == "--accept-empty")
            options.confirmedDeletions.push_back(args[k + 1]);
        else
            return Fail(2, kSyncUsage);
    }
    home = HomeFolder(home);
    PasswordStore passwords(home);
    std::vector<AccountSyncReport> reports;
    // Only here is an ArchiveError caught, ending the command with status 1.
    if (files.empty()) {
        // The organiser's own stores, as the program keeps them in that folder.
        try {
            Interchange stores(home);
            CalendarBridgeCollection calendar(stores.Calendar());
            ContactBridgeCollection contacts(stores.Contacts());
            reports = SyncAllAccounts(home, {&calendar, &contacts}, passwords, options);
        } catch (const ArchiveError& error) {
            return Fail(1, std::string("sync: ") + error.what());
        }
    } else {
        // --files DIR syncs DIR/calendar and DIR/contacts, e.g. --files out reads out/calendar.
        if (files.back() != '/') files += '/';
        FolderCollection calendar(files + "calendar", CollectionKind::Calendar);
        FolderCollection contacts(files + "contacts", CollectionKind::AddressBook);
        reports = SyncAllAccounts(home, {&calendar, &contacts}, passwords, options);
    }
    int status = 0;
    bool held = false;
    // Having no account is not a failure by itself: the message is printed and nothing here
    // changes the status.
    if (reports.empty()) std::printf("No account to sync (add one with agx account add)\n");
    for (const AccountSyncReport& account : reports) {
        // An account that failed as a whole prints its error, after its name when it has one, and
        // none of its collections.
        if (!account.error.empty()) {
            status = 1;
            std::printf("%s%s%s\n", account.account.c_str(), account.account.empty() ? "" : ": ",
                        account.error.c_str());
            continue;
        }
        std::printf("%s\n", account.account.c_str());
        for (const CollectionReport& c : account.collections) {
            std::printf("  %s\n", c.Summary().c_str());
            for (const std::string& problem : c.problems) std::printf("    %s\n", problem.c_str());
            // A collection can both fail and await confirmation; the held flag is kept apart so it
            // can win at the end.
            if (!c.Ok()) status = 1;
            if (c.awaitsConfirmation) held = true;
        }
    }
    // Each --accept-empty URL must match a collection synced in this run, both sides passed
    // through ComparablePath; one that matches nothing sets status 1.
    for (const std::string& url : options.confirmedDeletions) {
        bool synced = false;
        for (const AccountSyncReport& account : reports)
            for (const CollectionReport& c : account.collections)
                if (ComparablePath(c.url) == ComparablePath(url)) synced = true;
        if (!synced) status = Fail(1, "sync: --accept-empty " + url + " is no synced collection");
    }
    // 3 wins over 1 when a collection waits for confirmation, as the help text states.
    return held ? 3 : status;
}

}  // namespace agendix::agx
