#include "core/interchange/ContactBridge.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "core/archive/Archive.h"
#include "core/interchange/KeptItems.h"
#include "core/platform/DateTime.h"
#include "core/util/Fnv1a.h"

// The index text of one UID, lines ended by LF:
//
//   ref 17                              the contact's entry in the address book
//   card <escaped KeptItems text>       the card as last put; none for a contact made here

namespace agendix {

namespace {

constexpr std::size_t kFillerLimit = 445;
constexpr int kYearOfNoYear = 1604;
enum Field {
    kSurname = 1,
    kGiven,
    kBirth,
    kNotice,
    kPhone,
    kMobile,
    kFax,
    kEmail,
    kAddress,
    kWeb,
    kNote
};

std::string Hex64(uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int k = 15; k >= 0; --k, value >>= 4) text[k] = kHex[value & 15];
    return text;
}

std::string SingleLine(std::string value) {
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

bool HasType(const std::vector<std::string>& types, const std::string& type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Which phone, e-mail, web address and postal address of a card the record shows: -1 for none.
struct Slots {
    int phone = -1, mobile = -1, fax = -1, email = -1, url = -1, address = -1;
};

Slots SlotsOf(const ContactCard& card) {
    Slots s;
    for (std::size_t k = 0; k < card.phones.size(); ++k) {
        const auto& types = card.phones[k].types;
        const int index = static_cast<int>(k);
        if (HasType(types, "cell")) {
            if (s.mobile < 0) s.mobile = index;
        } else if (HasType(types, "fax")) {
            if (s.fax < 0) s.fax = index;
        } else if (s.phone < 0) {
            s.phone = index;
        }
    }
    if (!card.emails.empty()) s.email = 0;
    if (!card.urls.empty()) s.url = 0;
    if (!card.addresses.empty()) s.address = 0;
    return s;
}

std::string AddressText(const ContactAddress& a) {
    std::string text;
    for (const std::string* part :
         {&a.poBox, &a.extended, &a.street, &a.postalCode, &a.locality, &a.region, &a.country}) {
        if (part->empty()) continue;
        if (!text.empty()) text += ", ";
        text += *part;
    }
    return SingleLine(text);
}

long long DayCountOf(const ContactBirthday& b) {
    const int year = b.year == 0 ? kYearOfNoYear : b.year;
    if (!IsValidDate(year, b.month, b.day)) return 0;
    return static_cast<long long>(EncodeDate(year, b.month, b.day));
}

// The record fields a card gives.
void FieldsOfCard(const ContactCard& card, std::string (&f)[12]) {
    for (std::string& field : f) field.clear();
    f[kSurname] = card.familyName;
    f[kGiven] = card.givenName;
    if (f[kSurname].empty()) {
        f[kSurname] = card.formattedName.empty() ? card.givenName : card.formattedName;
        f[kGiven].clear();
    }
    const long long birth = card.birthday ? DayCountOf(*card.birthday) : 0;
    f[kBirth] = std::to_string(birth);
    f[kNotice] = birth != 0 ? "N" : "X";
    const Slots s = SlotsOf(card);
    if (s.phone >= 0) f[kPhone] = card.phones[s.phone].number;
    if (s.mobile >= 0) f[kMobile] = card.phones[s.mobile].number;
    if (s.fax >= 0) f[kFax] = card.phones[s.fax].number;
    if (s.email >= 0) f[kEmail] = card.emails[s.email].address;
    if (s.url >= 0) f[kWeb] = card.urls[s.url].url;
    if (s.address >= 0) f[kAddress] = AddressText(card.addresses[s.address]);
    f[kNote] = card.note;
    for (std::string& field : f) field = SingleLine(field);
}

int32_t NumberOfEntry(const std::string& name) {
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return -1;
    long long value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value > INT32_MAX ? -1 : static_cast<int32_t>(value);
}

// Puts a record value into a list slot of the card: changed, added with type, or taken out.
template <class Item, class Value>
void ApplySlot(std::vector<Item>& items, int slot, const std::string& value, Value member,
               const char* type, std::vector<int>& removed) {
    if (slot >= 0) {
        if (value.empty())
            removed.push_back(slot);
        else if (items[slot].*member != value)
            items[slot].*member = value;
        return;
    }
    if (value.empty()) return;
    Item item{};
    item.*member = value;
    if (type) item.types.push_back(type);
    items.push_back(item);
}

}  // namespace

std::string MakeContactRecord(const std::string (&fields)[12]) {
    std::string text;
    for (int number = 1; number <= 11; ++number) {
        text += static_cast<char>('0' + number / 10);
        text += static_cast<char>('0' + number % 10);
        text += '_';
        text += SingleLine(fields[number]);
        text += "\r\n";
    }
    if (text.size() <= kFillerLimit)
        text += "99_" + std::string(kFillerLimit - text.size(), '#') + "\r\n";
    return text;
}

void ReadContactRecord(const std::string& text, std::string (&fields)[12]) {
    for (std::string& field : fields) field.clear();
    fields[kBirth] = "0";
    fields[kNotice] = "X";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
        if (line.size() < 3 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9')
            continue;
        const int number = (line[0] - '0') * 10 + (line[1] - '0');
        if (number < 1 || number > 11) continue;
        fields[number] = line.substr(3);
    }
    if (fields[kNotice].empty()) fields[kNotice] = "X";
    fields[kNotice] = fields[kNotice].substr(0, 1) == "N" ? "N" : "X";
}

ContactBridge::ContactBridge(const std::string& appDir)
    : bookPath_(appDir + "rubrica/rubrica.agd"), index_(appDir + "interchange/contacts.agd") {}

ContactBridge::~ContactBridge() = default;

std::vector<std::string> ContactBridge::Load() {
    std::vector<std::string> problems = index_.Load();
    uidOfNumber_.clear();
    for (const auto& [uid, text] : index_.Entries())
        if (const std::optional<Link> link = FindLink(uid)) uidOfNumber_[link->number] = uid;
    loaded_ = true;
    return problems;
}

void ContactBridge::EnsureLoaded() {
    if (!loaded_) Load();
}

Archive& ContactBridge::Book() {
    if (!book_) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(bookPath_).parent_path(), ec);
        book_ = std::make_unique<Archive>(bookPath_, false);
        std::vector<std::string> names;
        book_->ListEntries(names);
        usedNumbers_.clear();
        for (const std::string& name : names)
            if (const int32_t number = NumberOfEntry(name); number >= 0)
                usedNumbers_.insert(number);
        nextFree_ = 0;
    }
    return *book_;
}

void ContactBridge::FlushUnlessBatch() {
    if (batchDepth_ > 0) return;
    if (!pendingRecords_.empty()) {
        std::vector<std::pair<std::string, std::string>> writes;
        for (auto& [number, text] : pendingRecords_)
            writes.emplace_back(std::to_string(number), std::move(text));
        pendingRecords_.clear();
        Book().WriteEntries(writes);
    }
    book_.reset();
    // The address book first, the index last: a crash between them loses no contact.
    index_.Save();
}

void ContactBridge::BeginBatch() {
    ++batchDepth_;
}

void ContactBridge::CommitBatch() {
    if (batchDepth_ > 0 && --batchDepth_ > 0) return;
    FlushUnlessBatch();
}

std::optional<ContactBridge::Link> ContactBridge::FindLink(const std::string& uid) const {
    const std::string* text = index_.Find(uid);
    if (!text || !text->starts_with("ref ")) return std::nullopt;
    const std::size_t end = text->find('\n');
    if (end == std::string::npos) return std::nullopt;
    Link link;
    link.number = NumberOfEntry(text->substr(4, end - 4));
    if (link.number < 0) return std::nullopt;
    const std::string rest = text->substr(end + 1);
    if (!rest.empty()) {
        if (!rest.starts_with("card ") || rest.back() != '\n') return std::nullopt;
        if (!UnescapeIndexValue(rest.substr(5, rest.size() - 6), link.kept)) return std::nullopt;
    }
    return link;
}

void ContactBridge::SetLink(const std::string& uid, const Link& link) {
    if (const std::optional<Link> old = FindLink(uid)) uidOfNumber_.erase(old->number);
    std::string text = "ref " + std::to_string(link.number) + "\n";
    if (!link.kept.empty()) text += "card " + EscapeIndexValue(link.kept) + "\n";
    index_.Set(uid, std::move(text));
    uidOfNumber_[link.number] = uid;
}

std::optional<std::string> ContactBridge::ReadRecord(int32_t number) {
    if (auto pending = pendingRecords_.find(number); pending != pendingRecords_.end())
        return pending->second;
    std::string text;
    Archive& book = Book();
    if (!book.HasEntry(std::to_string(number))) return std::nullopt;
    book.ReadEntryText(std::to_string(number), text, false);
    return text;
}

std::string ContactBridge::NewUid() {
    static std::mt19937_64 generator{std::random_device{}()};
    for (;;) {
        std::string uid = "agendix-" + Hex64(generator());
        if (!index_.Find(uid)) return uid;
    }
}

std::vector<ContactBridge::Entry> ContactBridge::List() {
    EnsureLoaded();
    std::vector<Entry> entries;
    std::vector<std::string> names;
    Book().ListEntries(names);
    std::vector<int32_t> numbers;
    for (const std::string& name : names)
        if (const int32_t number = NumberOfEntry(name); number >= 0) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int32_t number : numbers) {
        std::string uid;
        if (auto found = uidOfNumber_.find(number); found != uidOfNumber_.end()) {
            uid = found->second;
        } else {
            uid = NewUid();
            SetLink(uid, Link{number, {}});
        }
        const std::optional<Link> link = FindLink(uid);
        const std::string record = ReadRecord(number).value_or("");
        entries.push_back({uid, Hex64(Fnv1a(record + '\x01' + (link ? link->kept : "")))});
    }
    FlushUnlessBatch();
    return entries;
}

std::optional<ContactCard> ContactBridge::Get(const std::string& uid) {
    EnsureLoaded();
    const std::optional<Link> link = FindLink(uid);
    if (!link) return std::nullopt;
    const std::optional<std::string> record = ReadRecord(link->number);
    FlushUnlessBatch();
    if (!record) return std::nullopt;
    ContactCard card;
    if (!link->kept.empty()) ReadKeptCard(link->kept, card);
    card.uid = uid;
    std::string stored[12], kept[12];
    ReadContactRecord(*record, stored);
    FieldsOfCard(card, kept);

    if (stored[kSurname] != kept[kSurname] || stored[kGiven] != kept[kGiven]) {
        card.familyName = stored[kSurname];
        card.givenName = stored[kGiven];
        card.formattedName.clear();  // made again from N
    }
    if (stored[kBirth] != kept[kBirth]) {
        long long count = 0;
        try {
            count = std::stoll(stored[kBirth]);
        } catch (...) {
            count = 0;
        }
        if (count == 0 || count < -693593 || count > 2958465) {
            card.birthday.reset();
        } else {
            const DateParts d = DecodeDate(static_cast<DateTime>(count));
            card.birthday = ContactBirthday{d.year, d.month, d.day};
        }
    }
    const Slots s = SlotsOf(card);
    std::vector<int> removedPhones, removedEmails, removedUrls, removedAddresses;
    ApplySlot(card.phones, s.phone, stored[kPhone], &ContactPhone::number, "voice", removedPhones);
    ApplySlot(card.phones, s.mobile, stored[kMobile], &ContactPhone::number, "cell", removedPhones);
    ApplySlot(card.phones, s.fax, stored[kFax], &ContactPhone::number, "fax", removedPhones);
    ApplySlot(card.emails, s.email, stored[kEmail], &ContactEmail::address, nullptr, removedEmails);
    ApplySlot(card.urls, s.url, stored[kWeb], &ContactUrl::url, nullptr, removedUrls);
    if (stored[kAddress] != kept[kAddress]) {
        if (s.address >= 0) {
            if (stored[kAddress].empty()) {
                removedAddresses.push_back(s.address);
            } else {
                ContactAddress& a = card.addresses[s.address];
                a = ContactAddress{{}, {}, stored[kAddress], {}, {}, {}, {}, a.types, a.group};
            }
        } else {
            ContactAddress a;
            a.street = stored[kAddress];
            card.addresses.push_back(a);
        }
    }
    auto dropAll = [](auto& items, std::vector<int>& removed) {
        std::sort(removed.rbegin(), removed.rend());
        for (int k : removed) items.erase(items.begin() + k);
    };
    dropAll(card.phones, removedPhones);
    dropAll(card.emails, removedEmails);
    dropAll(card.urls, removedUrls);
    dropAll(card.addresses, removedAddresses);
    if (stored[kNote] != kept[kNote]) card.note = stored[kNote];
    return card;
}

PutOutcome ContactBridge::Put(const ContactCard& card) {
    try {
        EnsureLoaded();
        if (card.uid.empty()) return {PutStatus::Skipped, "the contact has no UID"};
        std::string fields[12];
        FieldsOfCard(card, fields);
        if (fields[kSurname].empty())
            return {PutStatus::Skipped, "the contact " + card.uid + " has no name"};
        const std::string kept = WriteKeptCard(card);
        const std::optional<Link> existing = FindLink(card.uid);
        const bool existed = existing && ReadRecord(existing->number).has_value();
        if (existed && existing->kept == kept) {
            FlushUnlessBatch();
            return {PutStatus::Unchanged, {}};
        }
        Book();
        int32_t number = existed ? existing->number : -1;
        if (number < 0) {
            // The smallest number no entry has, as the address book gives them.
            while (usedNumbers_.count(nextFree_)) ++nextFree_;
            number = nextFree_;
        }
        usedNumbers_.insert(number);
        pendingRecords_[number] = MakeContactRecord(fields);
        SetLink(card.uid, Link{number, kept});
        FlushUnlessBatch();
        return {existed ? PutStatus::Updated : PutStatus::Added, {}};
    } catch (const ArchiveError& error) {
        if (batchDepth_ == 0) {
            pendingRecords_.clear();
            book_.reset();
        }
        return {PutStatus::Skipped,
                std::string("a file could not be read or written: ") + error.what()};
    }
}

bool ContactBridge::Remove(const std::string& uid) {
    EnsureLoaded();
    const std::optional<Link> link = FindLink(uid);
    if (!link) return false;
    pendingRecords_.erase(link->number);
    Book().DeleteEntry(std::to_string(link->number));
    usedNumbers_.erase(link->number);
    nextFree_ = std::min(nextFree_, link->number);
    uidOfNumber_.erase(link->number);
    index_.Erase(uid);
    FlushUnlessBatch();
    return true;
}

}  // namespace agendix
