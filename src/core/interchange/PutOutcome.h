#pragma once
// What storing one interchange item (an event with its changed occurrences, or a contact) did.

#include <string>

namespace agendix {

enum class PutStatus { Added, Updated, Unchanged, Skipped };

struct PutOutcome {
    PutStatus status = PutStatus::Skipped;
    // Skipped: why, one English sentence. Otherwise empty, or a note on what could not be kept
    // as it is (a repeat rule shown as its first occurrence, a changed occurrence left out).
    std::string message;
};

}  // namespace agendix
