#include "core/sync/SyncEngine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

#include "core/archive/Archive.h"
#include "core/sync/DeletionGuard.h"
#include "core/sync/WebDav.h"
#include "core/util/Fnv1a.h"

namespace agendix {

namespace {

// The fingerprint of a record whose change was being sent when a run stopped and did not reach
// the server: matches no real fingerprint, so the record is sent again.
const std::string kUnsent = "\x01unsent";
// Thrown when the state cannot be written: the collection's run ends there (its report says why).
struct StateNotSaved {};

// Thrown when shouldStop asks the run to end: safe at any write, as a kill is.
struct StopRequested {};

// An empty fingerprint marks a record being received: the local one is not its own change, and
// the next listing gives the fingerprint to keep.

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Content lines with folding undone and line ends dropped.
std::vector<std::string> UnfoldedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back() += line.substr(1);
        else if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string PropertyName(const std::string& line) {
    const std::size_t end = line.find_first_of(":;");
    return Upper(line.substr(0, end));
}

std::string Hex64(std::uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::uint64_t Fnv(const std::string& text) {
    return Fnv1a(text);
}

std::string Unescaped(const std::string& segment) {
    std::string out;
    for (std::size_t k = 0; k < segment.size(); ++k) {
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (segment[k] == '%' && k + 2 < segment.size() && hex(segment[k + 1]) >= 0 &&
            hex(segment[k + 2]) >= 0) {
            out += static_cast<char>(hex(segment[k + 1]) * 16 + hex(segment[k + 2]));
            k += 2;
        } else {
            out += segment[k];
        }
    }
    return out;
}

std::string Plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// One collection's run. Holds the state and writes it after every step.
class CollectionSync {
  public:
    CollectionSync(DavClient& client, const SyncStateFile& file, const SyncTarget& target,
                   CollectionSyncState& state, const std::set<std::string>& linkedElsewhere,
                   const std::function<void()>& afterWrite, CollectionReport& report)
        : client_(client),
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

    void Run() {
        if (!Recover()) return;
        std::map<std::string, std::string> before = ListLocal();
        ServerChanges changes;
        if (!ListServerChanges(changes)) return;
        if (!Guard(before, changes)) return;
        if (!Receive(changes, before)) return;
        std::map<std::string, std::string> now = ListLocal();
        if (!Adopt(now)) return;
        Send(now);
    }

  private:
    // ---- state ----
    SyncItem* Find(const std::string& href) {
        const auto found = index_.find(ComparablePath(href));
        if (found == index_.end()) return nullptr;
        const auto item = state_.items.find(found->second);
        return item == state_.items.end() ? nullptr : &item->second;
    }
    SyncItem& Insert(const SyncItem& item) {
        index_[ComparablePath(item.href)] = item.href;
        return state_.items[item.href] = item;
    }
    void Erase(const std::string& href) {
        index_.erase(ComparablePath(href));
        state_.items.erase(href);
    }
    bool Save() {
        std::string error;
        if (file_.Save(state_, error)) return true;
        Stop(error);
        return false;
    }
    void Stop(const std::string& error, DavError serverError = DavError::None) {
        if (report_.error.empty()) {
            report_.error = error;
            report_.serverError = serverError;
        }
    }
    bool StopOn(const DavStatus& status) {
        Stop(status.message.empty() ? "The server failed" : status.message, status.error);
        return false;
    }
    // A write the server refused for this item alone is left for later; the run goes on unless
    // the server cannot be reached or refuses the account.
    bool ItemFailed(const DavStatus& status, const std::string& uid) {
        if (status.error == DavError::Network || status.error == DavError::Authentication ||
            status.error == DavError::Refused)
            return StopOn(status);
        report_.problems.push_back("The item " + uid + " was not sent: " + status.message);
        return true;
    }
    void Wrote() {
        if (afterWrite_) afterWrite_();
    }

    // The local records this collection may see: all but those another collection links.
    std::map<std::string, std::string> ListLocal() {
        std::map<std::string, std::string> records;
        for (LocalEntry& entry : target_.local->List())
            if (!elsewhere_.count(entry.uid)) records[entry.uid] = std::move(entry.fingerprint);
        return records;
    }
    bool LinkedHere(const std::string& uid) const {
        for (const auto& [href, item] : state_.items)
            if (item.localId == uid) return true;
        return false;
    }

    // ---- 1. writes an interrupted run left pending ----
    bool Recover() {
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
            const DavResult<DavResource> now = client_.Get(href);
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
                item.fingerprint = kUnsent;  // the change did not arrive: send it again
            } else {
                item.etag = now.value.etag;  // it did
            }
            item.pending = PendingWrite::None;
        }
        return Save();
    }

    // ---- 2. the server's changes ----
    struct ServerChanges {
        bool any = false;  // false: nothing changed there since the last run
        std::vector<DavMember> changed;
        std::vector<std::string> deleted;
        std::string token;
    };

    bool ListServerChanges(ServerChanges& changes) {
        const DavCollection& collection = target_.collection;
        if (!collection.syncToken.empty() && collection.syncToken == state_.syncToken) return true;
        if (collection.syncToken.empty() && !collection.ctag.empty() &&
            collection.ctag == state_.ctag)
            return true;
        changes.any = true;
        std::set<std::string> listed;
        bool complete = false;
        std::string token = state_.syncToken;
        for (int round = 0;; ++round) {
            DavResult<DavChanges> answer = client_.SyncCollection(url_, token);
            if (!answer.Ok()) return StopOn(answer.status);
            if (round == 0) complete = answer.value.complete;
            for (DavMember& member : answer.value.changed) {
                listed.insert(ComparablePath(member.url));
                changes.changed.push_back(std::move(member));
            }
            for (std::string& href : answer.value.deleted)
                changes.deleted.push_back(std::move(href));
            const bool more = answer.value.truncated && !answer.value.syncToken.empty() &&
                              answer.value.syncToken != token && round < 1000;
            token = answer.value.syncToken;
            if (!more) break;
        }
        if (complete)
            for (const auto& [href, item] : state_.items)
                if (!listed.count(ComparablePath(href))) changes.deleted.push_back(href);
        changes.token = token;
        return true;
    }

    // ---- the deletion guard ----
    // Stops the collection before anything is written when one side lost all, or too many, of
    // the items linked here; the user's confirmation (deletionsConfirmed) lets it go on.
    bool Guard(const std::map<std::string, std::string>& local, const ServerChanges& changes) {
        if (!target_.deletionsConfirmed) {
            // Only items the other side still has count: nothing is lost for the rest.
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

    bool Hold(EmptiedSide side, int linked, int gone) {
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

    bool Receive(const ServerChanges& changes, const std::map<std::string, std::string>& local) {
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
            DavResult<DavFetched> fetched = client_.Fetch(url_, kind_, toFetch);
            if (!fetched.Ok()) return StopOn(fetched.status);
            for (const std::string& href : fetched.value.missing) deleted.push_back(href);
            for (const DavResource& resource : fetched.value.resources) {
                const int applied = TakeServerVersion(resource, local);
                if (applied < 0) return false;
                if (applied == 0) allApplied = false;
            }
        }
        for (const std::string& href : deleted)
            if (!TakeServerDeletion(href, local)) return false;

        // The token moves on only when every change is here: a record that could not be
        // written comes again next time.
        if (allApplied) {
            state_.syncToken = changes.token;
            state_.ctag = target_.collection.ctag;
        }
        return Save();
    }

    // 1 applied, 0 left as a problem, -1 the run stops.
    int TakeServerVersion(const DavResource& resource,
                          const std::map<std::string, std::string>& local) {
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
        const auto mine = local.find(uid);
        const bool changedHere =
            mine != local.end() &&
            (item == nullptr || (!item->fingerprint.empty() && item->fingerprint != mine->second));
        if (changedHere) {
            if (target_.local->Matches(uid, resource.body)) {
                // Both sides hold the same: link them, nothing to write.
                SyncItem linked{resource.url, resource.etag, uid, mine->second, PendingWrite::None};
                if (item != nullptr) linked.href = item->href;
                Insert(linked);
                return Save() ? 1 : -1;
            }
            if (!target_.local->KeepConflictCopy(uid,
                                                 SyncEngine::ConflictCopyUid(uid, mine->second))) {
                report_.problems.push_back("The local copy of the conflicting item " + uid +
                                           " could not be kept; both versions stay as they are");
                return 0;
            }
            Wrote();
            ++report_.conflicts;
        }
        return Apply(item != nullptr ? item->href : resource.url, resource, uid) ? 1 : 0;
    }

    // Writes the server's version here. The record is marked as being received first, so that
    // a run stopped in between takes it again and never mistakes it for a local change.
    bool Apply(const std::string& key, const DavResource& resource, const std::string& uid) {
        SyncItem* old = Find(key);
        SyncItem item{key, old != nullptr ? old->etag : std::string(), uid, std::string(),
                      PendingWrite::None};
        Insert(item);
        if (!Save()) throw StateNotSaved{};
        const LocalWrite written = target_.local->Put(uid, resource.body);
        if (!written.ok) {
            report_.problems.push_back("The item " + uid +
                                       " could not be written here: " + written.message);
            return false;
        }
        Wrote();
        item.etag = resource.etag;
        Insert(item);
        if (!Save()) throw StateNotSaved{};
        ++report_.received;
        return true;
    }

    bool TakeServerDeletion(const std::string& href,
                            const std::map<std::string, std::string>& local) {
        SyncItem* found = Find(href);
        if (found == nullptr) return true;
        const SyncItem item = *found;
        const auto mine = local.find(item.localId);
        if (mine != local.end()) {
            if (!item.fingerprint.empty() && item.fingerprint != mine->second) {
                // Changed here, deleted there: the deletion wins, the local version stays as a
                // copy.
                if (!target_.local->KeepConflictCopy(
                        item.localId, SyncEngine::ConflictCopyUid(item.localId, mine->second))) {
                    report_.problems.push_back("The local copy of the conflicting item " +
                                               item.localId + " could not be kept; it stays");
                    return true;
                }
                Wrote();
                ++report_.conflicts;
            }
            if (!target_.local->Remove(item.localId)) {
                report_.problems.push_back("The item " + item.localId +
                                           " could not be removed here");
                return true;
            }
            Wrote();
            ++report_.deletedHere;
        }
        Erase(item.href);
        return Save();
    }

    // ---- 3. what was received gets its local fingerprint ----
    bool Adopt(const std::map<std::string, std::string>& local) {
        bool changed = false;
        for (auto& [href, item] : state_.items) {
            if (!item.fingerprint.empty()) continue;
            const auto mine = local.find(item.localId);
            if (mine == local.end()) continue;
            item.fingerprint = mine->second;
            changed = true;
        }
        return !changed || Save();
    }

    // ---- 4. the local changes ----
    void Send(const std::map<std::string, std::string>& local) {
        std::vector<SyncItem> items;
        for (const auto& [href, item] : state_.items) items.push_back(item);
        for (const SyncItem& item : items) {
            if (item.fingerprint.empty()) continue;  // not yet here: comes with the next run
            const auto mine = local.find(item.localId);
            if (mine == local.end()) {
                if (!SendDeletion(item)) return;
            } else if (mine->second != item.fingerprint) {
                if (!SendChange(item, mine->second)) return;
            }
        }
        if (!target_.receivesNew) return;
        std::set<std::string> linked;
        for (const auto& [href, item] : state_.items) linked.insert(item.localId);
        for (const auto& [uid, fingerprint] : local)
            if (!linked.count(uid) && !SendNew(uid, fingerprint)) return;
    }

    // Marks the write pending, then sends it; the caller records the outcome.
    SyncItem& MarkPending(SyncItem item, PendingWrite pending) {
        item.pending = pending;
        SyncItem& kept = Insert(item);
        if (!Save()) throw StateNotSaved{};
        return kept;
    }

    bool SendDeletion(const SyncItem& item) {
        MarkPending(item, PendingWrite::Delete);
        const DavStatus removed = client_.Remove(item.href, item.etag);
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

    bool SendChange(const SyncItem& item, const std::string& fingerprint) {
        const std::string body =
            ResourceBodyFor(target_.collection, target_.local->Get(item.localId));
        if (body.empty()) return true;  // gone meanwhile: the next run sends the deletion
        // The fingerprint being sent rides with the mark, so a run stopped after the write
        // knows what arrived.
        SyncItem marked = item;
        marked.fingerprint = fingerprint;
        MarkPending(marked, PendingWrite::Update);
        const DavResult<std::string> updated = client_.Update(item.href, kind_, body, item.etag);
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
        if (updated.status.error != DavError::Conflict)
            return ItemFailed(updated.status, item.localId);
        return TakeCurrent(item.href, item.localId, true);
    }

    bool SendNew(const std::string& uid, const std::string& fingerprint) {
        const std::string body = ResourceBodyFor(target_.collection, target_.local->Get(uid));
        if (body.empty()) return true;
        const std::string href = NewMemberUrl(uid);
        SyncItem item{href, std::string(), uid, fingerprint, PendingWrite::None};
        MarkPending(item, PendingWrite::Create);
        const DavResult<std::string> created = client_.Create(href, kind_, body);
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

    // The server's current version of href replaces the local record uid; when changedHere and
    // the two differ, the local one is kept as a conflict copy first.
    bool TakeCurrent(const std::string& href, const std::string& uid, bool changedHere) {
        const DavResult<DavResource> current = client_.Get(href);
        if (current.status.error == DavError::NotFound) return true;  // next run sorts it out
        if (!current.Ok()) return StopOn(current.status);
        std::map<std::string, std::string> local;
        if (changedHere) {
            for (LocalEntry& entry : target_.local->List())
                if (entry.uid == uid) local[uid] = entry.fingerprint;
            // Nothing known in the state: any local record counts as changed here.
            if (SyncItem* item = Find(href)) item->fingerprint = kUnsent;
        }
        return TakeServerVersion(current.value, local) >= 0;
    }

    // Named after the UID where that makes a plain name (servers differ on what they take in a
    // name: an escaped "/" is refused by some), else after a hash of it. Always the same for a
    // UID, so that an interrupted create is found again.
    std::string NewMemberUrl(const std::string& uid) const {
        bool plain = !uid.empty() && uid.size() <= 120 && uid[0] != '.';
        for (const char c : uid)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.' || c == '@'))
                plain = false;
        return DavClient::MemberUrlFor(url_, plain ? uid : "agendix-" + Hex64(Fnv(uid)), kind_);
    }

    std::string EtagNow(const std::string& href) {
        const DavResult<DavResource> now = client_.Get(href);
        return now.Ok() ? now.value.etag : std::string();
    }

    DavClient& client_;
    const SyncStateFile& file_;
    const SyncTarget& target_;
    CollectionKind kind_;
    std::string url_;
    CollectionSyncState& state_;
    const std::set<std::string>& elsewhere_;
    const std::function<void()>& afterWrite_;
    CollectionReport& report_;
    std::map<std::string, std::string> index_;  // comparable path -> state key
};

SyncKind SyncKindOf(CollectionKind kind) {
    return kind == CollectionKind::Calendar ? SyncKind::Calendar : SyncKind::AddressBook;
}

}  // namespace

bool SameResourceContent(const std::string& a, const std::string& b) {
    auto normal = [](const std::string& text) {
        std::vector<std::string> lines;
        for (std::string& line : UnfoldedLines(text)) {
            const std::string name = PropertyName(line);
            if (name == "DTSTAMP" || name == "PRODID" || name == "REV") continue;
            lines.push_back(std::move(line));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    return normal(a) == normal(b);
}

bool LocalCollection::Matches(const std::string& uid, const std::string& body) {
    return SameResourceContent(Get(uid), body);
}

std::string CollectionReport::Summary() const {
    const std::string name = displayName.empty() ? ComparablePath(url) : displayName;
    if (!error.empty()) return name + ": " + error;
    std::string text = name + ": " + std::to_string(sent) + " sent, " + std::to_string(received) +
                       " received, " + std::to_string(deletedHere + deletedThere) + " deleted, " +
                       Plural(conflicts, "conflict");
    if (!problems.empty()) text += ", " + Plural(static_cast<int>(problems.size()), "problem");
    return text;
}

SyncEngine::SyncEngine(DavClient& client, SyncStateFile stateFile)
    : client_(client), stateFile_(std::move(stateFile)) {}

std::string SyncEngine::ConflictCopyUid(const std::string& uid, const std::string& fingerprint) {
    return uid + "-conflict-" + Hex64(Fnv(uid + '\n' + fingerprint)).substr(0, 10);
}

std::string SyncEngine::UidOfResource(const std::string& body, const std::string& href,
                                      CollectionKind kind) {
    // The UID of the object itself: inside the first VEVENT (not one of its alarms), or the card.
    const int depth = kind == CollectionKind::Calendar ? 2 : 1;
    int level = 0;
    for (const std::string& line : UnfoldedLines(body)) {
        const std::string name = PropertyName(line);
        if (name == "BEGIN") {
            ++level;
        } else if (name == "END") {
            --level;
        } else if (name == "UID" && level == depth) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && colon + 1 < line.size())
                return line.substr(colon + 1);
        }
    }
    std::string path = ComparablePath(href);
    path = path.substr(path.rfind('/') + 1);
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0) path.erase(dot);
    return Unescaped(path);
}

std::vector<CollectionReport> SyncEngine::Run(const std::vector<SyncTarget>& targets) {
    std::vector<CollectionReport> reports;
    std::vector<CollectionSyncState> states;
    std::vector<std::string> problems;
    std::string error;
    const bool loaded = stateFile_.Load(states, problems, error);
    for (const SyncTarget& target : targets) {
        CollectionReport report;
        report.url = target.collection.url;
        report.displayName = target.collection.displayName;
        if (!loaded) {
            report.error = error;
            reports.push_back(std::move(report));
            continue;
        }
        if (reports.empty()) report.problems = problems;
        CollectionSyncState* state = nullptr;
        for (CollectionSyncState& candidate : states)
            if (candidate.url == target.collection.url) state = &candidate;
        if (state == nullptr) {
            CollectionSyncState fresh;
            fresh.url = target.collection.url;
            fresh.kind = SyncKindOf(target.collection.kind);
            states.push_back(std::move(fresh));
            state = &states.back();
        }
        state->displayName = target.collection.displayName;
        // Records linked to another collection of the same kind (chosen or not) stay out.
        std::set<std::string> elsewhere;
        for (const CollectionSyncState& other : states)
            if (&other != state && other.kind == state->kind)
                for (const auto& [href, item] : other.items) elsewhere.insert(item.localId);
        const std::function<void()> step = [this] {
            if (afterWrite) afterWrite();
            if (shouldStop && shouldStop()) throw StopRequested{};
        };
        try {
            if (shouldStop && shouldStop()) throw StopRequested{};
            CollectionSync(client_, stateFile_, target, *state, elsewhere, step, report).Run();
        } catch (const StateNotSaved&) {
            // report.error says why
        } catch (const StopRequested&) {
            report.error = "The sync was stopped before the end; the next one finishes it";
        } catch (const ArchiveError& error) {
            // A local file that cannot be read: nothing is taken for deleted, the next run retries.
            report.error = std::string("The local data could not be read: ") + error.what();
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

}  // namespace agendix
