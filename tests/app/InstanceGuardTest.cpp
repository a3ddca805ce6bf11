// One copy per program folder: the lock, the instance message and the handshake over the socket.
#include "core/platform/InstanceGuard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/AppFakes.h"

namespace agendix::testing {
namespace {

using namespace std::chrono_literals;

class InstanceGuardTest : public ::testing::Test {
  protected:
    InstanceGuardTest() : folder(MakeTempFolder()) {}
    ~InstanceGuardTest() override { std::filesystem::remove_all(folder); }

    // Polls guard until it has counted expected instance messages, or a second passed.
    static int PollFor(InstanceGuard& guard, int expected) {
        int received = 0;
        for (int i = 0; i < 200 && received < expected; ++i) {
            received += guard.Poll();
            if (received < expected) std::this_thread::sleep_for(5ms);
        }
        return received;
    }

    // The running copy's event loop: waits on the guard's one descriptor and polls it when it is
    // readable, as the program's main loop does, until done() holds or limit passed. Returns the
    // instance messages that arrived.
    static int Serve(InstanceGuard& guard, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = 5000ms) {
        int received = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{guard.EventFd(), POLLIN, 0};
            if (poll(&ready, 1, 10) > 0) received += guard.Poll();
        }
        return received;
    }

    // A connection that sends nothing; -1 when it could not be made.
    static int IdleConnection(const std::string& socketPath) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // True once the other end closed fd.
    static bool ClosedByPeer(int fd) {
        pollfd ready{fd, POLLIN, 0};
        char byte;
        return poll(&ready, 1, 0) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    }

    std::string folder;
};

TEST_F(InstanceGuardTest, SecondCopyFindsTheLockAndItsMessageReachesTheFirst) {
    InstanceGuard first(folder);
    ASSERT_TRUE(first.Acquire());
    ASSERT_TRUE(first.IsListening());
    EXPECT_EQ(first.Poll(), 0);

    InstanceGuard second(folder);
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.IsFirst());
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(second.NotifyRunningCopy());
    EXPECT_EQ(PollFor(first, 1), 1);
    EXPECT_EQ(first.Poll(), 0);
}

// One copy per program folder: copies on two folders both run; a second copy on the same folder,
// however its path is written, hands over to the first.
TEST_F(InstanceGuardTest, EachProgramFolderHasItsOwnCopy) {
    const std::string programs = MakeTempFolder();
    std::filesystem::create_directories(programs + "one");
    std::filesystem::create_directories(programs + "two");
    InstanceGuard one(folder, programs + "one/");
    ASSERT_TRUE(one.Acquire());
    ASSERT_TRUE(one.IsListening());
    InstanceGuard two(folder, programs + "two");
    ASSERT_TRUE(two.Acquire());
    EXPECT_TRUE(two.IsListening());
    EXPECT_NE(one.SocketPath(), two.SocketPath());
    EXPECT_NE(one.LockPath(), two.LockPath());

    InstanceGuard again(folder, programs + "two/../one");
    EXPECT_FALSE(again.Acquire());
    EXPECT_TRUE(again.NotifyRunningCopy());
    EXPECT_EQ(PollFor(one, 1), 1);
    EXPECT_EQ(two.Poll(), 0);
    auto answer = std::async(std::launch::async,
                             [&] { return QueryRunningCopy(folder, 2000ms, programs + "two/"); });
    Serve(two, [&] { return answer.wait_for(0ms) == std::future_status::ready; });
    EXPECT_TRUE(answer.get());
    std::filesystem::remove_all(programs);
}

// A long program folder still gives a socket path within the address limit.
// A copy knows how many copies on other folders run, so that its window opens beside theirs; a
// lock file left by a copy that ended counts for nothing, and looking takes no lock.
TEST_F(InstanceGuardTest, ACopyCountsTheCopiesRunningOnOtherFolders) {
    const std::string programs = MakeTempFolder();
    auto guard = [&](const std::string& name) {
        std::filesystem::create_directories(programs + name);
        return std::make_unique<InstanceGuard>(folder, programs + name);
    };
    auto one = guard("one");
    ASSERT_TRUE(one->Acquire());
    EXPECT_EQ(one->OtherCopies(), 0);
    {
        auto ended = guard("ended");
        ASSERT_TRUE(ended->Acquire());
        EXPECT_EQ(one->OtherCopies(), 1);
    }
    auto two = guard("two");
    ASSERT_TRUE(two->Acquire());
    auto three = guard("three");
    EXPECT_EQ(three->OtherCopies(), 2);
    ASSERT_TRUE(three->Acquire());  // looking took no lock
    EXPECT_EQ(three->OtherCopies(), 2);
    one.reset();
    EXPECT_EQ(three->OtherCopies(), 1);
    std::filesystem::remove_all(programs);
}

TEST_F(InstanceGuardTest, ALongProgramFolderKeepsTheSocketPathShort) {
    const std::string deep = "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    InstanceGuard guard(folder, deep);
    EXPECT_EQ(guard.SocketPath(), folder + InstanceName(deep) + ".socket");
    EXPECT_EQ(InstanceName(deep).size(), std::string(kInstanceName).size() + 17);
    EXPECT_LT(guard.SocketPath().size(), sizeof(sockaddr_un::sun_path));
    ASSERT_TRUE(guard.Acquire());
    EXPECT_TRUE(guard.IsListening());
    EXPECT_EQ(InstanceName(""), kInstanceName);
}

TEST_F(InstanceGuardTest, ACopyInAnotherProcessIsTurnedAway) {
    InstanceGuard first(folder);
    ASSERT_TRUE(first.Acquire());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceGuard second(folder);
        const bool firstCopy = second.Acquire();
        const bool told = !firstCopy && second.NotifyRunningCopy();
        _exit(told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(PollFor(first, 1), 1);
}

TEST_F(InstanceGuardTest, IdleConnectionsNeitherKeepASecondStartOutNorStayOpen) {
    InstanceGuard first(folder);
    ASSERT_TRUE(first.Acquire());
    ASSERT_GE(first.EventFd(), 0);

    // Another program of the user opens 24 connections and sends nothing; then a second start
    // hands over and a program asks the handshake.
    struct Outcome {
        std::vector<int> idle;
        bool handedOver = false;
        bool answered = false;
    };
    auto others = std::async(std::launch::async, [&] {
        Outcome outcome;
        for (int k = 0; k < 24; ++k) outcome.idle.push_back(IdleConnection(first.SocketPath()));
        InstanceGuard second(folder);
        if (!second.Acquire()) outcome.handedOver = second.NotifyRunningCopy();
        outcome.answered = QueryRunningCopy(folder, 2000ms);
        return outcome;
    });
    const int received =
        Serve(first, [&] { return others.wait_for(0ms) == std::future_status::ready; });
    ASSERT_EQ(others.wait_for(0ms), std::future_status::ready);
    Outcome outcome = others.get();
    for (int fd : outcome.idle) ASSERT_GE(fd, 0);
    EXPECT_TRUE(outcome.handedOver);
    EXPECT_TRUE(outcome.answered);
    EXPECT_EQ(received, 1);
    EXPECT_LE(first.OpenConnections(), InstanceGuard::kMaxConnections);

    // The idle ones are closed from the running copy's side, none left open.
    auto allClosed = [&] {
        for (int fd : outcome.idle)
            if (!ClosedByPeer(fd)) return false;
        return true;
    };
    EXPECT_EQ(Serve(first, allClosed), 0);
    EXPECT_TRUE(allClosed());
    EXPECT_EQ(first.OpenConnections(), 0u);
    for (int fd : outcome.idle) close(fd);
}

TEST_F(InstanceGuardTest, HandshakeQueryGetsTheReply) {
    InstanceGuard first(folder);
    ASSERT_TRUE(first.Acquire());
    auto answer = std::async(std::launch::async, [&] { return QueryRunningCopy(folder, 2000ms); });
    while (answer.wait_for(5ms) != std::future_status::ready) first.Poll();
    EXPECT_TRUE(answer.get());
    EXPECT_EQ(first.Poll(), 0);  // a query is not an instance message
}

TEST_F(InstanceGuardTest, NobodyRunningMeansNoAnswer) {
    EXPECT_FALSE(QueryRunningCopy(folder, 100ms));
    InstanceGuard lone(folder);
    EXPECT_FALSE(lone.NotifyRunningCopy(50ms));
}

TEST_F(InstanceGuardTest, OtherLinesAreIgnored) {
    InstanceGuard first(folder);
    ASSERT_TRUE(first.Acquire());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, first.SocketPath().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string junk = "hello\n" + std::string(1000, 'x');
    ASSERT_GT(send(fd, junk.data(), junk.size(), MSG_NOSIGNAL), 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(first.Poll(), 0);
        std::this_thread::sleep_for(2ms);
    }
    close(fd);
    // The guard still works afterwards.
    InstanceGuard second(folder);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.NotifyRunningCopy());
    EXPECT_EQ(PollFor(first, 1), 1);
}

TEST_F(InstanceGuardTest, SocketIsTheUsersAloneAndGoesWithTheFirstCopy) {
    std::string socketPath;
    {
        InstanceGuard first(folder);
        ASSERT_TRUE(first.Acquire());
        socketPath = first.SocketPath();
        struct stat info;
        ASSERT_EQ(stat(socketPath.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    // After the first copy ended, the next one is first.
    InstanceGuard next(folder);
    EXPECT_TRUE(next.Acquire());
    EXPECT_TRUE(next.IsListening());
}

TEST_F(InstanceGuardTest, StaleSocketOfACrashedCopyIsReplaced) {
    {
        // A socket file with nobody behind it.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder + kInstanceName + ".socket";
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    InstanceGuard first(folder);
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(first.IsListening());
}

TEST_F(InstanceGuardTest, NoFolderMeansNoGuard) {
    InstanceGuard guard("");
    EXPECT_TRUE(guard.Acquire());
    EXPECT_FALSE(guard.IsListening());
    EXPECT_EQ(guard.Poll(), 0);
}

TEST(InstanceFolder, PrivateFolderInTempWithoutRuntimeDir) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    const std::string temp = MakeTempFolder();
    setenv("TMPDIR", temp.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = InstanceFolder();
    EXPECT_EQ(folder, temp + "agendix-" + std::to_string(getuid()) + "/");
    struct stat info;
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder others may enter is refused.
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(InstanceFolder(), "");
    // So is a symbolic link put in its place.
    std::filesystem::remove(folder.substr(0, folder.size() - 1));
    std::filesystem::create_directory_symlink(temp, folder.substr(0, folder.size() - 1));
    EXPECT_EQ(InstanceFolder(), "");
    setenv("XDG_RUNTIME_DIR", temp.c_str(), 1);
    EXPECT_EQ(InstanceFolder(), temp);
    unsetenv("TMPDIR");
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(temp);
}

}  // namespace
}  // namespace agendix::testing
