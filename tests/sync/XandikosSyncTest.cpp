// The store sync cases that run against Radicale (StoreSyncTest), against Debian's Xandikos on
// loopback: both ways with edits, deletions and conflicts; a repeating event changed by another
// client; `agx sync` killed at many moments. Xandikos asks for no password, so the case of a
// wrong one has no counterpart here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ServerStoreSync.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/Interchange.h"
#include "core/sync/PasswordStore.h"
#include "core/sync/SyncAccounts.h"

// Declared so StartSync can copy the test's own environment into the spawned agx.
extern char** environ;

namespace agendix::testing {
namespace {

using XandikosSync = ServerStoreSync;

// Each SyncOk summary has a calendar half and an address-book half separated by " | ". First sync:
// the calendar sends Dentist and Yoga and receives Meeting (2 sent, 1 received); the book sends
// Ann and receives Bob (1 sent, 1 received).
TEST_P(XandikosSync, BothWaysThenEditsDeletionsAndConflicts) {
    // The checks at 267–268 expect this event on the server with a 09:00 start on 14 Dec 2026 and
    // a 10-minute alarm.
    AddEventHere("Dentist", 9);
    Import("mine.ics",
           Calendar(Vevent("yoga@here", "20261215T183000", "Yoga",
                           "RRULE:FREQ=WEEKLY;COUNT=6\r\nBEGIN:VALARM\r\nACTION:DISPLAY"
                           "\r\nDESCRIPTION:Yoga\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n")));
    Import("mine.vcf", Card("ann@here", "Rossi", "Ann", "BDAY:1980-04-15\r\n"));
    // PutThere writes straight to the server, as another client would, so the next sync has to
    // receive it.
    PutThere(EventUrl("meet@there"), CollectionKind::Calendar,
             Calendar(Vevent("meet@there", "20261216T100000", "Meeting")));
    PutThere(CardUrl("bob@there"), CollectionKind::AddressBook,
             Card("bob@there", "Bianchi", "Bob", "BDAY:--0229\r\n"));

    EXPECT_EQ(SyncOk(),
              "2 sent, 1 received, 0 deleted, 0 conflicts | "
              "1 sent, 1 received, 0 deleted, 0 conflicts");
    EXPECT_EQ(LocalEvents(), ServerEvents());
    EXPECT_EQ(LocalContacts(), ServerContacts());
    // Three events (Dentist, Yoga, Meeting) and two contacts (Ann, Bob) after the first exchange.
    ASSERT_EQ(ServerEvents().size(), 3u);
    ASSERT_EQ(ServerContacts().size(), 2u);

    const auto events = Bodies(calendar_, CollectionKind::Calendar);
    EXPECT_TRUE(Has(events.at("yoga@here"), "RRULE:FREQ=WEEKLY;COUNT=6"));
    EXPECT_TRUE(Has(events.at("yoga@here"), "TRIGGER:-PT15M"));
    // Dentist was given its UID locally, so it is found by its summary rather than by UID.
    std::string dentist;
    for (const auto& [uid, body] : events)
        if (Has(body, "SUMMARY:Dentist")) dentist = body;
    EXPECT_TRUE(Has(dentist, "TRIGGER:-PT10M")) << dentist;
    EXPECT_TRUE(Has(dentist, "DTSTART:20261214T090000")) << dentist;
    const std::string ann = Bodies(book_, CollectionKind::AddressBook).at("ann@here");
    // Either the basic or the extended date form is accepted for the birthday sent out.
    EXPECT_TRUE(Has(ann, "BDAY:19800415") || Has(ann, "BDAY:1980-04-15")) << ann;
    EXPECT_TRUE(Has(ann, "VERSION:3.0")) << ann;
    {
        Interchange stores(home_);
        const std::optional<ContactCard> bob = stores.Contacts().Get("bob@there");
        ASSERT_TRUE(bob && bob->birthday);
        // The server card has the year-less "--0229", and it is expected locally with year 0,
        // February 29.
        EXPECT_EQ(*bob->birthday, (ContactBirthday{0, 2, 29}));
        DayStore days(home_);
        // LoadDay takes a DD-MM-YYYY day and returns how many events it loaded; exactly one must
        // be the received Meeting.
        ASSERT_EQ(days.LoadDay("16-12-2026", false, false), 1);
        EXPECT_EQ(std::string(days.DayEvents[0].Title.view()), "Meeting");
    }
    // A sync straight after must move nothing, so nothing just received is sent back.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");

    // One local edit plus two server edits. Expected: calendar 1 sent (Dentist) and 1 received
    // (Meeting moved); book 0 sent and 1 received (Ann's new surname).
    EditEventHere("Dentist", "Dentist at 10");
    PutThere(EventUrl("meet@there"), CollectionKind::Calendar,
             Calendar(Vevent("meet@there", "20261216T110000", "Meeting moved")));
    PutThere(CardUrl("ann@here"), CollectionKind::AddressBook,
             Card("ann@here", "Rossi-Verdi", "Ann", "BDAY:1980-04-15\r\n"));
    EXPECT_EQ(SyncOk(),
              "1 sent, 1 received, 0 deleted, 0 conflicts | "
              "0 sent, 1 received, 0 deleted, 0 conflicts");
    EXPECT_EQ(LocalEvents(), ServerEvents());
    EXPECT_EQ(LocalContacts(), ServerContacts());
    EXPECT_EQ(LocalContacts().at("ann@here"), "Rossi-Verdi");
    {
        DayStore days(home_);
        EXPECT_EQ(days.LoadDay("16-12-2026", false, false), 1);
        // The move from 10:00 to 11:00 on the server shows up in the local day store as 11:00
        // local time.
        EXPECT_EQ(DateTimeFromLocal({2026, 12, 16, 11, 0, 0}), days.DayEvents[0].Start);
    }

    // An empty new title removes the event here; the next summary counts it as the calendar's one
    // deletion, and Bob's removal on the server as the book's.
    EditEventHere("Dentist at 10", "");
    RemoveThere(CardUrl("bob@there"));
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 1 deleted, 0 conflicts | "
              "0 sent, 0 received, 1 deleted, 0 conflicts");
    EXPECT_EQ(LocalEvents(), ServerEvents());
    EXPECT_EQ(LocalContacts(), ServerContacts());
    // Yoga and Meeting remain once Dentist is gone.
    EXPECT_EQ(ServerEvents().size(), 2u);
    EXPECT_EQ(ServerContacts(), (Holdings{{"ann@here", "Rossi-Verdi"}}));

    {
        // The same event and the same card are changed here (below) and on the server (after this
        // block) between two syncs, so each side must report one conflict.
        Interchange stores(home_);
        std::vector<CalendarItem> meet = stores.Calendar().Get("meet@there");
        ASSERT_EQ(meet.size(), 1u);
        meet[0].title = "Meeting (mine)";
        // Skipped would mean the store wrote nothing, which would leave no local change to
        // conflict with.
        ASSERT_NE(stores.Calendar().Put(meet).status, PutStatus::Skipped);
        std::optional<ContactCard> mine = stores.Contacts().Get("ann@here");
        ASSERT_TRUE(mine);
        mine->familyName = "Mine";
        ASSERT_NE(stores.Contacts().Put(*mine).status, PutStatus::Skipped);
    }
    PutThere(EventUrl("meet@there"), CollectionKind::Calendar,
             Calendar(Vevent("meet@there", "20261216T110000", "Meeting (theirs)")));
    PutThere(CardUrl("ann@here"), CollectionKind::AddressBook,
             Card("ann@here", "Theirs", "Ann", "BDAY:1980-04-15\r\n"));
    // Per side: the server's version is received under the original UID (1 received), and the
    // local version is kept as a copy with a new UID that is sent (1 sent).
    EXPECT_EQ(SyncOk(),
              "1 sent, 1 received, 0 deleted, 1 conflicts | "
              "1 sent, 1 received, 0 deleted, 1 conflicts");
    const Holdings local = LocalEvents();
    EXPECT_EQ(local, ServerEvents());
    EXPECT_EQ(local.at("meet@there"), "Meeting (theirs)");
    int copies = 0;
    // Exactly one local copy must carry the " (conflict)" title, so the conflict did not produce
    // duplicates.
    for (const auto& [uid, title] : local) copies += title == "Meeting (mine) (conflict)";
    EXPECT_EQ(copies, 1);
    const Holdings people = LocalContacts();
    EXPECT_EQ(people, ServerContacts());
    EXPECT_EQ(people.at("ann@here"), "Theirs");
    EXPECT_EQ(people.size(), 2u);
    // The only contact besides ann@here is the conflict copy, with a UID of its own.
    for (const auto& [uid, surname] : people) {
        if (uid != "ann@here") {
            EXPECT_EQ(surname, "Mine (conflict)");
        }
    }
    // After the conflicts are settled, another sync finds nothing to do.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
}

// One server resource holds the master VEVENT (weekly from Mon 7 Dec 2026, COUNT=5, 14 Dec
// excluded, 5-minute alarm) and an override moving the 21 Dec occurrence to 22 Dec 14:00, both
// under one UID.
TEST_P(XandikosSync, ARepeatingEventChangedByAnotherClientArrivesInTheRepeatStore) {
    PutThere(EventUrl("standup@there"), CollectionKind::Calendar,
             Calendar(Vevent("standup@there", "20261207T090000", "Standup",
                             "RRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE:20261214T090000\r\n"
                             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Standup\r\n"
                             "TRIGGER:-PT5M\r\nEND:VALARM\r\n") +
                      Vevent("standup@there", "20261222T140000", "Standup (Tuesday)",
                             "RECURRENCE-ID:20261221T090000\r\n")));
    // Master and override arrive as one resource, so the calendar counts 1 received.
    EXPECT_EQ(SyncOk(),
              "0 sent, 1 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
    {
        RepeatStore repeats(home_);
        repeats.Load();
        ASSERT_EQ(repeats.Series().size(), 1u);
        const RepeatingEvent& series = repeats.Series()[0];
        EXPECT_EQ(series.fields.title, "Standup");
        EXPECT_TRUE(series.fields.notify);
        // The 5-minute TRIGGER becomes advance 5 with notify set.
        EXPECT_EQ(series.fields.advance, 5);
        // The EXDATE becomes the series' only deleted day.
        EXPECT_EQ(series.deleted, std::vector<DayNumber>{DayNumberOf(EncodeDate(2026, 12, 14))});
        ASSERT_EQ(series.overrides.size(), 1u);
        EXPECT_EQ(series.overrides[0].original, DayNumberOf(EncodeDate(2026, 12, 21)));
        EXPECT_EQ(series.overrides[0].fields.title, "Standup (Tuesday)");
    }
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
    {
        RepeatStore repeats(home_);
        repeats.Load();
        // Deleting the 28 Dec occurrence locally changes the series, so the next sync sends the
        // one resource again (1 sent).
        ASSERT_TRUE(repeats.DeleteOccurrence(repeats.Series()[0].id,
                                             DayNumberOf(EncodeDate(2026, 12, 28))));
    }
    EXPECT_EQ(SyncOk(),
              "1 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
    const std::string body = Bodies(calendar_, CollectionKind::Calendar).at("standup@there");
    EXPECT_TRUE(Has(body, "RRULE:FREQ=WEEKLY;COUNT=5")) << body;
    EXPECT_TRUE(Has(body, "TRIGGER:-PT5M")) << body;
    // Both excluded dates, 14 and 28 Dec, must be in the sent body, and the override from the
    // other client must survive the round trip.
    EXPECT_TRUE(Has(body, "20261214T090000")) << body;
    EXPECT_TRUE(Has(body, "20261228T090000")) << body;
    EXPECT_TRUE(Has(body, "RECURRENCE-ID:20261221T090000")) << body;
    EXPECT_TRUE(Has(body, "SUMMARY:Standup (Tuesday)")) << body;
}

// Starts `agx sync --home home` as a child process and returns its pid, or -1 if posix_spawn
// fails. Its stdout and stderr go to scratch/out and scratch/err, truncated on each run. The
// environment is copied except for the one D-Bus variable.
pid_t StartSync(const std::string& home, const std::string& scratch) {
    std::vector<std::string> all{AGX_PATH, "sync", "--home", home};
    std::vector<char*> argv;
    // argv and envp point into all and env, so those vectors must outlive the posix_spawn call.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // No keyring: the password is in the program folder's file.
    std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (scratch + "/out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (scratch + "/err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value; pid is reset so callers see -1.
    if (posix_spawn(&pid, AGX_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns the exit code for a normal exit and 128 plus the signal for a killed child (137 after
// SIGKILL). It returns -1 for no pid or a failed wait.
int Wait(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the whole file; a missing file gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(XandikosSync, AgxSyncKilledAtManyMomentsThenFinishedWithNoLossAndNoDuplicates) {
    std::string mine;
    // 30 local events on 14 Dec, one minute apart: k=0 starts at 100000 (10:00:00) and k=29 at
    // 102900 (10:29:00).
    for (int k = 0; k < 30; ++k)
        mine += Vevent("here-" + std::to_string(k), "20261214T" + std::to_string(100000 + k * 100),
                       "Here " + std::to_string(k));
    Import("mine.ics", Calendar(mine));
    std::string cards;
    for (int k = 0; k < 15; ++k)
        cards += Card("ann-" + std::to_string(k), "Here" + std::to_string(k), "Ann");
    Import("mine.vcf", cards);
    // 30 server events on 15 Dec and 15 cards on each side, so a finished sync holds 60 events and
    // 30 contacts on both ends.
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
    // agx sync runs as a separate process, so the account, its collections and its password are
    // saved in the program folder for it to read.
    SyncAccount account;
    account.url = base_;
    account.user = "alice";
    // Only this test's two collections: others on the server (the ones Xandikos makes for a new
    // principal, other tests') are there, switched off.
    const DavResult<std::vector<DavCollection>> found = client_->FindCollections();
    ASSERT_TRUE(found.Ok()) << found.status.message;
    for (const DavCollection& c : found.value)
        account.collections.push_back(
            {c.url, c.kind, c.displayName, c.url == calendar_ || c.url == book_});
    account.newEventsCalendar = calendar_;
    account.newContactsBook = book_;
    std::string error;
    ASSERT_TRUE(AccountsFile(home_).Save({account}, error)) << error;
    // The password is stored under account.Key() in the file backend, matching the spawned agx
    // having no keyring.
    ASSERT_TRUE(
        PasswordStore(home_, PasswordBackend::File).Save(account.Key(), "wonder land", error))
        << error;

    int killed = 0;
    // Kill delays run 15, 50, 85, … 2985 ms, at most 86 runs. Each run is cut short with SIGKILL,
    // and the loop ends early once both sides already hold everything.
    for (int delayMs = 15; delayMs < 3000; delayMs += 35) {
        const pid_t pid = StartSync(home_, scratch_.Path());
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // Counts the runs the signal reached; Wait then reaps each one, however it ended.
        if (::kill(pid, SIGKILL) == 0) ++killed;
        Wait(pid);
        // Reaching 60 events and 30 contacts on both ends shows the data moved. It does not show
        // the run finished, which is why two full runs follow.
        if (client_->ListMembers(calendar_).value.size() >= 60 &&
            client_->ListMembers(book_).value.size() >= 30 && LocalEvents().size() >= 60 &&
            LocalContacts().size() >= 30)
            break;
    }
    EXPECT_GT(killed, 3);
    const std::string out = scratch_.Path() + "/out";
    EXPECT_EQ(Wait(StartSync(home_, scratch_.Path())), 0) << Read(out);
    EXPECT_EQ(Wait(StartSync(home_, scratch_.Path())), 0) << Read(out);
    EXPECT_EQ(Read(out), "alice at " + base_ +
                             "\n  Cal: 0 sent, 0 received, 0 deleted, 0 conflicts"
                             "\n  Book: 0 sent, 0 received, 0 deleted, 0 conflicts\n");

    const Holdings events = LocalEvents();
    EXPECT_EQ(events, ServerEvents());
    // Exactly 60: an item sent twice after an interruption would show up as an extra UID.
    EXPECT_EQ(events.size(), 60u) << ::testing::PrintToString(events);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(events.at("here-" + std::to_string(k)), "Here " + std::to_string(k));
        EXPECT_EQ(events.at("there-" + std::to_string(k)), "There " + std::to_string(k));
    }
    const Holdings contacts = LocalContacts();
    EXPECT_EQ(contacts, ServerContacts());
    EXPECT_EQ(contacts.size(), 30u) << ::testing::PrintToString(contacts);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(contacts.at("ann-" + std::to_string(k)), "Here" + std::to_string(k));
        EXPECT_EQ(contacts.at("bob-" + std::to_string(k)), "There" + std::to_string(k));
    }
}

// The client's own cases (DavClientTest against Radicale): preconditions, tokens, multiget.
TEST_P(XandikosSync, WritesCarryPreconditionsAndAStaleEtagIsAConflict) {
    // Create must refuse an existing URL; Update and Remove must carry the etag they were given. A
    // write with an old etag is a Conflict and leaves the server's copy as it was.
    const std::string url = EventUrl("meeting@example.org");
    const DavResult<std::string> first =
        client_->Create(url, CollectionKind::Calendar,
                        Calendar(Vevent("meeting@example.org", "20261214T090000Z", "One")));
    ASSERT_TRUE(first.Ok()) << first.status.message;
    ASSERT_FALSE(first.value.empty());
    const DavResult<std::string> again =
        client_->Create(url, CollectionKind::Calendar,
                        Calendar(Vevent("meeting@example.org", "20261214T090000Z", "Other")));
    EXPECT_EQ(again.status.error, DavError::Conflict);
    const DavResult<std::string> second = client_->Update(
        url, CollectionKind::Calendar,
        Calendar(Vevent("meeting@example.org", "20261214T090000Z", "Two")), first.value);
    ASSERT_TRUE(second.Ok()) << second.status.message;
    // A successful update returns a new etag, and that etag is what the later calls must use.
    EXPECT_NE(second.value, first.value);
    const DavResult<std::string> stale = client_->Update(
        url, CollectionKind::Calendar,
        Calendar(Vevent("meeting@example.org", "20261214T090000Z", "Three")), first.value);
    EXPECT_EQ(stale.status.error, DavError::Conflict);
    const DavResult<DavResource> kept = client_->Get(url);
    ASSERT_TRUE(kept.Ok()) << kept.status.message;
    EXPECT_TRUE(Has(kept.value.body, "SUMMARY:Two")) << kept.value.body;
    EXPECT_EQ(kept.value.etag, second.value);
    // Removal with the stale first etag conflicts, and removal with the current one succeeds.
    // After that both Get and Remove report NotFound.
    EXPECT_EQ(client_->Remove(url, first.value).error, DavError::Conflict);
    EXPECT_TRUE(client_->Remove(url, second.value).Ok());
    EXPECT_EQ(client_->Get(url).status.error, DavError::NotFound);
    EXPECT_EQ(client_->Remove(url, second.value).error, DavError::NotFound);
    // Only a failure of some kind is required for updating a removed resource, not which error it
    // is.
    EXPECT_NE(client_
                  ->Update(url, CollectionKind::Calendar,
                           Calendar(Vevent("meeting@example.org", "20261214T090000Z", "Four")),
                           second.value)
                  .status.error,
              DavError::None);
}

TEST_P(XandikosSync, SyncTokensFollowChangesAndAnUnknownTokenGivesTheFullListing) {
    // An empty token asks for the full listing: complete, still empty, and carrying a token for
    // the next call.
    const DavResult<DavChanges> start = client_->SyncCollection(calendar_, "");
    ASSERT_TRUE(start.Ok()) << start.status.message;
    EXPECT_TRUE(start.value.complete);
    EXPECT_TRUE(start.value.changed.empty());
    ASSERT_FALSE(start.value.syncToken.empty());
    const DavResult<std::string> a = client_->Create(
        EventUrl("a"), CollectionKind::Calendar, Calendar(Vevent("a", "20261214T090000Z", "A")));
    const DavResult<std::string> b = client_->Create(
        EventUrl("b"), CollectionKind::Calendar, Calendar(Vevent("b", "20261214T100000Z", "B")));
    ASSERT_TRUE(a.Ok() && b.Ok());
    const DavResult<DavChanges> added = client_->SyncCollection(calendar_, start.value.syncToken);
    ASSERT_TRUE(added.Ok()) << added.status.message;
    // With a token the answer is incremental (complete false) and lists only the two new members,
    // each with the etag Create returned.
    EXPECT_FALSE(added.value.complete);
    std::map<std::string, std::string> changed;
    for (const DavMember& member : added.value.changed) changed[member.url] = member.etag;
    EXPECT_EQ(changed, (std::map<std::string, std::string>{{EventUrl("a"), a.value},
                                                           {EventUrl("b"), b.value}}));
    const DavResult<std::string> a2 =
        client_->Update(EventUrl("a"), CollectionKind::Calendar,
                        Calendar(Vevent("a", "20261214T090000Z", "A2")), a.value);
    ASSERT_TRUE(a2.Ok());
    ASSERT_TRUE(client_->Remove(EventUrl("b"), b.value).Ok());
    const DavResult<DavChanges> later = client_->SyncCollection(calendar_, added.value.syncToken);
    ASSERT_TRUE(later.Ok()) << later.status.message;
    // After the update and the removal, the changes since the previous token are one changed
    // member with its new etag and one deleted URL.
    ASSERT_EQ(later.value.changed.size(), 1u);
    EXPECT_EQ(later.value.changed[0].url, EventUrl("a"));
    EXPECT_EQ(later.value.changed[0].etag, a2.value);
    EXPECT_EQ(later.value.deleted, std::vector<std::string>{EventUrl("b")});
    const DavResult<DavChanges> quiet = client_->SyncCollection(calendar_, later.value.syncToken);
    ASSERT_TRUE(quiet.Ok()) << quiet.status.message;
    EXPECT_TRUE(quiet.value.changed.empty());
    EXPECT_TRUE(quiet.value.deleted.empty());

    // Neither token was issued by this collection. Both must fall back to a full listing, complete
    // true, with only "a" left; a full listing reports no deletions.
    for (const std::string token : {"0123456789abcdef0123456789abcdef01234567", "garbage"}) {
        const DavResult<DavChanges> changes = client_->SyncCollection(calendar_, token);
        ASSERT_TRUE(changes.Ok()) << token << ": " << changes.status.message;
        EXPECT_TRUE(changes.value.complete) << token;
        ASSERT_EQ(changes.value.changed.size(), 1u) << token;
        EXPECT_EQ(changes.value.changed[0].url, EventUrl("a"));
        EXPECT_TRUE(changes.value.deleted.empty());
    }
}

TEST_P(XandikosSync, MultigetFetchesTheBodiesAndNamesTheMissing) {
    std::map<std::string, std::string> etags;
    std::vector<std::string> urls;
    for (int k = 0; k < 103; ++k) {
        const std::string uid = "event " + std::to_string(k);
        const DavResult<std::string> made = client_->Create(
            EventUrl(uid), CollectionKind::Calendar,
            Calendar(Vevent(uid, "20261214T090000Z", "Number " + std::to_string(k))));
        ASSERT_TRUE(made.Ok()) << made.status.message;
        etags[EventUrl(uid)] = made.value;
        urls.push_back(EventUrl(uid));
    }
    // Puts one URL that was never created at position 50 among the 103 real ones; it must come
    // back in missing, not as an error.
    urls.insert(urls.begin() + 50, calendar_ + "never-there.ics");
    const DavResult<DavFetched> fetched = client_->Fetch(calendar_, CollectionKind::Calendar, urls);
    ASSERT_TRUE(fetched.Ok()) << fetched.status.message;
    EXPECT_EQ(fetched.value.missing, std::vector<std::string>{calendar_ + "never-there.ics"});
    ASSERT_EQ(fetched.value.resources.size(), 103u);
    for (const DavResource& resource : fetched.value.resources) {
        EXPECT_EQ(resource.etag, etags[resource.url]) << resource.url;
        // A URL ends in "event%20<k>.ics". Taking what follows the last %20 and dropping the 4
        // characters of ".ics" turns ".../event%2042.ics" into "42".
        const std::string number = resource.url.substr(resource.url.rfind("%20") + 3);
        EXPECT_TRUE(
            Has(resource.body, "SUMMARY:Number " + number.substr(0, number.size() - 4) + "\r\n"))
            << resource.body;
    }
    // A single GET must agree with the multiget on both body and etag.
    const DavResult<DavResource> single = client_->Get(fetched.value.resources[3].url);
    ASSERT_TRUE(single.Ok()) << single.status.message;
    EXPECT_EQ(single.value.body, fetched.value.resources[3].body);
    EXPECT_EQ(single.value.etag, fetched.value.resources[3].etag);

    // A non-ASCII UID: the URL carries ë percent-encoded as its UTF-8 bytes, while the body keeps
    // the plain text.
    ASSERT_TRUE(
        client_->Create(CardUrl("zoë"), CollectionKind::AddressBook, Card("zoë", "Ünïcode", "Zoë"))
            .Ok());
    const DavResult<DavFetched> cards =
        client_->Fetch(book_, CollectionKind::AddressBook, {CardUrl("zoë")});
    ASSERT_TRUE(cards.Ok()) << cards.status.message;
    ASSERT_EQ(cards.value.resources.size(), 1u);
    EXPECT_EQ(cards.value.resources[0].url, book_ + "zo%C3%AB.vcf");
    EXPECT_TRUE(Has(cards.value.resources[0].body, "FN:Zoë Ünïcode"));
}

// Runs each case once, against Xandikos only; ServerKindName names the instance.
INSTANTIATE_TEST_SUITE_P(Servers, XandikosSync, ::testing::Values(ServerKind::Xandikos),
                         ServerKindName);

}  // namespace
}  // namespace agendix::testing
