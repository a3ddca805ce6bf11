// The server's changes: listed (sync-collection, else a full listing), fetched, and each taken
// here as Decide says.
#include "core/sync/CollectionSync.h"
#include "core/sync/WebDav.h"

namespace agendix {

// Returns true with changes.any left false when the collection's sync token matches the saved one,
// or, when the server gives no token, when its ctag matches the saved ctag. Otherwise it pages
// through sync-collection answers into changes. A failed request ends with StopOn's result. Each
// page's changed members go to changes.changed and its deleted hrefs to changes.deleted.
bool CollectionSync::ListServerChanges(ServerChanges& changes) {
    const DavCollection& collection = target_.collection;
    // An equal non-empty token means nothing changed since the last complete receive. The ctag is
    // only consulted when no token is known.
    if (!collection.syncToken.empty() && collection.syncToken == state_.syncToken) return true;
    if (collection.syncToken.empty() && !collection.ctag.empty() && collection.ctag == state_.ctag)
        return true;
    changes.any = true;
    std::set<std::string> listed;
    bool complete = false;
    std::string token = state_.syncToken;
    // Each round asks from the token the previous round returned. Paging stops when an answer is
    // not truncated, carries no token, repeats the token just asked with, or when round reaches
    // 1000, so at most 1001 requests are sent.
    for (int round = 0;; ++round) {
        DavResult<DavChanges> answer = server_.SyncCollection(url_, token);
        if (!answer.Ok()) return StopOn(answer.status);
        // Only the first answer can cover every member, since later pages always start from a
        // token.
        if (round == 0) complete = answer.value.complete;
        for (DavMember& member : answer.value.changed) {
            // Paths go through ComparablePath so that two spellings of one member's href match the
            // recorded ones below.
            listed.insert(ComparablePath(member.url));
            changes.changed.push_back(std::move(member));
        }
        for (std::string& href : answer.value.deleted) changes.deleted.push_back(std::move(href));
        const bool more = answer.value.truncated && !answer.value.syncToken.empty() &&
                          answer.value.syncToken != token && round < 1000;
        token = answer.value.syncToken;
        if (!more) break;
    }
    // A complete listing names every member the server holds. Any recorded item missing from it is
    // therefore gone there and is added to the deletions.
    if (complete)
        for (const auto& [href, item] : state_.items)
            if (!listed.count(ComparablePath(href))) changes.deleted.push_back(href);
    // The last token received, which is empty after a full listing that gave none. Receive saves
    // it only once every change has been applied.
    changes.token = token;
    return true;
}

// A member is fetched only when there is no record for it, its recorded etag is empty, or the etag
// differs. For example, a record with etag "a" listed again with "a" is skipped, while one listed
// with "b" is fetched. Fetched versions are applied before deletions.
bool CollectionSync::Receive(const ServerChanges& changes, const LocalList& local) {
    if (!changes.any) return true;
    std::vector<std::string> deleted = changes.deleted;
    std::vector<std::string> toFetch;
    for (const DavMember& member : changes.changed) {
        const SyncItem* item = Find(member.url);
        if (item == nullptr || item->etag.empty() || item->etag != member.etag)
            toFetch.push_back(member.url);
    }
    bool allApplied = true;
    if (!toFetch.empty()) {
        DavResult<DavFetched> fetched = server_.Fetch(url_, kind_, toFetch);
        if (!fetched.Ok()) return StopOn(fetched.status);
        // Members the fetch could not find are handled like deletions.
        for (const std::string& href : fetched.value.missing) deleted.push_back(href);
        for (const DavResource& resource : fetched.value.resources) {
            // TakeServerVersion returns -1 when the state could not be saved, which stops the
            // receive. It returns 0 when the version was not applied here, which keeps the old
            // token, and 1 otherwise.
            const int applied = TakeServerVersion(resource, local);
            if (applied < 0) return false;
            if (applied == 0) allApplied = false;
        }
    }
    // TakeServerDeletion returns false only when the state could not be saved.
    for (const std::string& href : deleted)
        if (!TakeServerDeletion(href, local)) return false;

    // The token moves on only when every change is here: a record that could not be written
    // comes again next time.
    if (allApplied) {
        state_.syncToken = changes.token;
        // The ctag kept is the one read with the collection before listing, paired with the token
        // of the same run.
        state_.ctag = target_.collection.ctag;
    }
    // The state is saved even when the token did not move, so the records changed by this receive
    // persist.
    return Save();
}

// The key under which the record is kept, and the UID it links, come from the existing record when
// there is one. Otherwise the UID comes from the resource body. A new UID already present in
// elsewhere_ or linked here is reported and skipped with 1, so the token can still advance past
// it.
int CollectionSync::TakeServerVersion(const DavResource& resource, const LocalList& local) {
    SyncItem* item = Find(resource.url);
    std::string uid;
    if (item != nullptr) {
        uid = item->localId;
    } else {
        uid = SyncEngine::UidOfResource(resource.body, resource.url, kind_);
        if (elsewhere_.count(uid) || LinkedHere(uid)) {
            report_.problems.push_back("The item " + uid + " is kept twice on the server (" +
                                       ComparablePath(resource.url) + "); left out");
            return 1;
        }
    }
    // local maps each local UID to its fingerprint, and mine is the entry for this UID, if any.
    const auto mine = local.find(uid);
    ItemState state;
    state.known = item != nullptr;
    state.server = state.known ? Change::Changed : Change::New;
    if (state.known)
        state.local = LocalChangeOf(*item, local);
    else
        state.local = mine != local.end() ? Change::New : Change::Deleted;
    // Content is only compared when the local side also holds a version, so Decide can link
    // identical copies instead of reporting a conflict.
    if (state.local == Change::Changed || state.local == Change::New)
        state.sameContent = target_.local->Matches(uid, resource.body);

    // A known item keeps its recorded href, so a differently written URL of the same member
    // updates that record rather than adding a second one.
    const std::string key = item != nullptr ? item->href : resource.url;
    switch (Decide(state)) {
        case Action::Link: {
            // Both sides hold the same: link them, nothing to write.
            Insert({key, resource.etag, uid, mine->second, PendingWrite::None});
            return Save() ? 1 : -1;
        }
        case Action::KeepServerAndCopyLocal:
            // The local version is kept as a conflict copy before the server version overwrites
            // it. If the copy fails, 0 is returned and nothing is written.
            if (!KeepLocalCopy(uid, mine->second)) {
                report_.problems.push_back("The local copy of the conflicting item " + uid +
                                           " could not be kept; both versions stay as they are");
                return 0;
            }
            return Apply(key, resource, uid) ? 1 : 0;
        case Action::Receive:
            return Apply(key, resource, uid) ? 1 : 0;
        default:  // a version from the server never asks for more
            return 1;
    }
}

// The copy's UID is derived from the original UID and the local fingerprint. The write and the
// conflict are counted only when the copy succeeds.
bool CollectionSync::KeepLocalCopy(const std::string& uid, const std::string& fingerprint) {
    if (!target_.local->KeepConflictCopy(uid, SyncEngine::ConflictCopyUid(uid, fingerprint)))
        return false;
    Wrote();
    ++report_.conflicts;
    return true;
}

// Writes the server's version here. The record is marked as being received first, so that a run
// stopped in between takes it again and never mistakes it for a local change.
bool CollectionSync::Apply(const std::string& key, const DavResource& resource,
                           const std::string& uid) {
    // Until the local write succeeds, the record keeps its old etag. If a run stops after the
    // first save, the next listing's etag still differs and the item is fetched again. For
    // example, with etag "a" recorded and "b" on the server, "a" stays until the write is done.
    SyncItem* old = Find(key);
    SyncItem item{key, old != nullptr ? old->etag : std::string(), uid, std::string(),
                  PendingWrite::None};
    Insert(item);
    // Throwing stops the run before local data is changed without the state recording it.
    if (!Save()) throw StateNotSaved{};
    const LocalWrite written = target_.local->Put(uid, resource.body);
    if (!written.ok) {
        report_.problems.push_back("The item " + uid +
                                   " could not be written here: " + written.message);
        return false;
    }
    Wrote();
    // The server's etag is recorded only once the body is written here.
    item.etag = resource.etag;
    Insert(item);
    if (!Save()) throw StateNotSaved{};
    ++report_.received;
    return true;
}

// An href with no record is ignored. A failure to copy or remove the local item is reported, and
// true is returned with the record left in place. Only a failed save returns false.
bool CollectionSync::TakeServerDeletion(const std::string& href, const LocalList& local) {
    SyncItem* found = Find(href);
    if (found == nullptr) return true;
    // The record is copied because it is erased at the end while its fields are still needed.
    const SyncItem item = *found;
    ItemState state;
    state.known = true;
    state.local = LocalChangeOf(item, local);
    state.server = Change::Deleted;
    switch (Decide(state)) {
        case Action::CopyLocalAndDeleteHere:
            // The deletion wins, the local version stays as a copy.
            if (!KeepLocalCopy(item.localId, local.at(item.localId))) {
                report_.problems.push_back("The local copy of the conflicting item " +
                                           item.localId + " could not be kept; it stays");
                return true;
            }
            [[fallthrough]];
        case Action::DeleteHere:
            if (!target_.local->Remove(item.localId)) {
                report_.problems.push_back("The item " + item.localId +
                                           " could not be removed here");
                return true;
            }
            Wrote();
            ++report_.deletedHere;
            break;
        default:  // Forget: gone here too
            break;
    }
    // The record is dropped whether the item was deleted here or was already gone.
    Erase(item.href);
    return Save();
}

}  // namespace agendix
