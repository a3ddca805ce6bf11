// Sync with a real Radicale on this machine: the first sync of 5,000 events and 2,000 contacts
// made here, and a sync with nothing changed (goal: well under a second, a handful of requests;
// the "requests" counter says how many).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "RadicaleServer.h"
#include "core/interchange/Interchange.h"
#include "core/platform/DateTime.h"
#include "core/sync/BridgeCollections.h"
#include "core/sync/DavClient.h"
#include "core/sync/SyncEngine.h"

namespace agendix {
namespace {

using testing::RadicaleServer;
using testing::ScratchFolder;

// Returns the last two decimal digits of n. For example, 7 gives "07", and 123 gives "23", because
// 123 / 10 % 10 is 2 and 123 % 10 is 3.
std::string TwoDigits(int n) {
    return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// 20 events a day from 1 January 2027, one in ten weekly with a reminder.
std::string Events(int count) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
    for (int i = 0; i < count; ++i) {
        // i / 20 is the day offset, so each day holds 20 events. For event 45, the offset is 2 (3
        // January 2027) and the hour is 45 % 20 + 3 = 8, so the start is 20270103T080000.
        const DateParts d = DecodeDate(EncodeDate(2027, 1, 1) + i / 20);
        const std::string day = std::to_string(d.year) + TwoDigits(d.month) + TwoDigits(d.day);
        text += "BEGIN:VEVENT\r\nUID:event-" + std::to_string(i) +
                "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:" + day + "T" + TwoDigits(i % 20 + 3) +
                "0000\r\nDURATION:PT30M\r\nSUMMARY:Event " + std::to_string(i) + "\r\n";
        // One event in ten (i % 10 == 0, so 500 of 5,000) gets a weekly rule of 10 occurrences and
        // a display alarm 15 minutes before the start.
        if (i % 10 == 0)
            text +=
                "RRULE:FREQ=WEEKLY;COUNT=10\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                "DESCRIPTION:Soon\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
        text += "END:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// Returns bare vCards, one after another. Birthdays cycle through month i % 12 + 1 and day i % 28
// + 1; for example, i = 13 gives 1980-02-14.
std::string Contacts(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:person-" + std::to_string(i) + "\r\nFN:Person " +
                std::to_string(i) + "\r\nN:Surname" + std::to_string(i) +
                ";Person;;;\r\nTEL;TYPE=cell:+39 333 " + std::to_string(1000000 + i) +
                "\r\nEMAIL:p" + std::to_string(i) + "@example.org\r\nBDAY:1980-" +
                TwoDigits(i % 12 + 1) + "-" + TwoDigits(i % 28 + 1) + "\r\nEND:VCARD\r\n";
    return text;
}

// Starts the server on the first call and keeps it for the whole process. It yields nullptr when
// Start fails, and each benchmark checks for that and skips.
RadicaleServer* Server() {
    static RadicaleServer* server = [] {
        auto* started = new RadicaleServer;
        std::string error;
        if (!started->Start(error)) {
            delete started;
            return static_cast<RadicaleServer*>(nullptr);
        }
        return started;
    }();
    return server;
}

// One user's side of a sync: a scratch home folder for the local stores, a DAV client, and a
// calendar and an address book on the shared server, named after the account.
struct Account {
    // Built by its default member initializer, so the folder exists before the constructor body
    // reads its path.
    std::unique_ptr<ScratchFolder> scratch = std::make_unique<ScratchFolder>();
    std::string home;
    std::string calendar, book;
    std::unique_ptr<DavClient> client;

    explicit Account(const std::string& name) {
        home = scratch->Path() + "/";
        DavAccount dav;
        dav.url = Server()->BaseUrl();
        dav.user = "alice";
        dav.password = "wonder land";
        dav.timeoutSeconds = 120;
        client = std::make_unique<DavClient>(dav);
        // For example, the name "quiet1" gives collections ending in alice/quiet1-cal/ and
        // alice/quiet1-book/.
        calendar = dav.url + "alice/" + name + "-cal/";
        book = dav.url + "alice/" + name + "-book/";
        client->MakeCollection(calendar, CollectionKind::Calendar, "Cal");
        client->MakeCollection(book, CollectionKind::AddressBook, "Book");
    }

    // Each call reopens the stores and the sync state file from home and reads both collections
    // again from the server. Those reads count among the client's requests.
    std::vector<CollectionReport> Sync() {
        Interchange stores(home);
        CalendarBridgeCollection events(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        std::vector<SyncTarget> targets(2);
        targets[0].collection = client->ReadCollection(calendar).value;
        targets[0].local = &events;
        targets[1].collection = client->ReadCollection(book).value;
        targets[1].local = &contacts;
        for (SyncTarget& target : targets) target.receivesNew = true;
        return SyncEngine(*client, SyncStateFile(SyncStateFile::PathIn(home))).Run(targets);
    }
};

// Gives every Account a new name, so each run gets its own collections on the shared server.
int round = 0;

void BM_FirstSync5000Events2000Contacts(benchmark::State& state) {
    if (Server() == nullptr) return state.SkipWithError("Radicale did not start");
    for (auto _ : state) {
        // Building the account and importing the 5,000 events and 2,000 contacts are left out of
        // the timing; only Sync is timed.
        state.PauseTiming();
        Account account("first" + std::to_string(round++));
        {
            Interchange stores(account.home);
            stores.ImportText("events.ics", Events(5000));
            stores.ImportText("contacts.vcf", Contacts(2000));
        }
        state.ResumeTiming();
        const std::vector<CollectionReport> reports = account.Sync();
        state.PauseTiming();
        // Both reports must show every imported item sent. The error message shows only the
        // calendar's summary.
        if (reports.size() != 2 || reports[0].sent != 5000 || reports[1].sent != 2000)
            state.SkipWithError(("not all sent: " + reports[0].Summary()).c_str());
        state.ResumeTiming();
    }
}
// One iteration only, since each iteration needs a fresh account and a full upload.
BENCHMARK(BM_FirstSync5000Events2000Contacts)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SyncWithNothingChanged(benchmark::State& state) {
    if (Server() == nullptr) return state.SkipWithError("Radicale did not start");
    Account account("quiet" + std::to_string(round++));
    {
        Interchange stores(account.home);
        stores.ImportText("events.ics", Events(5000));
        stores.ImportText("contacts.vcf", Contacts(2000));
    }
    // This untimed first sync uploads everything, so the timed syncs after it should find nothing
    // to move.
    account.Sync();
    int requests = 0;
    for (auto _ : state) {
        const int before = account.client->RequestsSent();
        const std::vector<CollectionReport> reports = account.Sync();
        // The counter keeps the number of requests made by the last iteration's sync.
        requests = account.client->RequestsSent() - before;
        if (reports[0].sent + reports[0].received + reports[1].sent + reports[1].received != 0)
            state.SkipWithError("the quiet sync moved items");
    }
    state.counters["requests"] = requests;
}
BENCHMARK(BM_SyncWithNothingChanged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace agendix
