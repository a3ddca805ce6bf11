/*
 * Carries out HTTP exchanges for the sync code through one reused libcurl easy handle, keeping the
 * rules the header promises. Send checks the address and the plain-http rule once, then loops:
 * each pass resets the handle, sets every option again, and runs one exchange. OnBody and OnHeader
 * fill a fresh HttpResponse through a shared Transfer record, and OnBody also enforces the size
 * limit. Redirects are followed by the loop, not by curl, so that each target can be checked with
 * ParseHttpUrl against the first address. The free helpers (URL parsing, loopback test, size text)
 * are also used on their own.
 */
#include "core/sync/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/platform/AsciiCase.h"

namespace agendix {

namespace {

// curl_global_init must run once per process before any easy handle exists; call_once makes that
// hold even when several clients are built on different threads.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns a CURLU for the length of one parse. Get returns an empty text both when a part is missing
// and when curl fails, so callers treat the two alike.
struct UrlHandle {
    CURLU* url = curl_url();
    ~UrlHandle() { curl_url_cleanup(url); }
    std::string Get(CURLUPart part, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
        std::string value(text);
        curl_free(text);
        return value;
    }
};

// Only these codes are followed; 300 and 304 come back to the caller as ordinary answers.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Shared by OnBody and OnHeader for one exchange; tooLarge tells Send that a stopped transfer was
// the limit's doing and not a network fault.
struct Transfer {
    HttpResponse* response = nullptr;
    std::size_t limit = 0;
    bool tooLarge = false;
};

// Receives the body after curl has decoded it (Accept-Encoding is on), so the limit counts decoded
// bytes. Returning a count other than the bytes given makes curl end the transfer with an error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->response->body.size() + bytes > transfer->limit) {
        transfer->tooLarge = true;
        return 0;  // stops the transfer
    }
    // Example: limit 64 MB, body and capacity at 40 MB, a 16 KB chunk arrives; doubling would ask
    // for 80 MB, min caps the reservation at 64 MB.
    std::string& body = transfer->response->body;
    // Grown by doubling as usual, but never past the limit: the last step would otherwise hold
    // twice the limit for a moment.
    if (body.size() + bytes > body.capacity())
        body.reserve(std::min(transfer->limit, std::max(body.capacity() * 2, body.size() + bytes)));
    body.append(data, bytes);
    return bytes;
}

// Called once per header line, status line and final blank line included.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Every answer (an interim 100 included) starts with its status line: keep only the last.
    if (line.rfind("HTTP/", 0) == 0) {
        // A redirect or interim answer's headers must not be mixed into the final answer's list.
        transfer->response->headers.clear();
        return bytes;
    }
    const auto colon = line.find(':');
    // The blank line that ends the headers, or any line without a colon, is skipped.
    if (colon == std::string::npos) return bytes;
    std::string value = line.substr(colon + 1);
    const auto start = value.find_first_not_of(" \t");
    // Example: "Location:  /dav/ \r\n" becomes the pair ("Location", "/dav/"); a value of only
    // spaces becomes empty.
    value = start == std::string::npos ? std::string() : value.substr(start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    transfer->response->headers.emplace_back(line.substr(0, colon), value);
    return bytes;
}

// Sorts curl's codes into the kinds the caller can explain to the user; anything not listed is
// Other.
HttpFailure FailureOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::Timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return HttpFailure::CannotConnect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            return HttpFailure::Tls;
        case CURLE_URL_MALFORMAT:
            return HttpFailure::BadAddress;
        default:
            return HttpFailure::Other;
    }
}

// BadAddress, TooLarge and Other share the last wording; Send writes its own messages for TooLarge
// and the refusals.
std::string Lead(HttpFailure failure, const std::string& host) {
    switch (failure) {
        case HttpFailure::Timeout:
            return "The server " + host + " did not answer in time";
        case HttpFailure::CannotConnect:
            return "Could not reach the server " + host;
        case HttpFailure::Tls:
            return "The secure connection to " + host + " failed";
        default:
            return "The exchange with " + host + " failed";
    }
}

}  // namespace

// Linear, case-insensitive search; the first match wins when a header repeats.
std::string HttpResponse::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (LowerAscii(key) == LowerAscii(name)) return value;
    return {};
}

// Only exact multiples get a larger unit: 64 << 20 gives "64 MB", 2048 gives "2 KB", 1536 gives
// "1536 bytes", 0 gives "0 bytes".
std::string SizeInWords(std::size_t bytes) {
    constexpr std::size_t kKilo = 1024, kMega = kKilo * 1024;
    if (bytes >= kMega && bytes % kMega == 0) return std::to_string(bytes / kMega) + " MB";
    if (bytes >= kKilo && bytes % kKilo == 0) return std::to_string(bytes / kKilo) + " KB";
    return std::to_string(bytes) + " bytes";
}

// Accepts a host with or without IPv6 brackets, so both URL forms and ParseHttpUrl's bare host
// work.
bool IsLoopbackHost(const std::string& host) {
    std::string name = LowerAscii(host);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name == "localhost" || name == "localhost.") return true;
    in_addr v4{};
    // Any address whose first byte is 127, in the form inet_pton accepts.
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Parts are written into parts as they are found, so on false some fields may already be filled.
bool ParseHttpUrl(const std::string& url, UrlParts& parts) {
    UrlHandle handle;
    if (handle.url == nullptr) return false;
    // No guessing of a scheme: "example.com" is not an address here.
    if (curl_url_set(handle.url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    parts.scheme = LowerAscii(handle.Get(CURLUPART_SCHEME));
    if (parts.scheme != "http" && parts.scheme != "https") return false;
    parts.host = handle.Get(CURLUPART_HOST);
    if (parts.host.empty()) return false;
    if (parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    // Lower case so that the redirect check in Send compares hosts without regard to case.
    parts.host = LowerAscii(parts.host);
    const std::string port = handle.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::atoi(port.c_str());
    parts.path = handle.Get(CURLUPART_PATH);
    if (parts.path.empty()) parts.path = "/";
    const std::string query = handle.Get(CURLUPART_QUERY);
    if (!query.empty()) parts.path += "?" + query;
    return true;
}

// Setting a second URL on a handle that already holds one makes curl resolve it against the first,
// so a relative Location like "../x" works.
std::string ResolveUrl(const std::string& base, const std::string& reference) {
    UrlHandle handle;
    if (handle.url == nullptr) return {};
    if (curl_url_set(handle.url, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
    if (curl_url_set(handle.url, CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) return {};
    // The fragment never goes to a server.
    curl_url_set(handle.url, CURLUPART_FRAGMENT, nullptr, 0);
    return handle.Get(CURLUPART_URL);
}

// handle_ stays null when curl_easy_init fails; Send then returns Other instead of crashing.
HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {
    InitCurlOnce();
    handle_ = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

// The scheme and plain-http checks run only on the first address. Later hops must keep its scheme,
// host and port, so the checks hold for every hop.
HttpResult HttpClient::Send(const HttpRequest& request) {
    HttpResult result;
    CURL* curl = static_cast<CURL*>(handle_);
    if (curl == nullptr) {
        result.failure = HttpFailure::Other;
        result.message = "The network library could not start";
        return result;
    }
    UrlParts origin;
    if (!ParseHttpUrl(request.url, origin)) {
        result.failure = HttpFailure::BadAddress;
        result.message = "Not a web address the program can use: it must start with https://";
        return result;
    }
    if (origin.scheme == "http" && !options_.allowPlainHttp && !IsLoopbackHost(origin.host)) {
        result.failure = HttpFailure::PlainHttpRefused;
        result.message = "Plain http to " + origin.host +
                         " would send the password unprotected; use https, or allow plain http "
                         "for this account";
        return result;
    }

    std::string method = request.method;
    std::string body = request.body;
    std::string url = request.url;
    // hop counts the redirects already followed.
    for (int hop = 0;; ++hop) {
        // Clears every option from the last pass but keeps open connections, so each hop starts
        // from known settings.
        curl_easy_reset(curl);
        HttpResponse response;
        const std::size_t limit =
            request.maxResponseBytes != 0 ? request.maxResponseBytes : options_.maxResponseBytes;
        Transfer transfer{&response, limit, false};
        // curl writes into this buffer during perform; it lives for the whole pass, so it outlives
        // that call.
        char errorText[CURL_ERROR_SIZE] = {};

        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are handled below so that each target can be checked before any credentials go
        // to it.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.caFile.empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
        // Keeps curl from using signals for timeouts, which matters when the client runs off the
        // main thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, options_.timeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        // An empty text offers every encoding this libcurl can decode.
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Agendix/" AGENDIX_VERSION);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        // A Content-Length past the limit ends the exchange before any of the body comes; the
        // body's decoded size is watched as it arrives (OnBody), whatever the header said.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
        // Credentials are set on every hop; they only reach another address if that address passed
        // the same-origin check.
        if (!options_.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_USERNAME, options_.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, options_.password.c_str());
        }

        if (method == "GET") {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            // HEAD asks for headers only; no body callback data is expected.
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
            // POSTFIELDS points into the local body, which stays alive until perform returns. PUT
            // and POST always send a body, even an empty one, so the server gets a Content-Length
            // of 0.
            if (!body.empty() || method == "PUT" || method == "POST") {
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(body.size()));
            }
        }

        curl_slist* headers = nullptr;
        bool hasContentType = false;
        for (const auto& [name, value] : request.headers) {
            if (LowerAscii(name) == "content-type") hasContentType = true;
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        }
        // curl would otherwise call a body a form, and wait a second for "100 Continue".
        if (!hasContentType) headers = curl_slist_append(headers, "Content-Type:");
        // An empty "Expect:" removes curl's own Expect header.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

        const CURLcode code = curl_easy_perform(curl);
        // curl only reads the list during perform, so it can be freed right after.
        curl_slist_free_all(headers);

        if (code != CURLE_OK) {
            // The first test covers a body stopped in OnBody; the second covers a Content-Length
            // rejected before any body came.
            if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                result.failure = HttpFailure::TooLarge;
                result.message = "The answer of " + origin.host + " is too large: it passes " +
                                 SizeInWords(limit) + ", the most the program takes in one answer";
            } else {
                result.failure = FailureOf(code);
                result.message = Lead(result.failure, origin.host) + ": " +
                                 (errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
            }
            return result;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        // The address of this hop, so a followed redirect reports where the answer came from.
        response.url = url;

        const std::string location = response.Header("Location");
        // A redirect status without a Location cannot be followed and goes back as an ordinary
        // answer.
        if (!IsRedirect(status) || location.empty()) {
            result.response = std::move(response);
            return result;
        }
        const std::string next = ResolveUrl(url, location);
        UrlParts target;
        // A target on another scheme, host or port is refused before anything is sent to it.
        if (next.empty() || !ParseHttpUrl(next, target) || target.scheme != origin.scheme ||
            target.host != origin.host || target.port != origin.port) {
            result.failure = HttpFailure::RedirectRefused;
            result.message = "The server " + origin.host +
                             " sent the request to another address, which the program does not "
                             "follow: " +
                             (target.host.empty() ? std::string("an unusable address")
                                                  : target.scheme + "://" + target.host);
            return result;
        }
        // With maxRedirects 5, redirects on hops 0 to 4 are followed and a sixth is refused; with
        // 0 the first is refused.
        if (hop + 1 > options_.maxRedirects) {
            result.failure = HttpFailure::RedirectRefused;
            result.message = "The server " + origin.host + " redirected the request too many times";
            return result;
        }
        // Only 303 turns the request into a body-less GET; 301, 302, 307 and 308 repeat the same
        // method, body and headers.
        if (status == 303) {
            method = "GET";
            body.clear();
        }
        url = next;
    }
}

}  // namespace agendix
