#pragma once
// Which contact number holds a UID, kept beside the address book in interchange/contacts.agd so
// that a contact is found by its UID by reading one small bucket instead of every identity. It is
// only a cache: the identities live in the address book (ContactIdentity.h), and the cache names
// the address book's identity stamp it mirrors. A cache with another stamp (a run killed between
// the two files, another program's change) is stale and is built again from the address book.
//
// Entries: "stamp", the address book's stamp; "u00" to "u3f", the UIDs whose 32-bit FNV-1a hash
// is that number modulo 64, a text of lines ended by LF:
//
//   AGENDIX-UIDS 1            version line
//   17 anna@example.org       a contact number and its UID, escaped onto one line
//
// Folders written before the identities moved into the address book hold the old index here
// instead (entries "b00" to "b3f"); ReadOldIndex reads it for the move, and the first rebuild
// drops it.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace agendix {

class ContactUidCache {
  public:
    explicit ContactUidCache(std::string path);

    enum class Lookup { Unreadable, Absent, Present };
    // Reads the stamp the cache mirrors and the UID's bucket. A UID it names is to be checked
    // against the address book; one it does not name is absent only when stamp is the address
    // book's. Never throws: a cache that cannot be read is Unreadable.
    Lookup Find(const std::string& uid, int32_t& number, std::string& stamp) const;
    // The whole cache for stamp, as one change; whatever else the file held goes.
    void Rebuild(const std::map<std::string, int32_t>& numberOfUid, const std::string& stamp);
    // When the cache mirrors before, the changes are applied and it mirrors after, as one change;
    // otherwise it is left stale. Never throws: the next lookup rebuilds what could not be written.
    void Apply(const std::string& before, const std::string& after,
               const std::map<std::string, int32_t>& added, const std::set<std::string>& removed);

    // A contact of the old index: its UID, number and kept card lines (without the card's own
    // uid line; empty for a contact made in the program).
    struct OldLink {
        std::string uid;
        int32_t number = -1;
        std::string card;
    };
    // Empty when the file holds no old index; buckets that cannot be read are left out.
    std::vector<OldLink> ReadOldIndex() const;

  private:
    std::string path_;
};

}  // namespace agendix
