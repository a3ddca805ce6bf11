// The local changes: each linked item as Decide says (the server's changes were taken before, so
// the server side is unchanged unless a precondition says otherwise), then the new records.
#include "core/sync/CollectionSync.h"
#include "core/sync/ResourceText.h"
#include "core/util/Fnv1a.h"

namespace agendix {

void CollectionSync::Send(const LocalList& local) {
    std::vector<SyncItem> items;
    for (const auto& [href, item] : state_.items) items.push_back(item);
    for (const SyncItem& item : items) {
        if (item.fingerprint.empty()) continue;  // not yet here: comes with the next run
        const ItemState state{true, LocalChangeOf(item, local), Change::Unchanged, false};
        switch (Decide(state)) {
            case Action::DeleteThere:
                if (!SendDeletion(item)) return;
                break;
            case Action::Send:
                if (!SendChange(item, local.at(item.localId))) return;
                break;
            default:
                break;
        }
    }
    if (!target_.receivesNew) return;
    std::set<std::string> linked;
    for (const auto& [href, item] : state_.items) linked.insert(item.localId);
    for (const auto& [uid, fingerprint] : local) {
        if (linked.count(uid)) continue;
        if (Decide({false, Change::New, Change::Deleted, false}) == Action::Send &&
            !SendNew(uid, fingerprint))
            return;
    }
}

// Marks the write pending, then sends it; the caller records the outcome.
SyncItem& CollectionSync::MarkPending(SyncItem item, PendingWrite pending) {
    item.pending = pending;
    SyncItem& kept = Insert(item);
    if (!Save()) throw StateNotSaved{};
    return kept;
}

bool CollectionSync::SendDeletion(const SyncItem& item) {
    MarkPending(item, PendingWrite::Delete);
    const DavStatus removed = server_.Remove(item.href, item.etag);
    if (removed.Ok() || removed.error == DavError::NotFound) {
        Wrote();
        Erase(item.href);
        if (removed.Ok()) ++report_.deletedThere;
        return Save();
    }
    SyncItem back = item;
    Insert(back);
    if (!Save()) return false;
    if (removed.error != DavError::Conflict) return ItemFailed(removed, item.localId);
    // Changed there since: the server's version comes back here.
    return TakeCurrent(item.href, item.localId, false);
}

bool CollectionSync::SendChange(const SyncItem& item, const std::string& fingerprint) {
    const std::string body = ResourceBodyFor(target_.collection, target_.local->Get(item.localId));
    if (body.empty()) return true;  // gone meanwhile: the next run sends the deletion
    // The fingerprint being sent rides with the mark, so a run stopped after the write knows
    // what arrived.
    SyncItem marked = item;
    marked.fingerprint = fingerprint;
    MarkPending(marked, PendingWrite::Update);
    const DavResult<std::string> updated = server_.Update(item.href, kind_, body, item.etag);
    if (updated.Ok()) {
        Wrote();
        marked.pending = PendingWrite::None;
        marked.etag = updated.value.empty() ? EtagNow(item.href) : updated.value;
        Insert(marked);
        ++report_.sent;
        return Save();
    }
    Insert(item);
    if (!Save()) return false;
    if (updated.status.error == DavError::NotFound) {
        // Deleted there, changed here: the change is kept as a new item.
        Erase(item.href);
        if (!Save()) return false;
        return SendNew(item.localId, fingerprint);
    }
    if (updated.status.error != DavError::Conflict) return ItemFailed(updated.status, item.localId);
    return TakeCurrent(item.href, item.localId, true);
}

bool CollectionSync::SendNew(const std::string& uid, const std::string& fingerprint) {
    const std::string body = ResourceBodyFor(target_.collection, target_.local->Get(uid));
    if (body.empty()) return true;
    const std::string href = NewMemberUrl(uid);
    SyncItem item{href, std::string(), uid, fingerprint, PendingWrite::None};
    MarkPending(item, PendingWrite::Create);
    const DavResult<std::string> created = server_.Create(href, kind_, body);
    if (created.Ok()) {
        Wrote();
        item.etag = created.value.empty() ? EtagNow(href) : created.value;
        Insert(item);
        ++report_.sent;
        return Save();
    }
    Erase(href);
    if (!Save()) return false;
    if (created.status.error != DavError::Conflict) return ItemFailed(created.status, uid);
    // Something of that UID is there already, unknown to this state.
    return TakeCurrent(href, uid, true);
}

// The server's current version of href replaces the local record uid; when changedHere and the
// two differ, the local one is kept as a conflict copy first.
bool CollectionSync::TakeCurrent(const std::string& href, const std::string& uid,
                                 bool changedHere) {
    const DavResult<DavResource> current = server_.Get(href);
    if (current.status.error == DavError::NotFound) return true;  // next run sorts it out
    if (!current.Ok()) return StopOn(current.status);
    LocalList local;
    if (changedHere) {
        for (LocalEntry& entry : target_.local->List())
            if (entry.uid == uid) local[uid] = entry.fingerprint;
        // Nothing known in the state: any local record counts as changed here.
        if (SyncItem* item = Find(href)) item->fingerprint = kUnsentFingerprint;
    }
    return TakeServerVersion(current.value, local) >= 0;
}

// Named after the UID where that makes a plain name (servers differ on what they take in a name:
// an escaped "/" is refused by some), else after a hash of it. Always the same for a UID, so
// that an interrupted create is found again.
std::string CollectionSync::NewMemberUrl(const std::string& uid) const {
    bool plain = !uid.empty() && uid.size() <= 120 && uid[0] != '.';
    for (const char c : uid)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == '@'))
            plain = false;
    return DavClient::MemberUrlFor(url_, plain ? uid : "agendix-" + Hex64Text(Fnv1a(uid)), kind_);
}

std::string CollectionSync::EtagNow(const std::string& href) {
    const DavResult<DavResource> now = server_.Get(href);
    return now.Ok() ? now.value.etag : std::string();
}

}  // namespace agendix
