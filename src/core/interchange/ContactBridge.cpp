/*
 * Moves contact cards into and out of the address book. ContactOfCard turns a card into record
 * fields. Put stores those fields with an identity that holds the UID and the card's kept lines.
 * Get reads both back, starts from the kept card and overwrites only the fields where the stored
 * record no longer matches what that card would give. List fingerprints the record together with
 * the kept card. Each operation runs inside a BookSession, which begins one change of the address
 * book and commits it at the end.
 */
#include "core/interchange/ContactBridge.h"

#include <algorithm>

#include "core/addressbook/ContactIdentity.h"
#include "core/archive/Archive.h"
#include "core/interchange/KeptItems.h"
#include "core/platform/DateTime.h"
#include "core/util/Fnv1a.h"

namespace agendix {

namespace {

// A birthday whose year is 0 is encoded in this year, so it still gets a day count.
constexpr int kYearOfNoYear = 1604;

// Fills the 16 digits from the last one back, zero-padded: 255 gives "00000000000000ff".
std::string Hex64(uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int k = 15; k >= 0; --k, value >>= 4) text[k] = kHex[value & 15];
    return text;
}

// A record field holds one line, so CR and LF each become a space: "a\r\nb" gives "a  b".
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

// "cell" is tested before "fax", so a phone typed both counts as mobile. Only the first of each
// kind is taken: phones typed [cell, voice, cell] give mobile 0 and phone 1, and the second cell
// is left out.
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

// Empty parts are skipped, so an address with only a street and a locality gives "street,
// locality", and an empty address gives "".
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

// A date IsValidDate rejects, such as 30 February, gives 0, which the record also uses for no
// birthday.
int64_t DayCountOf(const ContactBirthday& b) {
    const int year = b.year == 0 ? kYearOfNoYear : b.year;
    if (!IsValidDate(year, b.month, b.day)) return 0;
    return static_cast<int64_t>(EncodeDate(year, b.month, b.day));
}

// Puts a record value into a list slot of the card: changed, added with type, or taken out.
template <class Item, class Value>
void ApplySlot(std::vector<Item>& items, int slot, const std::string& value, Value member,
               const char* type, std::vector<int>& removed) {
    // An existing slot that the record emptied is only noted in removed; erasing it here would
    // shift the indexes of the slots still to be applied.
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

// The kept card's lines without its own uid line: the identity holds the UID once.
std::string KeptCardLines(const ContactCard& card) {
    // The uid line is dropped only when it is the first line; otherwise the text is kept whole.
    std::string text = WriteKeptCard(card);
    const std::size_t end = text.find('\n');
    return text.starts_with("uid ") && end != std::string::npos ? text.substr(end + 1) : text;
}

// Keeps the address book open across one operation; what it wrote goes to the file at the end.
class BookSession {
  public:
    // Every early return also commits through the destructor, but an ArchiveError from that commit
    // is swallowed.
    explicit BookSession(AddressBook& book) : book_(book) { book_.BeginChange(); }
    ~BookSession() {
        if (done_) return;
        try {
            book_.CommitChange();
        } catch (const ArchiveError&) {
            // Already failing: the first error is the one reported.
        }
    }
    BookSession(const BookSession&) = delete;
    BookSession& operator=(const BookSession&) = delete;
    void Commit() {
        // done_ is set first, so a commit that throws is not tried again by the destructor.
        done_ = true;
        book_.CommitChange();
    }

  private:
    AddressBook& book_;
    bool done_ = false;
};

}  // namespace

Contact ContactOfCard(const ContactCard& card) {
    Contact c;
    c.surname = card.familyName;
    c.givenName = card.givenName;
    // When FN is empty the surname takes the given name, and clearing givenName keeps the same
    // name out of both fields.
    if (c.surname.empty()) {
        c.surname = card.formattedName.empty() ? card.givenName : card.formattedName;
        c.givenName.clear();
    }
    // A card with no name at all is listed by what it does have.
    if (c.surname.empty() && !card.emails.empty()) c.surname = card.emails[0].address;
    if (c.surname.empty() && !card.phones.empty()) c.surname = card.phones[0].number;
    // The notice is on exactly when the birthday gave a nonzero day count.
    c.birthDate = card.birthday ? DayCountOf(*card.birthday) : 0;
    c.birthdayNotice = c.birthDate != 0;
    const Slots s = SlotsOf(card);
    if (s.phone >= 0) c.telephone = card.phones[s.phone].number;
    if (s.mobile >= 0) c.mobile = card.phones[s.mobile].number;
    if (s.fax >= 0) c.fax = card.phones[s.fax].number;
    if (s.email >= 0) c.email = card.emails[s.email].address;
    if (s.url >= 0) c.website = card.urls[s.url].url;
    if (s.address >= 0) c.address = AddressText(card.addresses[s.address]);
    c.note = card.note;
    // This runs after the mapping, so a note's line breaks become spaces.
    for (std::string* field : {&c.surname, &c.givenName, &c.telephone, &c.mobile, &c.fax, &c.email,
                               &c.address, &c.website, &c.note})
        *field = SingleLine(*field);
    return c;
}

ContactBridge::ContactBridge(const std::string& appDir) : book_(appDir) {}

// A batch still open at destruction is dropped, not committed.
ContactBridge::~ContactBridge() {
    if (batchDepth_ > 0) book_.DropChange();
}

std::vector<std::string> ContactBridge::Load() {
    return {};
}

void ContactBridge::BeginBatch() {
    ++batchDepth_;
    book_.BeginChange();
}

void ContactBridge::CommitBatch() {
    // A CommitBatch without a matching BeginBatch does nothing. The depth pairs each BeginBatch
    // with one CommitBatch.
    if (batchDepth_ == 0) return;
    --batchDepth_;
    book_.CommitChange();
}

std::vector<ContactBridge::Entry> ContactBridge::List() {
    std::vector<Entry> entries;
    for (const IdentifiedContact& contact : book_.ListIdentified()) {
        // The same fingerprint as when the kept card sat in the index with its uid line.
        std::string kept;
        if (!contact.identity.card.empty())
            kept =
                "uid " + EscapeIdentityValue(contact.identity.uid) + "\n" + contact.identity.card;
        // The '\x01' keeps the record text apart from the kept card. A contact with no kept card
        // is fingerprinted by its record alone.
        entries.push_back({contact.identity.uid, Hex64(Fnv1a(contact.record + '\x01' + kept))});
    }
    return entries;
}

std::optional<ContactCard> ContactBridge::Get(const std::string& uid) {
    // Record and identity are read in one session, and it is committed before any decoding.
    BookSession session(book_);
    const int32_t number = book_.NumberOfUid(uid);
    if (number < 0) return std::nullopt;
    const std::optional<std::string> record = book_.ReadRecord(number);
    const std::optional<ContactIdentity> identity = book_.ReadIdentity(number);
    session.Commit();
    if (!record) return std::nullopt;
    ContactCard card;
    if (identity && !identity->card.empty()) ReadKeptCard(identity->card, card);
    card.uid = uid;
    const Contact stored = DecodeContactRecord(*record);
    // kept is what the kept card alone would store. Each field where the stored record differs was
    // changed locally, so only those fields are overwritten, and unchanged ones keep the card's
    // full detail.
    const Contact kept = ContactOfCard(card);

    if (stored.surname != kept.surname || stored.givenName != kept.givenName) {
        card.familyName = stored.surname;
        card.givenName = stored.givenName;
        card.formattedName.clear();  // made again from N
    }
    // A year-less birthday read back from the kept card encodes to the same 1604 day as the stored
    // one, so it stays year-less.
    if (stored.birthDate != kept.birthDate) {
        if (stored.birthDate == 0) {
            card.birthday.reset();
        } else {
            const DateParts d = DecodeDate(static_cast<DateTime>(stored.birthDate));
            card.birthday = ContactBirthday{d.year, d.month, d.day};
        }
    }
    // The slots are taken from the card as read back, so the record's values land on the same
    // entries they came from.
    const Slots s = SlotsOf(card);
    std::vector<int> removedPhones, removedEmails, removedUrls, removedAddresses;
    ApplySlot(card.phones, s.phone, stored.telephone, &ContactPhone::number, "voice",
              removedPhones);
    ApplySlot(card.phones, s.mobile, stored.mobile, &ContactPhone::number, "cell", removedPhones);
    ApplySlot(card.phones, s.fax, stored.fax, &ContactPhone::number, "fax", removedPhones);
    ApplySlot(card.emails, s.email, stored.email, &ContactEmail::address, nullptr, removedEmails);
    ApplySlot(card.urls, s.url, stored.website, &ContactUrl::url, nullptr, removedUrls);
    // Addresses are compared as joined text. A changed address replaces every part with the whole
    // text in street but keeps the types and group.
    if (stored.address != kept.address) {
        if (s.address >= 0) {
            if (stored.address.empty()) {
                removedAddresses.push_back(s.address);
            } else {
                ContactAddress& a = card.addresses[s.address];
                a = ContactAddress{{}, {}, stored.address, {}, {}, {}, {}, a.types, a.group};
            }
        } else {
            ContactAddress a;
            a.street = stored.address;
            card.addresses.push_back(a);
        }
    }
    auto dropAll = [](auto& items, std::vector<int>& removed) {
        // The indexes are erased from the largest down, so earlier ones do not shift: removing
        // phones 0 and 2 erases 2, then 0.
        std::sort(removed.rbegin(), removed.rend());
        for (int k : removed) items.erase(items.begin() + k);
    };
    dropAll(card.phones, removedPhones);
    dropAll(card.emails, removedEmails);
    dropAll(card.urls, removedUrls);
    dropAll(card.addresses, removedAddresses);
    if (stored.note != kept.note) card.note = stored.note;
    return card;
}

PutOutcome ContactBridge::Put(const ContactCard& card) {
    try {
        if (card.uid.empty()) return {PutStatus::Skipped, "the contact has no UID"};
        const Contact contact = ContactOfCard(card);
        // The check follows ContactOfCard, so a card with only an e-mail address or a number still
        // passes.
        if (contact.surname.empty())
            return {PutStatus::Skipped, "a contact has no name, e-mail address or number"};
        const ContactIdentity identity{card.uid, KeptCardLines(card)};
        BookSession session(book_);
        const int32_t number = book_.NumberOfUid(card.uid);
        PutStatus status = PutStatus::Added;
        if (number >= 0) {
            // When the stored identity equals the new one, nothing is written and the outcome is
            // Unchanged.
            if (book_.ReadIdentity(number) == identity) {
                session.Commit();
                return {PutStatus::Unchanged, {}};
            }
            book_.Update(number, contact, identity);
            status = PutStatus::Updated;
        } else {
            book_.Add(contact, identity);
        }
        session.Commit();
        return {status, {}};
    } catch (const ArchiveError& error) {
        return {PutStatus::Skipped,
                std::string("a file could not be read or written: ") + error.what()};
    }
}

bool ContactBridge::Remove(const std::string& uid) {
    BookSession session(book_);
    const int32_t number = book_.NumberOfUid(uid);
    // An unknown UID still commits the session and reports false.
    if (number < 0) {
        session.Commit();
        return false;
    }
    book_.Remove(number);
    session.Commit();
    return true;
}

}  // namespace agendix
