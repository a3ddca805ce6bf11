/*
 * Keeps one running copy per program folder by pairing a lock file held with flock and a
 * Unix-domain listening socket, both in a per-user folder. Acquire takes the lock and, only while
 * holding it, replaces any old socket file and builds an epoll set watching the listener and an
 * idle timer. Poll then drains that set without blocking, counting instance messages, collecting
 * import requests and answering handshake queries. A later copy uses NotifyRunningCopy and any
 * program may use QueryRunningCopy; both connect with retries bounded by a deadline. Accepted
 * connections stay in connections_ until they hang up, overflow, go idle past kIdleLimit or are
 * pushed out by a newer one.
 */
#include "core/platform/InstanceGuard.h"
#include "core/util/Fnv1a.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

namespace agendix {
namespace {

// An import request carries a path of up to PATH_MAX bytes.
constexpr size_t kMaxLine = 4200;
// Requests not yet taken by the program; more are dropped.
constexpr size_t kMaxImportRequests = 1000;
// Accepted in one Poll; more wait for the next (the event descriptor stays readable), so that a
// flood of connections cannot hold the event loop.
constexpr int kMaxAcceptsPerPoll = 64;

// Adds "/" only to a non-empty folder, so an empty folder stays empty and callers can still test
// it for "no folder".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Fails for an empty path or one that leaves no room for the terminating NUL in sun_path; the
// zeroed struct and the copy of size()+1 bytes keep the stored path NUL-terminated.
bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

using Clock = std::chrono::steady_clock;

// Clamped at 0, so a deadline already passed reads as no time left, which callers treat as the
// moment to give up; poll never gets a negative, endless wait from here.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Sends all of text on a non-blocking socket, waiting for room until deadline; false on any
// failure. Never raises SIGPIPE.
bool SendAll(int fd, const std::string& text, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // On a full socket buffer this waits for POLLOUT up to the time left; a poll that times
        // out loops back to send, whose next EAGAIN then finds 0 ms left and fails. With the
        // deadline already reached, the first EAGAIN fails at once.
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return false;
        pollfd room{fd, POLLOUT, 0};
        if (poll(&room, 1, left) < 0 && errno != EINTR) return false;
    }
    return true;
}

// A connected non-blocking socket to the copy listening at path, or -1 with error set (EAGAIN
// when its queue of waiting connections is full).
int ConnectTo(const std::string& path, int& error) {
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        error = ENAMETOOLONG;
        return -1;
    }
    // Non-blocking, so connecting to a listener with a full backlog fails with EAGAIN instead of
    // waiting.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

// Level-triggered EPOLLIN: the epoll descriptor stays readable while data or connections remain,
// which lets Accept stop after kMaxAcceptsPerPoll and take the rest on the next Poll.
bool Watch(int epollFd, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

// An empty folder gives an empty path, which FillAddress refuses, so connecting fails with
// ENAMETOOLONG instead of trying a relative socket name.
std::string SocketPathIn(const std::string& folder, const std::string& programFolder) {
    return folder.empty() ? std::string()
                          : WithSlash(folder) + InstanceName(programFolder) + ".socket";
}

}  // namespace

std::string InstanceFolder() {
    // Used only when the variable holds an absolute path to an existing directory; otherwise the
    // per-user temp folder is used.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat info;
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return WithSlash(runtime);
    }
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec || temp.empty()) temp = "/tmp";
    const std::string folder = WithSlash(temp) + "agendix-" + std::to_string(getuid());
    // EEXIST is accepted because an earlier run may have made the folder; its owner and mode are
    // checked next whether it was just made or found.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // The temp folder is shared: use the folder only when it is ours and closed to others.
    struct stat info;
    // lstat, not stat, so a symbolic link at that name fails the S_ISDIR test and is refused; any
    // group or other permission bit refuses it too.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return WithSlash(folder);
}

std::string InstanceName(const std::string& programFolder) {
    if (programFolder.empty()) return kInstanceName;
    // The same folder however it is written: absolute, without "." and "..", links resolved
    // where it exists, and without a trailing "/".
    std::error_code ec;
    // weakly_canonical resolves the part that exists and normalizes the rest; if it fails,
    // absolute plus lexically_normal still folds "." and ".." without resolving links.
    std::string path = std::filesystem::weakly_canonical(programFolder, ec).string();
    if (ec) path = std::filesystem::absolute(programFolder, ec).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes were stripped (a lone "/" kept), so "/opt/app" and "/opt/app/" hash alike;
    // the 64-bit hash prints as exactly 16 zero-padded hex digits, which with the NUL fill
    // hex[17].
    const uint64_t hash = Fnv1a(path);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(kInstanceName) + "-" + hex;
}

// Matches other lock files in this lock's folder against /proc/locks by device and inode. Only
// regular files whose names start with kInstanceName and end in ".lock" count, including the
// unhashed name of an empty program folder. An unreadable folder or /proc/locks gives 0.
int InstanceGuard::OtherCopies() const {
    if (lockPath_.empty()) return 0;
    const std::filesystem::path own(lockPath_);
    std::set<std::pair<unsigned long long, unsigned long long>> others;  // device, inode
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(own.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kInstanceName) || !name.ends_with(".lock") || entry.path() == own)
            continue;
        struct stat info;
        if (lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            others.insert({info.st_dev, info.st_ino});
    }
    if (others.empty()) return 0;
    // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 00:1a:12345 0 EOF".
    std::ifstream locks("/proc/locks");
    std::set<std::pair<unsigned long long, unsigned long long>> held;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind) || kind != "FLOCK") continue;
        if (!(fields >> mode >> access >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // The device field is hex major:minor and the inode decimal; makedev rebuilds st_dev so
        // the pair compares with what lstat gave.
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        const auto key =
            std::make_pair(static_cast<unsigned long long>(makedev(major, minor)), inode);
        // A set, so several lock entries on one file still count that copy once.
        if (others.count(key)) held.insert(key);
    }
    return static_cast<int>(held.size());
}

// Without a folder both paths stay empty, which makes Acquire run unguarded and OtherCopies return
// 0.
InstanceGuard::InstanceGuard(std::string folder, const std::string& programFolder) {
    if (!folder.empty()) {
        lockPath_ = WithSlash(folder) + InstanceName(programFolder) + ".lock";
        socketPath_ = SocketPathIn(folder, programFolder);
    }
}

// The socket file is unlinked only when this object listened, so a later copy that never bound
// cannot delete the running copy's socket.
InstanceGuard::~InstanceGuard() {
    CloseConnections();
    if (eventFd_ >= 0) close(eventFd_);
    if (idleTimerFd_ >= 0) close(idleTimerFd_);
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath_.c_str());
    }
    // The lock file stays: removing it could let two copies lock two different files.
    if (lockFd_ >= 0) close(lockFd_);
}

// first_ is set before any early return so every unguarded path reports IsFirst. A failed open or
// a flock failure other than EWOULDBLOCK also runs unguarded; only EWOULDBLOCK, another holder,
// gives false.
bool InstanceGuard::Acquire() {
    first_ = true;
    if (lockPath_.empty()) return true;  // no safe folder: run without the guard
    lockFd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) return true;
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        close(lockFd_);
        lockFd_ = -1;
        first_ = !taken;
        return first_;
    }

    sockaddr_un address;
    // A socket path too long for sun_path keeps the lock but skips listening: later copies are
    // still turned away but cannot notify this one.
    if (!FillAddress(socketPath_, address)) return true;
    // Holding the lock, any socket file left there belongs to a copy that is gone.
    unlink(socketPath_.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    const int events = epoll_create1(EPOLL_CLOEXEC);
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // A long queue: connections wait there only until the event loop comes round.
    if (events < 0 || timer < 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath_.c_str(), 0600) != 0 || listen(fd, SOMAXCONN) != 0 || !Watch(events, fd) ||
        !Watch(events, timer)) {
        // Any failed step closes what was made and removes a socket file bind may have left; the
        // lock stays held and the copy still counts as first, just without listening.
        close(fd);
        if (events >= 0) close(events);
        if (timer >= 0) close(timer);
        unlink(socketPath_.c_str());
        return true;
    }
    // The three descriptors are stored only together, so listenFd_ >= 0 means eventFd_ and
    // idleTimerFd_ are valid too, which Poll relies on.
    listenFd_ = fd;
    eventFd_ = events;
    idleTimerFd_ = timer;
    return true;
}

bool InstanceGuard::NotifyRunningCopy(std::chrono::milliseconds timeout) {
    return NotifyRunningCopy(std::vector<std::string>{}, timeout);
}

std::vector<std::string> InstanceGuard::TakeImportRequests() {
    return std::exchange(importRequests_, {});
}

// Empty files, ones holding CR or LF, and ones that would make a line longer than kMaxLine are
// left out; the instance message is written last on the same connection.
bool InstanceGuard::NotifyRunningCopy(const std::vector<std::string>& files,
                                      std::chrono::milliseconds timeout) {
    std::string message;
    const size_t prefix = std::string_view(kImportRequest).size();
    for (const std::string& file : files)
        if (!file.empty() && file.find_first_of("\r\n") == std::string::npos &&
            prefix + file.size() + 1 <= kMaxLine)
            message += kImportRequest + file + "\n";
    message += kInstanceMessage;
    // One deadline covers both the connect retries and the send, so timeout bounds the whole call.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int error = 0;
        const int fd = ConnectTo(socketPath_, error);
        if (fd >= 0) {
            const bool sent = SendAll(fd, message, deadline);
            close(fd);
            return sent;
        }
        // The running copy may hold the lock but not listen yet, or its queue may be full.
        const bool worthRetry = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
        // ENOENT and ECONNREFUSED mean a copy that holds the lock but is not listening yet, EAGAIN
        // a full backlog; these are retried every 25 ms, any other error ends at once.
        if (!worthRetry || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// The timer is drained first so a fired expiry stops keeping the epoll set readable; existing
// connections are read before new ones are accepted, idle drops come after reading so a connection
// that just sent a line survives, and the timer is rearmed last.
int InstanceGuard::Poll() {
    if (listenFd_ < 0) return 0;
    uint64_t expirations = 0;
    // The timerfd is non-blocking: read succeeds while expirations are pending and fails with
    // EAGAIN once drained, ending the loop.
    while (read(idleTimerFd_, &expirations, sizeof expirations) > 0) {
    }

    int instanceMessages = 0;
    // i advances only when nothing is dropped, because Drop erases the entry and shifts the next
    // one into slot i.
    for (size_t i = 0; i < connections_.size();) {
        if (ReadFrom(connections_[i], instanceMessages))
            Drop(i);
        else
            ++i;
    }
    Accept(instanceMessages);

    const auto now = Clock::now();
    for (size_t i = 0; i < connections_.size();) {
        if (now - connections_[i].lastLine >= kIdleLimit)
            Drop(i);
        else
            ++i;
    }
    ArmIdleTimer();
    return instanceMessages;
}

// Stops on the first accept error other than EINTR, normally EAGAIN once the backlog is empty.
void InstanceGuard::Accept(int& instanceMessages) {
    for (int accepted = 0; accepted < kMaxAcceptsPerPoll; ++accepted) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        // Peers whose uid differs from ours are closed before anything is read from them.
        const bool sameUser =
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
        if (!sameUser) {
            close(fd);
            continue;
        }
        // A later copy sends its line as soon as it connects: read before anything else, so
        // that idle connections can never crowd it out.
        Connection connection{fd, {}, Clock::now()};
        // A connection already finished after this first read (the sender wrote and hung up) is
        // closed here and never stored or watched.
        if (ReadFrom(connection, instanceMessages)) {
            close(fd);
            continue;
        }
        // At capacity the entry with the oldest lastLine is dropped first, so connections_ never
        // exceeds kMaxConnections.
        if (connections_.size() >= kMaxConnections) {
            size_t longestIdle = 0;
            for (size_t i = 1; i < connections_.size(); ++i)
                if (connections_[i].lastLine < connections_[longestIdle].lastLine) longestIdle = i;
            Drop(longestIdle);
        }
        if (!Watch(eventFd_, fd)) {
            close(fd);
            continue;
        }
        connections_.push_back(std::move(connection));
    }
}

// Removes the descriptor from the epoll set before closing it; entries after index shift down by
// one.
void InstanceGuard::Drop(size_t index) {
    const int fd = connections_[index].fd;
    epoll_ctl(eventFd_, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

void InstanceGuard::ArmIdleTimer() {
    itimerspec when{};  // zero: disarmed
    if (!connections_.empty()) {
        auto oldest = connections_.front().lastLine;
        for (const Connection& connection : connections_)
            oldest = std::min(oldest, connection.lastLine);
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(oldest + kIdleLimit -
                                                                         Clock::now());
        left = std::max(left, std::chrono::nanoseconds(std::chrono::milliseconds(1)));
        when.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(left.count() % 1000000000);
    }
    timerfd_settime(idleTimerFd_, 0, &when, nullptr);
}

// Reads until the socket is empty (false, keep it) or the connection ends (true): hang-up, receive
// error, failed handshake reply, or kMaxLine bytes with no newline. Each whole line, newline
// included, is compared exactly; unknown lines are ignored.
bool InstanceGuard::ReadFrom(Connection& connection, int& instanceMessages) {
    char buffer[kMaxLine];
    for (;;) {
        const ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno != EAGAIN && errno != EWOULDBLOCK;
        }
        connection.received.append(buffer, static_cast<size_t>(n));
        size_t end;
        // Every whole line refreshes lastLine, so a connection counts as idle only while it sends
        // no complete line.
        while ((end = connection.received.find('\n')) != std::string::npos) {
            const std::string line = connection.received.substr(0, end + 1);
            connection.received.erase(0, end + 1);
            connection.lastLine = Clock::now();
            if (line == kInstanceMessage) {
                ++instanceMessages;
            } else if (line.starts_with(kImportRequest)) {
                const size_t prefix = std::string_view(kImportRequest).size();
                // An import line needs at least one path byte after the prefix; prefix and
                // trailing "\n" are cut off. Requests beyond kMaxImportRequests pending are
                // dropped.
                if (importRequests_.size() < kMaxImportRequests && line.size() > prefix + 1)
                    importRequests_.push_back(line.substr(prefix, line.size() - prefix - 1));
            } else if (line == kHandshakeQuery) {
                // The reply is short and the socket fresh: it fits at once or never.
                if (!SendAll(connection.fd, kHandshakeReply, Clock::now())) return true;
            }
        }
        // Checked after whole lines are cut out, so only an unfinished line this long ends the
        // connection.
        if (connection.received.size() >= kMaxLine) return true;  // no line of ours is that long
    }
}

// Called from the destructor, which closes eventFd_ right after, so entries are not removed from
// the epoll set one by one.
void InstanceGuard::CloseConnections() {
    for (const Connection& connection : connections_) close(connection.fd);
    connections_.clear();
}

// Only EAGAIN is retried: a missing socket or refused connection means no copy listens, so this
// returns false at once. Reading stops at a newline, kMaxLine bytes, hang-up or deadline, and the
// reply must equal kHandshakeReply exactly.
bool QueryRunningCopy(const std::string& folder, std::chrono::milliseconds timeout,
                      const std::string& programFolder) {
    const auto deadline = Clock::now() + timeout;
    int error = 0;
    int fd = -1;
    // A full queue empties as the running copy's event loop comes round.
    while ((fd = ConnectTo(SocketPathIn(folder, programFolder), error)) < 0 && error == EAGAIN &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (fd < 0) return false;
    bool answered = false;
    if (SendAll(fd, kHandshakeQuery, deadline)) {
        std::string reply;
        while (reply.find('\n') == std::string::npos && reply.size() < kMaxLine) {
            const int left = MillisecondsLeft(deadline);
            if (left == 0) break;
            pollfd wait{fd, POLLIN, 0};
            const int ready = poll(&wait, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[kMaxLine];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
        answered = reply == kHandshakeReply;
    }
    close(fd);
    return answered;
}

}  // namespace agendix
