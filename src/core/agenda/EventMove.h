#pragma once
// An event given another day: the one store operation the event editor uses to move a plain
// event, so that whatever travels with an event's identity is carried in one place.
#include <string>

#include "core/agenda/DayStore.h"
#include "core/agenda/EventRecord.h"

namespace agendix {

// Moves event id of the day fromKey (dd-mm-yyyy) to the day of record.Start, stored as record.
// It is added to the new day first and only then taken from the old one, so that a fault between
// the two leaves it on both days, never on neither. Returns its id on the new day; empty when the
// new day is full (nothing changed). A day that cannot be read or written raises ArchiveError.
std::string MoveEvent(DayStore& days, const std::string& fromKey, const std::string& id,
                      EventRecord record);

}  // namespace agendix
