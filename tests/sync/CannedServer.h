#pragma once
// A loopback HTTP server that answers every request with one fixed reply, for the faults no
// real calendar server shows on demand: redirects elsewhere, silence, broken XML, 500.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace agendix::testing {

class CannedServer {
  public:
    // reply: the whole answer, status line to body; empty: accept and never answer.
    explicit CannedServer(std::string reply);
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/") const;
    // The head of every request received (request line and headers).
    std::vector<std::string> Requests() const;

  private:
    void Serve();

    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace agendix::testing
