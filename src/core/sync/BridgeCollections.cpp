#include "core/sync/BridgeCollections.h"

#ifdef AGENDIX_HAVE_BRIDGES

#include <optional>
#include <type_traits>

#include "core/interchange/ICalendar.h"
#include "core/interchange/VCard.h"

namespace agendix {

namespace {

const std::string kConflictMark = " (conflict)";

// The bridges' put outcome as the engine takes it: a flag (ok, or the outcome itself as a
// truth value) and a message when there is one; anything else counts as done.
template <class Outcome>
LocalWrite ToLocalWrite(const Outcome& outcome) {
    LocalWrite write;
    if constexpr (requires { static_cast<bool>(outcome.ok); })
        write.ok = static_cast<bool>(outcome.ok);
    else if constexpr (requires { outcome.Ok(); })
        write.ok = outcome.Ok();
    else if constexpr (std::is_constructible_v<bool, Outcome>)
        write.ok = static_cast<bool>(outcome);
    if constexpr (requires { std::string(outcome.message); })
        write.message = outcome.message;
    else if constexpr (requires { std::string(outcome.error); })
        write.message = outcome.error;
    if (!write.ok && write.message.empty()) write.message = "the local data refused it";
    return write;
}

// A contact bridge's Get as a list of cards (it may give a list or at most one card).
template <class Got>
std::vector<ContactCard> CardsOf(Got&& got) {
    if constexpr (std::is_same_v<std::decay_t<Got>, std::vector<ContactCard>>) {
        return std::forward<Got>(got);
    } else if constexpr (std::is_same_v<std::decay_t<Got>, std::optional<ContactCard>>) {
        if (!got) return {};
        return {*got};
    } else {
        return {got};
    }
}

template <class Bridge>
auto PutCards(Bridge& bridge, const std::vector<ContactCard>& cards) {
    if constexpr (requires { bridge.Put(cards); })
        return bridge.Put(cards);
    else
        return bridge.Put(cards.front());
}

std::string Joined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const std::string& s : sentences) text += (text.empty() ? "" : "; ") + s;
    return text;
}

}  // namespace

std::vector<LocalEntry> CalendarBridgeCollection::List() {
    std::vector<LocalEntry> entries;
    for (const auto& entry : bridge_.List()) entries.push_back({entry.uid, entry.fingerprint});
    return entries;
}

std::string CalendarBridgeCollection::Get(const std::string& uid) {
    const std::vector<CalendarItem> items = bridge_.Get(uid);
    return items.empty() ? std::string() : WriteCalendar(items);
}

LocalWrite CalendarBridgeCollection::Put(const std::string& uid, const std::string& body) {
    CalendarParse parsed = ParseCalendar(body);
    if (parsed.items.empty())
        return {false, "no event could be read from it" +
                           (parsed.problems.empty() ? "" : ": " + Joined(parsed.problems))};
    // The record keeps the key the sync knows it by, whatever the body said.
    for (CalendarItem& item : parsed.items) item.uid = uid;
    return ToLocalWrite(bridge_.Put(parsed.items));
}

bool CalendarBridgeCollection::Remove(const std::string& uid) {
    return bridge_.Remove(uid);
}

bool CalendarBridgeCollection::KeepConflictCopy(const std::string& uid,
                                                const std::string& copyUid) {
    std::vector<CalendarItem> items = bridge_.Get(uid);
    if (items.empty()) return false;
    for (CalendarItem& item : items) {
        item.uid = copyUid;
        item.title += kConflictMark;
    }
    return ToLocalWrite(bridge_.Put(items)).ok;
}

bool CalendarBridgeCollection::Matches(const std::string& uid, const std::string& body) {
    const std::vector<CalendarItem> mine = bridge_.Get(uid);
    CalendarParse theirs = ParseCalendar(body);
    for (CalendarItem& item : theirs.items) item.uid = uid;
    if (!mine.empty() && WriteCalendar(mine, 0) == WriteCalendar(theirs.items, 0)) return true;
    return LocalCollection::Matches(uid, body);
}

std::vector<LocalEntry> ContactBridgeCollection::List() {
    std::vector<LocalEntry> entries;
    for (const auto& entry : bridge_.List()) entries.push_back({entry.uid, entry.fingerprint});
    return entries;
}

std::string ContactBridgeCollection::Get(const std::string& uid) {
    const std::vector<ContactCard> cards = CardsOf(bridge_.Get(uid));
    return cards.empty() ? std::string() : WriteContacts(cards);
}

LocalWrite ContactBridgeCollection::Put(const std::string& uid, const std::string& body) {
    ContactParse parsed = ParseContacts(body);
    if (parsed.cards.empty())
        return {false, "no contact could be read from it" +
                           (parsed.problems.empty() ? "" : ": " + Joined(parsed.problems))};
    parsed.cards.resize(1);  // one card per resource
    parsed.cards[0].uid = uid;
    return ToLocalWrite(PutCards(bridge_, parsed.cards));
}

bool ContactBridgeCollection::Remove(const std::string& uid) {
    return bridge_.Remove(uid);
}

bool ContactBridgeCollection::KeepConflictCopy(const std::string& uid, const std::string& copyUid) {
    std::vector<ContactCard> cards = CardsOf(bridge_.Get(uid));
    if (cards.empty()) return false;
    cards.resize(1);
    ContactCard& card = cards[0];
    card.uid = copyUid;
    // The address book lists people by name: the mark goes where it shows.
    if (!card.formattedName.empty()) card.formattedName += kConflictMark;
    if (!card.familyName.empty())
        card.familyName += kConflictMark;
    else
        card.givenName += kConflictMark;
    return ToLocalWrite(PutCards(bridge_, cards)).ok;
}

bool ContactBridgeCollection::Matches(const std::string& uid, const std::string& body) {
    const std::vector<ContactCard> mine = CardsOf(bridge_.Get(uid));
    ContactParse theirs = ParseContacts(body);
    if (!mine.empty() && theirs.cards.size() == 1) {
        theirs.cards[0].uid = uid;
        if (WriteContacts(mine) == WriteContacts(theirs.cards)) return true;
    }
    return LocalCollection::Matches(uid, body);
}

}  // namespace agendix

#endif
