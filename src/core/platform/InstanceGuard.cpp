#include "InstanceGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace agendix {
namespace {

constexpr size_t kMaxConnections = 16;
constexpr size_t kMaxLine = 256;
constexpr auto kConnectionLifetime = std::chrono::seconds(5);

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Sends all of text; false on any failure. Never raises SIGPIPE.
bool SendAll(int fd, const std::string& text, int flags = 0) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | flags);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// A connected socket to the copy listening at path, or -1.
int ConnectTo(const std::string& path, int& error) {
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        error = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

std::string SocketPathIn(const std::string& folder) {
    return folder.empty() ? std::string() : WithSlash(folder) + kInstanceName + ".socket";
}

}  // namespace

std::string InstanceFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat info;
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return WithSlash(runtime);
    }
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec || temp.empty()) temp = "/tmp";
    const std::string folder = WithSlash(temp) + "agendix-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // The temp folder is shared: use the folder only when it is ours and closed to others.
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return WithSlash(folder);
}

InstanceGuard::InstanceGuard(std::string folder) {
    if (!folder.empty()) {
        lockPath_ = WithSlash(folder) + kInstanceName + ".lock";
        socketPath_ = SocketPathIn(folder);
    }
}

InstanceGuard::~InstanceGuard() {
    CloseConnections();
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath_.c_str());
    }
    // The lock file stays: removing it could let two copies lock two different files.
    if (lockFd_ >= 0) close(lockFd_);
}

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
    if (!FillAddress(socketPath_, address)) return true;
    // Holding the lock, any socket file left there belongs to a copy that is gone.
    unlink(socketPath_.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath_.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        close(fd);
        unlink(socketPath_.c_str());
        return true;
    }
    listenFd_ = fd;
    return true;
}

bool InstanceGuard::NotifyRunningCopy(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int error = 0;
        const int fd = ConnectTo(socketPath_, error);
        if (fd >= 0) {
            const bool sent = SendAll(fd, kInstanceMessage);
            close(fd);
            return sent;
        }
        // The running copy may hold the lock but not listen yet.
        const bool worthRetry = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
        if (!worthRetry || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

int InstanceGuard::Poll() {
    if (listenFd_ < 0) return 0;
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool sameUser =
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
        if (!sameUser || connections_.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        connections_.push_back({fd, {}, std::chrono::steady_clock::now()});
    }

    int instanceMessages = 0;
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < connections_.size();) {
        Connection& connection = connections_[i];
        if (ReadFrom(connection, instanceMessages) ||
            now - connection.opened > kConnectionLifetime) {
            close(connection.fd);
            connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return instanceMessages;
}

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
        while ((end = connection.received.find('\n')) != std::string::npos) {
            const std::string line = connection.received.substr(0, end + 1);
            connection.received.erase(0, end + 1);
            if (line == kInstanceMessage) {
                ++instanceMessages;
            } else if (line == kHandshakeQuery) {
                if (!SendAll(connection.fd, kHandshakeReply, MSG_DONTWAIT)) return true;
            }
        }
        if (connection.received.size() >= kMaxLine) return true;  // no line of ours is that long
    }
}

void InstanceGuard::CloseConnections() {
    for (const Connection& connection : connections_) close(connection.fd);
    connections_.clear();
}

bool QueryRunningCopy(const std::string& folder, std::chrono::milliseconds timeout) {
    int error = 0;
    const int fd = ConnectTo(SocketPathIn(folder), error);
    if (fd < 0) return false;
    bool answered = false;
    if (SendAll(fd, kHandshakeQuery)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string reply;
        while (reply.find('\n') == std::string::npos && reply.size() < kMaxLine) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd wait{fd, POLLIN, 0};
            const int ready = poll(&wait, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[kMaxLine];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
        answered = reply == kHandshakeReply;
    }
    close(fd);
    return answered;
}

}  // namespace agendix
