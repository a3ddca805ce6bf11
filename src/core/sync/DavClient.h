#pragma once
// A client of CalDAV and CardDAV servers: finds an account's calendars and address books, lists
// and fetches their members, follows changes with sync-collection tokens (RFC 6578), and writes
// with preconditions so a change made elsewhere is never overwritten blindly. Resource bodies
// (iCalendar, vCard) pass through untouched. Every call is one or a few requests and returns
// plainly what happened; nothing is kept between calls except the connection.

#include <string>
#include <vector>

#include "core/sync/HttpClient.h"

namespace agendix {

struct MultiStatus;

enum class DavError {
    None,
    Conflict,        // 412: the resource changed (or exists) on the server; fetch and decide
    NotFound,        // 404/410
    Authentication,  // 401: wrong user name or password
    Forbidden,       // 403 or 405 where the caller needed the operation
    Refused,         // the client's own safety rules (plain http, a redirect elsewhere, an address)
    Network,         // timeout, no connection, TLS failure, an answer too large
    Server,          // 5xx or a status the operation does not expect
    BadAnswer,       // an answer that could not be read (malformed XML, missing parts)
};

struct DavStatus {
    DavError error = DavError::None;
    int httpStatus = 0;   // of the request that decided the outcome; 0 when none came back
    std::string message;  // plain words for the user; empty on success
    bool Ok() const { return error == DavError::None; }
};

template <class T>
struct DavResult {
    DavStatus status;
    T value{};
    bool Ok() const { return status.Ok(); }
};

struct DavAccount {
    std::string url;  // the server, the user's principal, or one collection
    std::string user;
    std::string password;
    bool allowPlainHttp = false;  // plain http to another machine
    std::string caFile;           // extra certificate authority (PEM); empty: the system's
    long timeoutSeconds = 120;
};

enum class CollectionKind { Calendar, AddressBook };

struct DavCollection {
    std::string url;  // absolute, ending in "/"
    CollectionKind kind = CollectionKind::Calendar;
    std::string displayName;
    std::string ctag;       // getctag; empty when the server has none
    std::string syncToken;  // empty when the server does not offer sync-collection
    // The vCard version an address book takes: "4.0" only when it announces 4.0 and not 3.0
    // (supported-address-data); "3.0" otherwise, which every CardDAV server reads.
    std::string vcardVersion = "3.0";
};

struct DavDiscovery {
    std::string principalUrl;
    std::vector<std::string> calendarHomes;  // absolute
    std::vector<std::string> addressBookHomes;
};

struct DavMember {
    std::string url;  // absolute
    std::string etag;
};

struct DavResource {
    std::string url;
    std::string etag;
    std::string body;  // as the server keeps it; from a multiget with its line ends made CRLF
};

struct DavChanges {
    // complete == false: the members added or changed since the token, and those deleted.
    // complete == true: changed lists every member and deleted is empty; a member known
    // locally but not listed was deleted. This happens for an empty token, a token the server
    // no longer accepts, and a server without sync-collection.
    std::vector<DavMember> changed;
    std::vector<std::string> deleted;  // absolute
    std::string syncToken;  // to keep for the next call; empty when the server offers none
    bool complete = false;
    bool truncated = false;  // the server sent only part (507): call again with syncToken
};

struct DavFetched {
    std::vector<DavResource> resources;
    std::vector<std::string> missing;  // asked for, but gone from the server
};

// The most the program takes from a server in one answer, once decoded: one item (an event, a
// card with its photo), and a listing or a batch of items. A larger answer is refused.
inline constexpr std::size_t kItemAnswerLimit = std::size_t{8} << 20;
inline constexpr std::size_t kListingAnswerLimit = std::size_t{64} << 20;

class DavClient {
  public:
    explicit DavClient(DavAccount account);

    // The principal and its home collections: the account address, else /.well-known/caldav and
    // /.well-known/carddav on its host.
    DavResult<DavDiscovery> Discover();
    // Every calendar that holds events and every address book of the account (just that one
    // when the account address is a collection).
    DavResult<std::vector<DavCollection>> FindCollections();
    // The calendars with events and the address books directly inside a home collection.
    DavResult<std::vector<DavCollection>> ListCollections(const std::string& homeUrl);
    // One collection's name, ctag and sync token; NotFound when it is not a calendar or
    // address book.
    DavResult<DavCollection> ReadCollection(const std::string& collectionUrl);

    // Every member with its ETag (sub-collections left out).
    DavResult<std::vector<DavMember>> ListMembers(const std::string& collectionUrl);
    // Changes since syncToken (empty: everything); see DavChanges.
    DavResult<DavChanges> SyncCollection(const std::string& collectionUrl,
                                         const std::string& syncToken);
    // The bodies of the given members (calendar-multiget or addressbook-multiget; single GETs
    // where the server has no multiget).
    DavResult<DavFetched> Fetch(const std::string& collectionUrl, CollectionKind kind,
                                const std::vector<std::string>& memberUrls);
    DavResult<DavResource> Get(const std::string& memberUrl);

    // A new member: fails with Conflict when one exists at that address (If-None-Match: *).
    // The value is the new ETag, empty when the server did not give one (fetch before trusting).
    DavResult<std::string> Create(const std::string& memberUrl, CollectionKind kind,
                                  const std::string& body);
    // A change to the member as it was at etag: Conflict when it has changed since (If-Match).
    DavResult<std::string> Update(const std::string& memberUrl, CollectionKind kind,
                                  const std::string& body, const std::string& etag);
    // Conflict when the member changed since etag; NotFound when it is already gone.
    DavStatus Remove(const std::string& memberUrl, const std::string& etag);

    // MKCALENDAR (events) or an extended MKCOL (contacts).
    DavStatus MakeCollection(const std::string& collectionUrl, CollectionKind kind,
                             const std::string& displayName);

    // The address of a new member named after its UID (escaped as a path segment).
    static std::string MemberUrlFor(const std::string& collectionUrl, const std::string& uid,
                                    CollectionKind kind);
    static std::string ContentTypeOf(CollectionKind kind);

    // Requests sent so far (the benchmarks count what a sync costs).
    int RequestsSent() const { return requestsSent_; }

  private:
    // limit: the most the answer may hold, decoded (kItemAnswerLimit unless a listing).
    HttpResult Request(const std::string& method, const std::string& url, HttpHeaders headers,
                       const std::string& body, std::size_t limit);
    // A PROPFIND or REPORT whose answer must be a 207 multistatus.
    DavStatus RequestMultiStatus(const std::string& method, const std::string& url,
                                 const std::string& depth, const std::string& body,
                                 MultiStatus& result, int* httpStatus = nullptr,
                                 std::string* answer = nullptr);
    DavResult<std::string> Put(const std::string& memberUrl, CollectionKind kind,
                               const std::string& body, const HttpHeaders& precondition);
    DavAccount account_;
    HttpClient http_;
    int requestsSent_ = 0;
    HttpFailure lastFailure_ = HttpFailure::None;  // of the last request
};

// A local resource body as it goes to the collection: vCards in the version it takes; anything
// else as it is.
std::string ResourceBodyFor(const DavCollection& collection, const std::string& body);

}  // namespace agendix
