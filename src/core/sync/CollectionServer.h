#pragma once
// What the sync engine asks of a server: the changes of a collection, its members' bodies, and
// writes with preconditions. DavClient answers it over CalDAV/CardDAV (DavCollectionServer); the
// tests answer it from memory, so that long random runs cost no network.
#include <memory>
#include <string>
#include <vector>

#include "core/sync/DavClient.h"

namespace agendix {

class CollectionServer {
  public:
    virtual ~CollectionServer() = default;

    // As DavClient's calls of the same names.
    virtual DavResult<DavChanges> SyncCollection(const std::string& collectionUrl,
                                                 const std::string& syncToken) = 0;
    virtual DavResult<DavFetched> Fetch(const std::string& collectionUrl, CollectionKind kind,
                                        const std::vector<std::string>& memberUrls) = 0;
    virtual DavResult<DavResource> Get(const std::string& memberUrl) = 0;
    // If-None-Match: *
    virtual DavResult<std::string> Create(const std::string& memberUrl, CollectionKind kind,
                                          const std::string& body) = 0;
    // If-Match: etag
    virtual DavResult<std::string> Update(const std::string& memberUrl, CollectionKind kind,
                                          const std::string& body, const std::string& etag) = 0;
    virtual DavStatus Remove(const std::string& memberUrl, const std::string& etag) = 0;
};

// A DavClient as the engine's server.
class DavCollectionServer final : public CollectionServer {
  public:
    explicit DavCollectionServer(DavClient& client) : client_(client) {}

    DavResult<DavChanges> SyncCollection(const std::string& collectionUrl,
                                         const std::string& syncToken) override {
        return client_.SyncCollection(collectionUrl, syncToken);
    }
    DavResult<DavFetched> Fetch(const std::string& collectionUrl, CollectionKind kind,
                                const std::vector<std::string>& memberUrls) override {
        return client_.Fetch(collectionUrl, kind, memberUrls);
    }
    DavResult<DavResource> Get(const std::string& memberUrl) override {
        return client_.Get(memberUrl);
    }
    DavResult<std::string> Create(const std::string& memberUrl, CollectionKind kind,
                                  const std::string& body) override {
        return client_.Create(memberUrl, kind, body);
    }
    DavResult<std::string> Update(const std::string& memberUrl, CollectionKind kind,
                                  const std::string& body, const std::string& etag) override {
        return client_.Update(memberUrl, kind, body, etag);
    }
    DavStatus Remove(const std::string& memberUrl, const std::string& etag) override {
        return client_.Remove(memberUrl, etag);
    }

  private:
    DavClient& client_;
};

}  // namespace agendix
