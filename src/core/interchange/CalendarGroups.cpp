/*
 * Works out which items of a file to keep and how to group them. A first pass keys each item by
 * its UID and RECURRENCE-ID and keeps only the newest version per key. A second pass numbers the
 * groups by UID, in the order each UID's first kept item appears, and notes when two kept changed
 * occurrences of one group fall on the same day. CalendarGroup::Add then puts the items in place,
 * the master in front.
 */
#include "core/interchange/CalendarGroups.h"

#include <map>
#include <tuple>

namespace agendix {

namespace {

// DTSTAMP's digits: "20240301T080000Z" and "2024-03-01T08:00:00Z" compare alike.
std::string StampDigits(const std::string& stamp) {
    std::string digits;
    for (char c : stamp)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

std::string SlotOf(const CalendarItemKey& key) {
    // A master's slot is the UID and a newline alone. An occurrence appends its recurrence fields
    // as unpadded numbers, so month 3, day 1, 8:05:00 gives "...3-1 8:5:0". The newline keeps a
    // UID from running into the date text.
    if (!key.recurrenceId) return key.uid + '\n';
    const LocalDateTime& t = *key.recurrenceId;
    return key.uid + '\n' + std::to_string(t.year) + '-' + std::to_string(t.month) + '-' +
           std::to_string(t.day) + ' ' + std::to_string(t.hour) + ':' + std::to_string(t.minute) +
           ':' + std::to_string(t.second);
}

// Why the version newer wins over older (newer comes later in the file).
std::string WhyNewer(const CalendarSource& newer, const CalendarSource& older) {
    if (newer.sequence != older.sequence)
        return "its SEQUENCE " + std::to_string(newer.sequence) + " is higher";
    // The digit strings are compared as text, so only stamps with the same number of digits order
    // as times.
    if (StampDigits(newer.stamp) != StampDigits(older.stamp)) return "its DTSTAMP is later";
    return "it comes later in the file";
}

}  // namespace

void CalendarGroup::Add(CalendarItem&& item, CalendarSource&& source) {
    if (uid.empty()) uid = item.uid;
    // A master goes to index 0 and a changed occurrence to the end, so occurrences keep file
    // order; sources is shifted alike to stay parallel with items.
    const std::size_t place = item.recurrenceId ? items.size() : 0;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(place), std::move(item));
    sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(place), std::move(source));
}

CalendarPlan PlanGroups(const std::vector<CalendarItemKey>& keys) {
    CalendarPlan plan;
    const std::size_t count = keys.size();
    plan.keep.assign(count, false);
    plan.groupOf.assign(count, 0);
    std::map<std::string, std::size_t> winnerOfSlot;
    for (std::size_t k = 0; k < count; ++k) {
        // The first item of a slot is kept for now; any later item of the slot is weighed against
        // the one currently holding it.
        auto [at, first] = winnerOfSlot.try_emplace(SlotOf(keys[k]), k);
        if (first) {
            plan.keep[k] = true;
            continue;
        }
        const std::size_t other = at->second;
        const auto rank = [](const CalendarSource& s) {
            return std::make_tuple(s.sequence, StampDigits(s.stamp));
        };
        const CalendarSource& mine = keys[k].source;
        const CalendarSource& old = keys[other].source;
        // Ties go to k, the later item, since every stored index is lower than k. For example,
        // with SEQUENCE 1, 2 and 1 in one slot, item 1 beats item 0, then item 2 loses to item 1.
        const bool newer = rank(mine) >= rank(old);
        const std::size_t winner = newer ? k : other, loser = newer ? other : k;
        const std::string why = newer ? WhyNewer(mine, old) : WhyNewer(old, mine);
        plan.notes.push_back(SourceLabel(keys[loser].source) +
                             " is left out: " + SourceLabel(keys[winner].source) +
                             " is a newer version of it (" + why + ").");
        plan.keep[loser] = false;
        plan.keep[winner] = true;
        // The slot now points at the winner, so the next duplicate is weighed against the newest
        // so far.
        at->second = winner;
    }

    std::map<std::string, std::size_t> groupOfUid;
    // The calendar holds one change per day of a series: say so when two fall on one day.
    std::map<std::tuple<std::size_t, int, int, int>, std::size_t> changeOfDay;
    for (std::size_t k = 0; k < count; ++k) {
        if (!plan.keep[k]) continue;
        // Group numbers follow the order in which each UID's first kept item appears in the file.
        auto [at, added] = groupOfUid.try_emplace(keys[k].uid, plan.groupSizes.size());
        if (added) plan.groupSizes.push_back(0);
        plan.groupOf[k] = at->second;
        ++plan.groupSizes[at->second];
        const auto& id = keys[k].recurrenceId;
        if (!id) continue;
        auto [day, first] =
            changeOfDay.try_emplace(std::make_tuple(at->second, id->year, id->month, id->day), k);
        if (first) continue;
        plan.notes.push_back(SourceLabel(keys[day->second].source) + " and " +
                             SourceLabel(keys[k].source) +
                             " change occurrences on one day: the calendar shows the second, both "
                             "are kept for export.");
        // The day now points at the latest item, so a third change on that day is reported against
        // the second.
        day->second = k;
    }
    return plan;
}

}  // namespace agendix
