#pragma once
// One HTTP exchange at a time with a calendar or contact server, through libcurl. Certificates
// and host names are always checked; plain http goes only to this machine unless the account
// allows it; redirects stay on the scheme and host they started from, so the password never
// reaches another server. Nothing here logs, and no message carries the password.

#include <string>
#include <utility>
#include <vector>

namespace agendix {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;  // besides the ones the client sets (Authorization, Content-Length)
    std::string body;
    // The most the answer's body may hold once decoded (gzip, deflate); 0: the client's limit.
    std::size_t maxResponseBytes = 0;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;  // of the final answer, after redirects; names as the server sent them
    std::string body;
    std::string url;  // the address that answered, after redirects

    // The first header of that name (any case), or an empty text.
    std::string Header(const std::string& name) const;
};

enum class HttpFailure {
    None,
    BadAddress,        // not an http(s) address the client can use
    PlainHttpRefused,  // plain http to another machine, not allowed for the account
    RedirectRefused,   // a redirect to another scheme or host, or too many of them
    Timeout,
    CannotConnect,  // name not found, connection refused or dropped
    Tls,            // certificate or TLS handshake failure
    TooLarge,       // the answer's body, decoded, passed the size limit
    Other,
};

struct HttpOptions {
    std::string user;  // empty: no authentication
    std::string password;
    bool allowPlainHttp = false;  // plain http to hosts other than this machine
    long connectTimeoutSeconds = 20;
    long timeoutSeconds = 120;  // the whole exchange
    int maxRedirects = 5;
    // The body is taken as it arrives and decoded; past this it is dropped and the exchange ends.
    std::size_t maxResponseBytes = std::size_t{64} << 20;
    std::string caFile;  // extra certificate authority bundle (PEM); empty: the system's
};

struct HttpResult {
    HttpFailure failure = HttpFailure::None;
    std::string message;  // plain words, for the user; empty when the exchange happened
    HttpResponse response;
    bool Ok() const { return failure == HttpFailure::None; }
};

class HttpClient {
  public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Any status the server answers (401, 412, 500...) is a result with failure None: the
    // caller decides what it means.
    HttpResult Send(const HttpRequest& request);

    const HttpOptions& Options() const { return options_; }

  private:
    HttpOptions options_;
    void* handle_ = nullptr;  // the CURL easy handle, reused so connections are kept
};

// "8 MB", "64 KB", "100 bytes": a size limit in words.
std::string SizeInWords(std::size_t bytes);

// True for addresses of this machine: localhost, 127.0.0.0/8 and ::1.
bool IsLoopbackHost(const std::string& host);

// The parts of an http(s) address; false when it is not one.
struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // without brackets for IPv6
    int port = 0;        // the default port of the scheme when the address has none
    std::string path;    // with the query, as written; "/" when empty
};
bool ParseHttpUrl(const std::string& url, UrlParts& parts);

// reference resolved against base (an absolute address); empty when either is unusable.
std::string ResolveUrl(const std::string& base, const std::string& reference);

}  // namespace agendix
