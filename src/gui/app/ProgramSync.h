#pragma once
// The program's background sync: one SyncScheduler over the program folder (at start, every few
// minutes, shortly after a local change). Each run opens its own stores, as another process
// would; when it ends, the main thread shows its status line after the status bar's clock and
// hands over to Reload, so that the views read the stores again.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/sync/SyncScheduler.h"

namespace agendix {

class ProgramSync {
  public:
    // onFinished runs on the main thread with the status line ("" when there is no account) and
    // whether the run changed anything here.
    using Finished = std::function<void(const std::string& status, bool changedHere)>;
    ProgramSync(std::string appDir, Finished onFinished);
    ~ProgramSync();

    void Start() { scheduler_->Start(); }
    void LocalChanged() { scheduler_->LocalChanged(); }
    void SyncNow() { scheduler_->SyncNow(); }
    // Waits for a running sync to stop; nothing reaches onFinished afterwards.
    void Stop();

  private:
    std::string appDir_;
    Finished onFinished_;
    std::shared_ptr<std::atomic<bool>> changedHere_ = std::make_shared<std::atomic<bool>>(false);
    // Shared with the calls posted to the main thread: false once stopped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<SyncScheduler> scheduler_;
};

// One whole sync of the program folder's stores with every account; the status line for the
// status bar, "" when there is no account. changedHere: set when an item was received or deleted.
std::string SyncProgramFolder(const std::string& appDir, const std::function<bool()>& shouldStop,
                              bool& changedHere);

}  // namespace agendix
