/*
 * Starts a Radicale server as a child process for the tests and stops it again, with two helpers
 * beside it: RadicalePython picks the interpreter, and ScratchFolder gives a temporary folder that
 * is removed with its object. Start makes a fresh temporary folder for the password file, the
 * collection storage and the server's log. It then forks and execs the server on a loopback port
 * that the system chooses, and polls the log until the server names that port. Stop, Pause and
 * Resume act on the stored child pid. Stop also removes the folder, so Log has nothing to read
 * after it.
 */
#include "RadicaleServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace agendix::testing {

namespace fs = std::filesystem;

// Falls back to the bare name when the fixed path is not executable; Start hands the result to
// execv, which does not search PATH.
std::string RadicalePython() {
    for (const char* candidate : {"/usr/bin/python3"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return "python3";
}

ScratchFolder::ScratchFolder() {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a writable
    // string; when it fails, path_ stays empty and the destructor removes nothing.
    std::string pattern = (fs::temp_directory_path() / "agendix-sync-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

bool RadicaleServer::Start(std::string& error) {
    // A second Start first ends the earlier server and removes its folder.
    Stop();
    std::string pattern = (fs::temp_directory_path() / "agendix-radicale-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "no scratch folder";
        return false;
    }
    folder_ = pattern;
    {
        // The lines are htpasswd entries with plain passwords, matching the plain encryption
        // passed below; the block closes the file before the server reads it.
        std::ofstream users(folder_ + "/users");
        users << "alice:wonder land\nbob:builder\n";
    }
    const std::string python = RadicalePython();
    const std::string log = folder_ + "/log";
    // Port 0 in the host address lets the system pick a free port, which is read back from the log
    // below.
    const std::vector<std::string> args = {python,
                                           "-m",
                                           "radicale",
                                           "--config",
                                           "",
                                           "--server-hosts",
                                           "127.0.0.1:0",
                                           "--auth-type",
                                           "htpasswd",
                                           "--auth-htpasswd-filename",
                                           folder_ + "/users",
                                           "--auth-htpasswd-encryption",
                                           "plain",
                                           "--auth-delay",
                                           "0",
                                           "--storage-filesystem-folder",
                                           folder_ + "/collections",
                                           "--logging-level",
                                           "info"};
    pid_ = ::fork();
    if (pid_ < 0) {
        error = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // The server goes when the test program does, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The child's output goes into the log file, which is where the parent looks for the ready
        // and listening lines.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        // execv needs a null-terminated array of char pointers; args lives until the exec, so
        // pointers into its strings stay valid.
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(python.c_str(), argv.data());
        ::_exit(127);
    }
    const std::regex listening(R"(Listening on '\[127\.0\.0\.1\]:(\d+)')");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A child that has already exited, including an exec failure that exits with 127, ends the
        // wait at once instead of after 20 seconds; pid_ is reset so that Stop does not signal a
        // pid that is already reaped.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error = "radicale ended at once: " + Log();
            return false;
        }
        const std::string text = Log();
        std::smatch match;
        // Both the ready line and the listening line must appear before Start returns true.
        if (text.find("Radicale server ready") != std::string::npos &&
            std::regex_search(text, match, listening)) {
            port_ = std::stoi(match[1]);
            baseUrl_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The log is read before Stop, because Stop deletes the folder that holds it.
    error = "radicale did not start within 20 seconds: " + Log();
    Stop();
    return false;
}

void RadicaleServer::Stop() {
    // SIGTERM comes first, polled every 10 ms for up to 5 seconds, then SIGKILL and a blocking
    // wait, so the child is reaped either way.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
    // The folder is removed only after the child has been waited for, so the server is no longer
    // running when its storage goes.
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        folder_.clear();
    }
}

void RadicaleServer::Pause() {
    // A stopped process gets no CPU time until Resume sends SIGCONT, so requests made in the
    // meantime go unanswered.
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void RadicaleServer::Resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

// Reads the whole log on each call; a file that cannot be opened gives empty text.
std::string RadicaleServer::Log() const {
    std::ifstream in(folder_ + "/log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace agendix::testing
