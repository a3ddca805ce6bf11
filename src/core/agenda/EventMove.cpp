#include "core/agenda/EventMove.h"

namespace agendix {

std::string MoveEvent(DayStore& days, const std::string& fromKey, const std::string& id,
                      EventRecord record) {
    // The day store moves the event's identity (UID, what an import kept) with it, so that a sync
    // sends the move as a change of the same event.
    return days.MoveEvent(fromKey, id, std::move(record));
}

}  // namespace agendix
