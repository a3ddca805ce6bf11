#pragma once
// One contact as the address book stores it, and the short summary the pages list.
//
// ContactRecord, the text of one archive entry: lines ended by CR LF, "01_" surname, "02_" first
// name, "03_" birth date as a whole day count ("03_0" for none), "04_N"/"04_X" birthday notice
// on/off, "05_" telephone, "06_" mobile, "07_" fax, "08_" e-mail, "09_" address, "10_" web site,
// "11_" notes, then a "99_###..." filler that makes the text 450 bytes when the fields leave room.
// Readers take the first two characters of a line as its field number and the text from the
// fourth on as its value; other field numbers are skipped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace agendix {

constexpr std::size_t kContactRecordLength = 450;
constexpr std::size_t kSummaryNameBytes = 50;
constexpr std::size_t kSummaryNumberBytes = 20;

struct Contact {
    std::string surname;
    std::string givenName;
    int64_t birthDate = 0;  // whole days since 30 December 1899; 0 for none
    bool birthdayNotice = false;
    std::string telephone;
    std::string mobile;
    std::string fax;
    std::string email;
    std::string address;
    std::string website;
    std::string note;
    friend bool operator==(const Contact&, const Contact&) = default;
};

// The text stored for a contact. A line break inside a field is stored as a blank, so that it
// cannot start a field of its own.
std::string EncodeContactRecord(const Contact& contact);
// The contact a stored text holds; missing fields stay empty, a day count that names no day of
// the years 1 to 9999 is no birth date.
Contact DecodeContactRecord(std::string_view record);

struct ContactSummary {
    std::string BirthdayKey;  // "mmdd" of the birth date; empty when there is none
    int32_t Number = 0;       // the entry name as a number
    std::string Name;         // surname + " " + first name, at most 50 bytes
    std::string Telephone;    // at most 20 bytes each
    std::string Mobile;
    std::string Fax;
    bool BirthdayNotice = false;
};
using ContactList = std::vector<ContactSummary>;

// "mmdd" of a whole day count; empty for 0 (no birth date).
std::string BirthdayKeyOf(int64_t dayCount);
inline std::string BirthdayKeyOf(int month, int day) {
    return std::string{char('0' + month / 10), char('0' + month % 10), char('0' + day / 10),
                       char('0' + day % 10)};
}

// The summary of one stored record: only the first seven lines of fields 1 to 7 count.
ContactSummary SummaryFromRecord(int32_t number, std::string_view record);
// The summary of a contact as it is being stored.
ContactSummary SummaryOf(int32_t number, const Contact& contact);

}  // namespace agendix
