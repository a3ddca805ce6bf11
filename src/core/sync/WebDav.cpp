/*
 * Reads WebDAV, CalDAV and CardDAV XML answers with libxml2 into plain structs, and writes the
 * request bodies the client sends. Parsing goes through ReadDocument, which refuses document
 * types, then walks the tree comparing elements by namespace and local name; property names take
 * the form "{namespace}local". Request bodies are built as text with the fixed prefixes of
 * Prefixes declared on the root element, so Prefixed can turn each qualified name into a prefixed
 * one. ComparablePath reduces hrefs and addresses to one form so a member matches however the
 * server wrote it.
 */
#include "core/sync/WebDav.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <mutex>

namespace agendix {

namespace {

// libxml2's global parser setup runs once per process, on whichever thread first reads an answer.
void InitXmlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// An element without a namespace gives an empty one, as in "{}name".
std::string NameOf(const xmlNode* node) {
    const char* ns = node->ns != nullptr && node->ns->href != nullptr
                         ? reinterpret_cast<const char*>(node->ns->href)
                         : "";
    return QualifiedName(ns, reinterpret_cast<const char*>(node->name));
}

// Text, comment and other non-element nodes never match; an element with no namespace matches only
// an empty ns.
bool Is(const xmlNode* node, std::string_view ns, std::string_view local) {
    if (node->type != XML_ELEMENT_NODE) return false;
    const std::string_view name(reinterpret_cast<const char*>(node->name));
    const std::string_view space =
        node->ns != nullptr && node->ns->href != nullptr
            ? std::string_view(reinterpret_cast<const char*>(node->ns->href))
            : std::string_view();
    return name == local && space == ns;
}

// xmlNodeGetContent joins the text of the node and all its descendants into a new copy, which must
// be released with xmlFree.
std::string TextOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// Empty or all-blank text gives an empty string.
std::string Trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// Parses without the network, without loading or substituting external entities.
Doc ReadDocument(std::string_view xml, std::string& error) {
    InitXmlOnce();
    // xmlReadMemory takes the size as an int, so larger answers are refused before the cast.
    if (xml.size() > static_cast<std::size_t>(INT32_MAX)) {
        error = "The server's answer is too large to read";
        return nullptr;
    }
    Doc doc(xmlReadMemory(
        xml.data(), static_cast<int>(xml.size()), "answer.xml", nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
    // NOERROR and NOWARNING keep libxml2 from printing; the reason is taken from its last recorded
    // error instead.
    if (!doc) {
        const xmlError* last = xmlGetLastError();
        error = "The server's answer is not well-formed XML";
        if (last != nullptr && last->message != nullptr) {
            error += " (line " + std::to_string(last->line) + ": " + Trim(last->message) + ")";
        }
        return nullptr;
    }
    // Any internal or external subset is refused outright, so no entity a document type declares
    // is ever expanded.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        error = "The server's answer declares a document type, which the program does not read";
        return nullptr;
    }
    return doc;
}

// Keeps the whole text and the names of all direct child elements, and reads three child kinds
// further: DAV hrefs (trimmed), CalDAV comp names, and the version attribute of the two CardDAV
// type elements.
void ReadProperty(const xmlNode* node, DavProperty& property) {
    property.name = NameOf(node);
    property.text = TextOf(node);
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        property.children.push_back(NameOf(child));
        if (Is(child, kDavNamespace, "href")) property.hrefs.push_back(Trim(TextOf(child)));
        if (Is(child, kCalDavNamespace, "comp")) {
            xmlChar* name = xmlGetProp(child, reinterpret_cast<const xmlChar*>("name"));
            if (name != nullptr) {
                property.components.emplace_back(reinterpret_cast<const char*>(name));
                xmlFree(name);
            }
        }
        if (Is(child, kCardDavNamespace, "address-data-type") ||
            Is(child, kCardDavNamespace, "content-type")) {
            xmlChar* version = xmlGetProp(child, reinterpret_cast<const xmlChar*>("version"));
            if (version != nullptr) {
                property.versions.push_back(Trim(reinterpret_cast<const char*>(version)));
                xmlFree(version);
            }
        }
    }
}

// A response may carry several hrefs and a status of its own; properties come from each propstat,
// whose status decides which list they join.
void ReadResponse(const xmlNode* node, DavResponse& response) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (Is(child, kDavNamespace, "href")) {
            response.hrefs.push_back(Trim(TextOf(child)));
        } else if (Is(child, kDavNamespace, "status")) {
            response.status = ParseStatusLine(TextOf(child));
        } else if (Is(child, kDavNamespace, "propstat")) {
            // A propstat without a status element keeps 0, so its properties all go to missing.
            int status = 0;
            std::vector<DavProperty> properties;
            for (const xmlNode* part = child->children; part != nullptr; part = part->next) {
                if (Is(part, kDavNamespace, "status")) {
                    status = ParseStatusLine(TextOf(part));
                } else if (Is(part, kDavNamespace, "prop")) {
                    for (const xmlNode* item = part->children; item != nullptr; item = item->next) {
                        if (item->type != XML_ELEMENT_NODE) continue;
                        properties.emplace_back();
                        ReadProperty(item, properties.back());
                    }
                }
            }
            for (DavProperty& property : properties) {
                // Only 2xx counts as found: under "HTTP/1.1 404 Not Found" each property goes to
                // missing as its name with 404.
                if (status >= 200 && status < 300)
                    response.found.push_back(std::move(property));
                else
                    response.missing.emplace_back(property.name, status);
            }
        }
    }
}

// The prefix for each namespace the bodies use, built on first use as a function-local static.
const std::map<std::string, std::string, std::less<>>& Prefixes() {
    static const std::map<std::string, std::string, std::less<>> prefixes = {
        {std::string(kDavNamespace), "d"},
        {std::string(kCalDavNamespace), "c"},
        {std::string(kCardDavNamespace), "card"},
        {std::string(kCalendarServerNamespace), "cs"},
    };
    return prefixes;
}

// "{ns}local" -> "prefix:local", the prefix declared in the root element.
std::string Prefixed(std::string_view qualified) {
    const auto close = qualified.find('}');
    if (qualified.empty() || qualified.front() != '{' || close == std::string_view::npos)
        return "d:" + std::string(qualified);
    const std::string_view ns = qualified.substr(1, close - 1);
    const auto found = Prefixes().find(ns);
    // A namespace with no prefix here falls back to "d", the DAV prefix.
    const std::string prefix = found != Prefixes().end() ? found->second : "d";
    return prefix + ":" + std::string(qualified.substr(close + 1));
}

// Declares every prefix on the root element, whether the body uses it or not.
std::string Declarations() {
    std::string text;
    for (const auto& [ns, prefix] : Prefixes()) text += " xmlns:" + prefix + "=\"" + ns + "\"";
    return text;
}

std::string PropElements(const std::vector<std::string>& properties) {
    std::string text = "<d:prop>";
    for (const std::string& property : properties) text += "<" + Prefixed(property) + "/>";
    return text + "</d:prop>";
}

// -1 for any character that is not a hex digit, which ComparablePath takes as a literal percent
// sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The key form used for every property name: ns "urn:x" and local "a" give "{urn:x}a".
std::string QualifiedName(std::string_view ns, std::string_view local) {
    std::string name = "{";
    name += ns;
    name += "}";
    name += local;
    return name;
}

std::string DavProperty::TrimmedText() const {
    return Trim(text);
}

// First match only, and only among the properties the server returned with a 2xx status.
const DavProperty* DavResponse::Find(std::string_view qualifiedName) const {
    for (const DavProperty& property : found)
        if (property.name == qualifiedName) return &property;
    return nullptr;
}

// Takes the three characters after the first space: "HTTP/1.1 207 Multi-Status" gives 207; no
// space, too few characters or a non-digit there gives 0.
int ParseStatusLine(std::string_view line) {
    const std::string text = Trim(line);
    const auto space = text.find(' ');
    if (space == std::string::npos || text.size() < space + 4) return 0;
    int status = 0;
    for (std::size_t k = space + 1; k < space + 4; ++k) {
        if (text[k] < '0' || text[k] > '9') return 0;
        status = status * 10 + (text[k] - '0');
    }
    return status;
}

bool ParseMultiStatus(std::string_view xml, MultiStatus& result, std::string& error) {
    // The result is reset first, so after a failure it holds nothing.
    result = MultiStatus{};
    Doc doc = ReadDocument(xml, error);
    if (!doc) return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !Is(root, kDavNamespace, "multistatus")) {
        error = "The server's answer is not a WebDAV multistatus";
        return false;
    }
    // Only direct children of the root are read; responses keep their document order.
    for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (Is(child, kDavNamespace, "response")) {
            result.responses.emplace_back();
            ReadResponse(child, result.responses.back());
        } else if (Is(child, kDavNamespace, "sync-token")) {
            result.syncToken = Trim(TextOf(child));
        }
    }
    return true;
}

// The names of the root's child elements, such as a failed precondition; an answer that is not XML
// or not a DAV error element gives an empty list.
std::vector<std::string> ParseDavErrorConditions(std::string_view xml) {
    std::vector<std::string> conditions;
    std::string ignored;
    Doc doc = ReadDocument(xml, ignored);
    if (!doc) return conditions;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !Is(root, kDavNamespace, "error")) return conditions;
    for (const xmlNode* child = root->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) conditions.push_back(NameOf(child));
    return conditions;
}

// Escapes the four characters that can break element text or a double-quoted attribute; other
// characters, apostrophes included, pass as they are.
std::string EscapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string PropfindBody(const std::vector<std::string>& properties) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:propfind" + Declarations() + ">" +
           PropElements(properties) + "</d:propfind>";
}

// An empty token is sent as an empty sync-token element, which under RFC 6578 asks for the whole
// collection; sync-level 1 asks for direct members only.
std::string SyncCollectionBody(std::string_view syncToken,
                               const std::vector<std::string>& properties) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:sync-collection" + Declarations() +
           "><d:sync-token>" + EscapeXml(syncToken) +
           "</d:sync-token><d:sync-level>1</d:sync-level>" + PropElements(properties) +
           "</d:sync-collection>";
}

// report is a qualified name such as a CalDAV or CardDAV multiget; it becomes the prefixed root
// element, followed by the prop list and one escaped href per member in the given order.
std::string MultigetBody(std::string_view report, const std::vector<std::string>& properties,
                         const std::vector<std::string>& hrefs) {
    const std::string element = Prefixed(report);
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + element + Declarations() +
                       ">" + PropElements(properties);
    for (const std::string& href : hrefs) body += "<d:href>" + EscapeXml(href) + "</d:href>";
    return body + "</" + element + ">";
}

// The new calendar is declared to hold events (VEVENT) only.
std::string MakeCalendarBody(std::string_view displayName) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<c:mkcalendar" + Declarations() +
           "><d:set><d:prop><d:displayname>" + EscapeXml(displayName) +
           "</d:displayname><c:supported-calendar-component-set><c:comp name=\"VEVENT\"/>"
           "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>";
}

// An extended MKCOL that sets both the collection and the CardDAV addressbook resource types
// together with the display name.
std::string MakeAddressBookBody(std::string_view displayName) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:mkcol" + Declarations() +
           "><d:set><d:prop><d:resourcetype><d:collection/><card:addressbook/></d:resourcetype>"
           "<d:displayname>" +
           EscapeXml(displayName) + "</d:displayname></d:prop></d:set></d:mkcol>";
}

std::string ComparablePath(std::string_view hrefOrUrl) {
    std::string_view path = hrefOrUrl;
    // Drop "scheme://host[:port]" when the href is a whole address.
    const auto scheme = path.find("://");
    if (scheme != std::string_view::npos && path.find('/') > scheme) {
        const auto slash = path.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
    }
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t k = 0; k < path.size(); ++k) {
        // A percent sign is decoded only when two hex digits follow; "%zz" or one near the end
        // stays as written. An encoded slash decodes to a slash like any other byte.
        if (path[k] == '%' && k + 2 < path.size() && HexValue(path[k + 1]) >= 0 &&
            HexValue(path[k + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(path[k + 1]) * 16 + HexValue(path[k + 2]));
            k += 2;
        } else {
            decoded += path[k];
        }
    }
    while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

}  // namespace agendix
