#pragma once
// The rule that keeps one sync from emptying a side: when every item a collection's sync linked
// is gone from one side (a server reset, a collection made again at the same address, a store that
// lists nothing), or more than half of them in one run, the sync of that collection stops before
// it deletes anything on the other side and waits for the user's confirmation.
#include <string>

#include "core/sync/DavClient.h"

namespace agendix {

enum class EmptiedSide { Server, Local };

// Below this many linked items the share rule stays quiet: with four or fewer, half is one or two
// deletions, the everyday kind, and asking each time would teach the user to confirm blindly.
// An emptied side is asked about at any size.
inline constexpr int kShareRuleFloor = 4;

// True when gone of linked items vanishing from one side must be confirmed first.
bool DeletionsNeedConfirmation(int linked, int gone);

// What the user reads when a collection waits: which side lost what, that nothing was deleted on
// the other one, and how to confirm (collectionUrl for agx sync --accept-empty). Translated.
std::string DeletionHoldMessage(EmptiedSide side, CollectionKind kind, const std::string& name,
                                const std::string& collectionUrl, int linked, int gone);

}  // namespace agendix
