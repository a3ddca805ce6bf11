#pragma once
// Contact cards in and out of the address book, keyed by UID: a card is one contact of the
// address book, stored through AddressBook and its record codec; what the record cannot hold
// (every phone, e-mail, web address and postal address beyond the first of its kind, their
// types, the parts of N and ADR, a note's line breaks, a birthday without a year, PHOTO, ORG and
// every other property) is kept with the UID in the contact's identity (ContactIdentity.h),
// written in the same change as the record, and written back while the record still says the
// same.
//
// Mapping: surname N's family name (FN, or the given name, when it has none; the first e-mail
// address, or else the first number, for a card with no name at all); first name N's given
// name; birth date BDAY (a BDAY without a year is stored in the year 1604, as Apple's programs
// do, and written back without one) with the birthday notice on; telephone the first TEL that
// is not a mobile or fax; mobile the first TEL;TYPE=cell; fax the first TEL;TYPE=fax; e-mail,
// web site and address the first EMAIL, URL and ADR (its parts joined by ", "); notes NOTE on
// one line. A card with no name, e-mail address or number is skipped.
//
// Between BeginBatch and CommitBatch the contacts are written as one change at the commit. A
// program that shows the address book reads its list again afterwards (AddressBook::ListLoaded
// = false). List, Get and Remove raise ArchiveError when the address book cannot be read or
// written.

#include <optional>
#include <string>
#include <vector>

#include "core/addressbook/AddressBook.h"
#include "core/interchange/ContactCard.h"
#include "core/interchange/PutOutcome.h"

namespace agendix {

class ContactBridge {
  public:
    struct Entry {
        std::string uid;
        std::string fingerprint;  // changes when the local contact changes
    };

    // appDir ends in "/".
    explicit ContactBridge(const std::string& appDir);
    ~ContactBridge();

    // Nothing to read ahead any more: the identities live in the address book. No problems.
    std::vector<std::string> Load();

    std::vector<Entry> List();
    // nullopt when the UID is not known or its contact was deleted here.
    std::optional<ContactCard> Get(const std::string& uid);
    // Never throws: a file that cannot be read or written makes the outcome Skipped.
    PutOutcome Put(const ContactCard& card);
    bool Remove(const std::string& uid);

    void BeginBatch();
    void CommitBatch();

    const std::string& AddressBookPath() const { return book_.AddressBookPath(); }

  private:
    AddressBook book_;
    int batchDepth_ = 0;
};

// The address book fields a card gives, as the bridge stores them.
Contact ContactOfCard(const ContactCard& card);

}  // namespace agendix
