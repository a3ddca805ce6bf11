/*
 * Runs a xandikos child process on a loopback port and keeps its data and log in a scratch folder.
 * Start picks a port, forks and execs the server, then polls until the log shows it running and
 * the port accepts connections. It then creates the principal's calendar and contacts homes with
 * MKCOL. Stop terminates the child and deletes the folder. pid_, port_, folder_ and baseUrl_ are
 * shared by all of these, and Log reads the log file inside folder_, so it only has text while
 * folder_ is set.
 */
#include "XandikosServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/sync/HttpClient.h"

namespace agendix::testing {

namespace fs = std::filesystem;

namespace {

// Xandikos takes no port 0: a port the system hands out free now, most likely free a moment
// later.
int FreeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The address is zeroed, so its port is 0 and the kernel picks a free port; getsockname reads
    // which one it picked. A failure in either call leaves 0, which Start reports as "no free
    // port". The port is released at close, so another process can take it before xandikos binds;
    // Start's retry loop handles that case.
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// True as soon as a TCP connect to the port succeeds, which shows only that something is listening
// there; Start pairs it with the log check to know it is xandikos.
bool Answers(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected =
        ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

}  // namespace

bool XandikosServer::Start(std::string& error) {
    // Stopping first means a second Start kills any earlier child and removes its folder instead
    // of leaving them behind.
    Stop();
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs the string's own writable
    // buffer.
    std::string pattern = (fs::temp_directory_path() / "agendix-xandikos-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "no scratch folder";
        return false;
    }
    folder_ = pattern;
    // Up to three tries, each on a fresh port. Only a child that exits before the deadline leads
    // to another try; a timeout or a failed MKCOL returns at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreeLoopbackPort();
        if (port_ == 0) {
            error = "no free port";
            return false;
        }
        const std::string log = folder_ + "/log";
        const std::vector<std::string> args = {
            "/usr/bin/xandikos", "--directory", folder_ + "/data",     "--listen-address",
            "127.0.0.1",         "--port",      std::to_string(port_), "--current-user-principal",
            "/alice/",           "--defaults"};
        pid_ = ::fork();
        if (pid_ < 0) {
            error = "fork failed";
            return false;
        }
        // In the child, PR_SET_PDEATHSIG kills xandikos if the test process dies without calling
        // Stop. stdout and stderr go to folder_/log, truncated on each try, which is the file Log
        // reads. execv returns only on failure; _exit(127) then ends the child without running the
        // parent's exit handlers, and the parent's waitpid sees it end.
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Polls every 50 ms, so about 600 checks fit in the 30 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // With WNOHANG, waitpid returns pid_ only once the child has ended, for example with
            // 127 from a failed execv or because the port was taken. Setting pid_ to -1 after
            // reaping keeps Stop from signalling a pid that is already gone.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ended = true;
                break;
            }
            // Both checks are needed: the log line shows the server reached serving, and the
            // connect shows the port is already accepting.
            if (Log().find("Running on") != std::string::npos && Answers(port_)) {
                baseUrl_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
                // The homes discovery names, empty: no calendar or address book of its own.
                HttpClient http(HttpOptions{});
                // These paths are relative to baseUrl_, which ends in '/'.
                for (const char* home : {"alice/calendars/", "alice/contacts/"}) {
                    HttpRequest request;
                    request.method = "MKCOL";
                    request.url = baseUrl_ + home;
                    const HttpResult made = http.Send(request);
                    // 405: it is there already.
                    if (made.response.status != 201 && made.response.status != 405) {
                        error = "xandikos did not make " + std::string(home) + ": " + made.message +
                                " " + std::to_string(made.response.status);
                        Stop();
                        return false;
                    }
                }
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // On a timeout the child is still running. Log is read into the error first, because Stop
        // deletes the log along with the folder.
        if (!ended) {
            error = "xandikos did not start within 30 seconds: " + Log();
            Stop();
            return false;
        }
        // Most likely the port was taken meanwhile: another one.
        error = "xandikos ended at once: " + Log();
    }
    return false;
}

void XandikosServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        // waitpid returns 0 while the child still runs; a pid or -1 ends the polling. After 5
        // seconds of 10 ms waits the child gets SIGKILL and a blocking wait.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Because pid_ is reset here and folder_ is cleared below, a second Stop, or the
        // destructor after Stop, does nothing.
        pid_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of Stop, which the
        // destructor calls.
        fs::remove_all(folder_, ec);
        folder_.clear();
    }
}

// Reads the whole log. If the file cannot be opened, nothing is copied and the result is empty.
std::string XandikosServer::Log() const {
    std::ifstream in(folder_ + "/log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace agendix::testing
