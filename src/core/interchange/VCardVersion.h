#pragma once
// vCard out in the version a peer speaks. The program's own writer makes vCard 4.0; a CardDAV
// server that does not announce 4.0 takes 3.0, and a 4.0 photo (a data: URI) stored there by a
// 3.0 server comes back escaped and broken. So the text goes out rewritten line by line.

#include <string>
#include <string_view>
#include <vector>

#include "core/interchange/ContactCard.h"

namespace agendix {

enum class VCardVersion { V3, V4 };

// "4.0" -> V4; anything else (and an empty text) -> V3, the version every server reads.
VCardVersion VCardVersionNamed(std::string_view name);

// The cards of text (vCard 4.0 as WriteContacts makes it, or already in version) in version:
// for 3.0, VERSION:3.0, inline data as ENCODING=b with TYPE=JPEG (PNG, GIF...), other photo
// addresses as VALUE=uri, PREF=1 as TYPE=pref. Every other line is kept as it is.
std::string VCardTextIn(std::string_view text, VCardVersion version);

std::string WriteContactsIn(const std::vector<ContactCard>& cards, VCardVersion version);

}  // namespace agendix
