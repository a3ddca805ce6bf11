/*
 * Names, writes and reads the identity entry kept beside each contact record, and makes new UIDs
 * for contacts created in the program. The entry text is the fixed version line, then a "uid" line
 * escaped by EscapeIdentityValue, then the kept card verbatim. DecodeContactIdentity accepts only
 * that shape.
 */
#include "core/addressbook/ContactIdentity.h"

#include <random>

#include "core/addressbook/AddressBook.h"

namespace agendix {

namespace {

constexpr std::string_view kVersionLine = "AGENDIX-CARD 1\n";
constexpr std::string_view kSuffix = ".card";

}  // namespace

std::string IdentityEntryName(int32_t number) {
    return std::to_string(number) + std::string(kSuffix);
}

int32_t ContactNumberOfIdentityEntry(std::string_view name) {
    // ".card" alone, or any shorter name, is no identity entry.
    if (name.size() <= kSuffix.size()) return -1;
    const std::string_view suffix = name.substr(name.size() - kSuffix.size());
    // Entry names match without regard to the case of A to Z.
    for (std::size_t k = 0; k < suffix.size(); ++k) {
        char c = suffix[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kSuffix[k]) return -1;
    }
    // "17.CARD" passes the suffix check, and "17" is handed to ContactNumberOfEntry.
    return ContactNumberOfEntry(name.substr(0, name.size() - kSuffix.size()));
}

std::string EncodeContactIdentity(const ContactIdentity& identity) {
    std::string text(kVersionLine);
    text += "uid ";
    text += EscapeIdentityValue(identity.uid);
    text += '\n';
    text += identity.card;
    // The card is made to end with LF so the text ends on a whole line; an empty card adds
    // nothing.
    if (!identity.card.empty() && identity.card.back() != '\n') text += '\n';
    return text;
}

bool DecodeContactIdentity(std::string_view text, ContactIdentity& identity) {
    if (!text.starts_with(kVersionLine)) return false;
    text.remove_prefix(kVersionLine.size());
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || !text.starts_with("uid ")) return false;
    ContactIdentity read;
    // Both an escape that UnescapeIdentityValue refuses and an empty UID fail; identity is
    // assigned only once every check has passed.
    if (!UnescapeIdentityValue(text.substr(4, end - 4), read.uid) || read.uid.empty()) return false;
    read.card = text.substr(end + 1);
    identity = std::move(read);
    return true;
}

std::string NewContactUid() {
    // Drawn afresh each time: a forked process must not repeat its parent's UIDs.
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    uint64_t value = (static_cast<uint64_t>(device()) << 32) ^ device();
    std::string text(16, '0');
    // Fills from the right, lowest four bits first, so the digits spell the 64-bit value in order.
    for (int k = 15; k >= 0; --k, value >>= 4) text[k] = kHex[value & 15];
    return "agendix-" + text;
}

}  // namespace agendix
