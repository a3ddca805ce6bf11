#pragma once
// A collection server held in memory, answering the sync engine's calls as a CalDAV server does
// (sync tokens with a change log, ETags, If-Match / If-None-Match), plus the edits another client
// makes; and a local side held in memory. For long random runs that would take hours over HTTP.
// The server can fail a write before it happens, or after (the answer lost on the way).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/sync/CollectionServer.h"
#include "core/sync/SyncEngine.h"

namespace agendix::testing {

class MemoryServer final : public CollectionServer {
  public:
    enum class Fault { None, Before, AnswerLost };

    explicit MemoryServer(std::string collectionUrl);

    DavResult<DavChanges> SyncCollection(const std::string& collectionUrl,
                                         const std::string& syncToken) override;
    DavResult<DavFetched> Fetch(const std::string& collectionUrl, CollectionKind kind,
                                const std::vector<std::string>& memberUrls) override;
    DavResult<DavResource> Get(const std::string& memberUrl) override;
    DavResult<std::string> Create(const std::string& memberUrl, CollectionKind kind,
                                  const std::string& body) override;
    DavResult<std::string> Update(const std::string& memberUrl, CollectionKind kind,
                                  const std::string& body, const std::string& etag) override;
    DavStatus Remove(const std::string& memberUrl, const std::string& etag) override;

    // Another client's edits, without preconditions.
    void Put(const std::string& memberUrl, const std::string& body);
    void Delete(const std::string& memberUrl);

    // The collection as the engine's target sees it before a run (name, current token).
    DavCollection Collection() const;
    // Every member: url -> body.
    std::map<std::string, std::string> Members() const;

    // Asked before each of the engine's writes.
    std::function<Fault()> nextFault;
    // Tokens older than this are refused (the engine then gets a full listing).
    int oldestToken = 0;

  private:
    struct Member {
        std::string url;
        std::string etag;
        std::string body;
    };
    void Changed(const std::string& path);
    std::string NewEtag();
    Fault TakeFault();
    static DavStatus Failure(DavError error, const std::string& message);

    std::string url_;
    std::map<std::string, Member> members_;         // by comparable path
    std::vector<std::pair<int, std::string>> log_;  // (version, path) of each change
    int version_ = 1;
    int etags_ = 0;
};

class MemoryLocal final : public LocalCollection {
  public:
    std::vector<LocalEntry> List() override;
    std::string Get(const std::string& uid) override;
    LocalWrite Put(const std::string& uid, const std::string& body) override;
    bool Remove(const std::string& uid) override;
    bool KeepConflictCopy(const std::string& uid, const std::string& copyUid) override;
    // A blind side cannot tell whether a body matches its record (as a store that rewrites what
    // it reads): the sync then relies on its state alone.
    bool Matches(const std::string& uid, const std::string& body) override {
        return !blind && LocalCollection::Matches(uid, body);
    }

    std::map<std::string, std::string> records;  // uid -> body
    bool blind = false;
};

}  // namespace agendix::testing
