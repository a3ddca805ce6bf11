// The pages' reads of the day store and the address book: a file that cannot be read leaves its
// part of the page empty instead of the whole page.
#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/pages/PageBuilders.h"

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

}  // namespace agendix
