/*
 * Speaks WebDAV, CalDAV and CardDAV over one HTTP client set up from the account. It finds the
 * account's calendars and address books, lists a collection's members or its changes since a
 * token, fetches bodies, and writes or deletes single items under ETag preconditions. Every
 * request passes through Request, which counts it and keeps the last transport failure.
 * Multistatus answers go through RequestMultiStatus, which turns transport and HTTP failures into
 * a DavStatus and resolves hrefs against the answer's URL. FindCollections tries the account URL
 * as a collection before falling back on Discover and ListCollections. SyncCollection falls back
 * on ListMembers, and Fetch falls back on Get, when the server refuses the report.
 */
#include "core/sync/DavClient.h"

#include <algorithm>
#include <set>

#include "core/interchange/VCardVersion.h"
#include "core/sync/WebDav.h"

namespace agendix {

namespace {

// Qualified names used both in request bodies and when looking up properties in parsed answers.
const std::string kResourceType = QualifiedName(kDavNamespace, "resourcetype");
const std::string kDisplayName = QualifiedName(kDavNamespace, "displayname");
const std::string kEtag = QualifiedName(kDavNamespace, "getetag");
const std::string kSyncToken = QualifiedName(kDavNamespace, "sync-token");
const std::string kCollection = QualifiedName(kDavNamespace, "collection");
const std::string kPrincipal = QualifiedName(kDavNamespace, "current-user-principal");
const std::string kCtag = QualifiedName(kCalendarServerNamespace, "getctag");
const std::string kCalendar = QualifiedName(kCalDavNamespace, "calendar");
const std::string kCalendarHome = QualifiedName(kCalDavNamespace, "calendar-home-set");
const std::string kComponents = QualifiedName(kCalDavNamespace, "supported-calendar-component-set");
const std::string kCalendarData = QualifiedName(kCalDavNamespace, "calendar-data");
const std::string kCalendarMultiget = QualifiedName(kCalDavNamespace, "calendar-multiget");
const std::string kAddressBook = QualifiedName(kCardDavNamespace, "addressbook");
const std::string kAddressBookHome = QualifiedName(kCardDavNamespace, "addressbook-home-set");
const std::string kAddressData = QualifiedName(kCardDavNamespace, "address-data");
const std::string kAddressBookMultiget = QualifiedName(kCardDavNamespace, "addressbook-multiget");
const std::string kAddressDataTypes = QualifiedName(kCardDavNamespace, "supported-address-data");

// Built on first call. These are the properties asked for by every collection PROPFIND, and
// ReadCollectionOf reads them back.
const std::vector<std::string>& CollectionProperties() {
    static const std::vector<std::string> properties = {
        kResourceType, kDisplayName, kCtag, kSyncToken, kComponents, kAddressDataTypes};
    return properties;
}

// How many members one multiget asks for: keeps each answer a few megabytes at most.
constexpr std::size_t kMultigetBatch = 100;

std::string WithSlash(std::string url) {
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

// Used only in messages, so a URL that does not parse still yields readable text.
std::string HostOf(const std::string& url) {
    UrlParts parts;
    return ParseHttpUrl(url, parts) ? parts.host : std::string("the server");
}

// A URL that does not parse is returned whole.
std::string PathOf(const std::string& url) {
    UrlParts parts;
    return ParseHttpUrl(url, parts) ? parts.path : url;
}

// Hrefs are compared after ComparablePath, so two spellings it maps to the same path count as one
// resource.
bool SameResource(const std::string& a, const std::string& b) {
    return ComparablePath(a) == ComparablePath(b);
}

bool Has(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A request the client itself declined to send (a bad address, plain HTTP not allowed, or a
// refused redirect) becomes Refused. Every other transport failure becomes Network. Discover,
// FindCollections and SyncCollection return both at once rather than trying another route.
DavStatus StatusOfTransport(const HttpResult& result) {
    DavStatus status;
    status.message = result.message;
    switch (result.failure) {
        case HttpFailure::BadAddress:
        case HttpFailure::PlainHttpRefused:
        case HttpFailure::RedirectRefused:
            status.error = DavError::Refused;
            break;
        default:
            status.error = DavError::Network;
    }
    return status;
}

// 401 maps to Authentication, 403 and 405 to Forbidden, 404 and 410 to NotFound, and 412 to
// Conflict. Every other code maps to Server, and only the message tells 5xx apart. For example,
// 409 gives Server with "gave an unexpected answer (status 409)".
DavStatus StatusOfHttp(int http, const std::string& url) {
    DavStatus status;
    status.httpStatus = http;
    const std::string host = HostOf(url);
    if (http == 401) {
        status.error = DavError::Authentication;
        status.message = "The server " + host + " refused the user name or password";
    } else if (http == 403 || http == 405) {
        status.error = DavError::Forbidden;
        status.message = "The server " + host + " does not allow this here (status " +
                         std::to_string(http) + "): " + PathOf(url);
    } else if (http == 404 || http == 410) {
        status.error = DavError::NotFound;
        status.message = "Not found on the server " + host + ": " + PathOf(url);
    } else if (http == 412) {
        status.error = DavError::Conflict;
        status.message =
            "The item changed on the server " + host + " since it was last read: " + PathOf(url);
    } else if (http >= 500) {
        status.error = DavError::Server;
        status.message = "The server " + host + " failed (status " + std::to_string(http) + ")";
    } else {
        status.error = DavError::Server;
        status.message = "The server " + host + " gave an unexpected answer (status " +
                         std::to_string(http) + ")";
    }
    return status;
}

// Relative hrefs, both those naming a response and those inside found properties, become absolute
// against base.
void ResolveHrefs(MultiStatus& result, const std::string& base) {
    for (DavResponse& response : result.responses) {
        for (std::string& href : response.hrefs) href = ResolveUrl(base, href);
        for (DavProperty& property : response.found)
            for (std::string& href : property.hrefs) href = ResolveUrl(base, href);
    }
}

// A calendar with events or an address book; false for anything else.
bool ReadCollectionOf(const DavResponse& response, DavCollection& collection) {
    // A response without a resourcetype or an href is not a collection.
    const DavProperty* type = response.Find(kResourceType);
    if (type == nullptr || response.Href().empty()) return false;
    if (Has(type->children, kCalendar)) {
        const DavProperty* components = response.Find(kComponents);
        // A calendar that names its kinds must name events; one that names none takes all.
        if (components != nullptr && !components->components.empty() &&
            !Has(components->components, "VEVENT"))
            return false;
        collection.kind = CollectionKind::Calendar;
    } else if (Has(type->children, kAddressBook)) {
        collection.kind = CollectionKind::AddressBook;
        const DavProperty* types = response.Find(kAddressDataTypes);
        // Version 4.0 is chosen only when the server offers 4.0 and not 3.0. For example, {"3.0",
        // "4.0"} gives "3.0", and no supported-address-data at all also gives "3.0".
        collection.vcardVersion =
            types != nullptr && Has(types->versions, "4.0") && !Has(types->versions, "3.0") ? "4.0"
                                                                                            : "3.0";
    } else {
        return false;
    }
    // The URL is stored with its slash so that it compares and resolves like the other collection
    // URLs.
    collection.url = WithSlash(response.Href());
    const DavProperty* name = response.Find(kDisplayName);
    collection.displayName = name != nullptr ? name->TrimmedText() : std::string();
    const DavProperty* ctag = response.Find(kCtag);
    collection.ctag = ctag != nullptr ? ctag->TrimmedText() : std::string();
    const DavProperty* token = response.Find(kSyncToken);
    // A missing ctag or token leaves the field empty, which ListServerChanges treats as unknown.
    collection.syncToken = token != nullptr ? token->TrimmedText() : std::string();
    return true;
}

// Trimmed etag text, or empty when the response carries none.
std::string EtagOf(const DavResponse& response) {
    const DavProperty* etag = response.Find(kEtag);
    return etag != nullptr ? etag->TrimmedText() : std::string();
}

// A weak ETag cannot stand in a precondition: it is no ETag for our purpose.
std::string StrongEtag(const std::string& etag) {
    // The prefix test: `W/"x"` gives an empty string, while `"x"` is kept as it is.
    return etag.rfind("W/", 0) == 0 ? std::string() : etag;
}

// True only when resourcetype lists the DAV collection element; such members are skipped in
// listings.
bool IsCollection(const DavResponse& response) {
    const DavProperty* type = response.Find(kResourceType);
    return type != nullptr && Has(type->children, kCollection);
}

// XML reading turns every line end into LF; iCalendar and vCard want CRLF, and a body must read
// the same whether it came by GET or inside a multiget.
std::string WithCrlf(const std::string& text) {
    // The reserve allows for roughly one line end per 32 characters.
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t k = 0; k < text.size(); ++k) {
        // A CR is added before each LF not already preceded by one. For example, "a\nb\r\nc"
        // becomes "a\r\nb\r\nc", and existing CRLFs are not doubled.
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) out += '\r';
        out += text[k];
    }
    return out;
}

// Each byte outside letters, digits and "-_.~@" is written as '%' and two upper-case hex digits,
// high half first. For example, "a b" gives "a%20b" and "/" gives "%2F".
std::string EscapeSegment(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '@') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// The HTTP client's credentials, plain-HTTP permission, CA file and timeout all come from the
// account.
DavClient::DavClient(DavAccount account)
    : account_(std::move(account)), http_([this] {
          HttpOptions options;
          options.user = account_.user;
          options.password = account_.password;
          options.allowPlainHttp = account_.allowPlainHttp;
          options.caFile = account_.caFile;
          options.timeoutSeconds = account_.timeoutSeconds;
          return options;
      }()) {}

// Each call is counted, and its transport failure is kept in lastFailure_. Fetch reads
// lastFailure_ right after a failed multiget to recognize an answer that was too large.
HttpResult DavClient::Request(const std::string& method, const std::string& url,
                              HttpHeaders headers, const std::string& body, std::size_t limit) {
    HttpRequest request;
    request.maxResponseBytes = limit;
    request.method = method;
    request.url = url;
    request.headers = std::move(headers);
    request.body = body;
    ++requestsSent_;
    HttpResult result = http_.Send(request);
    lastFailure_ = result.failure;
    return result;
}

// The optional httpStatus and answer outputs are filled before any check, so callers see the HTTP
// code even on failure. Only 207 counts as success. A body that does not parse gives BadAnswer
// naming the host. On success, hrefs are resolved against the URL the reply reports.
DavStatus DavClient::RequestMultiStatus(const std::string& method, const std::string& url,
                                        const std::string& depth, const std::string& body,
                                        MultiStatus& result, int* httpStatus, std::string* answer) {
    HttpHeaders headers = {{"Content-Type", "application/xml; charset=utf-8"}};
    if (!depth.empty()) headers.emplace_back("Depth", depth);
    const HttpResult reply = Request(method, url, std::move(headers), body, kListingAnswerLimit);
    if (httpStatus != nullptr) *httpStatus = reply.response.status;
    if (answer != nullptr) *answer = reply.response.body;
    if (!reply.Ok()) return StatusOfTransport(reply);
    if (reply.response.status != 207) return StatusOfHttp(reply.response.status, url);
    DavStatus status;
    status.httpStatus = 207;
    std::string error;
    if (!ParseMultiStatus(reply.response.body, result, error)) {
        status.error = DavError::BadAnswer;
        status.message = error + " (from " + HostOf(url) + ")";
        return status;
    }
    ResolveHrefs(result, reply.response.url);
    return status;
}

// Candidates are tried in order: the account URL, then the well-known CalDAV and CardDAV paths on
// its host. Each candidate gets a Depth 0 PROPFIND. The first response naming a
// current-user-principal href, or naming a home itself, gives the principal. A second PROPFIND on
// the principal then gathers its calendar and address book homes.
DavResult<DavDiscovery> DavClient::Discover() {
    DavResult<DavDiscovery> result;
    const std::string body =
        PropfindBody({kPrincipal, kResourceType, kCalendarHome, kAddressBookHome});
    const std::vector<std::string> candidates = {account_.url,
                                                 ResolveUrl(account_.url, "/.well-known/caldav"),
                                                 ResolveUrl(account_.url, "/.well-known/carddav")};
    DavStatus failure;
    for (const std::string& candidate : candidates) {
        // An empty candidate is skipped without a request.
        if (candidate.empty()) continue;
        MultiStatus answer;
        const DavStatus status = RequestMultiStatus("PROPFIND", candidate, "0", body, answer);
        // No other address will take a refused password or reach an unreachable host.
        if (status.error == DavError::Authentication || status.error == DavError::Network ||
            status.error == DavError::Refused)
            return {status, {}};
        if (!status.Ok()) {
            // Only the first failure is kept, for the final message.
            if (failure.Ok()) failure = status;
            continue;
        }
        for (const DavResponse& response : answer.responses) {
            const DavProperty* principal = response.Find(kPrincipal);
            if (principal != nullptr && !principal->hrefs.empty()) {
                result.value.principalUrl = principal->hrefs.front();
                // This break leaves only the loop over responses; the check after that loop ends
                // the search over candidates.
                break;
            }
            // A principal that does not name itself still names its homes.
            const DavProperty* calendars = response.Find(kCalendarHome);
            const DavProperty* books = response.Find(kAddressBookHome);
            if ((calendars != nullptr && !calendars->hrefs.empty()) ||
                (books != nullptr && !books->hrefs.empty())) {
                result.value.principalUrl = response.Href();
                break;
            }
        }
        if (!result.value.principalUrl.empty()) break;
    }
    if (result.value.principalUrl.empty()) {
        // When every candidate answered but none named a principal, no failure was kept and a 404
        // status is built. Either way the error becomes NotFound, and the first failure's message
        // is appended when there was one.
        result.status = failure.Ok() ? StatusOfHttp(404, account_.url) : failure;
        result.status.error = DavError::NotFound;
        result.status.message = "No calendar or contacts account was found at " + account_.url +
                                (failure.Ok() ? std::string() : " (" + failure.message + ")");
        return result;
    }

    MultiStatus homes;
    result.status = RequestMultiStatus("PROPFIND", result.value.principalUrl, "0",
                                       PropfindBody({kCalendarHome, kAddressBookHome}), homes);
    // A failure of the homes PROPFIND is returned with no homes.
    if (!result.Ok()) return result;
    for (const DavResponse& response : homes.responses) {
        if (const DavProperty* home = response.Find(kCalendarHome))
            for (const std::string& href : home->hrefs)
                result.value.calendarHomes.push_back(WithSlash(href));
        if (const DavProperty* home = response.Find(kAddressBookHome))
            for (const std::string& href : home->hrefs)
                result.value.addressBookHomes.push_back(WithSlash(href));
    }
    return result;
}

DavResult<std::vector<DavCollection>> DavClient::FindCollections() {
    DavResult<std::vector<DavCollection>> result;
    // An account given as one collection syncs just that one.
    DavResult<DavCollection> itself = ReadCollection(account_.url);
    if (itself.Ok()) {
        result.value.push_back(std::move(itself.value));
        return result;
    }
    // Any other failure of that first PROPFIND (DAViCal's root answers 500 to one that asks
    // the sync token) leaves discovery to find the account, as other clients do.
    if (itself.status.error == DavError::Authentication ||
        itself.status.error == DavError::Network || itself.status.error == DavError::Refused) {
        result.status = itself.status;
        return result;
    }
    DavResult<DavDiscovery> discovery = Discover();
    if (!discovery.Ok()) return {discovery.status, {}};
    std::vector<std::string> homes = discovery.value.calendarHomes;
    homes.insert(homes.end(), discovery.value.addressBookHomes.begin(),
                 discovery.value.addressBookHomes.end());
    // A principal that names no homes is listed as a home itself.
    if (homes.empty()) homes.push_back(WithSlash(discovery.value.principalUrl));
    std::set<std::string> seenHomes, seenCollections;
    for (const std::string& home : homes) {
        // Homes that compare equal are listed once, and a collection found under two homes is kept
        // once.
        if (!seenHomes.insert(ComparablePath(home)).second) continue;
        DavResult<std::vector<DavCollection>> listed = ListCollections(home);
        // The first home that fails to list fails the whole search, dropping the collections
        // already found.
        if (!listed.Ok()) return listed;
        for (DavCollection& collection : listed.value)
            if (seenCollections.insert(ComparablePath(collection.url)).second)
                result.value.push_back(std::move(collection));
    }
    return result;
}

// A Depth 1 PROPFIND answers for the home and its children. The home itself is kept only if
// ReadCollectionOf accepts it.
DavResult<std::vector<DavCollection>> DavClient::ListCollections(const std::string& homeUrl) {
    DavResult<std::vector<DavCollection>> result;
    MultiStatus answer;
    result.status = RequestMultiStatus("PROPFIND", WithSlash(homeUrl), "1",
                                       PropfindBody(CollectionProperties()), answer);
    if (!result.Ok()) return result;
    for (const DavResponse& response : answer.responses) {
        DavCollection collection;
        if (ReadCollectionOf(response, collection)) result.value.push_back(std::move(collection));
    }
    return result;
}

// Only the response whose href matches collectionUrl counts. Without an accepted one, the status
// is built from 404, with its own message.
DavResult<DavCollection> DavClient::ReadCollection(const std::string& collectionUrl) {
    DavResult<DavCollection> result;
    MultiStatus answer;
    result.status = RequestMultiStatus("PROPFIND", collectionUrl, "0",
                                       PropfindBody(CollectionProperties()), answer);
    if (!result.Ok()) return result;
    for (const DavResponse& response : answer.responses)
        if (SameResource(response.Href(), collectionUrl) &&
            ReadCollectionOf(response, result.value))
            return result;
    result.status = StatusOfHttp(404, collectionUrl);
    result.status.message = "Not a calendar or address book: " + collectionUrl;
    return result;
}

// A Depth 1 PROPFIND of resourcetype and etag. The collection itself, subcollections and responses
// with a non-2xx status are skipped. A response with status 0 counts as found.
DavResult<std::vector<DavMember>> DavClient::ListMembers(const std::string& collectionUrl) {
    DavResult<std::vector<DavMember>> result;
    MultiStatus answer;
    result.status = RequestMultiStatus("PROPFIND", WithSlash(collectionUrl), "1",
                                       PropfindBody({kResourceType, kEtag}), answer);
    if (!result.Ok()) return result;
    for (const DavResponse& response : answer.responses) {
        if (response.Href().empty() || SameResource(response.Href(), collectionUrl) ||
            IsCollection(response))
            continue;
        // A status of 0 is kept as found; any other code outside 200–299 drops the member.
        if (response.status != 0 && (response.status < 200 || response.status >= 300)) continue;
        result.value.push_back({response.Href(), EtagOf(response)});
    }
    return result;
}

// An empty token asks for everything and gives a complete answer. A non-empty one asks only for
// changes since that token.
DavResult<DavChanges> DavClient::SyncCollection(const std::string& collectionUrl,
                                                const std::string& syncToken) {
    DavResult<DavChanges> result;
    const std::string url = WithSlash(collectionUrl);
    MultiStatus answer;
    int http = 0;
    result.status = RequestMultiStatus("REPORT", url, "0", SyncCollectionBody(syncToken, {kEtag}),
                                       answer, &http);
    // A token the server no longer knows (RFC 6578 answers 403 or 409 with valid-sync-token;
    // some say 400 or 412): start again from everything.
    if (!syncToken.empty() && !result.Ok() &&
        (http == 400 || http == 403 || http == 409 || http == 412))
        return SyncCollection(collectionUrl, std::string());
    if (!result.Ok()) {
        // These errors are returned as they are. Any other failure, such as Forbidden, Server or
        // BadAnswer, falls back on the full member listing.
        if (result.status.error == DavError::Authentication ||
            result.status.error == DavError::Network || result.status.error == DavError::Refused ||
            result.status.error == DavError::NotFound)
            return result;
        // No sync-collection on this server: the full listing, and the ctag to tell changes.
        DavResult<std::vector<DavMember>> members = ListMembers(url);
        if (!members.Ok()) return {members.status, {}};
        result = {};
        result.value.changed = std::move(members.value);
        // A complete answer with an empty token: ListServerChanges treats every unlisted record as
        // deleted, and the next run falls back on comparing the ctag.
        result.value.complete = true;
        return result;
    }
    result.value.complete = syncToken.empty();
    result.value.syncToken = answer.syncToken;
    for (const DavResponse& response : answer.responses) {
        if (response.Href().empty()) continue;
        if (SameResource(response.Href(), url)) {
            // A 507 on the collection's own response means the server stopped short.
            // ListServerChanges then asks again from the returned token.
            if (response.status == 507) result.value.truncated = true;
            continue;
        }
        if (response.status == 404 || response.status == 410) {
            // In a complete answer, deletions are implied by absence, so reported 404 and 410
            // members are not listed.
            if (!result.value.complete) result.value.deleted.push_back(response.Href());
            continue;
        }
        if (IsCollection(response)) continue;
        result.value.changed.push_back({response.Href(), EtagOf(response)});
    }
    return result;
}

// Members are asked for in batches of kMultigetBatch. For example, 250 URLs go out as 0–99,
// 100–199 and 200–249. Each found body becomes a resource, and each member the server lacks, or
// leaves unanswered, is listed as missing.
DavResult<DavFetched> DavClient::Fetch(const std::string& collectionUrl, CollectionKind kind,
                                       const std::vector<std::string>& memberUrls) {
    DavResult<DavFetched> result;
    const bool calendar = kind == CollectionKind::Calendar;
    const std::string& report = calendar ? kCalendarMultiget : kAddressBookMultiget;
    const std::string& data = calendar ? kCalendarData : kAddressData;
    for (std::size_t first = 0; first < memberUrls.size(); first += kMultigetBatch) {
        const std::vector<std::string> batch(
            memberUrls.begin() + static_cast<std::ptrdiff_t>(first),
            memberUrls.begin() +
                static_cast<std::ptrdiff_t>(std::min(memberUrls.size(), first + kMultigetBatch)));
        std::vector<std::string> paths;
        for (const std::string& url : batch)
            paths.push_back(PathOf(ResolveUrl(collectionUrl, url)));
        MultiStatus answer;
        int http = 0;
        const DavStatus status =
            RequestMultiStatus("REPORT", WithSlash(collectionUrl), "1",
                               MultigetBody(report, {kEtag, data}, paths), answer, &http);
        if (!status.Ok()) {
            // A batch past the listing limit may still be items each within theirs.
            const bool tooLarge = lastFailure_ == HttpFailure::TooLarge && batch.size() > 1;
            // Only a too-large answer, or 400, 403, 405 or 501, leads to single GETs; any other
            // failure ends the fetch.
            if (!tooLarge && http != 400 && http != 403 && http != 405 && http != 501)
                return {status, {}};
            // No multiget here, or too much in one answer: one GET each.
            for (const std::string& url : batch) {
                DavResult<DavResource> single = Get(ResolveUrl(collectionUrl, url));
                // A member not found by GET is missing. Any other failure ends the whole fetch,
                // dropping the batches already read.
                if (single.status.error == DavError::NotFound)
                    result.value.missing.push_back(url);
                else if (!single.Ok())
                    return {single.status, {}};
                else
                    result.value.resources.push_back(std::move(single.value));
            }
            continue;
        }
        // Each asked URL can be matched once. If two of them compare equal, the later one still
        // unanswered takes the response.
        std::vector<bool> answered(batch.size(), false);
        for (const DavResponse& response : answer.responses) {
            std::size_t index = batch.size();
            for (std::size_t k = 0; k < batch.size(); ++k)
                if (!answered[k] && SameResource(response.Href(), batch[k])) index = k;
            if (index == batch.size()) continue;  // not asked for
            answered[index] = true;
            const DavProperty* body = response.Find(data);
            // A response without the data property counts as missing.
            if (body == nullptr) {
                result.value.missing.push_back(batch[index]);
                continue;
            }
            result.value.resources.push_back(
                {batch[index], EtagOf(response), WithCrlf(body->text)});
        }
        // URLs the server never answered count as missing, which Receive treats as deletions.
        for (std::size_t k = 0; k < batch.size(); ++k)
            if (!answered[k]) result.value.missing.push_back(batch[k]);
    }
    return result;
}

// Only 200 counts as found. The ETag header is kept as sent, weak or not, and the resource is
// named by the URL asked for.
DavResult<DavResource> DavClient::Get(const std::string& memberUrl) {
    const HttpResult reply = Request("GET", memberUrl, {}, {}, kItemAnswerLimit);
    if (!reply.Ok()) return {StatusOfTransport(reply), {}};
    if (reply.response.status != 200) return {StatusOfHttp(reply.response.status, memberUrl), {}};
    DavResult<DavResource> result;
    result.status.httpStatus = 200;
    result.value = {memberUrl, reply.response.Header("ETag"), reply.response.body};
    return result;
}

// 200, 201 and 204 count as success. A weak or absent ETag gives an empty value, after which the
// caller must learn the etag another way.
DavResult<std::string> DavClient::Put(const std::string& memberUrl, CollectionKind kind,
                                      const std::string& body, const HttpHeaders& precondition) {
    HttpHeaders headers = precondition;
    headers.emplace_back("Content-Type", ContentTypeOf(kind));
    const HttpResult reply = Request("PUT", memberUrl, std::move(headers), body, kItemAnswerLimit);
    if (!reply.Ok()) return {StatusOfTransport(reply), {}};
    const int http = reply.response.status;
    if (http != 200 && http != 201 && http != 204) return {StatusOfHttp(http, memberUrl), {}};
    DavResult<std::string> result;
    result.status.httpStatus = http;
    result.value = StrongEtag(reply.response.Header("ETag"));
    return result;
}

DavResult<std::string> DavClient::Create(const std::string& memberUrl, CollectionKind kind,
                                         const std::string& body) {
    // "If-None-Match: *" makes the server refuse to replace an existing member. That refusal
    // arrives as 412, which maps to Conflict.
    return Put(memberUrl, kind, body, {{"If-None-Match", "*"}});
}

DavResult<std::string> DavClient::Update(const std::string& memberUrl, CollectionKind kind,
                                         const std::string& body, const std::string& etag) {
    // With no etag known, no request is sent and Conflict is returned, so the caller takes the
    // server version rather than overwriting it unseen.
    if (etag.empty()) {
        DavResult<std::string> result;
        result.status.error = DavError::Conflict;
        result.status.message = "The item's server version is not known: " + PathOf(memberUrl);
        return result;
    }
    // If the member changed since etag was read, the server answers 412, which maps to Conflict.
    return Put(memberUrl, kind, body, {{"If-Match", etag}});
}

DavStatus DavClient::Remove(const std::string& memberUrl, const std::string& etag) {
    HttpHeaders headers;
    // Without an etag the DELETE is unconditional.
    if (!etag.empty()) headers.emplace_back("If-Match", etag);
    const HttpResult reply = Request("DELETE", memberUrl, std::move(headers), {}, kItemAnswerLimit);
    if (!reply.Ok()) return StatusOfTransport(reply);
    const int http = reply.response.status;
    // 200, 202 and 204 count as removed; any other code is mapped by StatusOfHttp.
    if (http != 200 && http != 202 && http != 204) return StatusOfHttp(http, memberUrl);
    DavStatus status;
    status.httpStatus = http;
    return status;
}

// Calendars are made with MKCALENDAR and address books with MKCOL, each with a body carrying the
// display name. Only 201 counts as success.
DavStatus DavClient::MakeCollection(const std::string& collectionUrl, CollectionKind kind,
                                    const std::string& displayName) {
    const bool calendar = kind == CollectionKind::Calendar;
    const HttpResult reply =
        Request(calendar ? "MKCALENDAR" : "MKCOL", WithSlash(collectionUrl),
                {{"Content-Type", "application/xml; charset=utf-8"}},
                calendar ? MakeCalendarBody(displayName) : MakeAddressBookBody(displayName),
                kItemAnswerLimit);
    if (!reply.Ok()) return StatusOfTransport(reply);
    if (reply.response.status != 201) return StatusOfHttp(reply.response.status, collectionUrl);
    DavStatus status;
    status.httpStatus = 201;
    return status;
}

std::string DavClient::MemberUrlFor(const std::string& collectionUrl, const std::string& uid,
                                    CollectionKind kind) {
    return WithSlash(collectionUrl) + EscapeSegment(uid) +
           (kind == CollectionKind::Calendar ? ".ics" : ".vcf");
}

std::string DavClient::ContentTypeOf(CollectionKind kind) {
    return kind == CollectionKind::Calendar ? "text/calendar; charset=utf-8"
                                            : "text/vcard; charset=utf-8";
}

// Calendar bodies and empty bodies pass through unchanged. A vCard is converted to the version the
// address book was read as supporting.
std::string ResourceBodyFor(const DavCollection& collection, const std::string& body) {
    if (collection.kind != CollectionKind::AddressBook || body.empty()) return body;
    return VCardTextIn(body, VCardVersionNamed(collection.vcardVersion));
}

}  // namespace agendix
