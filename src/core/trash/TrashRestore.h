#pragma once
// Putting a trashed item back: through the local collections the sync uses, under the item's own
// UID, so that it comes back with every property it had and the next sync sends it as it was.

#include <string>

#include "core/sync/SyncEngine.h"
#include "core/trash/TrashStore.h"

namespace agendix {

struct RestoreResult {
    bool ok = false;
    // What came back, or why nothing did; one sentence naming the item.
    std::string message;
};

// Restores the item id into calendar or contacts (by its kind) and drops it from the trash. An
// item whose UID is in the organiser again is refused, so that it is never there twice. Never
// throws: a file that cannot be read or written is a refusal with its reason.
RestoreResult RestoreFromTrash(TrashStore& trash, const std::string& id, LocalCollection& calendar,
                               LocalCollection& contacts);

}  // namespace agendix
