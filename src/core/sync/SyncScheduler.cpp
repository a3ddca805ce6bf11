/*
 * Runs the job on one worker thread whenever the shared deadline next_ comes due. Start,
 * LocalChanged and SyncNow only move that deadline under the mutex and wake the thread, and Stop
 * sets both stop flags and joins the thread. Each run clears the deadline before the job starts,
 * so calls made during a run schedule the run after it.
 */
#include "core/sync/SyncScheduler.h"

namespace agendix {

SyncScheduler::SyncScheduler(Job job) : SyncScheduler(std::move(job), Timing{}) {}

SyncScheduler::SyncScheduler(Job job, Timing timing)
    : job_(std::move(job)), timing_(timing), next_(Clock::time_point::max()) {}

SyncScheduler::~SyncScheduler() {
    Stop();
}

void SyncScheduler::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || stopping_) return;
    started_ = true;
    next_ = Clock::now();
    thread_ = std::thread([this] { Loop(); });
}

void SyncScheduler::LocalChanged() {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point soon = Clock::now() + timing_.afterChange;
    // Only ever moves the deadline earlier: changes at 0 s, 5 s and 10 s with a 15 s delay all
    // leave it at 15 s, so the burst gives one sync.
    if (soon < next_) next_ = soon;
    wake_.notify_all();
}

void SyncScheduler::SyncNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    next_ = Clock::now();
    wake_.notify_all();
}

void SyncScheduler::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        stopFlag_ = true;
        wake_.notify_all();
    }
    // Joined outside the lock, since the loop needs the mutex to see stopping_ and return.
    if (thread_.joinable()) thread_.join();
}

std::string SyncScheduler::Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void SyncScheduler::Loop() {
    const std::function<bool()> shouldStop = [this] { return stopFlag_.load(); };
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto due = [this] { return stopping_ || Clock::now() >= next_; };
        // Nothing due: wait for a call (a deadline of time_point::max() overflows in places).
        while (!due()) {
            if (next_ == Clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, next_);
        }
        if (stopping_) return;
        // Changes made from here on ask for a sync of their own.
        next_ = Clock::time_point::max();
        busy_ = true;
        lock.unlock();
        const std::string status = job_(shouldStop);
        {
            std::lock_guard<std::mutex> relock(mutex_);
            status_ = status;
        }
        // runs_ and onFinished are reached without the mutex; onFinished runs on this thread
        // before the next wait.
        ++runs_;
        if (onFinished) onFinished(status);
        lock.lock();
        busy_ = false;
        const Clock::time_point regular = Clock::now() + timing_.interval;
        // A change made during the run that set an earlier time keeps it; otherwise the next sync
        // is one interval after this one ended.
        if (regular < next_) next_ = regular;
    }
}

}  // namespace agendix
