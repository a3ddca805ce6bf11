#pragma once
// The address book: one archive (rubrica/rubrica.agd) with one entry per contact, named by the
// contact's number and holding its ContactRecord, plus the in-memory ContactList of short
// summaries that the week, day and address book pages read. Each operation opens the archive for
// its own work and closes it again. The contact window is ContactForm, which stores through here.
// Beside each contact's entry sits its identity (ContactIdentity.h): it is written, kept and
// deleted in the same change as the record, and a new contact always gets a new one. The UIDs are
// found through a cache beside the address book (ContactUidCache.h); the list for the pages never
// reads an identity.
//
//   AddressBook book(appDir);
//   book.Check();                             // the list, read once per run
//   const int32_t number = book.Add(contact);
//   book.Update(number, changed);             // true when the stored text changed
//   book.Remove(number);

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/addressbook/ContactIdentity.h"
#include "core/addressbook/ContactRecord.h"
#include "core/archive/Archive.h"

namespace agendix {

// The contact number an entry name stands for, or -1 when the name is not a decimal number as the
// store writes them ("0", "17"; no sign, no leading zero).
int32_t ContactNumberOfEntry(std::string_view name);

// A contact as the interchange layer lists them: its number, identity and record text.
struct IdentifiedContact {
    int32_t number = 0;
    ContactIdentity identity;
    std::string record;
};

class AddressBook {
  public:
    // appDir ends in "/".
    explicit AddressBook(const std::string& appDir);
    ~AddressBook();

    const std::string& AddressBookPath() const { return path_; }

    // Builds the ContactList from the file unless ListLoaded; the first load of a run tests the
    // file in depth, repairs it and packs it when more than 20 percent is waste. Otherwise the
    // file is only read (shared with other readers, never written). A file that cannot be read
    // raises ArchiveError and leaves the list empty and not loaded, so the next call tries again.
    void Load();
    // The same for views that go on without the address book: false, the list empty and failure
    // filled when the file cannot be read.
    bool TryLoad(UnreadableArchive& failure);
    // Load when the list does not mirror the file.
    void Check();
    // ASCII letters lower-cased; equal keys keep this quicksort's order.
    void SortByName();
    void SortByBirthday();

    // The stored contact with that number; an entry that does not exist reads as an empty contact.
    Contact Read(int32_t number);
    // Stores a new contact under the smallest free number (numbers of removed contacts are used
    // again) with a new identity (a new UID, or the one given) and returns it. A loaded list gets
    // its summary at the end, not sorted in.
    int32_t Add(const Contact& contact);
    int32_t Add(const Contact& contact, const ContactIdentity& identity);
    // Stores the contact in place of the one with that number, keeping its identity or putting
    // the one given; a loaded list gets its summary and is sorted by name. True when the stored
    // record text changed.
    bool Update(int32_t number, const Contact& contact);
    bool Update(int32_t number, const Contact& contact, const ContactIdentity& identity);
    // Removes the contact's entry and its identity as one change; true when the archive raised no
    // error. A loaded list loses the summary (the last takes its place) and is sorted by name
    // either way.
    bool Remove(int32_t number);

    // The identity of a contact; nullopt when it has none (a contact written by an older
    // version, until ListIdentified gives it one). Raises ArchiveError.
    std::optional<ContactIdentity> ReadIdentity(int32_t number);
    // The stored record text, or nullopt when there is no such contact. Raises ArchiveError.
    std::optional<std::string> ReadRecord(int32_t number);
    // The number of the contact with that UID, or -1: reads one bucket of the cache and that
    // contact's identity (the whole address book only when the cache is stale). Raises
    // ArchiveError.
    int32_t NumberOfUid(const std::string& uid);
    // Every contact in number order with its identity and record; a contact without an identity
    // is given a new one first (one change). Raises ArchiveError.
    std::vector<IdentifiedContact> ListIdentified();
    // Between BeginChange and CommitChange the writes above wait and go to the file at the
    // commit as one change (reads see them), the file held open all along. A failed commit
    // raises ArchiveError and writes nothing; DropChange forgets what waits.
    void BeginChange();
    void CommitChange();
    void DropChange();

    // One line per contact: name, character 20, number; sorted. False (nothing done) for nullptr.
    bool ContactListLines(std::vector<std::string>* list);
    // Entries whose data check differs are written back as read, so the file is sound again and
    // the contact keeps whatever could be read.
    void Repair();

    // The contacts whose birthday falls on that day and whose notice is on, in list order.
    std::vector<const ContactSummary*> BirthdaysOn(int month, int day) const;

    ContactList Contacts;
    bool ListLoaded = false;       // the list mirrors the file
    bool CheckOnFirstLoad = true;  // the next load is the first of the run

  private:
    void Sort(bool byName);
    void ReadList();
    void EnsureFolder() const;

    Archive& Open();
    void CloseUnlessChanging();
    // A change of one entry, waiting for the commit; nullopt deletes it.
    void Stage(const std::string& name, std::optional<std::string> text);
    // The text of an entry as the commit would leave it; nullopt when there is none.
    std::optional<std::string> EntryText(const std::string& name);
    int32_t FreeNumber();
    template <class Fn>
    auto InChange(Fn&& fn);
    void StageIdentity(int32_t number, const ContactIdentity& identity);
    void StageRemoval(int32_t number);
    void AfterWrite(int32_t number, const Contact& contact, bool added);
    std::string Stamp();
    // Moves the UIDs and kept cards of an older version's index into the address book once.
    void MoveOldIndex();
    std::map<std::string, int32_t> ReadEveryUid();

    std::string appDir_;
    std::string path_;
    std::string cachePath_;
    std::unique_ptr<Archive> open_;
    int changeDepth_ = 0;
    std::map<std::string, std::optional<std::string>> staged_;  // by lower-case entry name
    std::map<std::string, int32_t> uidsAdded_;
    std::set<std::string> uidsRemoved_;
    std::optional<std::set<int32_t>> usedNumbers_;  // while open_: the numbers taken
    bool oldIndexChecked_ = false;
};

}  // namespace agendix
