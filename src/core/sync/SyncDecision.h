#pragma once
// What the sync does with one item, from what each side did to it since the last sync. One pure
// function, so that every combination can be read (and tested) as a table; the engine only
// carries the choice out, with its preconditions and its state.
#include <string>

namespace agendix {

// What one side did to an item since the last sync.
enum class Change {
    Unchanged,  // as last synced
    Changed,    // edited since
    Deleted,    // gone since (for an item the state does not know: not there at all)
    New,        // there, and the state does not know it
};

struct ItemState {
    bool known = false;  // the sync state links the two sides of this item
    Change local = Change::Unchanged;
    Change server = Change::Unchanged;
    // Both sides hold the same content (asked only when both hold a version of their own).
    bool sameContent = false;
};

enum class Action {
    None,                    // nothing to do
    Send,                    // the local version goes to the server (created or replaced)
    Receive,                 // the server's version replaces (or becomes) the local one
    DeleteHere,              // removed here, as it was on the server
    DeleteThere,             // removed on the server, as it was here
    KeepServerAndCopyLocal,  // both changed: the server's version here, the local one as a copy
    CopyLocalAndDeleteHere,  // changed here, deleted there: the deletion stands, the local
                             // version stays as a copy (sent as a new item)
    Link,                    // both hold the same: recorded as synced, nothing written
    Forget,                  // gone from both sides: only the state's entry goes
};

// For an item the state knows, New on a side counts as Changed (the side holds a version the
// state has not seen); for one it does not know, a side holds the item only when it is New.
Action Decide(const ItemState& state);

// "send", "receive"... for messages and test output.
const char* ActionName(Action action);

}  // namespace agendix
