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

std::string SlotOf(const CalendarItem& item) {
    if (!item.recurrenceId) return item.uid + '\n';
    const LocalDateTime& t = *item.recurrenceId;
    return item.uid + '\n' + std::to_string(t.year) + '-' + std::to_string(t.month) + '-' +
           std::to_string(t.day) + ' ' + std::to_string(t.hour) + ':' + std::to_string(t.minute) +
           ':' + std::to_string(t.second);
}

// Why the version at newer wins over the one at older (newer comes later in the file).
std::string WhyNewer(const CalendarSource& newer, const CalendarSource& older) {
    if (newer.sequence != older.sequence)
        return "its SEQUENCE " + std::to_string(newer.sequence) + " is higher";
    if (StampDigits(newer.stamp) != StampDigits(older.stamp)) return "its DTSTAMP is later";
    return "it comes later in the file";
}

}  // namespace

CalendarGroups GroupByUid(CalendarParse&& parse) {
    CalendarGroups result;
    const std::size_t count = parse.items.size();
    std::vector<bool> kept(count, false);
    std::map<std::string, std::size_t> winnerOfSlot;
    for (std::size_t k = 0; k < count; ++k) {
        const CalendarSource& source = parse.sources[k];
        auto [at, first] = winnerOfSlot.try_emplace(SlotOf(parse.items[k]), k);
        if (first) {
            kept[k] = true;
            continue;
        }
        const std::size_t other = at->second;
        const CalendarSource& old = parse.sources[other];
        const auto rank = [](const CalendarSource& s) {
            return std::make_tuple(s.sequence, StampDigits(s.stamp));
        };
        const bool newer = rank(source) >= rank(old);
        const std::size_t winner = newer ? k : other, loser = newer ? other : k;
        const std::string why = newer ? WhyNewer(source, old) : WhyNewer(old, source);
        result.notes.push_back(SourceLabel(parse.sources[loser]) +
                               " is left out: " + SourceLabel(parse.sources[winner]) +
                               " is a newer version of it (" + why + ").");
        kept[loser] = false;
        kept[winner] = true;
        at->second = winner;
    }

    std::map<std::string, std::size_t> groupOfUid;
    for (std::size_t k = 0; k < count; ++k) {
        if (!kept[k]) continue;
        CalendarItem& item = parse.items[k];
        auto [at, added] = groupOfUid.try_emplace(item.uid, result.groups.size());
        if (added) result.groups.push_back({item.uid, {}, {}});
        CalendarGroup& group = result.groups[at->second];
        const std::size_t place = item.recurrenceId ? group.items.size() : 0;
        group.items.insert(group.items.begin() + static_cast<std::ptrdiff_t>(place),
                           std::move(item));
        group.sources.insert(group.sources.begin() + static_cast<std::ptrdiff_t>(place),
                             std::move(parse.sources[k]));
    }

    parse.items = {};
    parse.sources = {};

    // The calendar holds one change per day of a series: say so when two fall on one day.
    for (const CalendarGroup& group : result.groups) {
        std::map<std::tuple<int, int, int>, std::size_t> dayOf;
        for (std::size_t k = 0; k < group.items.size(); ++k) {
            const auto& id = group.items[k].recurrenceId;
            if (!id) continue;
            auto [at, first] = dayOf.try_emplace(std::make_tuple(id->year, id->month, id->day), k);
            if (first) continue;
            result.notes.push_back(SourceLabel(group.sources[at->second]) + " and " +
                                   SourceLabel(group.sources[k]) +
                                   " change occurrences on one day: the calendar shows the "
                                   "second, both are kept for export.");
            at->second = k;
        }
    }
    return result;
}

}  // namespace agendix
