// The kit's trash command: what was deleted in the last 30 days, listed, put back or dropped.
#include <cstdio>
#include <memory>

#include "Commands.h"
#include "core/archive/Archive.h"
#include "core/interchange/Interchange.h"
#include "core/platform/AppDir.h"
#include "core/sync/BridgeCollections.h"
#include "core/trash/TrashRestore.h"
#include "core/trash/TrashStore.h"

namespace agendix::agx {

namespace {

// Printed with status 2 whenever the verb is unknown, has the wrong number of arguments, or an
// option other than --home appears.
const char kTrashUsage[] = "usage: agx trash [--home DIR] list|restore ID|empty";

// Prints one tab-separated line per item: ID, kind, deletion time and title. Each problem that
// List reports goes to stderr, and any problem makes the status 1 even when some items were
// listed.
int ListTrash(TrashStore& trash) {
    std::vector<std::string> problems;
    const std::vector<TrashItem> items = trash.List(&problems);
    for (const TrashItem& item : items)
        std::printf("%s\t%s\t%s\t%s\n", item.id.c_str(), KindName(item.kind),
                    FormatDeleted(item.deleted).c_str(), DisplayTitle(item).c_str());
    // The empty message appears only when there are no items and no problems, so a trash that
    // cannot be read is not reported as empty.
    if (items.empty() && problems.empty()) std::printf("The trash is empty\n");
    for (const std::string& problem : problems) Fail(1, "trash: " + problem);
    return problems.empty() ? 0 : 1;
}

int RestoreTrash(const std::string& home, TrashStore& trash, const std::string& id) {
    // Refused before the stores are opened: an unknown ID changes nothing.
    if (!trash.Find(id)) return Fail(1, "trash: there is no item " + id + " in the trash");
    std::unique_ptr<Interchange> stores;
    // An ArchiveError from opening the data is caught here so that it is reported with this more
    // specific message rather than the generic one in RunTrash.
    try {
        stores = std::make_unique<Interchange>(home);
    } catch (const ArchiveError& error) {
        return Fail(1, std::string("trash: the organiser's data cannot be read: ") + error.what());
    }
    CalendarBridgeCollection calendar(stores->Calendar());
    ContactBridgeCollection contacts(stores->Contacts());
    // RestoreFromTrash gets both collections. A failed result sends its message to stderr with
    // status 1, and a successful one prints its message to stdout.
    const RestoreResult result = RestoreFromTrash(trash, id, calendar, contacts);
    if (!result.ok) return Fail(1, "trash: " + result.message);
    std::printf("%s\n", result.message.c_str());
    return 0;
}

}  // namespace

int RunTrash(const Args& args) {
    std::size_t next = 0;
    std::string home;
    // Only "--home DIR" is accepted before the verb, and a repeated --home means the last one
    // wins. For example, ["--home", "/tmp/x", "list"] gives home "/tmp/x/", next 2 and verb
    // "list".
    while (next < args.size() && args[next].rfind("--", 0) == 0) {
        if (args[next] != "--home" || next + 1 >= args.size()) return Fail(2, kTrashUsage);
        home = args[next + 1];
        next += 2;
    }
    // Without --home, the ResolveAppDir result is used unchanged. An explicit directory always
    // gets a trailing '/'.
    if (home.empty()) {
        home = ResolveAppDir("agx");
    } else if (home.back() != '/') {
        home += '/';
    }
    if (next >= args.size()) return Fail(2, kTrashUsage);
    const std::string verb = args[next];
    // The number of arguments after the verb must match exactly, so "list extra" or a bare
    // "restore" falls through to the usage error.
    const std::size_t rest = args.size() - next - 1;
    TrashStore trash(home);
    try {
        if (verb == "list" && rest == 0) return ListTrash(trash);
        if (verb == "restore" && rest == 1) return RestoreTrash(home, trash, args[next + 1]);
        if (verb == "empty" && rest == 0) {
            const int dropped = trash.Empty();
            // For example, 1 prints "Dropped 1 item" and 0 prints "Dropped 0 items".
            std::printf("Dropped %d item%s from the trash\n", dropped, dropped == 1 ? "" : "s");
            return 0;
        }
    } catch (const ArchiveError& error) {
        return Fail(1, std::string("trash: ") + error.what());
    }
    return Fail(2, kTrashUsage);
}

}  // namespace agendix::agx
