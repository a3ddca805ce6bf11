#pragma once
// A real Radicale server for the tests: Debian's radicale on a free loopback port, with its own
// storage folder and a plain password file, stopped (and its folder removed) at the end.

#include <sys/types.h>

#include <string>

namespace agendix::testing {

class RadicaleServer {
  public:
    RadicaleServer() = default;
    ~RadicaleServer() { Stop(); }
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // Users "alice" (password "wonder land") and "bob" ("builder"). False with the reason when
    // the server cannot be started (radicale missing, no answer within 20 seconds).
    bool Start(std::string& error);
    void Stop();

    // Stops the server answering (a network that drops) and lets it go on.
    void Pause();
    void Resume();

    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const { return baseUrl_; }
    int Port() const { return port_; }
    const std::string& Folder() const { return folder_; }
    // The server's output so far, for failure messages.
    std::string Log() const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string folder_;
    std::string baseUrl_;
};

// The interpreter that has Debian's radicale (the one on PATH may be another).
std::string RadicalePython();

// A scratch folder removed with the object.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace agendix::testing
