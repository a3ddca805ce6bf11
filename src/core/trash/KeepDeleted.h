#pragma once
// What every deletion in the program calls before it deletes: the item's resource text (as the
// bridge collections' Get gives it) goes to the trash. Raise ArchiveError when the trash cannot be
// written; the caller then keeps the item rather than lose it.

#include <string>

namespace agendix {

class LocalCollection;

// body: one VCALENDAR with every item of the event's UID, or one vCard. An empty body (nothing
// was there) keeps nothing. Return the trash ID, or an empty text.
std::string KeepDeletedEvent(const std::string& appDir, const std::string& body);
std::string KeepDeletedContact(const std::string& appDir, const std::string& body);

}  // namespace agendix
