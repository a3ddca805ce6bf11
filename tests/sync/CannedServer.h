#pragma once
// A loopback HTTP server that answers every request with one fixed reply, or with what a
// handler makes of the request, for the faults no real calendar server shows on demand:
// redirects elsewhere, silence, broken XML, 500, answers of hundreds of megabytes.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace agendix::testing {

struct CannedRequest {
    std::string method;
    std::string path;
    std::string head;  // request line and headers
    std::string body;  // as long as its Content-Length
};

struct CannedReply {
    std::string head;  // status line and headers with the blank line after them; the start of
                       // the whole answer when body is empty
    std::string body;  // sent repeat times after head, without ever being whole in memory
    std::size_t repeat = 1;
};

class CannedServer {
  public:
    // reply: the whole answer, status line to body; empty: accept and never answer.
    explicit CannedServer(std::string reply);
    // An empty reply (head and body): accept and never answer.
    explicit CannedServer(std::function<CannedReply(const CannedRequest&)> handler);
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/") const;
    // The head of every request received (request line and headers).
    std::vector<std::string> Requests() const;

  private:
    void Serve();

    std::function<CannedReply(const CannedRequest&)> handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace agendix::testing
