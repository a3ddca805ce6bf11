#include "core/addressbook/AddressBook.h"
#include "core/platform/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>

#include "core/archive/Archive.h"
#include "core/util/DateEntry.h"
#include "core/util/PivotQuicksort.h"
#include "core/util/Utf8Cut.h"

namespace agendix {

namespace {

constexpr std::size_t kFillerLimit = 445;  // fields longer than this leave no room for a filler

// Whole day counts of the years 1 to 9999; anything else in a record is no birth date.
constexpr int64_t kFirstDayCount = -693593;
constexpr int64_t kLastDayCount = 2958465;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Calls fn(line) for each line of text; lines end at CR LF, CR or LF.
template <class Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        if (!fn(text.substr(at, end - at))) return;
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
}

// The field number of a record line ("05_..." -> 5), or -1 when it does not start with two digits.
int FieldNumber(std::string_view line) {
    if (line.size() < 2 || !IsDigit(line[0]) || !IsDigit(line[1])) return -1;
    return (line[0] - '0') * 10 + (line[1] - '0');
}

std::string_view FieldValue(std::string_view line) {
    return line.size() > 3 ? line.substr(3) : std::string_view();
}

// The day count of field 3, or 0 (no date) when it is not a whole number of a real date.
int64_t ReadDayCount(std::string_view value) {
    int64_t count = 0;
    const char* first = value.data();
    const char* last = value.data() + value.size();
    auto [end, ec] = std::from_chars(first, last, count);
    if (ec != std::errc() || end != last) return 0;
    if (count < kFirstDayCount || count > kLastDayCount) return 0;
    return count;
}

// A single-line field must not carry a line break into the record, where it would start a line
// of its own.
std::string SingleLine(std::string_view value) {
    std::string line(value);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}  // namespace

std::string BirthdayKeyOf(int64_t dayCount) {
    if (dayCount == 0) return {};
    const DateParts parts = DecodeDate(static_cast<DateTime>(dayCount));
    return BirthdayKeyOf(parts.month, parts.day);
}

int32_t ContactNumberOfEntry(std::string_view name) {
    if (name.empty() || name.size() > 10) return -1;
    if (name.size() > 1 && name[0] == '0') return -1;
    int64_t value = 0;
    for (char c : name) {
        if (!IsDigit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value > INT32_MAX ? -1 : static_cast<int32_t>(value);
}

ContactSummary SummaryFromRecord(int32_t number, std::string_view record) {
    ContactSummary summary;
    summary.Number = number;
    int met = 0;
    ForEachLine(record, [&](std::string_view line) {
        const int field = FieldNumber(line);
        const std::string_view value = FieldValue(line);
        switch (field) {
            case 1:
                summary.Name.append(value).append(" ");
                break;
            case 2:
                summary.Name.append(value);
                break;
            case 3:
                summary.BirthdayKey = BirthdayKeyOf(ReadDayCount(value));
                break;
            case 4:
                summary.BirthdayNotice = line.size() > 3 && line[3] == 'N';
                break;
            case 5:
                summary.Telephone = value;
                break;
            case 6:
                summary.Mobile = value;
                break;
            case 7:
                summary.Fax = value;
                break;
            default:
                return true;
        }
        return ++met < 7;
    });
    summary.Name = Utf8Cut(summary.Name, kSummaryNameBytes);
    summary.Telephone = Utf8Cut(summary.Telephone, kSummaryNumberBytes);
    summary.Mobile = Utf8Cut(summary.Mobile, kSummaryNumberBytes);
    summary.Fax = Utf8Cut(summary.Fax, kSummaryNumberBytes);
    return summary;
}

AddressBook::AddressBook(const std::string& appDir, ContactWindowView* view, const Clock& clock,
                         const RegionalSettings& regional)
    : appDir_(appDir),
      path_(appDir + "rubrica/rubrica.agd"),
      view_(view),
      clock_(clock),
      regional_(regional) {}

void AddressBook::EnsureFolder() const {
    std::error_code ec;
    std::filesystem::create_directories(appDir_ + "rubrica", ec);
}

void AddressBook::check_rubrica() {
    if (!ListLoaded) load_rubrica();
}

void AddressBook::load_rubrica() {
    if (ListLoaded) return;
    ListLoaded = true;
    try {
        ReadList();
    } catch (...) {
        // Nothing stale stays on show, and the next view tries the file again.
        ListLoaded = false;
        Contacts.clear();
        throw;
    }
}

bool AddressBook::TryLoadRubrica(UnreadableArchive& failure) {
    try {
        load_rubrica();
        return true;
    } catch (const ArchiveError& error) {
        failure = DescribeReadFailure(path_, error);
        return false;
    }
}

void AddressBook::ReadList() {
    EnsureFolder();
    std::error_code ec;
    // A missing file becomes an empty address book, as the writer makes it.
    if (!std::filesystem::exists(path_, ec)) Archive create(path_);

    // Reading shares the file and leaves it as it is; only a repair or a compaction writes.
    auto read = [this] {
        try {
            return std::make_unique<Archive>(path_, false, ArchiveAccess::ReadOnly);
        } catch (const ArchiveChecksumError& error) {
            // Left as it is for the user to rescue; the report says which file it is.
            throw ArchiveChecksumError(std::string(error.what()) + ": " + path_);
        }
    };
    std::unique_ptr<Archive> archive = read();
    if (CheckOnFirstLoad) {
        Tresult damage;
        if (!archive->TestArchive(2, damage)) {
            archive.reset();
            RepairAddressBook();
            archive = read();
        }
        if (archive->WastePercent() > 20) {
            archive.reset();
            Archive(path_).PackArchive();
            archive = read();
        }
        CheckOnFirstLoad = false;
    }

    std::vector<std::string> names;
    archive->ListEntries(names);
    ContactList list;
    list.reserve(names.size());
    std::string text;
    for (const std::string& name : names) {
        const int32_t number = ContactNumberOfEntry(name);
        if (number < 0) continue;  // not an entry this store writes
        text.clear();
        archive->ReadEntryText(name, text, false);
        list.push_back(SummaryFromRecord(number, text));
    }
    archive.reset();
    Contacts = std::move(list);
    sort_rubrica(true);
}

void AddressBook::RepairAddressBook() {
    try {
        Archive archive(path_);
        Tresult damage;
        if (archive.TestArchive(2, damage)) return;
        if (damage.size() != 1 || damage[0] != kDamageData) return;
        std::vector<std::string> names;
        archive.ListEntries(names);
        std::string text;
        for (const std::string& name : names) {
            text.clear();
            if (archive.ReadEntryText(name, text, true) == kEntryCheckDiffers)
                archive.WriteEntryText(name, text);
        }
    } catch (const ArchiveError&) {
        // A file that cannot even be opened is left as it is; the caller reports the next failure.
    }
}

void AddressBook::sort_rubrica(bool byName) {
    struct Keyed {
        std::string key;
        ContactSummary summary;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(Contacts.size());
    for (ContactSummary& summary : Contacts) {
        std::string key = byName ? LowerAscii(summary.Name) : summary.BirthdayKey;
        keyed.push_back({std::move(key), std::move(summary)});
    }
    // std::string compares its characters as unsigned bytes, a prefix first.
    PivotQuicksortTotal(keyed, [](const Keyed& a, const Keyed& b) { return a.key <= b.key; });
    for (std::size_t k = 0; k < keyed.size(); ++k) Contacts[k] = std::move(keyed[k].summary);
}

std::vector<const ContactSummary*> AddressBook::BirthdaysOn(int month, int day) const {
    const std::string key = BirthdayKeyOf(month, day);
    std::vector<const ContactSummary*> found;
    for (const ContactSummary& summary : Contacts)
        if (summary.BirthdayNotice && summary.BirthdayKey == key) found.push_back(&summary);
    return found;
}

void AddressBook::Aggiusta_nascita() {
    if (Form.E_nascita.empty()) return;
    Form.E_nascita = NormaliseDate(Form.E_nascita, DateEntryVariant::AddressBook,
                                   kBirthDateYearWindow, clock_, regional_.DateSeparator());
}

bool AddressBook::BitBtn1Click() {
    ListLoaded = false;
    return !Form.E_cognome.empty();
}

void AddressBook::BitBtn3Click() {
    ListLoaded = false;
}

namespace {

int64_t BirthDayCount(const std::string& field, char separator) {
    DateTime date = 0;
    if (field.empty() || !ReadShortDate(field, date, separator)) return 0;
    return static_cast<int64_t>(date);
}

}  // namespace

std::string AddressBook::form_to_record() {
    Aggiusta_nascita();
    const int64_t birth = BirthDayCount(Form.E_nascita, regional_.DateSeparator());
    const std::string fields[] = {
        SingleLine(Form.E_cognome), SingleLine(Form.E_nome),     std::to_string(birth),
        Form.CheckBox1 ? "N" : "X", SingleLine(Form.E_telefono), SingleLine(Form.E_cellulare),
        SingleLine(Form.E_fax),     SingleLine(Form.E_email),    SingleLine(Form.E_indirizzo),
        SingleLine(Form.E_website), SingleLine(Form.E_note)};
    std::string text;
    int number = 1;
    for (const std::string& value : fields) {
        text += static_cast<char>('0' + number / 10);
        text += static_cast<char>('0' + number % 10);
        text += '_';
        text += value;
        text += "\r\n";
        ++number;
    }
    if (text.size() <= kFillerLimit)
        text += "99_" + std::string(kFillerLimit - text.size(), '#') + "\r\n";
    return text;
}

void AddressBook::record_to_form(const std::string& text) {
    const bool deleteVisible = Form.BitBtn3Visible;
    Form = ContactFields{};
    Form.BitBtn3Visible = deleteVisible;
    ForEachLine(text, [&](std::string_view line) {
        const std::string value(FieldValue(line));
        switch (FieldNumber(line)) {
            case 1:
                Form.E_cognome = value;
                break;
            case 2:
                Form.E_nome = value;
                break;
            case 3: {
                const int64_t count = ReadDayCount(value);
                Form.E_nascita = count == 0 ? std::string()
                                            : ShortDateText(static_cast<DateTime>(count),
                                                            regional_.DateSeparator());
                break;
            }
            case 4:
                Form.CheckBox1 = line.size() > 3 && line[3] == 'N';
                break;
            case 5:
                Form.E_telefono = value;
                break;
            case 6:
                Form.E_cellulare = value;
                break;
            case 7:
                Form.E_fax = value;
                break;
            case 8:
                Form.E_email = value;
                break;
            case 9:
                Form.E_indirizzo = value;
                break;
            case 10:
                Form.E_website = value;
                break;
            case 11:
                Form.E_note = value;
                break;
            default:
                break;
        }
        return true;
    });
}

ContactSummary AddressBook::SummaryFromForm(int32_t number) const {
    ContactSummary summary;
    summary.BirthdayKey = BirthdayKeyOf(BirthDayCount(Form.E_nascita, regional_.DateSeparator()));
    summary.Number = number;
    summary.Name = Utf8Cut(Form.E_cognome + " " + Form.E_nome, kSummaryNameBytes);
    summary.Telephone = Utf8Cut(Form.E_telefono, kSummaryNumberBytes);
    summary.Mobile = Utf8Cut(Form.E_cellulare, kSummaryNumberBytes);
    summary.Fax = Utf8Cut(Form.E_fax, kSummaryNumberBytes);
    summary.BirthdayNotice = Form.CheckBox1;
    return summary;
}

int AddressBook::new_rubrica() {
    // The window's OK clears ListLoaded; the list is brought up to date here only when it
    // mirrored the file before, otherwise it is read afresh when next needed.
    const bool wasLoaded = ListLoaded;
    Form = ContactFields{};
    Form.BitBtn3Visible = false;
    const ContactOutcome outcome = view_ ? view_->ShowModal(*this) : ContactOutcome::Cancel;
    if (outcome != ContactOutcome::Ok) {
        ListLoaded = wasLoaded;
        return 0;
    }
    const std::string text = form_to_record();
    EnsureFolder();
    int32_t number = 0;
    {
        Archive archive(path_);
        std::vector<std::string> names;
        archive.ListEntries(names);
        // n entries leave at least one of 0..n free.
        std::vector<bool> used(names.size() + 1, false);
        for (const std::string& name : names) {
            const int32_t taken = ContactNumberOfEntry(name);
            if (taken >= 0 && static_cast<std::size_t>(taken) < used.size()) used[taken] = true;
        }
        while (used[number]) ++number;
        archive.WriteEntryText(std::to_string(number), text);
    }
    if (wasLoaded) Contacts.push_back(SummaryFromForm(number));
    ListLoaded = wasLoaded;
    return -1;
}

int AddressBook::edit_rubrica(int32_t number) {
    // Negative numbers name no entry the list could ever show.
    if (number < 0) return 0;
    const bool wasLoaded = ListLoaded;
    const std::string name = std::to_string(number);
    Form.BitBtn3Visible = true;
    std::string before;
    EnsureFolder();
    {
        Archive archive(path_);
        if (archive.ReadEntryText(name, before, true) == kEntryNotDone) before.clear();
    }
    record_to_form(before);
    const ContactOutcome outcome = view_ ? view_->ShowModal(*this) : ContactOutcome::Cancel;

    if (outcome == ContactOutcome::Ok) {
        const std::string after = form_to_record();
        {
            Archive archive(path_);
            archive.WriteEntryText(name, after);
        }
        if (wasLoaded) {
            bool replaced = false;
            for (ContactSummary& summary : Contacts) {
                if (summary.Number == number) {
                    summary = SummaryFromForm(number);
                    replaced = true;
                }
            }
            if (!replaced) Contacts.push_back(SummaryFromForm(number));
            sort_rubrica(true);
        }
        ListLoaded = wasLoaded;
        return after == before ? 0 : -1;
    }
    if (outcome == ContactOutcome::Delete) {
        delete_rubrica(number);
        if (wasLoaded) {
            // Only this contact's summary goes; the last one takes its place, then name order.
            for (std::size_t k = 0; k < Contacts.size();) {
                if (Contacts[k].Number == number) {
                    if (k + 1 < Contacts.size()) Contacts[k] = std::move(Contacts.back());
                    Contacts.pop_back();
                } else {
                    ++k;
                }
            }
            sort_rubrica(true);
        }
        ListLoaded = wasLoaded;
        return -1;
    }
    ListLoaded = wasLoaded;
    return 0;
}

int AddressBook::delete_rubrica(int32_t number) {
    try {
        Archive archive(path_);
        archive.DeleteEntry(std::to_string(number));
    } catch (const std::exception&) {
        return 0;
    }
    return -1;
}

bool AddressBook::getrubrica_list(std::vector<std::string>* list) {
    if (list == nullptr) return false;
    check_rubrica();
    list->clear();
    for (const ContactSummary& summary : Contacts)
        list->push_back(summary.Name + '\x14' + std::to_string(summary.Number));
    std::stable_sort(list->begin(), list->end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    });
    return true;
}

}  // namespace agendix
