#pragma once
// Who a stored event is to other programs: its UID and the item texts the importer keeps beside
// it (opaque here). It lives in the record's own archive, written in the same change as the
// record: a day archive's "ids.dat" holds it per record Id, the repeat store's entry "N.id" for
// series N. The text (one structure, values escaped once):
//
//   AGENDIX-IDS 1              version line; a higher version is not read
//   record 0305-05-2024        the record's Id (in "N.id": the series id)
//   uid standup@example.com    escaped onto one line
//   kept                       one kept text follows, each of its lines after one space
//    title Standup
//    start 2024 5 3 9 0 0
//   kept-raw <escaped text>    a kept text that does not end its last line

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace agendix {

struct RecordIdentity {
    std::string uid;
    std::vector<std::string> kept;  // master first; empty for an event made here

    bool operator==(const RecordIdentity&) const = default;
};

// By record Id (a day) or series id in decimal (a series).
using RecordIdentities = std::map<std::string, RecordIdentity>;

std::string WriteRecordIdentities(const RecordIdentities& identities);
// Empty, or why the text cannot be read ("line 3: bad escape").
std::string ReadRecordIdentities(std::string_view text, RecordIdentities& identities);

// One value on one line: "\\", "\n", "\r" and "\xHH" for the other bytes below 0x20.
std::string EscapeIdentityValue(std::string_view text);
bool UnescapeIdentityValue(std::string_view text, std::string& out);

}  // namespace agendix
