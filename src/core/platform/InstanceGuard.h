#pragma once
// One copy of the program per program folder: copies on different folders run side by side. The
// first copy on a folder holds a lock file and listens on a Unix-domain socket that only the user
// can reach, both named after that folder; a later copy on the same folder finds the lock taken,
// sends the instance message on the socket and ends. Other programs may ask on the same socket
// whether the program runs: the handshake query line gets the handshake reply line.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace agendix {

// Begins the names of the lock file and the socket.
inline constexpr const char* kInstanceName = "Only one Agendix,please!";
// Lines exchanged on the socket, each ended by "\n".
inline constexpr const char* kInstanceMessage = "Only one Agendix,please!\n";
inline constexpr const char* kHandshakeQuery = "AGENDIX 1124 QUERY\n";
inline constexpr const char* kHandshakeReply = "AGENDIX 1124 READY\n";
// A later copy started on files asks the running copy to import each one: this, the file's
// absolute path, "\n"; the instance message follows them.
inline constexpr const char* kImportRequest = "AGENDIX 1124 IMPORT ";

// The folder that holds the lock and the socket: $XDG_RUNTIME_DIR when set, else a folder of the
// temp folder private to the user ("agendix-<uid>", created with mode 0700, refused when another
// user owns it or others may enter it). Empty when no safe folder can be had.
std::string InstanceFolder();

// What the lock file and the socket of the copies on programFolder are named by, the folder
// extension left out: kInstanceName, "-" and a hash of the folder's absolute path (so that the
// socket path stays short whatever the folder); kInstanceName alone for an empty programFolder.
std::string InstanceName(const std::string& programFolder);

class InstanceGuard {
  public:
    // folder: where the lock and the socket live, ending in "/" or not; programFolder: the program
    // folder the copy runs on (see InstanceName).
    explicit InstanceGuard(std::string folder = InstanceFolder(),
                           const std::string& programFolder = {});
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Takes the lock. True for the first copy, which then listens on the socket (when the lock or
    // the socket cannot be set up at all, the copy runs without a guard and this is true as well).
    // False when another copy holds the lock.
    bool Acquire();
    bool IsFirst() const { return first_; }
    // How many copies on other program folders run now (hold their lock), read from the
    // system's table of locks, never by taking a lock (which could turn a copy starting at this
    // moment away). 0 without a guard.
    int OtherCopies() const;
    // Whether the socket is listening (first copy with a working guard).
    bool IsListening() const { return listenFd_ >= 0; }

    // Later copy: sends the instance message to the running copy, retrying for up to timeout
    // while that copy is still setting its socket up. True when the message was handed over.
    bool NotifyRunningCopy(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // The same, handing files to import first (absolute paths; one holding a line break or too
    // long for a line is left out).
    bool NotifyRunningCopy(const std::vector<std::string>& files,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // The files later copies asked to import since the last call, in order of arrival.
    std::vector<std::string> TakeImportRequests();

    // The listening socket; -1 when not listening.
    int ListenFd() const { return listenFd_; }
    // The one descriptor the event loop watches for reading: it is readable while a connection
    // waits to be accepted, a connected peer sent something or hung up, or an idle connection is
    // due to be dropped. -1 when not listening.
    int EventFd() const { return eventFd_; }
    // Accepts waiting connections, reads what they sent and drops those idle for longer than
    // kIdleLimit, never blocking. Answers handshake queries at once; returns how many instance
    // messages arrived since the last call. Call it whenever EventFd is readable.
    int Poll();
    // Connections open now (accepted, neither finished nor dropped yet).
    std::size_t OpenConnections() const { return connections_.size(); }

    // At most this many connections are held; a new one pushes out the longest idle.
    static constexpr std::size_t kMaxConnections = 16;
    // A connection that sends no line for this long is dropped.
    static constexpr std::chrono::milliseconds kIdleLimit{1500};

    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }

  private:
    struct Connection {
        int fd = -1;
        std::string received;
        std::chrono::steady_clock::time_point lastLine;  // accepted, or its last whole line
    };
    // True when the connection is finished and may be closed; counts instance messages.
    bool ReadFrom(Connection& connection, int& instanceMessages);
    void Accept(int& instanceMessages);
    void Drop(std::size_t index);
    void ArmIdleTimer();
    void CloseConnections();

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int eventFd_ = -1;  // epoll set: the listening socket, the connections and idleTimerFd_
    int idleTimerFd_ = -1;
    bool first_ = false;
    std::vector<Connection> connections_;
    std::vector<std::string> importRequests_;
};

// Asks the copy on programFolder listening in folder with the handshake query. True when it
// answered with the handshake reply within timeout.
bool QueryRunningCopy(const std::string& folder = InstanceFolder(),
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
                      const std::string& programFolder = {});

}  // namespace agendix
