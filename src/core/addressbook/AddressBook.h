#pragma once
// The address book: one archive (rubrica/rubrica.agd) with one entry per contact, named by the
// contact's number and holding its ContactRecord, plus the in-memory ContactList of short
// summaries that the week, day and address book pages read. Each operation opens the archive for
// its own work and closes it again. The contact window is ContactForm, which stores through here.
//
//   AddressBook book(appDir);
//   book.Check();                             // the list, read once per run
//   const int32_t number = book.Add(contact);
//   book.Update(number, changed);             // true when the stored text changed
//   book.Remove(number);

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/addressbook/ContactRecord.h"
#include "core/archive/Archive.h"

namespace agendix {

// The contact number an entry name stands for, or -1 when the name is not a decimal number as the
// store writes them ("0", "17"; no sign, no leading zero).
int32_t ContactNumberOfEntry(std::string_view name);

class AddressBook {
  public:
    // appDir ends in "/".
    explicit AddressBook(const std::string& appDir);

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
    // again) and returns it. A loaded list gets its summary at the end, not sorted in.
    int32_t Add(const Contact& contact);
    // Stores the contact in place of the one with that number; a loaded list gets its summary
    // and is sorted by name. True when the stored text changed.
    bool Update(int32_t number, const Contact& contact);
    // Removes the contact's entry; true when the archive raised no error. A loaded list loses the
    // summary (the last takes its place) and is sorted by name either way.
    bool Remove(int32_t number);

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

    std::string appDir_;
    std::string path_;
};

}  // namespace agendix
