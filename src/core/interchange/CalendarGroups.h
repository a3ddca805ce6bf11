#pragma once
// The events of one file as the bridge takes them: the items of each UID together, and of
// several versions of one item (the same UID and RECURRENCE-ID, or none) only the newest. Planned
// from what tells the items apart, so that a large file's items need not be held at once.

#include <optional>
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
    // Adds an item of this group in its place.
    void Add(CalendarItem&& item, CalendarSource&& source);
};

// What tells one item of a file from another.
struct CalendarItemKey {
    std::string uid;
    std::optional<LocalDateTime> recurrenceId;
    CalendarSource source;
};

struct CalendarPlan {
    std::vector<bool> keep;               // per item of the file, in its order
    std::vector<std::size_t> groupOf;     // per item: its UID's group
    std::vector<std::size_t> groupSizes;  // per group: the items it keeps
    // One English sentence per version left out for a newer one, and per two changed
    // occurrences that fall on one day.
    std::vector<std::string> notes;
};

// Newest: the highest SEQUENCE, then the latest DTSTAMP, then the last in the file.
CalendarPlan PlanGroups(const std::vector<CalendarItemKey>& keys);

}  // namespace agendix
