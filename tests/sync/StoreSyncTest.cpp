// The sync of the organiser's own stores (day archives, repeat store, address book) with a real
// Radicale, as `agx sync` and the program do it: events and contacts both ways, edits, deletions,
// conflicts, a repeating event changed by another client, reminders and repetition after a round
// trip, servers that fail, and `agx sync` killed at many moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "CannedServer.h"
#include "RadicaleServer.h"
#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/ICalendar.h"
#include "core/interchange/Interchange.h"
#include "core/interchange/VCard.h"
#include "core/sync/BridgeCollections.h"
#include "core/sync/DavClient.h"
#include "core/sync/PasswordStore.h"
#include "core/sync/SyncAccounts.h"
#include "core/sync/SyncEngine.h"

// The test's own environment, copied by StartSync into the sync program's environment.
extern char** environ;

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

// These helpers sit in the unnamed namespace, so they belong to this file alone; they build
// resource bodies the way another client writes them.
std::string Calendar(const std::string& components) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another client//EN\r\n" + components +
           "END:VCALENDAR\r\n";
}

// Example: Vevent("u", "20261216T100000", "Meeting") gives an hour-long event from 10:00 on
// 16-12-2026 with a fixed DTSTAMP; more goes just before END:VEVENT.
std::string Vevent(const std::string& uid, const std::string& start, const std::string& summary,
                   const std::string& more = "") {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:" + start +
           "\r\nDURATION:PT1H\r\nSUMMARY:" + summary + "\r\n" + more + "END:VEVENT\r\n";
}

// FN is the given name then the surname, and N is the surname first, both built from the same two
// arguments.
std::string Card(const std::string& uid, const std::string& family, const std::string& given,
                 const std::string& more = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + given + " " + family +
           "\r\nN:" + family + ";" + given + ";;;\r\n" + more + "END:VCARD\r\n";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What one side holds: UID -> the title (events) or surname (contacts).
using Holdings = std::map<std::string, std::string>;

// One Radicale server serves every test in the suite; each test gets its own home folder and its
// own pair of collections named after the test.
class StoreSync : public ::testing::Test {
  protected:
    // A failed start keeps its reason in startError_ and leaves server_ null, so each test's SetUp
    // fails with that reason instead of the run stopping.
    static void SetUpTestSuite() {
        server_ = new RadicaleServer;
        if (!server_->Start(startError_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        // Deleting the server stops it and removes its folder.
        delete server_;
        server_ = nullptr;
    }
    // Runs before each test: an empty home folder for the local stores, then a new calendar and
    // address book on the server.
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "Radicale did not start: " << startError_;
        home_ = scratch_.Path() + "/home/";
        fs::create_directories(home_);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Plain TEST_F names contain no '/', so they go into the URL as they are.
        calendar_ = server_->BaseUrl() + "alice/" + name + "-cal/";
        book_ = server_->BaseUrl() + "alice/" + name + "-book/";
        client_ = std::make_unique<DavClient>(Account("wonder land"));
        ASSERT_TRUE(client_->MakeCollection(calendar_, CollectionKind::Calendar, "Cal").Ok());
        ASSERT_TRUE(client_->MakeCollection(book_, CollectionKind::AddressBook, "Book").Ok());
    }

    // Static, and it takes the password so that the failing-server test can build an account with
    // a wrong one.
    static DavAccount Account(const std::string& password) {
        DavAccount account;
        account.url = server_->BaseUrl();
        account.user = "alice";
        account.password = password;
        account.timeoutSeconds = 20;
        return account;
    }

    // One sync of the program folder's stores, opened afresh as a new run of the program would.
    std::vector<CollectionReport> Sync(DavClient& client) {
        // The stores are opened afresh on every call, as a new run of the program would open them.
        Interchange stores(home_);
        CalendarBridgeCollection events(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        std::vector<SyncTarget> targets(2);
        // receivesNew lets items first seen on the server be created in the local stores.
        for (SyncTarget& target : targets) target.receivesNew = true;
        targets[0].local = &events;
        targets[1].local = &contacts;
        for (int k = 0; k < 2; ++k) {
            const std::string url = k == 0 ? calendar_ : book_;
            const DavResult<DavCollection> read = client.ReadCollection(url);
            // An unreadable collection still gets its URL and kind, so the engine runs against it
            // and reports the failure; the failing-server test relies on this.
            if (read.Ok()) {
                targets[k].collection = read.value;
            } else {
                targets[k].collection.url = url;
                targets[k].collection.kind =
                    k == 0 ? CollectionKind::Calendar : CollectionKind::AddressBook;
            }
        }
        // The sync state file in home_ carries what the last sync saw into the next one.
        return SyncEngine(client, SyncStateFile(SyncStateFile::PathIn(home_))).Run(targets);
    }
    // A sync that must finish; returns "events: S sent, R received, D deleted, C conflicts |
    // contacts: ...".
    std::string SyncOk() {
        std::string summary;
        for (const CollectionReport& report : Sync(*client_)) {
            EXPECT_TRUE(report.Ok()) << report.Summary();
            for (const std::string& problem : report.problems) ADD_FAILURE() << problem;
            // Each report adds S sent, R received, D deleted and C conflicts, with deletions here
            // and there summed, and the reports are joined by ' | '.
            summary += (summary.empty() ? "" : " | ") + std::to_string(report.sent) + " sent, " +
                       std::to_string(report.received) + " received, " +
                       std::to_string(report.deletedHere + report.deletedThere) + " deleted, " +
                       std::to_string(report.conflicts) + " conflicts";
        }
        return summary;
    }

    void Import(const std::string& name, const std::string& text) {
        Interchange stores(home_);
        const ImportReport report = stores.ImportText(name, text);
        // A failed import stops the test before it runs on half-filled stores.
        ASSERT_FALSE(report.failed) << report.summary;
    }

    // The local events and contacts, read from the stores.
    Holdings LocalEvents() {
        Interchange stores(home_);
        Holdings held;
        // Keeps the first item's title for each UID; a UID listed twice fails the expectation.
        for (const auto& entry : stores.Calendar().List()) {
            const std::vector<CalendarItem> items = stores.Calendar().Get(entry.uid);
            EXPECT_EQ(held.count(entry.uid), 0u) << entry.uid;
            held[entry.uid] = items.empty() ? "" : items[0].title;
        }
        return held;
    }
    Holdings LocalContacts() {
        Interchange stores(home_);
        Holdings held;
        // Keeps the surname for each UID, or an empty string when the card cannot be read back.
        for (const auto& entry : stores.Contacts().List()) {
            const std::optional<ContactCard> card = stores.Contacts().Get(entry.uid);
            EXPECT_EQ(held.count(entry.uid), 0u) << entry.uid;
            held[entry.uid] = card ? card->familyName : "";
        }
        return held;
    }

    // UID -> body on the server; fails on a UID kept twice.
    std::map<std::string, std::string> Bodies(const std::string& collection, CollectionKind kind) {
        std::map<std::string, std::string> found;
        // Each member is fetched and keyed by the UID found in its body or URL; a body that fails
        // to come back still yields an entry.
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
    // The same as Holdings, read the way another client would.
    Holdings ServerEvents() {
        Holdings held;
        // The first parsed item's title for each UID, or empty when the body holds none.
        for (const auto& [uid, body] : Bodies(calendar_, CollectionKind::Calendar)) {
            const CalendarParse parsed = ParseCalendar(body);
            held[uid] = parsed.items.empty() ? "" : parsed.items[0].title;
        }
        return held;
    }
    Holdings ServerContacts() {
        Holdings held;
        for (const auto& [uid, body] : Bodies(book_, CollectionKind::AddressBook)) {
            // The first parsed card's surname for each UID, as another client's parser would read
            // it.
            const ContactParse parsed = ParseContacts(body);
            held[uid] = parsed.cards.empty() ? "" : parsed.cards[0].familyName;
        }
        return held;
    }

    std::string EventUrl(const std::string& uid) {
        return DavClient::MemberUrlFor(calendar_, uid, CollectionKind::Calendar);
    }
    std::string CardUrl(const std::string& uid) {
        return DavClient::MemberUrlFor(book_, uid, CollectionKind::AddressBook);
    }
    // Writes url as another client would: created, or replaced over its current ETag.
    void PutThere(const std::string& url, CollectionKind kind, const std::string& body) {
        // The current ETag from Get decides between update and create.
        const DavResult<DavResource> now = client_->Get(url);
        const DavResult<std::string> put = now.Ok()
                                               ? client_->Update(url, kind, body, now.value.etag)
                                               : client_->Create(url, kind, body);
        ASSERT_TRUE(put.Ok()) << put.status.message;
    }
    void RemoveThere(const std::string& url) { ASSERT_TRUE(client_->Remove(url, "").Ok()); }

    // A plain event on 14-12-2026 stored the way the event editor stores it (no UID yet).
    void AddEventHere(const std::string& title, int hour) {
        DayStore days(home_);
        // A fixed day lets tests find the event by date; the end is one hour after the start.
        const DateTime start = DateTimeFromLocal({2026, 12, 14, hour, 0, 0});
        const int number = days.NewEventNumber(start);
        ASSERT_GT(number, 0);
        EventRecord record;
        record.Id.assign(MakeEventId(number, start));
        record.Start = start;
        record.End = DateTimeFromLocal({2026, 12, 14, hour + 1, 0, 0});
        record.Title.assign(title);
        record.Notify = 1;
        // Advance 10 shows up on the server as TRIGGER:-PT10M.
        record.Advance = 10;
        days.DayEvents.push_back(record);
        ASSERT_EQ(days.SaveDayEvents("14-12-2026"), kDaySaved);
    }
    // Changes (or with an empty title deletes) the plain event of 14-12-2026 titled title.
    void EditEventHere(const std::string& title, const std::string& newTitle) {
        DayStore days(home_);
        days.LoadDay("14-12-2026", false, false);
        bool found = false;
        // Only the first match changes; erase invalidates the iterator, hence the break straight
        // after it.
        for (auto it = days.DayEvents.begin(); it != days.DayEvents.end(); ++it)
            if (std::string(it->Title.view()) == title) {
                found = true;
                if (newTitle.empty())
                    days.DayEvents.erase(it);
                else
                    it->Title.assign(newTitle);
                break;
            }
        ASSERT_TRUE(found) << title;
        ASSERT_EQ(days.SaveDayEvents("14-12-2026"), kDaySaved);
    }

    // Shared by every test of the suite and by AgxStoreSync, which derives from it.
    static RadicaleServer* server_;
    static std::string startError_;
    ScratchFolder scratch_;
    std::string home_, calendar_, book_;
    std::unique_ptr<DavClient> client_;
};

RadicaleServer* StoreSync::server_ = nullptr;
std::string StoreSync::startError_;

TEST_F(StoreSync, BothWaysThenEditsDeletionsAndConflicts) {
    // Here: an event made in the editor, one imported with a weekly rule and a reminder, and a
    // contact with a birthday. There: an event and a contact made by another client.
    AddEventHere("Dentist", 9);
    // A weekly rule with COUNT=6 and a 15-minute display alarm, both checked on the server below.
    Import("mine.ics",
           Calendar(Vevent("yoga@here", "20261215T183000", "Yoga",
                           "RRULE:FREQ=WEEKLY;COUNT=6\r\nBEGIN:VALARM\r\nACTION:DISPLAY"
                           "\r\nDESCRIPTION:Yoga\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n")));
    Import("mine.vcf", Card("ann@here", "Rossi", "Ann", "BDAY:1980-04-15\r\n"));
    // PutThere acts as the other client and writes straight to the server.
    PutThere(EventUrl("meet@there"), CollectionKind::Calendar,
             Calendar(Vevent("meet@there", "20261216T100000", "Meeting")));
    PutThere(CardUrl("bob@there"), CollectionKind::AddressBook,
             Card("bob@there", "Bianchi", "Bob", "BDAY:--0229\r\n"));

    // Events: Dentist and Yoga go out and Meeting comes in; contacts: Ann goes out and Bob comes
    // in.
    EXPECT_EQ(SyncOk(),
              "2 sent, 1 received, 0 deleted, 0 conflicts | "
              "1 sent, 1 received, 0 deleted, 0 conflicts");
    EXPECT_EQ(LocalEvents(), ServerEvents());
    EXPECT_EQ(LocalContacts(), ServerContacts());
    // Three events (Dentist, Yoga, Meeting) and two contacts (Ann, Bob).
    ASSERT_EQ(ServerEvents().size(), 3u);
    ASSERT_EQ(ServerContacts().size(), 2u);

    // The server holds reminders, repetition and the birthday as another client reads them.
    const auto events = Bodies(calendar_, CollectionKind::Calendar);
    EXPECT_TRUE(Has(events.at("yoga@here"), "RRULE:FREQ=WEEKLY;COUNT=6"));
    EXPECT_TRUE(Has(events.at("yoga@here"), "TRIGGER:-PT15M"));
    // Dentist was made with no UID, so its body is found by its summary instead.
    std::string dentist;
    for (const auto& [uid, body] : events)
        if (Has(body, "SUMMARY:Dentist")) dentist = body;
    // Advance 10 from AddEventHere comes out as a ten-minute trigger.
    EXPECT_TRUE(Has(dentist, "TRIGGER:-PT10M")) << dentist;
    EXPECT_TRUE(Has(dentist, "DTSTART:20261214T090000")) << dentist;
    // Either the basic or the extended date form is accepted for the birthday.
    EXPECT_TRUE(Has(Bodies(book_, CollectionKind::AddressBook).at("ann@here"), "BDAY:19800415") ||
                Has(Bodies(book_, CollectionKind::AddressBook).at("ann@here"), "BDAY:1980-04-15"));
    // And the stores hold what came from the server: the contact's birthday without a year.
    {
        Interchange stores(home_);
        const std::optional<ContactCard> bob = stores.Contacts().Get("bob@there");
        ASSERT_TRUE(bob && bob->birthday);
        // --0229 comes back as year 0, month 2, day 29.
        EXPECT_EQ(*bob->birthday, (ContactBirthday{0, 2, 29}));
        DayStore days(home_);
        // Meeting lands in the day archive of 16-12-2026 as its only event.
        ASSERT_EQ(days.LoadDay("16-12-2026", false, false), 1);
        EXPECT_EQ(std::string(days.DayEvents[0].Title.view()), "Meeting");
    }
    // Nothing changed: nothing to do, on either side.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");

    // Edits both ways.
    EditEventHere("Dentist", "Dentist at 10");
    // The other client moves Meeting to 11:00 under a new title, and gives Ann a new surname.
    PutThere(EventUrl("meet@there"), CollectionKind::Calendar,
             Calendar(Vevent("meet@there", "20261216T110000", "Meeting moved")));
    PutThere(CardUrl("ann@here"), CollectionKind::AddressBook,
             Card("ann@here", "Rossi-Verdi", "Ann", "BDAY:1980-04-15\r\n"));
    // Events: the renamed Dentist goes out and the moved Meeting comes in; contacts: Ann's new
    // surname comes in.
    EXPECT_EQ(SyncOk(),
              "1 sent, 1 received, 0 deleted, 0 conflicts | "
              "0 sent, 1 received, 0 deleted, 0 conflicts");
    EXPECT_EQ(LocalEvents(), ServerEvents());
    EXPECT_EQ(LocalContacts(), ServerContacts());
    // The surname written by the other client is what the local store now holds.
    EXPECT_EQ(LocalContacts().at("ann@here"), "Rossi-Verdi");
    {
        DayStore days(home_);
        EXPECT_EQ(days.LoadDay("16-12-2026", false, false), 1);
        // The received start replaces the earlier 10:00 one in the day archive.
        EXPECT_EQ(DateTimeFromLocal({2026, 12, 16, 11, 0, 0}), days.DayEvents[0].Start);
    }

    // Deletions both ways.
    EditEventHere("Dentist at 10", "");
    RemoveThere(CardUrl("bob@there"));
    // One event deleted on the server for Dentist, and one contact deleted locally for Bob.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 1 deleted, 0 conflicts | "
              "0 sent, 0 received, 1 deleted, 0 conflicts");
    EXPECT_EQ(LocalEvents(), ServerEvents());
    EXPECT_EQ(LocalContacts(), ServerContacts());
    // Yoga and Meeting remain on the server.
    EXPECT_EQ(ServerEvents().size(), 2u);
    EXPECT_EQ(ServerContacts(), (Holdings{{"ann@here", "Rossi-Verdi"}}));

    // Changed on both sides: the server's version wins, the local one stays as a visible copy.
    {
        // Local edits go through the interchange stores; Skipped would mean that the change was
        // not stored.
        Interchange stores(home_);
        std::vector<CalendarItem> meet = stores.Calendar().Get("meet@there");
        ASSERT_EQ(meet.size(), 1u);
        meet[0].title = "Meeting (mine)";
        ASSERT_NE(stores.Calendar().Put(meet).status, PutStatus::Skipped);
        std::optional<ContactCard> ann = stores.Contacts().Get("ann@here");
        ASSERT_TRUE(ann);
        ann->familyName = "Mine";
        ASSERT_NE(stores.Contacts().Put(*ann).status, PutStatus::Skipped);
    }
    PutThere(EventUrl("meet@there"), CollectionKind::Calendar,
             Calendar(Vevent("meet@there", "20261216T110000", "Meeting (theirs)")));
    PutThere(CardUrl("ann@here"), CollectionKind::AddressBook,
             Card("ann@here", "Theirs", "Ann", "BDAY:1980-04-15\r\n"));
    // For each collection there is one conflict: the server's version is received, and the local
    // one is sent back as a copy under its own UID.
    EXPECT_EQ(SyncOk(),
              "1 sent, 1 received, 0 deleted, 1 conflicts | "
              "1 sent, 1 received, 0 deleted, 1 conflicts");
    const Holdings local = LocalEvents();
    EXPECT_EQ(local, ServerEvents());
    // The server's title wins under the original UID.
    EXPECT_EQ(local.at("meet@there"), "Meeting (theirs)");
    int copies = 0;
    // The copy has a new UID, so it is counted by its title with the conflict suffix.
    for (const auto& [uid, title] : local) copies += title == "Meeting (mine) (conflict)";
    EXPECT_EQ(copies, 1);
    const Holdings people = LocalContacts();
    EXPECT_EQ(people, ServerContacts());
    EXPECT_EQ(people.at("ann@here"), "Theirs");
    // Ann as the server holds her, plus the conflict copy; Bob was deleted earlier.
    EXPECT_EQ(people.size(), 2u);
    for (const auto& [uid, surname] : people) {
        if (uid != "ann@here") {
            EXPECT_EQ(surname, "Mine (conflict)");
        }
    }
    // The copies are already on both sides, so nothing moves.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
}

// COUNT=5 from Monday 07-12-2026 gives 07-12, 14-12, 21-12, 28-12 and 04-01-2027. EXDATE drops the
// 14th, and the component with RECURRENCE-ID moves the 21st to Tuesday the 22nd at 14:00. Nothing
// falls on 11-01-2027.
TEST_F(StoreSync, ARepeatingEventChangedByAnotherClientArrivesInTheRepeatStore) {
    // Every Monday from 07-12-2026, five times; the 14th taken out, the 21st moved and renamed.
    PutThere(EventUrl("standup@there"), CollectionKind::Calendar,
             Calendar(Vevent("standup@there", "20261207T090000", "Standup",
                             "RRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE:20261214T090000\r\n"
                             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Standup\r\n"
                             "TRIGGER:-PT5M\r\nEND:VALARM\r\n") +
                      Vevent("standup@there", "20261222T140000", "Standup (Tuesday)",
                             "RECURRENCE-ID:20261221T090000\r\n")));
    // The master and its override share one resource and one UID, so they count as one event
    // received.
    EXPECT_EQ(SyncOk(),
              "0 sent, 1 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
    {
        RepeatStore repeats(home_);
        repeats.Load();
        // The master and its override become one series, not two.
        ASSERT_EQ(repeats.Series().size(), 1u);
        const RepeatingEvent& series = repeats.Series()[0];
        EXPECT_EQ(series.fields.title, "Standup");
        EXPECT_TRUE(series.fields.notify);
        // The five-minute trigger becomes advance 5.
        EXPECT_EQ(series.fields.advance, 5);
        // The excluded date is kept as a deleted day, and the moved one as an override keyed by
        // its original day.
        EXPECT_EQ(series.deleted, std::vector<DayNumber>{DayNumberOf(EncodeDate(2026, 12, 14))});
        ASSERT_EQ(series.overrides.size(), 1u);
        EXPECT_EQ(series.overrides[0].original, DayNumberOf(EncodeDate(2026, 12, 21)));
        EXPECT_EQ(series.overrides[0].fields.title, "Standup (Tuesday)");
        // None on the excluded 14th, one on the 22nd where the override moved it, one on the
        // regular 28th, and none once the count has run out.
        EXPECT_TRUE(repeats.OccurrencesOn(DayNumberOf(EncodeDate(2026, 12, 14))).empty());
        ASSERT_EQ(repeats.OccurrencesOn(DayNumberOf(EncodeDate(2026, 12, 22))).size(), 1u);
        EXPECT_EQ(repeats.OccurrencesOn(DayNumberOf(EncodeDate(2026, 12, 28))).size(), 1u);
        EXPECT_TRUE(repeats.OccurrencesOn(DayNumberOf(EncodeDate(2027, 1, 11))).empty());
    }
    // Received and left alone, it is not sent back.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");

    // An occurrence deleted here reaches the server with the rest intact.
    {
        RepeatStore repeats(home_);
        repeats.Load();
        // Deleting the 28th locally is one local change, so one event goes out.
        ASSERT_TRUE(repeats.DeleteOccurrence(repeats.Series()[0].id,
                                             DayNumberOf(EncodeDate(2026, 12, 28))));
    }
    EXPECT_EQ(SyncOk(),
              "1 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
    const std::string body = Bodies(calendar_, CollectionKind::Calendar).at("standup@there");
    // The sent body keeps the rule, the alarm, both excluded dates and the override.
    EXPECT_TRUE(Has(body, "RRULE:FREQ=WEEKLY;COUNT=5")) << body;
    EXPECT_TRUE(Has(body, "TRIGGER:-PT5M")) << body;
    EXPECT_TRUE(Has(body, "20261214T090000")) << body;
    EXPECT_TRUE(Has(body, "20261228T090000")) << body;
    EXPECT_TRUE(Has(body, "RECURRENCE-ID:20261221T090000")) << body;
    EXPECT_TRUE(Has(body, "SUMMARY:Standup (Tuesday)")) << body;
}

// Two people with one name, one made here and one on the phone: two contacts on both sides.
TEST_F(StoreSync, TwoContactsWithOneNameStayTwoOnBothSides) {
    {
        // A contact made in the address book itself, with no UID, and below one made on the phone
        // with the same name but another number.
        AddressBook book(home_);
        Contact mario;
        mario.surname = "Rossi";
        mario.givenName = "Mario";
        mario.telephone = "+39 06 111";
        mario.note = "idraulico";
        book.Add(mario);
    }
    PutThere(CardUrl("mario@phone"), CollectionKind::AddressBook,
             Card("mario@phone", "Rossi", "Mario", "TEL;TYPE=VOICE:+39 02 222\r\n"));

    // Neither is taken for the other: one goes out and one comes in.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "1 sent, 1 received, 0 deleted, 0 conflicts");
    EXPECT_EQ(LocalContacts(), ServerContacts());
    const auto bodies = Bodies(book_, CollectionKind::AddressBook);
    ASSERT_EQ(bodies.size(), 2u);
    // The two cards are told apart by number and note.
    EXPECT_TRUE(Has(bodies.at("mario@phone"), "+39 02 222"));
    std::string mine;
    for (const auto& [uid, body] : bodies)
        if (uid != "mario@phone") mine = body;
    EXPECT_TRUE(Has(mine, "+39 06 111") && Has(mine, "NOTE:idraulico")) << mine;
    // A fresh AddressBook reads what the sync wrote into the local folder.
    AddressBook book(home_);
    book.Load();
    std::set<std::pair<std::string, std::string>> here;
    for (const ContactSummary& summary : book.Contacts) {
        const Contact contact = book.Read(summary.Number);
        here.emplace(contact.telephone, contact.note);
    }
    // Locally too, by number and note: the phone's card has no note.
    EXPECT_EQ(here, (std::set<std::pair<std::string, std::string>>{{"+39 02 222", ""},
                                                                   {"+39 06 111", "idraulico"}}));
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
}

// A contact deleted here takes its UID and kept properties with it: the next one made in its
// place goes out as a new contact with nothing of the old one.
TEST_F(StoreSync, ANewContactInADeletedOnesPlaceGoesOutAsItself) {
    // Two others stay, so that one deletion is no emptied address book.
    Import("people.vcf",
           Card("anna@phone", "Bianchi", "Anna", "ORG:Studio Bianchi\r\nTITLE:Architetta\r\n") +
               Card("bruno@phone", "Verdi", "Bruno") + Card("carla@phone", "Gialli", "Carla"));
    // The first sync puts all three contacts on the server; its counts are not checked here.
    SyncOk();
    {
        AddressBook book(home_);
        book.Load();
        int32_t anna = -1;
        for (const ContactSummary& summary : book.Contacts)
            if (summary.Name == "Bianchi Anna") anna = summary.Number;
        ASSERT_GE(anna, 0);
        // Removing Anna frees her number, and the assertion below makes sure Add reuses it for
        // Paolo, which is the case under test.
        ASSERT_TRUE(book.Remove(anna));
        Contact paolo;
        paolo.surname = "Neri";
        paolo.givenName = "Paolo";
        ASSERT_EQ(book.Add(paolo), anna);
    }
    // Paolo goes out as a new card and Anna is deleted on the server, instead of Paolo replacing
    // Anna's card.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "1 sent, 0 received, 1 deleted, 0 conflicts");
    const auto bodies = Bodies(book_, CollectionKind::AddressBook);
    // Bruno, Carla and Paolo.
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies.count("anna@phone"), 0u);
    std::string paolo;
    for (const auto& [uid, body] : bodies)
        if (Has(body, "N:Neri;Paolo")) paolo = body;
    ASSERT_FALSE(paolo.empty());
    // Anna's UID, organisation and title must not be carried over onto Paolo.
    for (const char* trace : {"anna@phone", "Studio Bianchi", "Architetta"})
        EXPECT_FALSE(Has(paolo, trace)) << trace << " in\n" << paolo;
    EXPECT_EQ(LocalContacts(), ServerContacts());
}

TEST_F(StoreSync, AFailingServerLeavesTheStoresAsTheyWere) {
    AddEventHere("Dentist", 9);
    Import("mine.vcf", Card("ann@here", "Rossi", "Ann", "BDAY:1980-04-15\r\n"));
    const Holdings events = LocalEvents();
    const Holdings contacts = LocalContacts();
    // The loop points calendar_ and book_ at the canned server, so the real URLs are kept here to
    // restore afterwards.
    const std::string realCalendar = calendar_, realBook = book_;
    struct Case {
        const char* what;
        std::string reply;
    };
    // A server error, a failed precondition, a multistatus body cut short, and a server that sends
    // nothing.
    const Case cases[] = {
        {"500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"},
        {"412", "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n"},
        {"malformed XML",
         "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: 28\r\n"
         "\r\n<d:multistatus><d:response>"},
        {"silence", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own canned server, which answers every request with that reply.
        CannedServer canned(c.reply);
        DavAccount account = Account("wonder land");
        account.url = canned.Url();
        // A two-second timeout keeps the silent case short.
        account.timeoutSeconds = 2;
        DavClient client(account);
        calendar_ = canned.Url("/alice/cal/");
        book_ = canned.Url("/alice/book/");
        // Every collection's report must carry an error, and neither store may change.
        for (const CollectionReport& report : Sync(client)) EXPECT_NE(report.error, "");
        EXPECT_EQ(LocalEvents(), events);
        EXPECT_EQ(LocalContacts(), contacts);
    }
    // A wrong password: an error in plain words, nothing changed.
    DavClient wrong(Account("wrong"));
    // The real collections again, reached with the wrong password.
    calendar_ = realCalendar;
    book_ = realBook;
    // The authentication failure is reported in words meant for the user.
    for (const CollectionReport& report : Sync(wrong))
        EXPECT_TRUE(Has(report.error, "refused the user name or password")) << report.error;
    EXPECT_EQ(LocalEvents(), events);
    // Dentist never reached the server, since no sync in this test succeeded.
    EXPECT_TRUE(ServerEvents().empty());
}

TEST_F(StoreSync, LookAlikeEventsWithTheirOwnUidsBothLiveOnBothSides) {
    // A standup made here and another made on the phone: the same title, day and times.
    {
        DayStore days(home_);
        const DateTime start = DateTimeFromLocal({2026, 12, 14, 9, 0, 0});
        EventRecord record;
        // The same start and end as the phone's event, differing only in UID and description.
        record.Id.assign(MakeEventId(days.NewEventNumber(start), start));
        record.Start = start;
        record.End = DateTimeFromLocal({2026, 12, 14, 10, 0, 0});
        record.Title.assign("Standup");
        record.Description.assign("Team A");
        days.DayEvents.push_back(record);
        ASSERT_EQ(days.SaveDayEvents("14-12-2026"), kDaySaved);
    }
    PutThere(EventUrl("standup-b@phone"), CollectionKind::Calendar,
             Calendar(Vevent("standup-b@phone", "20261214T090000", "Standup",
                             "DESCRIPTION:Team B\r\n")));
    // Look-alikes are not merged: the local one goes out and the phone's comes in.
    EXPECT_EQ(SyncOk(),
              "1 sent, 1 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
    // The second sync moves nothing, so neither event was mistaken for a changed copy of the
    // other.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");

    const Holdings here = LocalEvents();
    EXPECT_EQ(here, ServerEvents());
    // Two events, both titled Standup.
    ASSERT_EQ(here.size(), 2u);
    std::set<std::string> descriptions;
    Interchange stores(home_);
    for (const auto& [uid, title] : here) {
        EXPECT_EQ(title, "Standup");
        const std::vector<CalendarItem> items = stores.Calendar().Get(uid);
        ASSERT_EQ(items.size(), 1u);
        descriptions.insert(items[0].description);
    }
    EXPECT_EQ(descriptions, (std::set<std::string>{"Team A", "Team B"}));
    std::set<std::string> there;
    for (const auto& [uid, body] : Bodies(calendar_, CollectionKind::Calendar))
        there.insert(Has(body, "Team A") ? "Team A" : Has(body, "Team B") ? "Team B" : body);
    EXPECT_EQ(there, descriptions);
}

TEST_F(StoreSync, ANewEventInADeletedOnesPlaceGoesOutAsANewEvent) {
    // (Two more events, so that the deletion is a small part of what the calendar holds.)
    Import("old.ics", Calendar(Vevent("old-meeting@x", "20261214T090000", "Old meeting",
                                      "LOCATION:Sala 4\r\nCATEGORIES:Lavoro\r\n") +
                               Vevent("keep-1@x", "20261215T090000", "Keep 1") +
                               Vevent("keep-2@x", "20261216T090000", "Keep 2")));
    // All three imported events go out.
    EXPECT_EQ(SyncOk(),
              "3 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
    // Deleted in the editor, and a new event made in the same hour takes its place in the day.
    EditEventHere("Old meeting", "");
    // The new event is made at the same hour on the same day as the deleted one.
    AddEventHere("Dentist", 9);
    // The new event is sent, and the old one is deleted on the server.
    EXPECT_EQ(SyncOk(),
              "1 sent, 0 received, 1 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");

    Holdings there = ServerEvents();
    EXPECT_EQ(LocalEvents(), there);
    ASSERT_EQ(there.size(), 3u);
    // The old UID is gone, so the new event did not inherit it.
    EXPECT_FALSE(there.count("old-meeting@x"));
    EXPECT_EQ(there.at("keep-1@x"), "Keep 1");
    // With the kept events removed, what remains must be the new one.
    there.erase("keep-1@x");
    there.erase("keep-2@x");
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there.begin()->second, "Dentist");
    const std::string body = Bodies(calendar_, CollectionKind::Calendar).at(there.begin()->first);
    // The old meeting's location and category must not appear in the new event.
    EXPECT_FALSE(Has(body, "Sala 4")) << body;
    EXPECT_FALSE(Has(body, "Lavoro")) << body;
}

// `agx sync` of a program folder killed many times at different moments, then finished.
class AgxStoreSync : public StoreSync {
  protected:
    // Starts the sync command at AGX_PATH on home_ without waiting. Its stdout and stderr go to
    // files in the scratch folder, truncated on each run, so Output shows only the latest run.
    pid_t StartSync() {
        std::vector<std::string> all{AGX_PATH, "sync", "--home", home_};
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // No keyring: the password is in the program folder's file.
        std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
        // Every other variable is passed on; rfind at position 0 is a prefix test.
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (scratch_.Path() + "/out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch_.Path() + "/err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        // A spawn that fails gives -1.
        if (posix_spawn(&pid, AGX_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // The exit status, or 128 plus the signal number for a process ended by a signal (137 for
    // SIGKILL); -1 when there is no process to wait for.
    int Wait(pid_t pid) {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Output of the latest run only, since each run truncates the file.
    std::string Output() {
        std::ifstream in(scratch_.Path() + "/out");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(AgxStoreSync, KilledAtManyMomentsThenFinishedWithNoLossAndNoDuplicates) {
    // 30 events and 15 contacts on each side; the account as `agx account add` keeps it.
    std::string mine;
    // Example: k = 5 gives 100000 + 500 = 100500, a start of 10:05:00 on 14-12-2026; k = 29 gives
    // 10:29.
    for (int k = 0; k < 30; ++k)
        mine += Vevent("here-" + std::to_string(k), "20261214T" + std::to_string(100000 + k * 100),
                       "Here " + std::to_string(k));
    Import("mine.ics", Calendar(mine));
    std::string cards;
    for (int k = 0; k < 15; ++k)
        cards += Card("ann-" + std::to_string(k), "Here" + std::to_string(k), "Ann");
    Import("mine.vcf", cards);
    for (int k = 0; k < 30; ++k) {
        const std::string uid = "there-" + std::to_string(k);
        PutThere(EventUrl(uid), CollectionKind::Calendar,
                 Calendar(Vevent(uid, "20261215T" + std::to_string(100000 + k * 100),
                                 "There " + std::to_string(k))));
    }
    for (int k = 0; k < 15; ++k) {
        const std::string uid = "bob-" + std::to_string(k);
        PutThere(CardUrl(uid), CollectionKind::AddressBook,
                 Card(uid, "There" + std::to_string(k), "Bob"));
    }
    // The account and its collections are saved in the program folder, where the sync command
    // reads them.
    SyncAccount account;
    account.url = server_->BaseUrl();
    account.user = "alice";
    account.collections = {{calendar_, CollectionKind::Calendar, "Cal", true},
                           {book_, CollectionKind::AddressBook, "Book", true}};
    account.newEventsCalendar = calendar_;
    account.newContactsBook = book_;
    std::string error;
    ASSERT_TRUE(AccountsFile(home_).Save({account}, error)) << error;
    // The file backend matches the unreachable session bus that StartSync sets.
    ASSERT_TRUE(
        PasswordStore(home_, PasswordBackend::File).Save(account.Key(), "wonder land", error))
        << error;

    int killed = 0;
    // Delays of 15, 50, 85 and so on up to 2990 ms, at most 86 runs, each killed after its delay;
    // the loop stops early once both sides hold everything.
    for (int delayMs = 15; delayMs < 3000; delayMs += 35) {
        const pid_t pid = StartSync();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // Counted only when kill reports success.
        if (::kill(pid, SIGKILL) == 0) ++killed;
        Wait(pid);
        // The sizes are checked as lower bounds: duplicates would push them higher and are caught
        // by the exact checks below.
        if (ServerEvents().size() >= 60 && ServerContacts().size() >= 30 &&
            LocalEvents().size() >= 60 && LocalContacts().size() >= 30)
            break;
    }
    // The test only means something if several runs were actually killed.
    EXPECT_GT(killed, 3);
    // The first run that finishes completes whatever the killed runs left; the second must find
    // nothing to do.
    EXPECT_EQ(Wait(StartSync()), 0) << Output();
    EXPECT_EQ(Wait(StartSync()), 0) << Output();
    // The second run's output: the account line, then one line per collection, Book before Cal.
    EXPECT_EQ(Output(), "alice at " + server_->BaseUrl() +
                            "\n  Book: 0 sent, 0 received, 0 deleted, 0 conflicts"
                            "\n  Cal: 0 sent, 0 received, 0 deleted, 0 conflicts\n");

    const Holdings events = LocalEvents();
    EXPECT_EQ(events, ServerEvents());
    // Exactly 60 means no event was lost or duplicated.
    EXPECT_EQ(events.size(), 60u) << ::testing::PrintToString(events);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(events.at("here-" + std::to_string(k)), "Here " + std::to_string(k));
        EXPECT_EQ(events.at("there-" + std::to_string(k)), "There " + std::to_string(k));
    }
    const Holdings contacts = LocalContacts();
    EXPECT_EQ(contacts, ServerContacts());
    // Exactly 30 means no contact was lost or duplicated.
    EXPECT_EQ(contacts.size(), 30u) << ::testing::PrintToString(contacts);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(contacts.at("ann-" + std::to_string(k)), "Here" + std::to_string(k));
        EXPECT_EQ(contacts.at("bob-" + std::to_string(k)), "There" + std::to_string(k));
    }
}

}  // namespace
}  // namespace agendix::testing
