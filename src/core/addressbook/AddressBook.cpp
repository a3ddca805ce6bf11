#include "core/addressbook/AddressBook.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/addressbook/ContactUidCache.h"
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

namespace {

// The address book's identity stamp: a new random text with every change of identities.
const std::string kIdentityStampEntry = "identities";

}  // namespace

AddressBook::AddressBook(const std::string& appDir)
    : appDir_(appDir),
      path_(appDir + "rubrica/rubrica.agd"),
      cachePath_(appDir + "interchange/contacts.agd") {}

AddressBook::~AddressBook() = default;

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
    const std::string name = std::to_string(number);
    if (const auto staged = staged_.find(name); staged != staged_.end())
        return DecodeContactRecord(staged->second.value_or(""));
    std::string text;
    EnsureFolder();
    if (Open().ReadEntryText(name, text, true) == kEntryNotDone) text.clear();
    CloseUnlessChanging();
    return DecodeContactRecord(text);
}

Archive& AddressBook::Open() {
    if (!open_) {
        EnsureFolder();
        // No stamps: a run that only reads or finds nothing to change leaves the file as it was.
        open_ = std::make_unique<Archive>(path_, false);
        usedNumbers_.reset();
    }
    return *open_;
}

void AddressBook::CloseUnlessChanging() {
    if (changeDepth_ == 0) open_.reset();
}

void AddressBook::Stage(const std::string& name, std::optional<std::string> text) {
    if (usedNumbers_) {
        if (const int32_t number = ContactNumberOfEntry(name); number >= 0) {
            if (text)
                usedNumbers_->insert(number);
            else
                usedNumbers_->erase(number);
        }
    }
    staged_[LowerAscii(name)] = std::move(text);
}

std::optional<std::string> AddressBook::EntryText(const std::string& name) {
    if (const auto staged = staged_.find(LowerAscii(name)); staged != staged_.end())
        return staged->second;
    Archive& book = Open();
    if (!book.HasEntry(name)) return std::nullopt;
    std::string text;
    if (book.ReadEntryText(name, text, false) == kEntryNotDone)
        throw ArchiveIoError("Cannot read the entry " + name + " of " + path_);
    return text;
}

int32_t AddressBook::FreeNumber() {
    if (!usedNumbers_) {
        std::vector<std::string> names;
        Open().ListEntries(names);
        std::set<int32_t> used;
        for (const std::string& name : names)
            if (const int32_t taken = ContactNumberOfEntry(name); taken >= 0) used.insert(taken);
        for (const auto& [name, text] : staged_) {
            if (const int32_t taken = ContactNumberOfEntry(name); taken >= 0) {
                if (text)
                    used.insert(taken);
                else
                    used.erase(taken);
            }
        }
        usedNumbers_ = std::move(used);
    }
    int32_t number = 0;
    for (const int32_t taken : *usedNumbers_) {
        if (taken != number) break;
        ++number;
    }
    return number;
}

std::string AddressBook::Stamp() {
    std::string text;
    Archive& book = Open();
    if (!book.HasEntry(kIdentityStampEntry) ||
        book.ReadEntryText(kIdentityStampEntry, text, false) != kEntryOk || text.empty())
        return "none";
    return text;
}

void AddressBook::StageIdentity(int32_t number, const ContactIdentity& identity) {
    ContactIdentity old;
    bool known = false;
    if (const std::optional<std::string> text = EntryText(IdentityEntryName(number))) {
        if (DecodeContactIdentity(*text, old) && old.uid != identity.uid) {
            uidsAdded_.erase(old.uid);
            uidsRemoved_.insert(old.uid);
        }
        known = !old.uid.empty() && old.uid == identity.uid;
    }
    Stage(IdentityEntryName(number), EncodeContactIdentity(identity));
    // A kept card replaced under the same UID leaves the stamp and the cache as they are.
    if (known) return;
    uidsRemoved_.erase(identity.uid);
    uidsAdded_[identity.uid] = number;
}

void AddressBook::StageRemoval(int32_t number) {
    ContactIdentity old;
    if (const std::optional<std::string> text = EntryText(IdentityEntryName(number)))
        if (DecodeContactIdentity(*text, old)) {
            uidsAdded_.erase(old.uid);
            uidsRemoved_.insert(old.uid);
        }
    Stage(std::to_string(number), std::nullopt);
    Stage(IdentityEntryName(number), std::nullopt);
}

void AddressBook::BeginChange() {
    ++changeDepth_;
}

void AddressBook::DropChange() {
    changeDepth_ = 0;
    staged_.clear();
    uidsAdded_.clear();
    uidsRemoved_.clear();
    open_.reset();
    // The summaries already follow what was dropped.
    ListLoaded = false;
}

void AddressBook::CommitChange() {
    if (changeDepth_ > 0 && --changeDepth_ > 0) return;
    if (staged_.empty()) {
        open_.reset();
        return;
    }
    const bool identities = !uidsAdded_.empty() || !uidsRemoved_.empty();
    std::string before, after;
    try {
        Archive& book = Open();
        std::vector<std::pair<std::string, std::string>> writes;
        std::vector<std::string> deletes;
        for (auto& [name, text] : staged_) {
            if (text)
                writes.emplace_back(name, std::move(*text));
            else
                deletes.push_back(name);
        }
        if (identities) {
            // A new stamp in the same change tells the cache it no longer mirrors the file.
            before = Stamp();
            after = NewContactUid().substr(8);
            writes.emplace_back(kIdentityStampEntry, after);
        }
        book.WriteEntries(writes, deletes);
    } catch (...) {
        DropChange();
        throw;
    }
    staged_.clear();
    open_.reset();
    if (identities) ContactUidCache(cachePath_).Apply(before, after, uidsAdded_, uidsRemoved_);
    uidsAdded_.clear();
    uidsRemoved_.clear();
}

template <class Fn>
auto AddressBook::InChange(Fn&& fn) {
    BeginChange();
    try {
        auto result = fn();
        CommitChange();
        return result;
    } catch (...) {
        // A failed commit has dropped the change already; a failed step leaves an outer
        // change as it was.
        if (changeDepth_ > 0 && --changeDepth_ == 0) DropChange();
        ListLoaded = false;  // whatever reached the file, the next view reads it afresh
        throw;
    }
}

void AddressBook::AfterWrite(int32_t number, const Contact& contact, bool added) {
    if (!ListLoaded) return;
    if (added) {
        Contacts.push_back(SummaryOf(number, contact));
        return;
    }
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

int32_t AddressBook::Add(const Contact& contact) {
    return Add(contact, ContactIdentity{NewContactUid(), {}});
}

int32_t AddressBook::Add(const Contact& contact, const ContactIdentity& identity) {
    const int32_t number = InChange([&] {
        // The identity first: it reads before it writes, and nothing waits half staged.
        const int32_t free = FreeNumber();
        StageIdentity(free, identity);
        Stage(std::to_string(free), EncodeContactRecord(contact));
        return free;
    });
    AfterWrite(number, contact, true);
    return number;
}

bool AddressBook::Update(int32_t number, const Contact& contact) {
    const std::string after = EncodeContactRecord(contact);
    const bool changed = InChange([&] {
        const std::optional<std::string> before = EntryText(std::to_string(number));
        // A contact stored where none was is a new one: it gets an identity of its own.
        if (!before) StageIdentity(number, ContactIdentity{NewContactUid(), {}});
        Stage(std::to_string(number), after);
        return after != before.value_or("");
    });
    AfterWrite(number, contact, false);
    return changed;
}

bool AddressBook::Update(int32_t number, const Contact& contact, const ContactIdentity& identity) {
    const std::string after = EncodeContactRecord(contact);
    const bool changed = InChange([&] {
        const std::optional<std::string> before = EntryText(std::to_string(number));
        StageIdentity(number, identity);
        Stage(std::to_string(number), after);
        return after != before.value_or("");
    });
    AfterWrite(number, contact, false);
    return changed;
}

bool AddressBook::Remove(int32_t number) {
    bool removed = true;
    try {
        InChange([&] {
            StageRemoval(number);
            return true;
        });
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

std::optional<ContactIdentity> AddressBook::ReadIdentity(int32_t number) {
    std::optional<ContactIdentity> identity;
    try {
        const std::optional<std::string> text = EntryText(IdentityEntryName(number));
        ContactIdentity read;
        if (text && DecodeContactIdentity(*text, read)) identity = std::move(read);
    } catch (...) {
        CloseUnlessChanging();
        throw;
    }
    CloseUnlessChanging();
    return identity;
}

std::optional<std::string> AddressBook::ReadRecord(int32_t number) {
    std::optional<std::string> text;
    try {
        text = EntryText(std::to_string(number));
    } catch (...) {
        CloseUnlessChanging();
        throw;
    }
    CloseUnlessChanging();
    return text;
}

std::map<std::string, int32_t> AddressBook::ReadEveryUid() {
    Archive& book = Open();
    std::vector<std::string> names;
    book.ListEntries(names);
    std::set<int32_t> records;
    for (const std::string& name : names)
        if (const int32_t number = ContactNumberOfEntry(name); number >= 0) records.insert(number);
    std::map<std::string, int32_t> numberOfUid;
    std::string text;
    for (const std::string& name : names) {
        const int32_t number = ContactNumberOfIdentityEntry(name);
        if (number < 0 || !records.count(number)) continue;
        text.clear();
        ContactIdentity identity;
        if (book.ReadEntryText(name, text, false) == kEntryOk &&
            DecodeContactIdentity(text, identity))
            numberOfUid.try_emplace(identity.uid, number);
    }
    return numberOfUid;
}

void AddressBook::MoveOldIndex() {
    if (oldIndexChecked_) return;
    ContactUidCache cache(cachePath_);
    std::vector<ContactUidCache::OldLink> links;
    try {
        links = cache.ReadOldIndex();
    } catch (const ArchiveInUseError&) {
        throw;  // another program holds it: tried again next time
    } catch (const ArchiveError&) {
        // Not an archive at all: no index to move; the cache is left as it is and the UIDs are
        // read from the address book.
    }
    oldIndexChecked_ = true;
    if (links.empty()) return;
    // The older version let the last UID in UID order speak for a number.
    std::sort(links.begin(), links.end(),
              [](const auto& a, const auto& b) { return a.uid < b.uid; });
    std::map<int32_t, const ContactUidCache::OldLink*> linkOfNumber;
    for (const auto& link : links) linkOfNumber[link.number] = &link;
    Archive& book = Open();
    std::vector<std::pair<std::string, std::string>> writes;
    for (const auto& [number, link] : linkOfNumber) {
        const std::string name = IdentityEntryName(number);
        // A contact that has an identity already (made since) keeps it.
        if (!book.HasEntry(std::to_string(number)) || book.HasEntry(name) ||
            staged_.count(LowerAscii(name)) || staged_.count(std::to_string(number)))
            continue;
        writes.emplace_back(name, EncodeContactIdentity({link->uid, link->card}));
    }
    if (!writes.empty()) {
        writes.emplace_back(kIdentityStampEntry, NewContactUid().substr(8));
        book.WriteEntries(writes);
    }
    // The new cache replaces the old index; a run killed before this moves nothing twice.
    try {
        cache.Rebuild(ReadEveryUid(), Stamp());
    } catch (const ArchiveError&) {
        oldIndexChecked_ = false;
    }
}

int32_t AddressBook::NumberOfUid(const std::string& uid) {
    if (const auto added = uidsAdded_.find(uid); added != uidsAdded_.end()) return added->second;
    if (uidsRemoved_.count(uid)) return -1;
    int32_t number = -1;
    try {
        MoveOldIndex();
        ContactUidCache cache(cachePath_);
        std::string cacheStamp;
        const ContactUidCache::Lookup found = cache.Find(uid, number, cacheStamp);
        bool sure = false;
        if (found == ContactUidCache::Lookup::Present) {
            // The contact it names says so itself: no need to know whether the cache is stale.
            ContactIdentity identity;
            const std::optional<std::string> text = EntryText(IdentityEntryName(number));
            sure = text && DecodeContactIdentity(*text, identity) && identity.uid == uid &&
                   EntryText(std::to_string(number)).has_value();
        } else if (found == ContactUidCache::Lookup::Absent) {
            // Absent counts only when the cache mirrors the address book as it is.
            sure = cacheStamp == Stamp();
            number = -1;
        }
        if (!sure) {
            const std::map<std::string, int32_t> every = ReadEveryUid();
            try {
                cache.Rebuild(every, Stamp());
            } catch (const ArchiveError&) {
                // Only a cache: built again at the next lookup.
            }
            const auto at = every.find(uid);
            number = at == every.end() ? -1 : at->second;
            // What waits in this change wins over the file.
            if (number >= 0 && staged_.count(std::to_string(number)) &&
                !staged_[std::to_string(number)])
                number = -1;
        }
    } catch (...) {
        CloseUnlessChanging();
        throw;
    }
    CloseUnlessChanging();
    return number;
}

std::vector<IdentifiedContact> AddressBook::ListIdentified() {
    return InChange([&] {
        MoveOldIndex();
        std::vector<std::string> names;
        Open().ListEntries(names);
        std::set<int32_t> numbers;
        for (const std::string& name : names)
            if (const int32_t number = ContactNumberOfEntry(name); number >= 0)
                numbers.insert(number);
        for (const auto& [name, text] : staged_) {
            if (const int32_t number = ContactNumberOfEntry(name); number >= 0) {
                if (text)
                    numbers.insert(number);
                else
                    numbers.erase(number);
            }
        }
        std::vector<IdentifiedContact> list;
        list.reserve(numbers.size());
        for (const int32_t number : numbers) {
            IdentifiedContact listed;
            listed.number = number;
            listed.record = EntryText(std::to_string(number)).value_or("");
            const std::optional<std::string> text = EntryText(IdentityEntryName(number));
            if (!text) {
                // Written by an older version: its identity starts here.
                listed.identity.uid = NewContactUid();
                StageIdentity(number, listed.identity);
            } else if (!DecodeContactIdentity(*text, listed.identity)) {
                continue;  // not one this version can read; left as it is
            }
            list.push_back(std::move(listed));
        }
        return list;
    });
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
