#pragma once
// One item of the trash: a deleted event (a plain or repeating one, with its changed
// occurrences) or contact, kept whole as the resource text the sync and export use, so that
// putting it back gives it its UID and every property it had.

#include <optional>
#include <string>

#include "core/platform/DateTime.h"

namespace agendix {

enum class TrashKind { Event, Contact };

struct TrashItem {
    std::string id;  // short and stable: the store's counter when it was kept
    TrashKind kind = TrashKind::Event;
    std::string uid;
    std::string title;  // the event's title or the contact's name
    std::string when;   // events: "YYYY-MM-DD HH:MM", or "YYYY-MM-DD" all day; contacts: empty
    DateTime deleted = 0;
    // Empty: deleted in this program. Otherwise the collection whose sync deleted it.
    std::string deletedBySync;
    // One VCALENDAR holding every item of the UID, or one vCard.
    std::string body;

    bool operator==(const TrashItem&) const = default;
};

// A new item (without id) for body: the UID, title and time read from it. A body that cannot be
// read is kept all the same, named by its first line.
TrashItem MakeTrashItem(TrashKind kind, const std::string& body, DateTime deleted,
                        const std::string& deletedBySync);

// "Dentist, 2027-03-05 10:00" or "Mario Rossi".
std::string DisplayTitle(const TrashItem& item);
// "event" or "contact".
const char* KindName(TrashKind kind);
// "2026-12-13 17:20".
std::string FormatDeleted(DateTime deleted);

// The entry text of an item, and back (nullopt with why for a text that is not one).
std::string EncodeTrashItem(const TrashItem& item);
std::optional<TrashItem> DecodeTrashItem(const std::string& text, std::string& why);

}  // namespace agendix
