// The per-item choice of the sync, every combination written out by hand: whether the state
// knows the item, what each side did, and the action when the two sides' contents differ and
// when they are the same.
#include <gtest/gtest.h>

#include "core/sync/SyncDecision.h"

namespace agendix {
namespace {

constexpr Change U = Change::Unchanged;
constexpr Change C = Change::Changed;
constexpr Change D = Change::Deleted;
constexpr Change N = Change::New;

constexpr Action kNone = Action::None;
constexpr Action kSend = Action::Send;
constexpr Action kReceive = Action::Receive;
constexpr Action kDeleteHere = Action::DeleteHere;
constexpr Action kDeleteThere = Action::DeleteThere;
constexpr Action kConflict = Action::KeepServerAndCopyLocal;
constexpr Action kCopyAndDelete = Action::CopyLocalAndDeleteHere;
constexpr Action kLink = Action::Link;
constexpr Action kForget = Action::Forget;

TEST(SyncDecision, EveryCombinationHasItsAction) {
    struct Row {
        bool known;
        Change local, server;
        Action differ;  // the two contents differ
        Action same;    // the two contents are the same
    };
    const Row table[] = {
        // The state knows the item.
        {true, U, U, kNone, kNone},
        {true, U, C, kReceive, kReceive},
        {true, U, D, kDeleteHere, kDeleteHere},
        {true, U, N, kReceive, kReceive},
        {true, C, U, kSend, kSend},
        {true, C, C, kConflict, kLink},
        {true, C, D, kCopyAndDelete, kCopyAndDelete},
        {true, C, N, kConflict, kLink},
        {true, D, U, kDeleteThere, kDeleteThere},
        {true, D, C, kReceive, kReceive},
        {true, D, D, kForget, kForget},
        {true, D, N, kReceive, kReceive},
        {true, N, U, kSend, kSend},
        {true, N, C, kConflict, kLink},
        {true, N, D, kCopyAndDelete, kCopyAndDelete},
        {true, N, N, kConflict, kLink},
        // The state does not know it: a side holds it only when it is new there.
        {false, U, U, kNone, kNone},
        {false, U, C, kNone, kNone},
        {false, U, D, kNone, kNone},
        {false, U, N, kReceive, kReceive},
        {false, C, U, kNone, kNone},
        {false, C, C, kNone, kNone},
        {false, C, D, kNone, kNone},
        {false, C, N, kReceive, kReceive},
        {false, D, U, kNone, kNone},
        {false, D, C, kNone, kNone},
        {false, D, D, kNone, kNone},
        {false, D, N, kReceive, kReceive},
        {false, N, U, kSend, kSend},
        {false, N, C, kSend, kSend},
        {false, N, D, kSend, kSend},
        {false, N, N, kConflict, kLink},
    };
    const char* names = "UCDN";
    for (const Row& row : table) {
        for (const bool same : {false, true}) {
            const Action expected = same ? row.same : row.differ;
            const Action got = Decide({row.known, row.local, row.server, same});
            EXPECT_EQ(got, expected)
                << (row.known ? "known" : "unknown") << ", local "
                << names[static_cast<int>(row.local)] << ", server "
                << names[static_cast<int>(row.server)] << (same ? ", same content" : "") << ": got "
                << ActionName(got) << ", expected " << ActionName(expected);
        }
    }
}

}  // namespace
}  // namespace agendix
