#include "core/sync/BridgeCollections.h"

#include <cstdio>

#include "core/interchange/ICalendar.h"
#include "core/interchange/VCard.h"

namespace agendix {

namespace {

const std::string kConflictMark = " (conflict)";

std::string Joined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const std::string& s : sentences) text += (text.empty() ? "" : "; ") + s;
    return text;
}

const std::string kOwnUidPrefix = "agendix-";

std::string TimeKey(const LocalDateTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// What a day or series record keeps of an event: its title (cut as the record cuts it) and times.
std::string EventKey(const CalendarItem& item) {
    return item.title.substr(0, 40) + "\n" + TimeKey(item.start) + "\n" + TimeKey(item.end);
}

}  // namespace

void OrphanFinder::Build(const std::vector<std::pair<std::string, std::string>>& uidAndKey) {
    built_ = true;
    for (const auto& [uid, key] : uidAndKey) uidsByKey_.emplace(key, uid);
}

std::string OrphanFinder::Take(const std::string& key) {
    const auto found = uidsByKey_.find(key);
    if (found == uidsByKey_.end()) return {};
    std::string uid = found->second;
    uidsByKey_.erase(found);
    return uid;
}

void OrphanFinder::Forget(const std::string& uid) {
    std::erase_if(uidsByKey_, [&](const auto& entry) { return entry.second == uid; });
}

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
    if (bridge_.Get(uid).empty()) {
        if (!orphans_.Built()) {
            std::vector<std::pair<std::string, std::string>> keys;
            for (const auto& entry : bridge_.List())
                if (entry.uid.starts_with(kOwnUidPrefix)) {
                    const std::vector<CalendarItem> items = bridge_.Get(entry.uid);
                    if (!items.empty()) keys.emplace_back(entry.uid, EventKey(items[0]));
                }
            orphans_.Build(keys);
        }
        const CalendarItem* master = &parsed.items[0];
        for (const CalendarItem& item : parsed.items)
            if (!item.recurrenceId) master = &item;
        const std::string orphan = orphans_.Take(EventKey(*master));
        if (!orphan.empty() && orphan != uid) bridge_.Remove(orphan);
    }
    return ToLocalWrite(bridge_.Put(parsed.items));
}

bool CalendarBridgeCollection::Remove(const std::string& uid) {
    orphans_.Forget(uid);
    bridge_.Remove(uid);
    return bridge_.Get(uid).empty();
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
    const std::optional<ContactCard> card = bridge_.Get(uid);
    return card ? WriteContacts({*card}) : std::string();
}

LocalWrite ContactBridgeCollection::Put(const std::string& uid, const std::string& body) {
    ContactParse parsed = ParseContacts(body);
    if (parsed.cards.empty())
        return {false, "no contact could be read from it" +
                           (parsed.problems.empty() ? "" : ": " + Joined(parsed.problems))};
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
    if (mine && theirs.cards.size() == 1) {
        theirs.cards[0].uid = uid;
        if (WriteContacts({*mine}) == WriteContacts(theirs.cards)) return true;
    }
    return LocalCollection::Matches(uid, body);
}

}  // namespace agendix
