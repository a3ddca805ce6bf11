#include "core/sync/CollectionSync.h"

#include "core/sync/WebDav.h"

namespace agendix {

const std::string kUnsentFingerprint = "\x01unsent";

CollectionSync::CollectionSync(CollectionServer& server, const SyncStateFile& file,
                               const SyncTarget& target, CollectionSyncState& state,
                               const std::set<std::string>& linkedElsewhere,
                               const std::function<void()>& afterWrite, CollectionReport& report)
    : server_(server),
      file_(file),
      target_(target),
      kind_(target.collection.kind),
      url_(target.collection.url),
      state_(state),
      elsewhere_(linkedElsewhere),
      afterWrite_(afterWrite),
      report_(report) {
    for (const auto& [href, item] : state_.items) index_[ComparablePath(href)] = href;
}

void CollectionSync::Run() {
    if (!Recover()) return;
    const LocalList before = ListLocal();
    ServerChanges changes;
    if (!ListServerChanges(changes)) return;
    if (!Guard(before, changes)) return;
    if (!Receive(changes, before)) return;
    const LocalList now = ListLocal();
    if (!Adopt(now)) return;
    Send(now);
}

// ---- state and outcome ----

SyncItem* CollectionSync::Find(const std::string& href) {
    const auto found = index_.find(ComparablePath(href));
    if (found == index_.end()) return nullptr;
    const auto item = state_.items.find(found->second);
    return item == state_.items.end() ? nullptr : &item->second;
}

SyncItem& CollectionSync::Insert(const SyncItem& item) {
    index_[ComparablePath(item.href)] = item.href;
    return state_.items[item.href] = item;
}

void CollectionSync::Erase(const std::string& href) {
    index_.erase(ComparablePath(href));
    state_.items.erase(href);
}

bool CollectionSync::Save() {
    std::string error;
    if (file_.Save(state_, error)) return true;
    Stop(error);
    return false;
}

void CollectionSync::Stop(const std::string& error, DavError serverError) {
    if (report_.error.empty()) {
        report_.error = error;
        report_.serverError = serverError;
    }
}

bool CollectionSync::StopOn(const DavStatus& status) {
    Stop(status.message.empty() ? "The server failed" : status.message, status.error);
    return false;
}

// A write the server refused for this item alone is left for later; the run goes on unless the
// server cannot be reached or refuses the account.
bool CollectionSync::ItemFailed(const DavStatus& status, const std::string& uid) {
    if (status.error == DavError::Network || status.error == DavError::Authentication ||
        status.error == DavError::Refused)
        return StopOn(status);
    report_.problems.push_back("The item " + uid + " was not sent: " + status.message);
    return true;
}

void CollectionSync::Wrote() {
    if (afterWrite_) afterWrite_();
}

// The local records this collection may see: all but those another collection links.
CollectionSync::LocalList CollectionSync::ListLocal() {
    LocalList records;
    for (LocalEntry& entry : target_.local->List())
        if (!elsewhere_.count(entry.uid)) records[entry.uid] = std::move(entry.fingerprint);
    return records;
}

bool CollectionSync::LinkedHere(const std::string& uid) const {
    for (const auto& [href, item] : state_.items)
        if (item.localId == uid) return true;
    return false;
}

Change CollectionSync::LocalChangeOf(const SyncItem& item, const LocalList& local) const {
    const auto mine = local.find(item.localId);
    if (mine == local.end()) return Change::Deleted;
    // Still being received: what is here is the server's version, not a change of its own.
    if (item.fingerprint.empty()) return Change::Unchanged;
    return mine->second == item.fingerprint ? Change::Unchanged : Change::Changed;
}

// ---- 1. writes an interrupted run left pending ----

bool CollectionSync::Recover() {
    std::vector<std::string> hrefs;
    for (const auto& [href, item] : state_.items)
        if (item.pending != PendingWrite::None) hrefs.push_back(href);
    if (hrefs.empty()) return true;
    for (const std::string& href : hrefs) {
        SyncItem& item = state_.items[href];
        if (item.pending == PendingWrite::Delete) {
            // Sent again below when the server still has it unchanged.
            item.pending = PendingWrite::None;
            continue;
        }
        const DavResult<DavResource> now = server_.Get(href);
        if (now.status.error == DavError::NotFound) {
            // The write never arrived: the record is sent as a new one.
            Erase(href);
            continue;
        }
        if (!now.Ok()) return StopOn(now.status);
        if (item.pending == PendingWrite::Create) {
            // Our own UID at our own address: the create arrived.
            item.etag = now.value.etag;
        } else if (now.value.etag == item.etag) {
            item.fingerprint = kUnsentFingerprint;  // the change did not arrive: send it again
        } else {
            item.etag = now.value.etag;  // it did
        }
        item.pending = PendingWrite::None;
    }
    return Save();
}

// ---- the deletion guard ----

bool CollectionSync::Guard(const LocalList& local, const ServerChanges& changes) {
    if (!target_.deletionsConfirmed) {
        int linked = 0, goneHere = 0;
        for (const auto& [href, item] : state_.items) {
            if (item.fingerprint.empty()) continue;  // still being received
            ++linked;
            if (!local.count(item.localId)) ++goneHere;
        }
        if (DeletionsNeedConfirmation(linked, goneHere))
            return Hold(EmptiedSide::Local, linked, goneHere);
        std::set<std::string> goneThere;
        for (const std::string& href : changes.deleted)
            if (const SyncItem* item = Find(href)) goneThere.insert(item->href);
        const int linkedThere = static_cast<int>(state_.items.size());
        // Only a deletion that would remove something here needs asking about.
        int wouldDelete = 0;
        for (const std::string& href : goneThere)
            if (local.count(state_.items[href].localId)) ++wouldDelete;
        if (wouldDelete > 0 &&
            DeletionsNeedConfirmation(linkedThere, static_cast<int>(goneThere.size())))
            return Hold(EmptiedSide::Server, linkedThere, static_cast<int>(goneThere.size()));
    }
    report_.confirmationUsed = target_.deletionsConfirmed;
    if (state_.held.empty()) return true;
    state_.held.clear();
    return Save();
}

bool CollectionSync::Hold(EmptiedSide side, int linked, int gone) {
    const std::string message =
        DeletionHoldMessage(side, kind_, target_.collection.displayName, url_, linked, gone);
    Stop(message);
    report_.awaitsConfirmation = true;
    if (state_.held != message) {
        state_.held = message;
        std::string error;
        file_.Save(state_, error);  // only for the account window: the stop stands anyway
    }
    return false;
}

// ---- 3. what was received gets its local fingerprint ----

bool CollectionSync::Adopt(const LocalList& local) {
    bool changed = false;
    for (auto& [href, item] : state_.items) {
        if (!item.fingerprint.empty()) continue;
        const auto mine = local.find(item.localId);
        if (mine == local.end()) {
            // Received, then deleted here before a run took its fingerprint: a deletion of its
            // own, sent at the ETag it was received with (a change made there since wins). With
            // no ETag the receipt was never confirmed: the listing brings it again.
            if (!item.etag.empty()) {
                item.fingerprint = kUnsentFingerprint;
                changed = true;
            }
            continue;
        }
        item.fingerprint = mine->second;
        changed = true;
    }
    return !changed || Save();
}

}  // namespace agendix
