#pragma once
// The address book: one archive (rubrica/rubrica.agd) with one entry per contact, named by the
// contact's number and holding a ContactRecord, plus the in-memory ContactList of short summaries
// that the week, day and address book pages read. AddressBook is also the contact window's form: it
// holds the window's fields, and a view shows them modally (the gui window, or a script in tests).
//
// ContactRecord: lines ended by CR LF, "01_" surname, "02_" first name, "03_" birth date as a
// whole day count ("03_0" for none), "04_N"/"04_X" birthday notice on/off, "05_" telephone,
// "06_" mobile, "07_" fax, "08_" e-mail, "09_" address, "10_" web site, "11_" notes, then a
// "99_###..." filler that makes the text 450 bytes when the fields leave room.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/Archive.h"
#include "core/platform/Clock.h"
#include "core/platform/DateTime.h"
#include "core/platform/RegionalSettings.h"

namespace agendix {

inline constexpr const char* kEmptySurnameMessage = "Il cognome non può essere vuoto! Inserirlo.";

constexpr std::size_t kContactRecordLength = 450;
constexpr std::size_t kSummaryNameBytes = 50;
constexpr std::size_t kSummaryNumberBytes = 20;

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

// The contact window's fields, named after its controls.
struct ContactFields {
    std::string E_cognome;  // surname, must not be empty
    std::string E_nome;     // first name
    std::string E_nascita;  // birth date in the short date format, or empty
    std::string E_telefono;
    std::string E_cellulare;
    std::string E_fax;
    std::string E_email;
    std::string E_indirizzo;
    std::string E_website;
    std::string E_note;
    bool CheckBox1 = false;       // birthday notice
    bool BitBtn3Visible = false;  // the "Elimina" button, shown for an existing contact
};

enum class ContactOutcome { Ok, Delete, Cancel };

class AddressBook;

// Shows the contact window modally over the form's fields and reports how it was closed.
class ContactWindowView {
  public:
    virtual ~ContactWindowView() = default;
    virtual ContactOutcome ShowModal(AddressBook& form) = 0;
};

// "mmdd" of a whole day count; empty for 0 (no birth date).
std::string BirthdayKeyOf(int64_t dayCount);
inline std::string BirthdayKeyOf(int month, int day) {
    return std::string{char('0' + month / 10), char('0' + month % 10), char('0' + day / 10),
                       char('0' + day % 10)};
}

// The summary of one stored record (lines whose first two characters are not a field number are
// skipped).
ContactSummary SummaryFromRecord(int32_t number, std::string_view record);

// The contact number an entry name stands for, or -1 when the name is not a decimal number as the
// store writes them ("0", "17"; no sign, no leading zero).
int32_t ContactNumberOfEntry(std::string_view name);

class AddressBook {
  public:
    // appDir ends in "/". view may be set later; clock and settings are not owned.
    explicit AddressBook(const std::string& appDir, ContactWindowView* view = nullptr,
                         const Clock& clock = DefaultClock(),
                         const RegionalSettings& regional = DefaultRegional());

    void SetView(ContactWindowView* view) { view_ = view; }
    const std::string& AddressBookPath() const { return path_; }

    // Builds the ContactList from the file unless ListLoaded; the first load of a run tests the
    // file in depth, repairs it and packs it when more than 20 percent is waste. Otherwise the
    // file is only read (shared with other readers, never written). A file that cannot be read
    // raises ArchiveError and leaves the list empty and not loaded, so the next call tries again.
    void load_rubrica();
    // The same for views that go on without the address book: false, the list empty and failure
    // filled when the file cannot be read.
    bool TryLoadRubrica(UnreadableArchive& failure);
    void check_rubrica();
    // By name (ASCII letters lower-cased) or by BirthdayKey; equal keys keep this quicksort's
    // order.
    void sort_rubrica(bool byName);
    // -1 when a contact was stored, 0 otherwise.
    int new_rubrica();
    // -1 when the pages showing contacts must be made again, 0 otherwise.
    int edit_rubrica(int32_t number);
    // -1 when the entry was removed without error, 0 when the archive raised one.
    int delete_rubrica(int32_t number);
    std::string form_to_record();
    void record_to_form(const std::string& text);
    // One line per contact: name, character 20, number; sorted. False (nothing done) for nullptr.
    bool getrubrica_list(std::vector<std::string>* list);
    // Entries whose data check differs are written back as read, so the file is sound again and
    // the contact keeps whatever could be read.
    void RepairAddressBook();

    // The contacts whose birthday falls on that day and whose notice is on, in list order.
    std::vector<const ContactSummary*> BirthdaysOn(int month, int day) const;

    // Window handlers the store relies on.
    void Aggiusta_nascita();  // normalises E_nascita with the 90-year window
    bool BitBtn1Click();      // OK: false (stay open, show kEmptySurnameMessage) without surname
    void BitBtn3Click();      // Elimina

    ContactFields Form;
    ContactList Contacts;
    bool ListLoaded = false;
    bool CheckOnFirstLoad = true;

  private:
    ContactSummary SummaryFromForm(int32_t number) const;
    void ReadList();
    void EnsureFolder() const;

    std::string appDir_;
    std::string path_;
    ContactWindowView* view_;
    const Clock& clock_;
    const RegionalSettings& regional_;
};

}  // namespace agendix
