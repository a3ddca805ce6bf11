#pragma once
// When to sync, on a thread of its own so that the window never waits for the network: at once
// on Start, then every interval, and shortly after each local change (a burst of changes gives
// one sync). A change made while a sync runs gives one more sync after it.
//
// The job runs one whole sync and returns its status line. It runs on the scheduler's thread:
// it should work on its own objects (its own stores over the program folder, as another process
// would), not on the window's. onFinished is called on that thread too.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace agendix {

class SyncScheduler {
  public:
    struct Timing {
        std::chrono::milliseconds interval = std::chrono::minutes(5);
        std::chrono::milliseconds afterChange = std::chrono::seconds(15);
    };
    // The job gets a question to ask between steps (SyncRunOptions::shouldStop): true once
    // Stop was called.
    using Job = std::function<std::string(const std::function<bool()>& shouldStop)>;

    explicit SyncScheduler(Job job);
    SyncScheduler(Job job, Timing timing);
    ~SyncScheduler();
    SyncScheduler(const SyncScheduler&) = delete;
    SyncScheduler& operator=(const SyncScheduler&) = delete;

    void Start();         // a sync now, then on the timing
    void LocalChanged();  // a sync after Timing::afterChange
    void SyncNow();
    // No sync after this; a running one is asked to stop at its next step and waited for.
    void Stop();

    bool Busy() const { return busy_; }
    // The last job's status line; "" before the first ends.
    std::string Status() const;
    int Runs() const { return runs_; }

    std::function<void(const std::string& status)> onFinished;

  private:
    using Clock = std::chrono::steady_clock;
    void Loop();

    Job job_;
    Timing timing_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool started_ = false;
    bool stopping_ = false;
    std::atomic<bool> stopFlag_{false};
    std::atomic<bool> busy_{false};
    std::atomic<int> runs_{0};
    Clock::time_point next_;  // the next sync; time_point::max() when none is due
    std::string status_;
};

}  // namespace agendix
