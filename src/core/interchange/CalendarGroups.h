#pragma once
// The events of one file as the bridge takes them: the items of each UID together, and of
// several versions of one item (the same UID and RECURRENCE-ID, or none) only the newest.

#include <string>
#include <vector>

#include "core/interchange/ICalendar.h"

namespace agendix {

struct CalendarGroup {
    std::string uid;
    // The master first when the file has one, then the changed occurrences in file order.
    std::vector<CalendarItem> items;
    std::vector<CalendarSource> sources;  // one per item
    bool HasMaster() const { return !items.empty() && !items.front().recurrenceId; }
};

struct CalendarGroups {
    std::vector<CalendarGroup> groups;  // in the order their UIDs first appear
    // One English sentence per version left out for a newer one, and per two changed
    // occurrences that fall on one day.
    std::vector<std::string> notes;
};

// Newest: the highest SEQUENCE, then the latest DTSTAMP, then the last in the file.
// The items are moved out of parse.
CalendarGroups GroupByUid(CalendarParse&& parse);

}  // namespace agendix
