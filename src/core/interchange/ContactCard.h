#pragma once
// One contact as vCard carries it and Agendix needs it, apart from the address book store.

#include <optional>
#include <string>
#include <vector>

namespace agendix {

// TYPE values in lower case ("cell", "voice", "home", "work", "fax", "pref", ...). group is the
// vCard group the property sat in ("item1" of "item1.TEL"), so that an Apple label that names it
// still does after a round trip.
struct ContactPhone {
    std::string number;
    std::vector<std::string> types;
    std::string group;
    bool operator==(const ContactPhone&) const = default;
};

struct ContactEmail {
    std::string address;
    std::vector<std::string> types;
    std::string group;
    bool operator==(const ContactEmail&) const = default;
};

struct ContactUrl {
    std::string url;
    std::vector<std::string> types;
    std::string group;
    bool operator==(const ContactUrl&) const = default;
};

// ADR's seven parts in their order.
struct ContactAddress {
    std::string poBox;
    std::string extended;
    std::string street;
    std::string locality;
    std::string region;
    std::string postalCode;
    std::string country;
    std::vector<std::string> types;
    std::string group;
    bool operator==(const ContactAddress&) const = default;
};

struct ContactBirthday {
    int year = 0;  // 0: the card gave no year ("--0415")
    int month = 0;
    int day = 0;
    bool operator==(const ContactBirthday&) const = default;
};

struct ContactCard {
    std::string uid;  // read from UID, or a stable "agendix-" + hash of the card when it had none

    // N's parts, unescaped.
    std::string familyName;
    std::string givenName;
    std::string additionalNames;
    std::string prefixes;
    std::string suffixes;
    std::string formattedName;  // FN

    std::vector<ContactPhone> phones;
    std::vector<ContactEmail> emails;
    std::vector<ContactUrl> urls;
    std::vector<ContactAddress> addresses;
    std::string note;  // NOTE, unescaped, lines separated by "\n"
    std::optional<ContactBirthday> birthday;

    // Every other property (ORG, TITLE, PHOTO, X-..., an unreadable BDAY, ...), one unfolded
    // content line each, written back unchanged. Lines of vCard 2.1 and 3.0 that vCard 4.0 cannot
    // carry as they are were made 4.0 on reading: quoted-printable and CHARSET decoded to UTF-8,
    // inline binary (ENCODING=b, BASE64) turned into a data: URI.
    std::vector<std::string> extra;

    bool operator==(const ContactCard&) const = default;
};

}  // namespace agendix
