#pragma once
// A real Xandikos server for the tests: Debian's xandikos on a free loopback port, with its data
// in a scratch folder, stopped (and the folder removed) at the end. Xandikos asks for no
// password (it leaves that to a proxy in front of it); its one user's principal is /alice/, with
// calendars under /alice/calendars/ and address books under /alice/contacts/, both
// empty at the start.

#include <sys/types.h>

#include <string>

namespace agendix::testing {

class XandikosServer {
  public:
    XandikosServer() = default;
    ~XandikosServer() { Stop(); }
    XandikosServer(const XandikosServer&) = delete;
    XandikosServer& operator=(const XandikosServer&) = delete;

    // False with the reason when the server cannot be started (xandikos missing, no answer
    // within 30 seconds).
    bool Start(std::string& error);
    void Stop();

    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const { return baseUrl_; }
    int Port() const { return port_; }
    const std::string& Folder() const { return folder_; }
    std::string Log() const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string folder_;
    std::string baseUrl_;
};

}  // namespace agendix::testing
