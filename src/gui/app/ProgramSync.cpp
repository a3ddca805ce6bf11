/*
 * Runs one whole sync of the program folder on the scheduler's worker and carries its result back
 * to the main thread. SyncProgramFolder does a run with freshly opened stores and reports local
 * changes. ProgramSync gives it to a SyncScheduler, collects changes in a shared atomic flag and
 * posts each finished run to the main thread, where a shared alive flag drops results once Stop
 * has run.
 */
#include "gui/app/ProgramSync.h"

#include <wx/app.h>

#include "core/archive/Archive.h"
#include "core/interchange/Interchange.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/sync/BridgeCollections.h"
#include "core/sync/SyncAccounts.h"
#include "core/ui/SkinnedFrameLayout.h"

namespace agendix {

std::string SyncProgramFolder(const std::string& appDir, const std::function<bool()>& shouldStop,
                              bool& changedHere) {
    std::vector<SyncAccount> accounts;
    std::string error;
    // A broken accounts file gives a failure line; no accounts at all gives the empty line.
    if (!AccountsFile(appDir).Load(accounts, error)) return "Sync failed: " + error;
    if (accounts.empty()) return {};
    try {
        Interchange stores(appDir);
        CalendarBridgeCollection calendar(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        PasswordStore passwords(appDir);
        SyncRunOptions options;
        options.shouldStop = shouldStop;
        const std::vector<AccountSyncReport> reports =
            SyncAllAccounts(appDir, {&calendar, &contacts}, passwords, options);
        // Example: a collection with 2 received, 0 deleted here and 0 conflicts sets changedHere;
        // this function only ever sets the flag, never clears it.
        for (const AccountSyncReport& account : reports)
            for (const CollectionReport& c : account.collections)
                if (c.received + c.deletedHere + c.conflicts > 0) changedHere = true;
        return SyncStatusText(reports,
                              FormatDateTimeText("hh:nn", DefaultClock().Now(), DefaultRegional()));
    } catch (const ArchiveError& failure) {
        return std::string("Sync failed: ") + failure.what();
    }
}

ProgramSync::ProgramSync(std::string appDir, Finished onFinished)
    : appDir_(std::move(appDir)), onFinished_(std::move(onFinished)) {
    scheduler_ = std::make_unique<SyncScheduler>(
        [folder = appDir_, changed = changedHere_](const std::function<bool()>& shouldStop) {
            bool changedHere = false;
            std::string status = SyncProgramFolder(folder, shouldStop, changedHere);
            if (changedHere) *changed = true;
            return status;
        });
    scheduler_->onFinished = [this, alive = alive_](const std::string& status) {
        if (!wxTheApp) return;
        // The views belong to the main thread.
        wxTheApp->CallAfter([this, alive, status] {
            // exchange(false) reads the flag and clears it in one step, so one reported change is
            // not reported again by a later run.
            if (*alive && onFinished_) onFinished_(status, changedHere_->exchange(false));
        });
    };
}

ProgramSync::~ProgramSync() {
    Stop();
}

void ProgramSync::Stop() {
    *alive_ = false;
    // alive_ is cleared first, so a result already posted but not yet run on the main thread is
    // dropped.
    scheduler_->Stop();
}

}  // namespace agendix
