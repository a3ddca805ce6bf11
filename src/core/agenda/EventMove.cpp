#include "core/agenda/EventMove.h"

namespace agendix {

std::string MoveEvent(DayStore& days, const std::string& fromKey, const std::string& id,
                      EventRecord record) {
    const DateTime toDate = DateOf(record.Start);
    const std::string toKey = DayKey(toDate);
    const int number = days.NewEventNumber(toDate);
    if (number == 0) return {};
    record.Id.assign(MakeEventId(number, toDate));
    days.DayEvents.push_back(record);
    if (days.SaveDayEvents(toKey) == kDayFull) return {};

    days.LoadDay(fromKey, false, false);
    for (auto at = days.DayEvents.begin(); at != days.DayEvents.end(); ++at) {
        if (at->Id.view() != id) continue;
        days.DayEvents.erase(at);
        if (days.DayEvents.empty() && days.StoredEventCount <= 1)
            days.DeleteDayEvents(id);
        else
            days.SaveDayEvents(fromKey);
        break;
    }
    return record.Id.str();
}

}  // namespace agendix
