/*
 * Builds the ServerStoreSync fixture, which runs each test against a real server of the kind given
 * as its parameter and reads and writes both sides of a sync. ServerBaseUrl starts each kind once
 * per test program and hands back its base URL. SetUp then makes, for alice, a calendar and an
 * address book named after the current test, so tests do not see one another's items. The local
 * side is a home folder inside the fixture's ScratchFolder: Import, AddEventHere and EditEventHere
 * change it, and Sync opens its stores afresh and runs SyncEngine with a state file kept there.
 * The Local and Server readers reduce each side to Holdings that tests compare.
 */
#include "ServerStoreSync.h"

#include <filesystem>

#include "XandikosServer.h"
#include "core/agenda/DayStore.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/ICalendar.h"
#include "core/interchange/Interchange.h"
#include "core/interchange/VCard.h"
#include "core/sync/BridgeCollections.h"

namespace agendix::testing {

namespace fs = std::filesystem;

// Components go between the VCALENDAR lines unchanged, with CRLF line ends throughout.
std::string Calendar(const std::string& components) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another client//EN\r\n" + components +
           "END:VCALENDAR\r\n";
}

// Every event gets the same DTSTAMP and a one-hour duration; more goes just before END:VEVENT and
// must end in CRLF itself.
std::string Vevent(const std::string& uid, const std::string& start, const std::string& summary,
                   const std::string& more) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:" + start +
           "\r\nDURATION:PT1H\r\nSUMMARY:" + summary + "\r\n" + more + "END:VEVENT\r\n";
}

// Example: Card("a@x", "Rossi", "Ann") yields FN:Ann Rossi and N:Rossi;Ann;;;, with more placed
// before END:VCARD.
std::string Card(const std::string& uid, const std::string& family, const std::string& given,
                 const std::string& more) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + given + " " + family +
           "\r\nN:" + family + ";" + given + ";;;\r\n" + more + "END:VCARD\r\n";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string ServerKindName(const ::testing::TestParamInfo<ServerKind>& info) {
    return info.param == ServerKind::Radicale ? "Radicale" : "Xandikos";
}

// Once a start has been tried, the pointer is non-null, so a kind is never started twice. A failed
// start leaves its URL empty, and every later call gets nullptr together with the stored reason.
// The servers are never deleted, so they run until the program ends.
const std::string* ServerBaseUrl(ServerKind kind, std::string& error) {
    // Each kind starts once: a server takes seconds to start, a case a fraction of that.
    static RadicaleServer* radicale = nullptr;
    static XandikosServer* xandikos = nullptr;
    static std::string radicaleError, xandikosError, radicaleUrl, xandikosUrl;
    if (kind == ServerKind::Radicale) {
        if (radicale == nullptr && radicaleError.empty()) {
            radicale = new RadicaleServer;
            if (radicale->Start(radicaleError)) radicaleUrl = radicale->BaseUrl();
        }
        error = radicaleError;
        return radicaleUrl.empty() ? nullptr : &radicaleUrl;
    }
    if (xandikos == nullptr && xandikosError.empty()) {
        xandikos = new XandikosServer;
        if (xandikos->Start(xandikosError)) xandikosUrl = xandikos->BaseUrl();
    }
    error = xandikosError;
    return xandikosUrl.empty() ? nullptr : &xandikosUrl;
}

void ServerStoreSync::SetUp() {
    std::string error;
    // ASSERT in SetUp ends the test before its body when the server is missing.
    const std::string* base = ServerBaseUrl(GetParam(), error);
    ASSERT_NE(base, nullptr) << "The server did not start: " << error;
    base_ = *base;
    kind_ = GetParam();
    home_ = scratch_.Path() + "/home/";
    fs::create_directories(home_);
    // Parameterized test names carry a '/' before the kind, as in Photo/Radicale; turning it into
    // '-' keeps the name in one URL path segment.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '-';
    // Where each server's discovery finds alice's collections.
    if (GetParam() == ServerKind::Radicale) {
        calendar_ = base_ + "alice/" + name + "-cal/";
        book_ = base_ + "alice/" + name + "-book/";
    } else {
        calendar_ = base_ + "alice/calendars/" + name + "/";
        book_ = base_ + "alice/contacts/" + name + "/";
    }
    client_ = std::make_unique<DavClient>(Account());
    // Both collections must exist before the test body runs, since Sync reads them and PutThere
    // writes into them.
    const DavStatus calendar = client_->MakeCollection(calendar_, CollectionKind::Calendar, "Cal");
    ASSERT_TRUE(calendar.Ok()) << calendar.message;
    const DavStatus book = client_->MakeCollection(book_, CollectionKind::AddressBook, "Book");
    ASSERT_TRUE(book.Ok()) << book.message;
}

DavAccount ServerStoreSync::Account() const {
    DavAccount account;
    account.url = base_;
    account.user = "alice";
    account.password = "wonder land";
    account.timeoutSeconds = 20;
    return account;
}

// Target 0 is the calendar and target 1 the address book, so the reports come back in that order;
// receivesNew lets items first seen on the server land in the local stores.
std::vector<CollectionReport> ServerStoreSync::Sync(DavClient& client) {
    Interchange stores(home_);
    CalendarBridgeCollection events(stores.Calendar());
    ContactBridgeCollection contacts(stores.Contacts());
    std::vector<SyncTarget> targets(2);
    for (SyncTarget& target : targets) target.receivesNew = true;
    targets[0].local = &events;
    targets[1].local = &contacts;
    for (int k = 0; k < 2; ++k) {
        const std::string url = k == 0 ? calendar_ : book_;
        // A collection that cannot be read is reported as a failure, and its target keeps a
        // default-built collection.
        const DavResult<DavCollection> read = client.ReadCollection(url);
        EXPECT_TRUE(read.Ok()) << read.status.message;
        targets[k].collection = read.value;
    }
    // The state file lives in home_, so it survives between calls; this is why a second sync with
    // no changes reports all zeros.
    return SyncEngine(client, SyncStateFile(SyncStateFile::PathIn(home_))).Run(targets);
}

std::string ServerStoreSync::SyncOk() {
    std::string summary;
    // Deletions on both sides are summed into one count. Example: two events sent and one
    // received, plus one contact each way, gives 2 sent, 1 received, 0 deleted, 0 conflicts | 1
    // sent, 1 received, 0 deleted, 0 conflicts.
    for (const CollectionReport& report : Sync(*client_)) {
        EXPECT_TRUE(report.Ok()) << report.Summary();
        for (const std::string& problem : report.problems) ADD_FAILURE() << problem;
        summary += (summary.empty() ? "" : " | ") + std::to_string(report.sent) + " sent, " +
                   std::to_string(report.received) + " received, " +
                   std::to_string(report.deletedHere + report.deletedThere) + " deleted, " +
                   std::to_string(report.conflicts) + " conflicts";
    }
    return summary;
}

void ServerStoreSync::Import(const std::string& name, const std::string& text) {
    Interchange stores(home_);
    // A failed import stops the test, so later steps never run against half-filled stores.
    const ImportReport report = stores.ImportText(name, text);
    ASSERT_FALSE(report.failed) << report.summary;
}

Holdings ServerStoreSync::LocalEvents() {
    Interchange stores(home_);
    Holdings held;
    // Only the first item's title is kept for each UID, so a repeating event with overrides still
    // counts once; a UID listed twice fails the expectation.
    for (const auto& entry : stores.Calendar().List()) {
        const std::vector<CalendarItem> items = stores.Calendar().Get(entry.uid);
        EXPECT_EQ(held.count(entry.uid), 0u) << entry.uid;
        held[entry.uid] = items.empty() ? "" : items[0].title;
    }
    return held;
}

Holdings ServerStoreSync::LocalContacts() {
    Interchange stores(home_);
    Holdings held;
    for (const auto& entry : stores.Contacts().List()) {
        const std::optional<ContactCard> card = stores.Contacts().Get(entry.uid);
        EXPECT_EQ(held.count(entry.uid), 0u) << entry.uid;
        held[entry.uid] = card ? card->familyName : "";
    }
    return held;
}

std::optional<ContactCard> ServerStoreSync::LocalContact(const std::string& uid) {
    Interchange stores(home_);
    return stores.Contacts().Get(uid);
}

std::map<std::string, std::string> ServerStoreSync::Bodies(const std::string& collection,
                                                           CollectionKind kind) {
    std::map<std::string, std::string> found;
    // Each member is fetched and keyed by the UID taken from its body or its URL, so two resources
    // with one UID fail the test instead of one silently replacing the other.
    const DavResult<std::vector<DavMember>> members = client_->ListMembers(collection);
    EXPECT_TRUE(members.Ok()) << members.status.message;
    for (const DavMember& member : members.value) {
        const DavResult<DavResource> got = client_->Get(member.url);
        const std::string uid = SyncEngine::UidOfResource(got.value.body, member.url, kind);
        EXPECT_EQ(found.count(uid), 0u) << "twice on the server: " << uid;
        found[uid] = got.value.body;
    }
    return found;
}

Holdings ServerStoreSync::ServerEvents() {
    Holdings held;
    for (const auto& [uid, body] : Bodies(calendar_, CollectionKind::Calendar)) {
        // The body is parsed as another client would read it; a body with no items maps to an
        // empty title.
        const CalendarParse parsed = ParseCalendar(body);
        held[uid] = parsed.items.empty() ? "" : parsed.items[0].title;
    }
    return held;
}

Holdings ServerStoreSync::ServerContacts() {
    Holdings held;
    for (const auto& [uid, body] : Bodies(book_, CollectionKind::AddressBook)) {
        const ContactParse parsed = ParseContacts(body);
        held[uid] = parsed.cards.empty() ? "" : parsed.cards[0].familyName;
    }
    return held;
}

std::string ServerStoreSync::EventUrl(const std::string& uid) const {
    // The member URL is derived from the collection and the UID, so tests can address server
    // resources by UID alone.
    return DavClient::MemberUrlFor(calendar_, uid, CollectionKind::Calendar);
}

std::string ServerStoreSync::CardUrl(const std::string& uid) const {
    return DavClient::MemberUrlFor(book_, uid, CollectionKind::AddressBook);
}

void ServerStoreSync::PutThere(const std::string& url, CollectionKind kind,
                               const std::string& body) {
    // Get supplies the current ETag: an existing resource is updated over it, and a missing one is
    // created.
    const DavResult<DavResource> now = client_->Get(url);
    const DavResult<std::string> put = now.Ok() ? client_->Update(url, kind, body, now.value.etag)
                                                : client_->Create(url, kind, body);
    ASSERT_TRUE(put.Ok()) << put.status.message;
}

void ServerStoreSync::RemoveThere(const std::string& url) {
    const DavStatus removed = client_->Remove(url, "");
    ASSERT_TRUE(removed.Ok()) << removed.message;
}

void ServerStoreSync::AddEventHere(const std::string& title, int hour) {
    DayStore days(home_);
    const DateTime start = DateTimeFromLocal({2026, 12, 14, hour, 0, 0});
    // NewEventNumber picks the event's number for that start; a value of zero or less stops the
    // test before an id is built from it.
    const int number = days.NewEventNumber(start);
    ASSERT_GT(number, 0);
    EventRecord record;
    record.Id.assign(MakeEventId(number, start));
    record.Start = start;
    record.End = DateTimeFromLocal({2026, 12, 14, hour + 1, 0, 0});
    record.Title.assign(title);
    // Notify 1 with Advance 10 asks for a reminder, which the round-trip test expects on the
    // server as TRIGGER:-PT10M.
    record.Notify = 1;
    record.Advance = 10;
    days.DayEvents.push_back(record);
    ASSERT_EQ(days.SaveDayEvents("14-12-2026"), kDaySaved);
}

void ServerStoreSync::EditEventHere(const std::string& title, const std::string& newTitle) {
    DayStore days(home_);
    days.LoadDay("14-12-2026", false, false);
    bool found = false;
    for (auto it = days.DayEvents.begin(); it != days.DayEvents.end(); ++it)
        if (std::string(it->Title.view()) == title) {
            found = true;
            // Only the first event with that title changes; the loop breaks right after, because
            // erase invalidates the iterator.
            if (newTitle.empty())
                days.DayEvents.erase(it);
            else
                it->Title.assign(newTitle);
            break;
        }
    // A title that is not found fails the test before anything is saved.
    ASSERT_TRUE(found) << title;
    ASSERT_EQ(days.SaveDayEvents("14-12-2026"), kDaySaved);
}

}  // namespace agendix::testing
