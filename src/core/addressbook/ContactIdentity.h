#pragma once
// What a contact is known by outside the program: its UID and, for a contact that came in from a
// vCard, the card as it came (the parts the record cannot hold: a second phone, PHOTO, ORG, ...).
// It is stored in the address book beside the contact's own entry, under the entry "<number>.card",
// and is written and deleted in the same change as the record, so that a contact and its identity
// never part. The record readers skip that name, as they skip every name that is not a number.
//
// Entry text, lines ended by LF; values escaped onto one line ("\\", "\n", "\r", "\xHH" for the
// other bytes below 0x20):
//
//   AGENDIX-CARD 1           version line; another one is not read
//   uid anna@example.org     the UID
//   family Rossi             the kept card, one field a line, as the interchange layer writes
//   ...                      it; no lines for a contact made in the program

#include <cstdint>
#include <string>
#include <string_view>

// EscapeIdentityValue and UnescapeIdentityValue: the one escaping of every identity the stores
// keep beside their records.
#include "core/agenda/RecordIdentity.h"

namespace agendix {

struct ContactIdentity {
    std::string uid;
    // The kept card's lines, opaque here; empty for a contact made in the program.
    std::string card;
    friend bool operator==(const ContactIdentity&, const ContactIdentity&) = default;
};

// "17.card" for contact 17.
std::string IdentityEntryName(int32_t number);
// The contact number of an identity entry name, or -1 when it is not one.
int32_t ContactNumberOfIdentityEntry(std::string_view name);

std::string EncodeContactIdentity(const ContactIdentity& identity);
// False (identity unspecified) for a text this code did not write.
bool DecodeContactIdentity(std::string_view text, ContactIdentity& identity);

// A new UID for a contact made in the program: "agendix-" and 16 random hex digits.
std::string NewContactUid();

}  // namespace agendix
