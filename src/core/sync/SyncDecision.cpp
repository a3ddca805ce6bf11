/*
 * Maps what each side did to an item to one Action; it keeps no state, and ActionName names each
 * Action for messages.
 */
#include "core/sync/SyncDecision.h"

namespace agendix {

Action Decide(const ItemState& state) {
    // For an unknown item only New means present: New on both sides links or keeps both, New on
    // one side sends or receives, and any other mix does nothing.
    if (!state.known) {
        const bool here = state.local == Change::New;
        const bool there = state.server == Change::New;
        if (here && there) return state.sameContent ? Action::Link : Action::KeepServerAndCopyLocal;
        if (here) return Action::Send;
        if (there) return Action::Receive;
        return Action::None;
    }
    // For a known item New folds into Changed, leaving three cases per side.
    auto normal = [](Change change) { return change == Change::New ? Change::Changed : change; };
    const Change local = normal(state.local);
    const Change server = normal(state.server);
    switch (server) {
        // Example: the server is unchanged and the item was deleted locally, so DeleteThere
        // removes it from the server.
        case Change::Unchanged:
            if (local == Change::Changed) return Action::Send;
            if (local == Change::Deleted) return Action::DeleteThere;
            return Action::None;
        case Change::Changed:
            // A change made there wins over a deletion here: nothing the user wrote is lost.
            if (local == Change::Changed)
                return state.sameContent ? Action::Link : Action::KeepServerAndCopyLocal;
            return Action::Receive;
        // Only Deleted is left here once New has been folded away.
        default:  // deleted there
            if (local == Change::Changed) return Action::CopyLocalAndDeleteHere;
            if (local == Change::Deleted) return Action::Forget;
            return Action::DeleteHere;
    }
}

const char* ActionName(Action action) {
    switch (action) {
        case Action::None:
            return "none";
        case Action::Send:
            return "send";
        case Action::Receive:
            return "receive";
        case Action::DeleteHere:
            return "delete here";
        case Action::DeleteThere:
            return "delete there";
        case Action::KeepServerAndCopyLocal:
            return "keep server, copy local";
        case Action::CopyLocalAndDeleteHere:
            return "copy local, delete here";
        case Action::Link:
            return "link";
        case Action::Forget:
            return "forget";
    }
    // Reached only for a value outside the enum's listed cases.
    return "?";
}

}  // namespace agendix
