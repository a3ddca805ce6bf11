/*
 * Adapts the organiser's calendar and address book bridges to the sync engine's LocalCollection
 * calls. Bodies are produced with WriteCalendar or WriteContacts. A received body is parsed and
 * its UID is overwritten with the engine's before the bridge stores it. Conflict copies store the
 * record again under a new UID with " (conflict)" added to its names. Matches first compares both
 * sides as this program would write them, then falls back to LocalCollection::Matches.
 */
#include "core/sync/BridgeCollections.h"

#include "core/interchange/ICalendar.h"
#include "core/interchange/VCard.h"

namespace agendix {

namespace {

const std::string kConflictMark = " (conflict)";

// Joins with "; " between items: {"a", "b"} gives "a; b", and an empty list gives "".
std::string Joined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const std::string& s : sentences) text += (text.empty() ? "" : "; ") + s;
    return text;
}

}  // namespace

// Only Skipped becomes a failure. Every other status returns write as default-constructed. A
// Skipped outcome without a message gets a generic reason.
LocalWrite ToLocalWrite(const PutOutcome& outcome) {
    LocalWrite write;
    if (outcome.status == PutStatus::Skipped) {
        write.ok = false;
        write.message = outcome.message.empty() ? "the local data refused it" : outcome.message;
    }
    return write;
}

std::vector<LocalEntry> CalendarBridgeCollection::List() {
    std::vector<LocalEntry> entries;
    for (const auto& entry : bridge_.List()) entries.push_back({entry.uid, entry.fingerprint});
    return entries;
}

// "" when the bridge holds no item under uid.
std::string CalendarBridgeCollection::Get(const std::string& uid) {
    const std::vector<CalendarItem> items = bridge_.Get(uid);
    return items.empty() ? std::string() : WriteCalendar(items);
}

LocalWrite CalendarBridgeCollection::Put(const std::string& uid, const std::string& body) {
    CalendarParse parsed = ParseCalendar(body);
    // A body yielding no item fails with the parser's problems: {"x", "y"} gives "no event could
    // be read from it: x; y".
    if (parsed.items.empty())
        return {false, "no event could be read from it" +
                           (parsed.problems.empty() ? "" : ": " + Joined(parsed.problems))};
    // The record keeps the key the sync knows it by, whatever the body said. Two events are the
    // same only when their UIDs are: one that looks like another is another.
    for (CalendarItem& item : parsed.items) item.uid = uid;
    return ToLocalWrite(bridge_.Put(parsed.items));
}

bool CalendarBridgeCollection::Remove(const std::string& uid) {
    // Success is judged by reading back: true only when nothing remains under uid.
    bridge_.Remove(uid);
    return bridge_.Get(uid).empty();
}

bool CalendarBridgeCollection::KeepConflictCopy(const std::string& uid,
                                                const std::string& copyUid) {
    // Every item stored under uid is copied and each one is marked, so overrides get the mark as
    // well as the main event.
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
    // Giving their items our uid means a differing UID alone does not make the two sides differ.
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
    const std::optional<ContactCard> card = bridge_.Get(uid);
    return card ? WriteContacts({*card}) : std::string();
}

LocalWrite ContactBridgeCollection::Put(const std::string& uid, const std::string& body) {
    ContactParse parsed = ParseContacts(body);
    if (parsed.cards.empty())
        return {false, "no contact could be read from it" +
                           (parsed.problems.empty() ? "" : ": " + Joined(parsed.problems))};
    // Only the first parsed card is used. Any further cards in the body are ignored.
    ContactCard card = parsed.cards.front();  // one card per resource
    // Two contacts are the same only when their UIDs are: the contact and its UID are stored in
    // one change, so no contact is left behind without its own.
    card.uid = uid;
    return ToLocalWrite(bridge_.Put(card));
}

bool ContactBridgeCollection::Remove(const std::string& uid) {
    bridge_.Remove(uid);
    return !bridge_.Get(uid).has_value();
}

bool ContactBridgeCollection::KeepConflictCopy(const std::string& uid, const std::string& copyUid) {
    std::optional<ContactCard> card = bridge_.Get(uid);
    if (!card) return false;
    card->uid = copyUid;
    // The address book lists people by surname, then first name: the mark goes where it shows.
    if (!card->formattedName.empty()) card->formattedName += kConflictMark;
    if (!card->familyName.empty())
        card->familyName += kConflictMark;
    else
        card->givenName += kConflictMark;
    return ToLocalWrite(bridge_.Put(*card)).ok;
}

bool ContactBridgeCollection::Matches(const std::string& uid, const std::string& body) {
    const std::optional<ContactCard> mine = bridge_.Get(uid);
    ContactParse theirs = ParseContacts(body);
    // The rewritten comparison is tried only when the body holds exactly one card and a local card
    // exists.
    if (mine && theirs.cards.size() == 1) {
        theirs.cards[0].uid = uid;
        if (WriteContacts({*mine}) == WriteContacts(theirs.cards)) return true;
    }
    return LocalCollection::Matches(uid, body);
}

}  // namespace agendix
