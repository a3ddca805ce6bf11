#pragma once
// Calendar items and contact cards as the interchange index keeps them beside the stores: every
// field, as a text of "name value" lines (values escaped onto one line), so that what the day
// records and contact records cannot hold is written back exactly. The text of an item depends
// only on its fields, so two texts are equal exactly when the items are.

#include <string>

#include "core/interchange/CalendarItem.h"
#include "core/interchange/ContactCard.h"

namespace agendix {

std::string WriteKeptItem(const CalendarItem& item);
// False (item unspecified) for a text this code did not write.
bool ReadKeptItem(const std::string& text, CalendarItem& item);

std::string WriteKeptCard(const ContactCard& card);
bool ReadKeptCard(const std::string& text, ContactCard& card);

}  // namespace agendix
