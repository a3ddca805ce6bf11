// The rules that keep a password safe and a sync from hanging: plain http only to this machine,
// redirects only within the same server, time limits, and answers that cannot be read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CannedServer.h"
#include "RadicaleServer.h"
#include "core/sync/DavClient.h"
#include "core/sync/HttpClient.h"
#include "core/sync/SyncEngine.h"

namespace agendix::testing {
namespace {

// Builds a whole HTTP/1.1 answer for a CannedServer. Each header in headers must end in CRLF,
// Content-Length is counted from the body, and Connection: close ends the exchange; Reply("200
// OK", "", "arrived") gives a length of 7.
std::string Reply(const std::string& statusLine, const std::string& headers,
                  const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Lookalikes that start with a loopback name, such as localhost.example.com or
// 127.0.0.1.example.com, must not pass. The whole 127.x.x.x range, any letter case of localhost,
// and IPv6 ::1 with or without brackets or in its long form do pass; the empty host does not.
TEST(HttpAddresses, LoopbackHostsAreTheOnlyOnesForPlainHttp) {
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.255.3.4", true},
        {"::1", true},
        {"[::1]", true},
        {"0:0:0:0:0:0:0:1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"::2", false},
        {"localhost.example.com", false},
        {"127.0.0.1.example.com", false},
        {"example.com", false},
        {"", false},
    };
    // The host is streamed on failure so the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(HttpAddresses, PlainHttpToAnotherMachineIsRefusedBeforeAnyConnection) {
    for (const char* url : {"http://192.0.2.1/dav/", "http://example.com/", "http://[2001:db8::1]/",
                            "http://127.0.0.1.example.com/", "HTTP://Example.COM:8080/x"}) {
        DavAccount account;
        account.url = url;
        account.user = "alice";
        account.password = "wonder land";
        // FindCollections is the first step of account setup, so a Refused status here means the
        // request was stopped before it went out with the password.
        const DavResult<std::vector<DavCollection>> found = DavClient(account).FindCollections();
        EXPECT_EQ(found.status.error, DavError::Refused) << url;
        EXPECT_NE(found.status.message.find("Plain http to "), std::string::npos)
            << found.status.message;
        // The message names the address but must not carry any part of the password.
        EXPECT_EQ(found.status.message.find("wonder"), std::string::npos);
    }
    // Another scheme, or a URL with no scheme at all, fails in HttpClient itself as BadAddress.
    for (const char* url : {"ftp://example.com/", "file:///etc/passwd", "example.com", ""}) {
        HttpClient http(HttpOptions{});
        HttpRequest request;
        request.url = url;
        EXPECT_EQ(http.Send(request).failure, HttpFailure::BadAddress) << url;
    }
}

TEST(HttpAddresses, PlainHttpElsewhereGoesOutOnlyWhenTheAccountAllowsIt) {
    HttpOptions options;
    options.allowPlainHttp = true;
    // A short connect limit keeps the test quick. Either failure is accepted because whether the
    // unanswered address times out or is rejected depends on the machine's network.
    options.connectTimeoutSeconds = 1;
    HttpClient http(options);
    HttpRequest request;
    request.url = "http://192.0.2.1/dav/";  // a documentation address: nobody answers
    const HttpResult result = http.Send(request);
    EXPECT_TRUE(result.failure == HttpFailure::Timeout ||
                result.failure == HttpFailure::CannotConnect)
        << result.message;
}

TEST(HttpRedirects, AreFollowedOnTheSameServerOnly) {
    // The redirect locations below point at this server, and it must never be asked anything.
    CannedServer target(Reply("200 OK", "", "arrived"));
    struct Case {
        const char* what;
        std::string location;
        HttpFailure failure;
    };
    // Each location uses the target's port, which is not the redirector's own, so every case
    // leaves the redirector's server and must be refused before the target is contacted.
    const std::string otherHost = "http://localhost:" + std::to_string(target.Port()) + "/";
    const Case cases[] = {
        {"another host", otherHost, HttpFailure::RedirectRefused},
        {"another scheme", "https://127.0.0.1:" + std::to_string(target.Port()) + "/",
         HttpFailure::RedirectRefused},
        {"another port", "http://127.0.0.1:" + std::to_string(target.Port()) + "/",
         HttpFailure::RedirectRefused},
        {"a scheme the client never speaks", "file:///etc/passwd", HttpFailure::RedirectRefused},
    };
    for (const Case& c : cases) {
        // A fresh redirector per case answers with a 302 whose Location is the case's URL.
        CannedServer redirector(Reply("302 Found", "Location: " + c.location + "\r\n", ""));
        HttpOptions options;
        // Credentials are set so that the checks on the message and on the target's empty request
        // list have a password to look for.
        options.user = "alice";
        options.password = "wonder land";
        HttpClient http(options);
        HttpRequest request;
        request.method = "PROPFIND";
        request.url = redirector.Url("/.well-known/caldav");
        const HttpResult result = http.Send(request);
        EXPECT_EQ(result.failure, c.failure) << c.what;
        EXPECT_EQ(result.message.find("wonder"), std::string::npos) << result.message;
    }
    // The password never reached the other server.
    EXPECT_TRUE(target.Requests().empty());

    // Within the same server the request keeps its method, up to the limit.
    CannedServer loop(Reply("308 Permanent Redirect", "Location: /again\r\n", ""));
    // The loop server sends every request to /again on itself. The 308 must keep PROPFIND rather
    // than turn it into GET, and after the fifth redirect the client gives up with
    // RedirectRefused.
    HttpClient http(HttpOptions{});
    HttpRequest request;
    request.method = "PROPFIND";
    request.url = loop.Url("/start");
    const HttpResult looped = http.Send(request);
    EXPECT_EQ(looped.failure, HttpFailure::RedirectRefused);
    const std::vector<std::string> seen = loop.Requests();
    ASSERT_EQ(seen.size(), 6u);  // the request and 5 redirects
    // Each recorded request starts with its request line; cutting at the first CRLF compares just
    // method, path and version.
    EXPECT_EQ(seen[0].substr(0, seen[0].find("\r\n")), "PROPFIND /start HTTP/1.1");
    EXPECT_EQ(seen[5].substr(0, seen[5].find("\r\n")), "PROPFIND /again HTTP/1.1");
}

TEST(HttpFaults, ASilentServerTimesOut) {
    // An empty reply leaves the server silent, so only the one-second limit ends the request.
    CannedServer silent("");
    HttpOptions options;
    options.timeoutSeconds = 1;
    HttpClient http(options);
    HttpRequest request;
    request.url = silent.Url();
    const HttpResult result = http.Send(request);
    EXPECT_EQ(result.failure, HttpFailure::Timeout);
    // rfind with position 0 is a starts-with test: it returns 0 only when the message begins with
    // the text.
    EXPECT_EQ(result.message.rfind("The server 127.0.0.1 did not answer in time", 0), 0u)
        << result.message;
}

TEST(HttpFaults, ABrokenAnswerIsAClearErrorNotACrash) {
    struct Case {
        const char* what;
        std::string reply;
        DavError error;
        const char* message;  // the start of it
    };
    // Every XML case is a 207 with an XML content type, so it gets past the status check and
    // reaches the parser.
    const std::string xml = "Content-Type: application/xml\r\n";
    // Both entity cases are refused for declaring a document type at all, whatever the entities
    // hold. A 200 is out of place for a listing, where a multistatus comes with 207, so it counts
    // as a server error.
    const Case cases[] = {
        {"malformed XML", Reply("207 Multi-Status", xml, "<d:multistatus xmlns:d=\"DAV:\"><d:resp"),
         DavError::BadAnswer, "The server's answer is not well-formed XML (line 1"},
        {"not a multistatus", Reply("207 Multi-Status", xml, "<html><body>hi</body></html>"),
         DavError::BadAnswer, "The server's answer is not a WebDAV multistatus"},
        {"an entity bomb",
         Reply("207 Multi-Status", xml,
               "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
               "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><d:multistatus xmlns:d=\"DAV:\">&b;"
               "</d:multistatus>"),
         DavError::BadAnswer, "The server's answer declares a document type"},
        {"an external entity",
         Reply("207 Multi-Status", xml,
               "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
               "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>&x;</d:href></d:response>"
               "</d:multistatus>"),
         DavError::BadAnswer, "The server's answer declares a document type"},
        {"a server failure", Reply("500 Internal Server Error", "", "boom"), DavError::Server,
         "The server 127.0.0.1 failed (status 500)"},
        {"a status out of place", Reply("200 OK", "", "<html/>"), DavError::Server,
         "The server 127.0.0.1 gave an unexpected answer (status 200)"},
        {"garbage instead of HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", DavError::Network,
         "The exchange with 127.0.0.1 failed"},
    };
    // Each case gets its own server; the status is matched by error kind and by message prefix.
    for (const Case& c : cases) {
        CannedServer server(c.reply);
        DavAccount account;
        account.url = server.Url("/cal/");
        const DavResult<std::vector<DavMember>> members =
            DavClient(account).ListMembers(account.url);
        EXPECT_EQ(members.status.error, c.error) << c.what << ": " << members.status.message;
        EXPECT_EQ(members.status.message.rfind(c.message, 0), 0u)
            << c.what << ": " << members.status.message;
    }
}

TEST(HttpFaults, AnAnswerPastTheSizeLimitIsRefused) {
    // A 5000-byte body against a 4096-byte limit; the message states the limit in KB, so 4096
    // bytes shows as 4 KB.
    CannedServer server(Reply("200 OK", "", std::string(5000, 'x')));
    HttpOptions options;
    options.maxResponseBytes = 4096;
    HttpClient http(options);
    HttpRequest request;
    request.url = server.Url();
    const HttpResult result = http.Send(request);
    EXPECT_EQ(result.failure, HttpFailure::TooLarge);
    EXPECT_EQ(result.message,
              "The answer of 127.0.0.1 is too large: it passes 4 KB, the most the program takes "
              "in one answer");
}

// 200 MB of a multistatus that never ends, in 1 MB pieces.
constexpr std::size_t kHugeSize = std::size_t{200} << 20;
// Built once: exactly 1 MiB of repeated response elements. The loop overshoots, and resize cuts
// back to 1,048,576 bytes, which may split the last element; nothing closes the multistatus.
const std::string& MegabyteOfResponses() {
    static const std::string piece = [] {
        std::string text;
        while (text.size() < (std::size_t{1} << 20))
            text +=
                "<d:response><d:href>/cal/a.ics</d:href><d:propstat><d:prop><d:getetag>\"1\""
                "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                "</d:response>\n";
        text.resize(std::size_t{1} << 20, ' ');
        return text;
    }();
    return piece;
}

// The same 200 MB gzipped to about 5 MB (made once with Python's zlib: the program links none).
const std::string& HugeGzip() {
    // Made once per test run: the script is written into a scratch folder, run by python3 in a
    // forked child, and its output file is read back whole. A failed run leaves an empty string,
    // which the size assertions in the test then reject.
    static const std::string data = [] {
        ScratchFolder folder;
        const std::string script = folder.Path() + "/gzip.py";
        const std::string out = folder.Path() + "/huge.gz";
        std::ofstream(script) << R"(import random, sys, zlib
random.seed(7)
# One letter in 40 drawn at random: about 40 to 1, as a real answer compresses.
piece = bytearray(b" " * (1 << 20))
for k in range(0, len(piece), 40):
    piece[k] = random.choice(b"abcdefghijklmnopqrstuvwxyz")
head = b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">'
gz = zlib.compressobj(6, zlib.DEFLATED, 31)
with open(sys.argv[1], "wb") as f:
    f.write(gz.compress(head))
    for _ in range(200):
        f.write(gz.compress(bytes(piece)))
    f.write(gz.flush())
)";
        // Fork and exec pass the script and output paths as arguments with no shell. If exec
        // fails, the child leaves with _exit, which skips the cleanup it inherited from the
        // parent.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/usr/bin/python3", "python3", script.c_str(), out.c_str(), nullptr);
            ::_exit(127);
        }
        // waitpid blocks until the child ends, so the file is complete before it is read.
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream in(out, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }();
    return data;
}

// Builds the head of a huge answer and adds the blank line that closes it last. With gzip the
// whole compressed file is the body. Otherwise the 1 MiB piece is set to repeat 200 times
// (209,715,200 / 1,048,576). withLength false drops Content-Length, so the client learns the size
// only while reading.
CannedReply HugeReply(const std::string& status, bool gzip, bool withLength) {
    CannedReply reply;
    reply.head =
        "HTTP/1.1 " + status + "\r\nContent-Type: application/xml\r\nConnection: close\r\n";
    if (gzip) {
        reply.head += "Content-Encoding: gzip\r\n";
        if (withLength)
            reply.head += "Content-Length: " + std::to_string(HugeGzip().size()) + "\r\n";
        reply.body = HugeGzip();
    } else {
        if (withLength) reply.head += "Content-Length: " + std::to_string(kHugeSize) + "\r\n";
        reply.body = MegabyteOfResponses();
        reply.repeat = kHugeSize / reply.body.size();
    }
    reply.head += "\r\n";
    return reply;
}

TEST(HttpAnswerLimits, AHugeOrExplodingAnswerIsRefusedNamingTheServerAndTheLimit) {
    // The compressed file must stay between 3 and 8 MiB. That keeps it under the 8 MB item limit,
    // so only its expanded size can pass that limit, which is what the gzip cases test.
    const std::string gzip = HugeGzip();
    ASSERT_GT(gzip.size(), std::size_t{3} << 20);
    ASSERT_LT(gzip.size(), std::size_t{8} << 20);
    struct Case {
        const char* what;
        bool gzip;
        bool withLength;
        bool listing;  // a listing (64 MB at most), else one item (8 MB)
    };
    const Case cases[] = {
        {"a 200 MB listing", false, true, true},
        {"a 200 MB listing without its length", false, false, true},
        {"a 5 MB gzip that expands to a 200 MB listing", true, true, true},
        {"a 200 MB item", false, true, false},
        {"a 200 MB item without its length", false, false, false},
        {"a 5 MB gzip that expands to a 200 MB item", true, false, false},
    };
    for (const Case& c : cases) {
        // The handler captures the case by reference; the server is rebuilt on each pass, so it
        // never outlives c.
        CannedServer server([&](const CannedRequest&) {
            return HugeReply(c.listing ? "207 Multi-Status" : "200 OK", c.gzip, c.withLength);
        });
        DavAccount account;
        account.url = server.Url("/cal/");
        DavClient client(account);
        // A listing goes through ListMembers and an item through Get. The two limits are 64 MB and
        // 8 MB, and the message must name the one that applied.
        const DavStatus status = c.listing ? client.ListMembers(account.url).status
                                           : client.Get(server.Url("/cal/a.ics")).status;
        EXPECT_FALSE(status.Ok()) << c.what;
        EXPECT_EQ(status.message, std::string("The answer of 127.0.0.1 is too large: it passes ") +
                                      (c.listing ? "64 MB" : "8 MB") +
                                      ", the most the program takes in one answer")
            << c.what;
    }
}

TEST(HttpAnswerLimits, ABatchPastTheListingLimitIsFetchedItemByItem) {
    // Any REPORT gets the 200 MB listing. Any other request gets a small vCard whose UID is its
    // own path, so the test can tell which request produced which body.
    CannedServer server([](const CannedRequest& request) {
        if (request.method == "REPORT") return HugeReply("207 Multi-Status", false, true);
        const std::string card =
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + request.path + "\r\nFN:A\r\nEND:VCARD\r\n";
        // The whole answer sits in head, with an empty body sent once.
        return CannedReply{"HTTP/1.1 200 OK\r\nETag: \"1\"\r\nContent-Length: " +
                               std::to_string(card.size()) + "\r\nConnection: close\r\n\r\n" + card,
                           "", 1};
    });
    DavAccount account;
    account.url = server.Url("/book/");
    DavClient client(account);
    // With two members the batch answer passes the listing limit, yet the fetch succeeds, and
    // b.vcf comes back with its own UID.
    const DavResult<DavFetched> fetched =
        client.Fetch(account.url, CollectionKind::AddressBook,
                     {server.Url("/book/a.vcf"), server.Url("/book/b.vcf")});
    ASSERT_TRUE(fetched.Ok()) << fetched.status.message;
    ASSERT_EQ(fetched.value.resources.size(), 2u);
    EXPECT_TRUE(fetched.value.resources[1].body.find("UID:/book/b.vcf") != std::string::npos);
    // One item alone past its limit is refused as before.
    const DavResult<DavFetched> one =
        client.Fetch(account.url, CollectionKind::AddressBook, {server.Url("/book/a.vcf")});
    // With a single URL, the same oversized answer ends the fetch in failure.
    EXPECT_FALSE(one.Ok());
}

// A local side with nothing in it. Every write succeeds with defaults and conflict copies are
// refused, so the sync run below can fail only on the server's answer.
class NoRecords : public LocalCollection {
  public:
    std::vector<LocalEntry> List() override { return {}; }
    std::string Get(const std::string&) override { return {}; }
    LocalWrite Put(const std::string&, const std::string&) override { return {}; }
    bool Remove(const std::string&) override { return true; }
    bool KeepConflictCopy(const std::string&, const std::string&) override { return false; }
};

TEST(HttpAnswerLimits, AccountSetupAndSyncFailOnAnExplodingAnswer) {
    CannedServer server(
        [](const CannedRequest&) { return HugeReply("207 Multi-Status", true, true); });
    DavAccount account;
    account.url = server.Url("/dav/");
    DavClient client(account);
    // Account setup meets a gzip answer that expands past the 64 MB listing limit and must return
    // no collections at all, not a partial list.
    const DavResult<std::vector<DavCollection>> found = client.FindCollections();
    EXPECT_FALSE(found.Ok());
    EXPECT_TRUE(found.value.empty());
    EXPECT_NE(found.status.message.find("127.0.0.1 is too large: it passes 64 MB"),
              std::string::npos)
        << found.status.message;

    ScratchFolder folder;
    NoRecords local;
    SyncTarget target;
    target.collection.url = server.Url("/dav/cal/");
    // The target holds a sync token and receives new items, so the run asks the server for changes
    // and meets the same answer.
    target.collection.syncToken = "http://example.com/ns/sync/1";
    target.local = &local;
    target.receivesNew = true;
    const std::vector<CollectionReport> reports =
        SyncEngine(client, SyncStateFile(SyncStateFile::PathIn(folder.Path()))).Run({target});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].Ok());
    EXPECT_NE(reports[0].error.find("127.0.0.1 is too large: it passes 64 MB"), std::string::npos)
        << reports[0].Summary();
}

}  // namespace
}  // namespace agendix::testing
