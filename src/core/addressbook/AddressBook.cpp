#include "core/addressbook/AddressBook.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/archive/Archive.h"
#include "core/platform/AsciiCase.h"
#include "core/util/PivotQuicksort.h"

namespace agendix {

int32_t ContactNumberOfEntry(std::string_view name) {
    if (name.empty() || name.size() > 10) return -1;
    if (name.size() > 1 && name[0] == '0') return -1;
    int64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value > INT32_MAX ? -1 : static_cast<int32_t>(value);
}

AddressBook::AddressBook(const std::string& appDir)
    : appDir_(appDir), path_(appDir + "rubrica/rubrica.agd") {}

void AddressBook::EnsureFolder() const {
    std::error_code ec;
    std::filesystem::create_directories(appDir_ + "rubrica", ec);
}

void AddressBook::Check() {
    if (!ListLoaded) Load();
}

void AddressBook::Load() {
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

bool AddressBook::TryLoad(UnreadableArchive& failure) {
    try {
        Load();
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
            Repair();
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
    SortByName();
}

void AddressBook::Repair() {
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

void AddressBook::SortByName() {
    Sort(true);
}

void AddressBook::SortByBirthday() {
    Sort(false);
}

void AddressBook::Sort(bool byName) {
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

Contact AddressBook::Read(int32_t number) {
    std::string text;
    EnsureFolder();
    Archive archive(path_);
    if (archive.ReadEntryText(std::to_string(number), text, true) == kEntryNotDone) text.clear();
    return DecodeContactRecord(text);
}

int32_t AddressBook::Add(const Contact& contact) {
    const std::string text = EncodeContactRecord(contact);
    int32_t number = 0;
    try {
        EnsureFolder();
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
    } catch (...) {
        ListLoaded = false;  // whatever reached the file, the next view reads it afresh
        throw;
    }
    if (ListLoaded) Contacts.push_back(SummaryOf(number, contact));
    return number;
}

bool AddressBook::Update(int32_t number, const Contact& contact) {
    const std::string name = std::to_string(number);
    const std::string after = EncodeContactRecord(contact);
    std::string before;
    try {
        EnsureFolder();
        Archive archive(path_);
        if (archive.ReadEntryText(name, before, true) == kEntryNotDone) before.clear();
        archive.WriteEntryText(name, after);
    } catch (...) {
        ListLoaded = false;
        throw;
    }
    if (ListLoaded) {
        bool replaced = false;
        for (ContactSummary& summary : Contacts) {
            if (summary.Number == number) {
                summary = SummaryOf(number, contact);
                replaced = true;
            }
        }
        if (!replaced) Contacts.push_back(SummaryOf(number, contact));
        SortByName();
    }
    return after != before;
}

bool AddressBook::Remove(int32_t number) {
    bool removed = true;
    try {
        Archive archive(path_);
        archive.DeleteEntry(std::to_string(number));
    } catch (const std::exception&) {
        removed = false;
    }
    if (ListLoaded) {
        // Only this contact's summary goes; the last one takes its place, then name order.
        for (std::size_t k = 0; k < Contacts.size();) {
            if (Contacts[k].Number == number) {
                if (k + 1 < Contacts.size()) Contacts[k] = std::move(Contacts.back());
                Contacts.pop_back();
            } else {
                ++k;
            }
        }
        SortByName();
    }
    return removed;
}

bool AddressBook::ContactListLines(std::vector<std::string>* list) {
    if (list == nullptr) return false;
    Check();
    list->clear();
    for (const ContactSummary& summary : Contacts)
        list->push_back(summary.Name + '\x14' + std::to_string(summary.Number));
    std::stable_sort(list->begin(), list->end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    });
    return true;
}

}  // namespace agendix
