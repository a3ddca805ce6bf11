// When syncs run: at start, once after a burst of changes, once more after a change made during
// a sync, never after Stop, and a running sync is asked to stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/sync/SyncAccounts.h"
#include "core/sync/SyncScheduler.h"

namespace agendix::testing {
namespace {

using namespace std::chrono_literals;

// Waits (at most 10 s) until the scheduler has finished runs syncs.
bool WaitForRuns(const SyncScheduler& scheduler, int runs) {
    // The ten-second deadline keeps a scheduler that never reaches the count from hanging the
    // suite, and polling every 5 ms is short next to the delays used below.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (scheduler.Runs() < runs && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // This is checked again after the loop because the loop can end either by reaching the count
    // or by the deadline, and only the count makes it true.
    return scheduler.Runs() >= runs;
}

TEST(SyncScheduler, SyncsAtStartAndOnceAfterABurstOfChanges) {
    // jobs counts calls into the sync function itself, apart from Runs(), so the test can detect
    // an extra sync that started after the one it waited for.
    std::atomic<int> jobs{0};
    SyncScheduler scheduler(
        [&](const std::function<bool()>&) { return "run " + std::to_string(++jobs); },
        {std::chrono::hours(1), 100ms});
    // Before Start no sync has run, so the status is empty.
    EXPECT_EQ(scheduler.Status(), "");
    scheduler.Start();
    ASSERT_TRUE(WaitForRuns(scheduler, 1));
    EXPECT_EQ(scheduler.Status(), "run 1");

    // Five changes in quick succession are expected to produce exactly one sync: after the second
    // run and a further 300 ms, jobs must still be 2.
    for (int k = 0; k < 5; ++k) scheduler.LocalChanged();
    ASSERT_TRUE(WaitForRuns(scheduler, 2));
    // This pause gives any extra sync caused by the burst time to start, so that the equality
    // below would catch it.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(scheduler.Status(), "run 2");

    scheduler.SyncNow();
    ASSERT_TRUE(WaitForRuns(scheduler, 3));
    // After Stop, neither SyncNow nor LocalChanged may start a sync, so jobs must stay at 3
    // through the 300 ms wait.
    scheduler.Stop();
    scheduler.SyncNow();
    scheduler.LocalChanged();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(jobs, 3);
}

TEST(SyncScheduler, AChangeDuringASyncGetsASyncOfItsOwn) {
    std::atomic<bool> inside{false}, release{false};
    std::atomic<int> jobs{0};
    SyncScheduler scheduler(
        [&](const std::function<bool()>&) {
            // Only the first call blocks until release, so the follow-up sync returns at once and
            // the count can settle.
            if (++jobs == 1) {
                inside = true;
                while (!release) std::this_thread::sleep_for(1ms);
            }
            return std::string("done");
        },
        {std::chrono::hours(1), 10ms});
    scheduler.Start();
    while (!inside) std::this_thread::sleep_for(1ms);
    // The first sync is still inside the job function here, so the change below arrives during a
    // running sync.
    EXPECT_TRUE(scheduler.Busy());
    scheduler.LocalChanged();
    release = true;
    ASSERT_TRUE(WaitForRuns(scheduler, 2));
    // This wait gives an unwanted third sync time to appear before jobs is checked against 2.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(jobs, 2);
}

TEST(SyncScheduler, StopAsksTheRunningSyncToEnd) {
    std::atomic<bool> inside{false}, sawStop{false};
    // The job can only leave its loop when shouldStop() reports true, so the sync can end only
    // through Stop.
    SyncScheduler scheduler([&](const std::function<bool()>& shouldStop) {
        inside = true;
        while (!shouldStop()) std::this_thread::sleep_for(1ms);
        sawStop = true;
        return std::string("stopped");
    });
    std::string finished;
    scheduler.onFinished = [&](const std::string& status) { finished = status; };
    scheduler.Start();
    while (!inside) std::this_thread::sleep_for(1ms);
    scheduler.Stop();
    // These checks run right after Stop returns, so Stop must wait until the job has seen the
    // request, returned, and had its status passed to onFinished.
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(finished, "stopped");
    EXPECT_FALSE(scheduler.Busy());
}

TEST(SyncStatusLine, ACollectionWaitingForConfirmationIsShownFirst) {
    auto report = [](const char* name) {
        CollectionReport made;
        made.url = std::string("https://h/cal/") + name + "/";
        made.displayName = name;
        return made;
    };
    const CollectionReport fine = report("Work");
    CollectionReport problem = report("Home");
    problem.problems = {"The item x was not sent: refused"};
    CollectionReport failed = report("Old");
    failed.error = "The server failed";
    CollectionReport held = report("Casa");
    held.error = "The server's calendar \"Casa\" is now empty; nothing was deleted here.";
    held.awaitsConfirmation = true;
    const AccountSyncReport offline{
        "bob at https://other/", "No connection", DavError::Network, {}};

    // A single collection with no problems gives only the time of the sync.
    EXPECT_EQ(SyncStatusText({{"ann at https://h/", "", DavError::None, {fine}}}, "14:05"),
              "Synced at 14:05");
    // The problems of a collection are appended after the time.
    EXPECT_EQ(SyncStatusText({{"ann at https://h/", "", DavError::None, {fine, problem}}}, "14:05"),
              "Synced at 14:05, with problems: The item x was not sent: refused");
    // A collection error outranks both the other collection's problems and the time.
    EXPECT_EQ(
        SyncStatusText({{"ann at https://h/", "", DavError::None, {problem, failed}}}, "9:00"),
        "Sync failed: The server failed");
    // The error of the collection awaiting confirmation is shown ahead of the other collection's
    // failure and the offline account's "No connection".
    EXPECT_EQ(
        SyncStatusText(
            {offline, {"ann at https://h/", "", DavError::None, {fine, problem, failed, held}}},
            "9:00"),
        held.error);
}

}  // namespace
}  // namespace agendix::testing
