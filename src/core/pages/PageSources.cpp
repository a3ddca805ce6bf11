// The pages' reads of the day store and the address book: a file that cannot be read leaves its
// part of the page empty instead of the whole page.
#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/pages/PageBuilders.h"

#include <algorithm>
#include <iterator>

namespace agendix {
namespace {

void Note(const PageSources& sources, UnreadableArchive failure) {
    if (!sources.unreadable) return;
    for (const UnreadableArchive& known : *sources.unreadable)
        if (known.path == failure.path) return;
    sources.unreadable->push_back(std::move(failure));
}

}  // namespace

bool LoadPageDay(const PageSources& sources, const std::string& dayKey, bool withNotesEntry) {
    UnreadableArchive failure;
    if (sources.dayStore->TryLoadDay(dayKey, true, withNotesEntry, failure)) return true;
    Note(sources, std::move(failure));
    return false;
}

bool LoadPageAddressBook(const PageSources& sources) {
    UnreadableArchive failure;
    if (sources.addressBook->TryLoad(failure)) return true;
    Note(sources, std::move(failure));
    return false;
}

std::vector<EventRecord> PageDayEvents(const PageSources& sources, DateTime day, int& hidden,
                                       const std::vector<Occurrence>* occurrencesOfDay) {
    hidden = 0;
    const std::vector<EventRecord>& stored = sources.dayStore->DayEvents;
    if (!sources.repeatStore) return stored;
    std::vector<Occurrence> asked;
    if (!occurrencesOfDay) asked = sources.repeatStore->OccurrencesOn(DayNumberOf(day));
    const std::vector<Occurrence>& occurrences = occurrencesOfDay ? *occurrencesOfDay : asked;
    if (occurrences.empty()) return stored;

    const int storedEvents = static_cast<int>(std::count_if(
        stored.begin(), stored.end(), [](const EventRecord& e) { return !e.IsNotesEntry(); }));
    const int room = std::max(0, kMaxDayEvents - storedEvents);
    const int shown = std::min(room, static_cast<int>(occurrences.size()));
    hidden = static_cast<int>(occurrences.size()) - shown;
    if (shown == 0) return stored;

    std::vector<EventRecord> events;
    events.reserve(stored.size() + shown);
    std::size_t first = 0;
    // The notes entry leads whatever the times of the day's events.
    while (first < stored.size() && stored[first].IsNotesEntry()) events.push_back(stored[first++]);
    std::vector<EventRecord> repeating;
    repeating.reserve(shown);
    for (int k = 0; k < shown; ++k) repeating.push_back(ToEventRecord(occurrences[k]));
    // Stable: a stored event goes before an occurrence of the same start and title.
    std::merge(
        stored.begin() + static_cast<long>(first), stored.end(), repeating.begin(), repeating.end(),
        std::back_inserter(events), [](const EventRecord& a, const EventRecord& b) {
            return a.Start < b.Start || (a.Start == b.Start && a.Title.view() < b.Title.view());
        });
    return events;
}

std::string MoreEventsTitle(int hidden) {
    return hidden == 1 ? "1 more event" : std::to_string(hidden) + " more events";
}

}  // namespace agendix
