#pragma once
// The XML of WebDAV and its calendar and contact extensions: request bodies, and the multistatus
// answers read with libxml2. Names are qualified by namespace, "{DAV:}getetag", so a server may
// pick any prefixes. The reader never loads anything from the network or a file, and refuses
// documents that declare a document type (no server needs one; they are how entity tricks come).

#include <string>
#include <string_view>
#include <vector>

namespace agendix {

inline constexpr std::string_view kDavNamespace = "DAV:";
inline constexpr std::string_view kCalDavNamespace = "urn:ietf:params:xml:ns:caldav";
inline constexpr std::string_view kCardDavNamespace = "urn:ietf:params:xml:ns:carddav";
inline constexpr std::string_view kCalendarServerNamespace = "http://calendarserver.org/ns/";

// "{namespace}local"
std::string QualifiedName(std::string_view ns, std::string_view local);

struct DavProperty {
    std::string name;                     // qualified
    std::string text;                     // all text inside, as sent (not trimmed)
    std::vector<std::string> hrefs;       // the {DAV:}href elements inside, trimmed
    std::vector<std::string> children;    // qualified names of the child elements
    std::vector<std::string> components;  // the name attributes of CalDAV <comp> children
    // The version attributes of CardDAV <address-data-type> children (Xandikos names them
    // <content-type>), e.g. "3.0" and "4.0" of supported-address-data.
    std::vector<std::string> versions;

    std::string TrimmedText() const;
};

struct DavResponse {
    std::vector<std::string> hrefs;  // as sent, trimmed; normally exactly one
    int status = 0;                  // the response's own status line, 0 when it has none
    std::vector<DavProperty> found;  // properties of a 2xx propstat
    std::vector<std::pair<std::string, int>> missing;  // other properties, with their status

    const DavProperty* Find(std::string_view qualifiedName) const;
    std::string Href() const { return hrefs.empty() ? std::string() : hrefs.front(); }
};

struct MultiStatus {
    std::vector<DavResponse> responses;
    std::string syncToken;  // the {DAV:}sync-token of a sync-collection answer
};

// False with a message in plain words when xml is not a multistatus document.
bool ParseMultiStatus(std::string_view xml, MultiStatus& result, std::string& error);

// The qualified names of the conditions in a {DAV:}error body (e.g. "{DAV:}valid-sync-token");
// empty when the body is not one.
std::vector<std::string> ParseDavErrorConditions(std::string_view xml);

// 404 from "HTTP/1.1 404 Not Found"; 0 when unreadable.
int ParseStatusLine(std::string_view line);

std::string EscapeXml(std::string_view text);

// Request bodies. Property names are qualified; namespaces get their usual prefixes.
std::string PropfindBody(const std::vector<std::string>& properties);
std::string SyncCollectionBody(std::string_view syncToken,
                               const std::vector<std::string>& properties);
// report: "{urn:ietf:params:xml:ns:caldav}calendar-multiget" or the CardDAV addressbook-multiget;
// hrefs as the server sent them (paths).
std::string MultigetBody(std::string_view report, const std::vector<std::string>& properties,
                         const std::vector<std::string>& hrefs);
std::string MakeCalendarBody(std::string_view displayName);
std::string MakeAddressBookBody(std::string_view displayName);

// The path of an href or address with its %-escapes decoded and without a trailing "/", for
// comparing two names of the same resource written differently.
std::string ComparablePath(std::string_view hrefOrUrl);

}  // namespace agendix
