#pragma once
// What every deletion in the program calls before it deletes: the item's resource text (as the
// bridge collections' Get gives it) goes to the trash. Raise ArchiveError when the trash cannot be
// written; the caller then keeps the item rather than lose it.

#include <cstdint>
#include <functional>
#include <string>

namespace agendix {

class LocalCollection;

// body: one VCALENDAR with every item of the event's UID, or one vCard. An empty body (nothing
// was there) keeps nothing. Return the trash ID, or an empty text.
std::string KeepDeletedEvent(const std::string& appDir, const std::string& body);
std::string KeepDeletedContact(const std::string& appDir, const std::string& body);

// The same for a deletion that knows the item's UID: its content is read from the stores as a
// sync would send it (every item of the UID, with what was kept of it). Call before deleting.
std::string KeepDeletedEventOfUid(const std::string& appDir, const std::string& uid);
std::string KeepDeletedContactOfUid(const std::string& appDir, const std::string& uid);

// The same for the program's deletions, which know a record by its place: the plain event with
// that record Id on dayText's day, a series, a contact by its number. A record that never had a
// UID gets one first, so that what comes back from the trash is one item. An event or contact
// that is not there keeps nothing and returns an empty text.
std::string KeepDeletedDayEvent(const std::string& appDir, const std::string& dayText,
                                const std::string& recordId);
std::string KeepDeletedSeries(const std::string& appDir, int seriesId);
std::string KeepDeletedContactNumber(const std::string& appDir, int32_t number);

// For the windows' deletions: runs keep and gives "" when it went through, else the sentence
// that says the item was not deleted because the trash could not take it.
std::string TrashProblemOf(const std::function<void()>& keep);

}  // namespace agendix
