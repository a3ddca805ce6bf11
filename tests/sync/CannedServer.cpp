/*
 * Runs a one-thread HTTP responder on a free loopback port for tests. The constructor binds the
 * listener and starts Serve on a background thread. Serve takes one connection at a time: it reads
 * the head up to the blank line, then as many body bytes as Content-Length names, logs the head
 * under the mutex and passes the parsed request to the handler. An empty reply keeps the
 * connection open without answering until shutdown; any other reply is written and the connection
 * closed. Every wait in Serve is a poll of at most 50 ms that rechecks stopping_, which the
 * destructor sets before joining.
 */
#include "CannedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "core/platform/AsciiCase.h"

namespace agendix::testing {

namespace {

// Loops over partial sends until the whole string is written. MSG_NOSIGNAL makes a peer that has
// hung up produce an error return instead of SIGPIPE. Any zero or negative count returns false
// with the rest unsent. An empty string sends nothing and returns true.
bool SendAll(int connection, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t count =
            ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// Lowering the whole head makes the search case-insensitive. The leading CRLF means only a header
// line can match, never the request line. 17 is the length of the searched text, so strtoul starts
// just after the colon and skips any blanks. A missing or unparsable value gives 0, so no body is
// awaited.
std::size_t ContentLength(const std::string& head) {
    const std::string lower = LowerAscii(head);
    const std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

// Wraps the fixed text in a handler that ignores the request and returns the text as the head with
// an empty body. The empty-reply rule of the other constructor then applies, so an empty string
// means never answer.
CannedServer::CannedServer(std::string reply)
    : CannedServer([reply = std::move(reply)](const CannedRequest&) {
          return CannedReply{reply, std::string(), 1};
      }) {}

CannedServer::CannedServer(std::function<CannedReply(const CannedRequest&)> handler)
    : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    // getsockname fills sin_port in network byte order.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

// stopping_ has to be set before the join, because Serve only leaves its loops once it sees it.
// The listener is closed only after the thread has ended.
CannedServer::~CannedServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string CannedServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> CannedServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void CannedServer::Serve() {
    std::vector<int> silent;  // connections held open without an answer
    // Connections are served one at a time: the next accept waits until this one is answered or
    // set aside.
    while (!stopping_) {
        pollfd wait{listener_, POLLIN, 0};
        // The 50 ms timeout lets the loop recheck stopping_ while no client connects.
        if (::poll(&wait, 1, 50) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string received;
        char buffer[4096];
        // Reads until the blank line that ends the head. A peer that closes or fails ends the read
        // early with whatever has arrived.
        while (received.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd data{connection, POLLIN, 0};
            if (::poll(&data, 1, 50) <= 0) continue;
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            received.append(buffer, static_cast<std::size_t>(count));
        }
        CannedRequest request;
        // Without a blank line headEnd is npos, so all received text becomes the head and the body
        // stays empty.
        const std::size_t headEnd = received.find("\r\n\r\n");
        request.head = received.substr(0, headEnd);
        if (headEnd != std::string::npos) {
            request.body = received.substr(headEnd + 4);
            // Body bytes that arrived with the head count toward Content-Length. For example, with
            // a length of 100 and 30 bytes already read, the loop reads on until at least 100 are
            // held.
            const std::size_t length = ContentLength(request.head);
            while (request.body.size() < length && !stopping_) {
                pollfd data{connection, POLLIN, 0};
                if (::poll(&data, 1, 50) <= 0) continue;
                const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
                if (count <= 0) break;
                request.body.append(buffer, static_cast<std::size_t>(count));
            }
        }
        // Splits the request line at spaces: "PROPFIND /caldav.php/ HTTP/1.1" gives method
        // PROPFIND and path /caldav.php/. A head without a space leaves the path empty.
        const std::size_t space = request.head.find(' ');
        request.method = request.head.substr(0, space);
        if (space != std::string::npos)
            request.path =
                request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
        {
            // The head is logged under mutex_ before the handler runs, because Requests() reads
            // the log from the test's thread.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request.head);
        }
        const CannedReply reply = handler_(request);
        // Silent connections stay open until Serve ends, so the client meets a server that never
        // answers rather than a closed connection.
        if (reply.head.empty() && reply.body.empty()) {
            silent.push_back(connection);
            continue;
        }
        // The body goes out repeat times, and only if the head was sent. An empty body sends
        // nothing further. For example, a 1 MiB body with repeat 300 streams 300 MiB while one
        // copy is held.
        if (SendAll(connection, reply.head))
            for (std::size_t k = 0; k < reply.repeat && !reply.body.empty(); ++k)
                if (!SendAll(connection, reply.body)) break;
        ::close(connection);
    }
    // Connections that were held silent are closed only at shutdown.
    for (const int connection : silent) ::close(connection);
}

}  // namespace agendix::testing
