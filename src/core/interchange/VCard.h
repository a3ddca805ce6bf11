#pragma once
// vCard 2.1, 3.0 and 4.0 in, vCard 4.0 out. Debian's vCard libraries (libvformat, libvc,
// belcard) are either unmaintained or tied to a SIP stack, so this is a small reader of our own.

#include <string>
#include <string_view>
#include <vector>

#include "core/interchange/ContactCard.h"

namespace agendix {

struct ContactParse {
    std::vector<ContactCard> cards;
    // One per card: "Contact at line 3 ("Mario Rossi")". A card without a name is named by its
    // e-mail address or number (its FN).
    std::vector<std::string> labels;
    // One English sentence per card left out, saying which and why.
    std::vector<std::string> problems;
    // Cards read with a change (a birthday that is no date, an unknown character set), one each.
    std::vector<std::string> warnings;
};

// Never throws on bad text: every broken card is a problem, the rest is read.
ContactParse ParseContacts(std::string_view text);

// One vCard 4.0 per card.
std::string WriteContacts(const std::vector<ContactCard>& cards);

}  // namespace agendix
