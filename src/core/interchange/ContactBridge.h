#pragma once
// Contact cards in and out of the address book, keyed by UID: a card is one contact record of
// rubrica/rubrica.agd; what the record cannot hold (the UID, every phone, e-mail, web address
// and postal address beyond the first of its kind, their types, the parts of N and ADR, a note's
// line breaks, a birthday without a year, PHOTO, ORG and every other property) is kept beside it
// in <program folder>/interchange/contacts.agd and written back while the record still says the
// same.
//
// Mapping: surname N's family name (FN, or the given name, when it has none); first name N's
// given name; birth date BDAY (a BDAY without a year is stored in the year 1604, as Apple's
// programs do, and written back without one) with the birthday notice on; telephone the first
// TEL that is not a mobile or fax; mobile the first TEL;TYPE=cell; fax the first TEL;TYPE=fax;
// e-mail, web site and address the first EMAIL, URL and ADR (its parts joined by ", "); notes
// NOTE on one line. A card with no name at all is skipped.
//
// Writes go through the record text format alone, so the address book object's list must be
// read again afterwards (AddressBook::ListLoaded = false). Between BeginBatch and CommitBatch the
// records are written as one change at the commit. List, Get and Remove raise ArchiveError when
// the address book or the index cannot be read or written.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/interchange/ContactCard.h"
#include "core/interchange/InterchangeIndex.h"
#include "core/interchange/PutOutcome.h"

namespace agendix {

class Archive;

class ContactBridge {
  public:
    struct Entry {
        std::string uid;
        std::string fingerprint;  // changes when the local contact changes
    };

    // appDir ends in "/".
    explicit ContactBridge(const std::string& appDir);
    ~ContactBridge();

    // Reads the index; called by the first operation when not called before. Raises ArchiveError.
    std::vector<std::string> Load();

    std::vector<Entry> List();
    // nullopt when the UID is not known or its contact was deleted here.
    std::optional<ContactCard> Get(const std::string& uid);
    // Never throws: a file that cannot be read or written makes the outcome Skipped.
    PutOutcome Put(const ContactCard& card);
    bool Remove(const std::string& uid);

    void BeginBatch();
    void CommitBatch();

    const std::string& AddressBookPath() const { return bookPath_; }

  private:
    struct Link {
        int32_t number = -1;
        std::string kept;  // empty for a contact made here
    };

    void EnsureLoaded();
    void FlushUnlessBatch();
    Archive& Book();
    std::optional<Link> FindLink(const std::string& uid) const;
    void SetLink(const std::string& uid, const Link& link);
    // The record text, or nullopt when the entry is not there.
    std::optional<std::string> ReadRecord(int32_t number);
    std::string NewUid();

    std::string bookPath_;
    InterchangeIndex index_;
    bool loaded_ = false;
    int batchDepth_ = 0;
    std::unique_ptr<Archive> book_;
    // While the book is open: the entry numbers it holds, the smallest that may be free, and in a
    // batch the records still to write (as one change at the commit).
    std::set<int32_t> usedNumbers_;
    int32_t nextFree_ = 0;
    std::map<int32_t, std::string> pendingRecords_;
    std::map<int32_t, std::string> uidOfNumber_;
};

// The record text of a contact (fields 1 to 11) and its fields back, as the address book writes
// and reads them; fields[0] is unused.
std::string MakeContactRecord(const std::string (&fields)[12]);
void ReadContactRecord(const std::string& text, std::string (&fields)[12]);

}  // namespace agendix
