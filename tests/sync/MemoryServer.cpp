/*
 * Keeps a collection server in memory for the sync engine. Members are held by comparable path,
 * and every change bumps a version counter and appends (version, path) to a log, so a sync token
 * "tN" can be answered with the paths touched after N. Each of the engine's three writes asks
 * nextFault once per call: it can fail before changing anything, or after, leaving the change made
 * but reporting a network error. Put and Delete stand for another client and bypass both faults
 * and ETag checks. MemoryLocal is the matching local side, a map from uid to body.
 */
#include "MemoryServer.h"

#include "core/sync/FolderCollection.h"
#include "core/sync/WebDav.h"
#include "core/util/Fnv1a.h"

namespace agendix::testing {

MemoryServer::MemoryServer(std::string collectionUrl) : url_(std::move(collectionUrl)) {}

DavStatus MemoryServer::Failure(DavError error, const std::string& message) {
    DavStatus status;
    status.error = error;
    status.message = message;
    return status;
}

// ETags are a quoted counter ("1", then "2", and so on, quotes included) that is never reused, so
// every write gives a member a new ETag.
std::string MemoryServer::NewEtag() {
    return "\"" + std::to_string(++etags_) + "\"";
}

// version_ starts at 1, so the first change is logged as version 2, and a token taken before any
// change, "t1", sees it.
void MemoryServer::Changed(const std::string& path) {
    log_.emplace_back(++version_, path);
}

// With no fault function set, every write goes through.
MemoryServer::Fault MemoryServer::TakeFault() {
    return nextFault ? nextFault() : Fault::None;
}

DavCollection MemoryServer::Collection() const {
    DavCollection collection;
    collection.url = url_;
    collection.kind = CollectionKind::Calendar;
    collection.displayName = "Memory";
    // The token names the current version, so a sync from it reports only later changes.
    collection.syncToken = "t" + std::to_string(version_);
    return collection;
}

std::map<std::string, std::string> MemoryServer::Members() const {
    std::map<std::string, std::string> all;
    // The result is keyed by the URL last written for each member, not by comparable path.
    for (const auto& [path, member] : members_) all[member.url] = member.body;
    return all;
}

DavResult<DavChanges> MemoryServer::SyncCollection(const std::string&,
                                                   const std::string& syncToken) {
    DavResult<DavChanges> result;
    result.value.syncToken = "t" + std::to_string(version_);
    int since = -1;
    // For example, "t5" gives 5. A token not starting with t, or just "t", keeps -1, below
    // oldestToken's default of 0, so it gets a full listing.
    if (syncToken.size() > 1 && syncToken[0] == 't') since = std::stoi(syncToken.substr(1));
    // A token older than oldestToken or newer than any issued cannot be answered from the log, so
    // the whole collection is sent with complete set.
    if (since < oldestToken || since > version_) {
        result.value.complete = true;
        for (const auto& [path, member] : members_)
            result.value.changed.push_back({member.url, member.etag});
        return result;
    }
    // The map folds repeated changes of a path into one and orders them by path: a path changed at
    // versions 4 and 6 after token t3 is reported once.
    std::map<std::string, bool> touched;
    for (const auto& [version, path] : log_)
        if (version > since) touched[path] = true;
    for (const auto& [path, yes] : touched) {
        const auto found = members_.find(path);
        // A touched path that still exists is reported with its current ETag. One that is gone,
        // even if it was created after the token, is reported deleted under the memory.test host.
        if (found != members_.end())
            result.value.changed.push_back({found->second.url, found->second.etag});
        else
            result.value.deleted.push_back("https://memory.test" + path);
    }
    return result;
}

DavResult<DavFetched> MemoryServer::Fetch(const std::string&, CollectionKind,
                                          const std::vector<std::string>& memberUrls) {
    DavResult<DavFetched> result;
    for (const std::string& url : memberUrls) {
        const auto found = members_.find(ComparablePath(url));
        if (found == members_.end())
            result.value.missing.push_back(url);
        else
            result.value.resources.push_back(
                {found->second.url, found->second.etag, found->second.body});
    }
    return result;
}

DavResult<DavResource> MemoryServer::Get(const std::string& memberUrl) {
    DavResult<DavResource> result;
    const auto found = members_.find(ComparablePath(memberUrl));
    if (found == members_.end()) {
        result.status = Failure(DavError::NotFound, "not found");
        return result;
    }
    result.value = {found->second.url, found->second.etag, found->second.body};
    return result;
}

DavResult<std::string> MemoryServer::Create(const std::string& memberUrl, CollectionKind,
                                            const std::string& body) {
    DavResult<std::string> result;
    // The fault is drawn once per write call, before any check, so a write that then conflicts
    // still uses up a fault.
    const Fault fault = TakeFault();
    if (fault == Fault::Before) {
        result.status = Failure(DavError::Network, "the network dropped");
        return result;
    }
    const std::string path = ComparablePath(memberUrl);
    // An existing member makes creation fail, as If-None-Match would.
    if (members_.count(path)) {
        result.status = Failure(DavError::Conflict, "exists");
        return result;
    }
    members_[path] = {memberUrl, NewEtag(), body};
    Changed(path);
    // The member is stored and logged, but the caller gets a network error; a retry of the same
    // create then meets Conflict.
    if (fault == Fault::AnswerLost) {
        result.status = Failure(DavError::Network, "the answer was lost");
        return result;
    }
    result.value = members_[path].etag;
    return result;
}

DavResult<std::string> MemoryServer::Update(const std::string& memberUrl, CollectionKind,
                                            const std::string& body, const std::string& etag) {
    DavResult<std::string> result;
    const Fault fault = TakeFault();
    if (fault == Fault::Before) {
        result.status = Failure(DavError::Network, "the network dropped");
        return result;
    }
    const auto found = members_.find(ComparablePath(memberUrl));
    if (found == members_.end()) {
        result.status = Failure(DavError::NotFound, "not found");
        return result;
    }
    // An empty ETag writes without condition; any other ETag must match the current one.
    if (!etag.empty() && etag != found->second.etag) {
        result.status = Failure(DavError::Conflict, "changed");
        return result;
    }
    found->second.body = body;
    found->second.etag = NewEtag();
    // The log takes the stored comparable path, the same key SyncCollection looks up.
    Changed(found->first);
    if (fault == Fault::AnswerLost) {
        result.status = Failure(DavError::Network, "the answer was lost");
        return result;
    }
    result.value = found->second.etag;
    return result;
}

DavStatus MemoryServer::Remove(const std::string& memberUrl, const std::string& etag) {
    const Fault fault = TakeFault();
    if (fault == Fault::Before) return Failure(DavError::Network, "the network dropped");
    const auto found = members_.find(ComparablePath(memberUrl));
    if (found == members_.end()) return Failure(DavError::NotFound, "not found");
    if (!etag.empty() && etag != found->second.etag) return Failure(DavError::Conflict, "changed");
    // The path is copied before erase, which invalidates the iterator.
    const std::string path = found->first;
    members_.erase(found);
    Changed(path);
    if (fault == Fault::AnswerLost) return Failure(DavError::Network, "the answer was lost");
    return {};
}

// Overwrites or creates with a fresh ETag and no fault, as another client's edit would.
void MemoryServer::Put(const std::string& memberUrl, const std::string& body) {
    const std::string path = ComparablePath(memberUrl);
    members_[path] = {memberUrl, NewEtag(), body};
    Changed(path);
}

void MemoryServer::Delete(const std::string& memberUrl) {
    const std::string path = ComparablePath(memberUrl);
    // Deleting an absent member logs nothing, so a sync sees no change.
    if (members_.erase(path)) Changed(path);
}

std::vector<LocalEntry> MemoryLocal::List() {
    std::vector<LocalEntry> entries;
    for (const auto& [uid, body] : records)
        entries.push_back({uid, std::to_string(Fnv1a(body)) + "/" + std::to_string(body.size())});
    return entries;
}

std::string MemoryLocal::Get(const std::string& uid) {
    const auto found = records.find(uid);
    // An unknown uid gives an empty body.
    return found == records.end() ? std::string() : found->second;
}

LocalWrite MemoryLocal::Put(const std::string& uid, const std::string& body) {
    records[uid] = body;
    return {};
}

bool MemoryLocal::Remove(const std::string& uid) {
    // Succeeds even when the uid was absent.
    records.erase(uid);
    return true;
}

bool MemoryLocal::KeepConflictCopy(const std::string& uid, const std::string& copyUid) {
    const auto found = records.find(uid);
    if (found == records.end()) return false;
    // Overwrites any record already under copyUid; the copy's body is built as a calendar item.
    records[copyUid] = ConflictCopyBody(found->second, copyUid, CollectionKind::Calendar);
    return true;
}

}  // namespace agendix::testing
