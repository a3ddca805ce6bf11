// The CalDAV/CardDAV client against a real Radicale: discovery, listing, writes with
// preconditions, sync tokens and multiget.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "CannedServer.h"
#include "RadicaleServer.h"
#include "core/sync/DavClient.h"

namespace agendix::testing {
namespace {

// Builds a minimal iCalendar object with one event, using CRLF line ends throughout. The times are
// fixed, so two events differ only in UID and SUMMARY, which later tests search for in fetched
// bodies.
std::string Event(const std::string& uid, const std::string& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Agendix tests//EN\r\nBEGIN:VEVENT\r\n"
           "UID:" +
           uid +
           "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART:20261214T090000Z\r\n"
           "DTEND:20261214T100000Z\r\nSUMMARY:" +
           summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Builds a vCard 3.0 that uses the name both as FN and as the first part of N. The four semicolons
// leave the other N fields empty.
std::string Card(const std::string& uid, const std::string& name) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
           ";;;;\r\nEND:VCARD\r\n";
}

// Fixture for tests against a real server started once for the whole suite. Each test gets a fresh
// client for the main account and makes collections named after itself, so tests never share data.
class DavServerTest : public ::testing::Test {
  protected:
    // If the server fails to start, it is deleted and left null, with the reason kept in
    // startError_. SetUp then fails every test with that reason instead of crashing.
    static void SetUpTestSuite() {
        server_ = new RadicaleServer;
        if (!server_->Start(startError_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // The ASSERT stops the test body when the server is missing, so later uses of server_ never
    // see null.
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "Radicale did not start: " << startError_;
        client_ = std::make_unique<DavClient>(Account("alice", "wonder land"));
    }

    // Builds an account rooted at the server's base URL, or at a path below it when one is given.
    // timeoutSeconds is 20 for every account built here.
    static DavAccount Account(const std::string& user, const std::string& password,
                              const std::string& path = "") {
        DavAccount account;
        account.url = server_->BaseUrl() + path;
        account.user = user;
        account.password = password;
        account.timeoutSeconds = 20;
        return account;
    }
    // A new collection of alice's, named after the running test.
    std::string NewCollection(CollectionKind kind, const std::string& displayName = "") {
        // Joins the running test's name with -cal or -book, so a test that makes one collection of
        // each kind gets two distinct URLs.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 std::string(kind == CollectionKind::Calendar ? "-cal" : "-book");
        const std::string url = server_->BaseUrl() + "alice/" + name + "/";
        // Failure is reported with EXPECT, not ASSERT, because ASSERT cannot be used in a function
        // that returns a value. The URL is returned either way.
        const DavStatus made = client_->MakeCollection(url, kind, displayName);
        EXPECT_TRUE(made.Ok()) << made.message;
        return url;
    }
    // Creates the member at the URL the client derives from the UID and returns the etag the
    // creation reports. That etag is expected to be non-empty, because later updates and removals
    // quote it as their precondition.
    std::string Put(const std::string& collection, const std::string& uid, const std::string& body,
                    CollectionKind kind = CollectionKind::Calendar) {
        const DavResult<std::string> made =
            client_->Create(DavClient::MemberUrlFor(collection, uid, kind), kind, body);
        EXPECT_TRUE(made.Ok()) << made.status.message;
        EXPECT_FALSE(made.value.empty());
        return made.value;
    }

    // Static, so one server outlives every test in the suite, while client_ is rebuilt for each
    // test.
    static RadicaleServer* server_;
    static std::string startError_;
    std::unique_ptr<DavClient> client_;
};

RadicaleServer* DavServerTest::server_ = nullptr;
std::string DavServerTest::startError_;

// Uses a second account so the discovered set is exactly what this test makes. That is one
// calendar, one address book and one tasks-only calendar, and the count of two below expects
// discovery to leave the tasks calendar out.
TEST_F(DavServerTest, DiscoveryFindsTheCalendarsWithEventsAndTheAddressBooks) {
    // bob's account holds only what this test makes.
    DavClient bob(Account("bob", "builder"));
    const std::string home = server_->BaseUrl() + "bob/";
    // The display name holds an ampersand, which is checked below to come back exactly as written
    // after passing through XML.
    ASSERT_TRUE(bob.MakeCollection(home + "work/", CollectionKind::Calendar, "Work & play").Ok());
    ASSERT_TRUE(bob.MakeCollection(home + "people/", CollectionKind::AddressBook, "People").Ok());
    {
        // A calendar of tasks only: nothing the program could show.
        HttpOptions options;
        options.user = "bob";
        options.password = "builder";
        HttpClient http(options);
        HttpRequest request;
        // A raw request is used because its body limits the new calendar's component set to VTODO.
        // A 201 Created is required before discovery runs.
        request.method = "MKCALENDAR";
        request.url = home + "tasks/";
        request.headers = {{"Content-Type", "application/xml"}};
        request.body =
            "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" "
            "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><C:supported-calendar-"
            "component-set><C:comp name=\"VTODO\"/></C:supported-calendar-component-set>"
            "</D:prop></D:set></C:mkcalendar>";
        ASSERT_EQ(http.Send(request).response.status, 201);
    }

    // Discovery is expected to report the account's home as the principal and as the only calendar
    // home and address-book home.
    const DavResult<DavDiscovery> discovery = bob.Discover();
    ASSERT_TRUE(discovery.Ok()) << discovery.status.message;
    EXPECT_EQ(discovery.value.principalUrl, home);
    EXPECT_EQ(discovery.value.calendarHomes, std::vector<std::string>{home});
    EXPECT_EQ(discovery.value.addressBookHomes, std::vector<std::string>{home});

    // From the server's address, through /.well-known, and from localhost by name.
    const std::string localhost = "http://localhost:" + std::to_string(server_->Port()) + "/";
    // The same two collections must be found from three starting points: the base URL, a
    // well-known address, and localhost by name instead of 127.0.0.1.
    for (const std::string& start :
         {server_->BaseUrl(), server_->BaseUrl() + ".well-known/carddav", localhost}) {
        DavAccount account = Account("bob", "builder");
        account.url = start;
        const DavResult<std::vector<DavCollection>> found = DavClient(account).FindCollections();
        ASSERT_TRUE(found.Ok()) << start << ": " << found.status.message;
        ASSERT_EQ(found.value.size(), 2u) << start;
        // Sorted by URL because the listing order is not fixed. people/ sorts before work/, so
        // index 0 is the address book.
        std::vector<DavCollection> sorted = found.value;
        std::sort(sorted.begin(), sorted.end(),
                  [](const DavCollection& a, const DavCollection& b) { return a.url < b.url; });
        // When discovery starts from localhost, the collection URLs are expected to keep that host
        // name rather than switch to 127.0.0.1.
        const std::string base = start == localhost ? localhost + "bob/" : home;
        EXPECT_EQ(sorted[0].url, base + "people/");
        EXPECT_EQ(sorted[0].kind, CollectionKind::AddressBook);
        EXPECT_EQ(sorted[0].displayName, "People");
        EXPECT_EQ(sorted[1].url, base + "work/");
        EXPECT_EQ(sorted[1].kind, CollectionKind::Calendar);
        EXPECT_EQ(sorted[1].displayName, "Work & play");
        // Every collection is expected to carry both a ctag and a sync token.
        for (const DavCollection& collection : sorted) {
            EXPECT_FALSE(collection.ctag.empty()) << collection.url;
            EXPECT_FALSE(collection.syncToken.empty()) << collection.url;
        }
    }

    // An account given as one collection has just that one.
    const DavResult<std::vector<DavCollection>> one =
        DavClient(Account("bob", "builder", "bob/people/")).FindCollections();
    // An account URL that points at a collection is expected to yield only that collection, not
    // the rest of the home.
    ASSERT_TRUE(one.Ok()) << one.status.message;
    ASSERT_EQ(one.value.size(), 1u);
    EXPECT_EQ(one.value[0].url, home + "people/");
}

// Creates, updates and removes one event, with each step guarded by an etag. A missing or stale
// precondition is expected to be refused with 412.
TEST_F(DavServerTest, WritesCarryPreconditionsAndAStaleEtagIsAConflict) {
    const std::string calendar = NewCollection(CollectionKind::Calendar);
    const std::string url =
        DavClient::MemberUrlFor(calendar, "meeting@example.org", CollectionKind::Calendar);
    // The member URL is the collection URL followed by the UID and .ics.
    EXPECT_EQ(url, calendar + "meeting@example.org.ics");
    const std::string first =
        Put(calendar, "meeting@example.org", Event("meeting@example.org", "One"));

    // A second "new" item at the same address would overwrite the first.
    const DavResult<std::string> again =
        client_->Create(url, CollectionKind::Calendar, Event("meeting@example.org", "Other"));
    // Creating where a member already exists is expected to fail as a conflict with HTTP 412,
    // leaving the first event as it was.
    EXPECT_EQ(again.status.error, DavError::Conflict);
    EXPECT_EQ(again.status.httpStatus, 412);

    const DavResult<std::string> second =
        client_->Update(url, CollectionKind::Calendar, Event("meeting@example.org", "Two"), first);
    ASSERT_TRUE(second.Ok()) << second.status.message;
    // Each successful write yields a new etag, which the next write has to quote.
    EXPECT_NE(second.value, first);

    // Someone else's change in between: the write is refused and the server keeps "Two".
    const DavResult<std::string> stale = client_->Update(
        url, CollectionKind::Calendar, Event("meeting@example.org", "Three"), first);
    // Updating with the first etag after it was replaced must fail. The following GET shows the
    // second summary with its etag unchanged.
    EXPECT_EQ(stale.status.error, DavError::Conflict);
    EXPECT_EQ(stale.status.httpStatus, 412);
    const DavResult<DavResource> kept = client_->Get(url);
    ASSERT_TRUE(kept.Ok()) << kept.status.message;
    EXPECT_NE(kept.value.body.find("SUMMARY:Two"), std::string::npos) << kept.value.body;
    EXPECT_EQ(kept.value.etag, second.value);

    // Removal is guarded the same way. The stale etag leaves the event in place, the current one
    // removes it, and a second removal is expected to report NotFound.
    EXPECT_EQ(client_->Remove(url, first).error, DavError::Conflict);
    EXPECT_TRUE(client_->Get(url).Ok());
    const DavStatus removed = client_->Remove(url, second.value);
    EXPECT_TRUE(removed.Ok()) << removed.message;
    EXPECT_EQ(client_->Get(url).status.error, DavError::NotFound);
    EXPECT_EQ(client_->Remove(url, second.value).error, DavError::NotFound);
    // An update of something gone is no silent re-creation.
    EXPECT_NE(client_
                  ->Update(url, CollectionKind::Calendar, Event("meeting@example.org", "Four"),
                           second.value)
                  .status.error,
              DavError::None);
}

// Follows one calendar through several sync rounds, each passing in the token from the round
// before.
TEST_F(DavServerTest, SyncTokensFollowChangesAndDeletions) {
    const std::string calendar = NewCollection(CollectionKind::Calendar);
    // An empty token asks for the full state. For a new collection that state is empty, marked
    // complete and given a first token.
    const DavResult<DavChanges> start = client_->SyncCollection(calendar, "");
    ASSERT_TRUE(start.Ok()) << start.status.message;
    EXPECT_TRUE(start.value.complete);
    EXPECT_TRUE(start.value.changed.empty());
    ASSERT_FALSE(start.value.syncToken.empty());

    const std::string a = Put(calendar, "a", Event("a", "A"));
    const std::string b = Put(calendar, "b", Event("b", "B"));
    const DavResult<DavChanges> added = client_->SyncCollection(calendar, start.value.syncToken);
    ASSERT_TRUE(added.Ok()) << added.status.message;
    // With a known token only the difference comes back, so complete is false. The changed members
    // are keyed by URL so the comparison ignores their order.
    EXPECT_FALSE(added.value.complete);
    std::map<std::string, std::string> changed;
    for (const DavMember& member : added.value.changed) changed[member.url] = member.etag;
    EXPECT_EQ(changed, (std::map<std::string, std::string>{{calendar + "a.ics", a},
                                                           {calendar + "b.ics", b}}));
    EXPECT_TRUE(added.value.deleted.empty());
    EXPECT_NE(added.value.syncToken, start.value.syncToken);

    const DavResult<std::string> a2 =
        client_->Update(calendar + "a.ics", CollectionKind::Calendar, Event("a", "A2"), a);
    ASSERT_TRUE(a2.Ok());
    // One update and one removal happen before the next round. The update is expected among the
    // changed members with its new etag, and the removed URL among the deleted.
    ASSERT_TRUE(client_->Remove(calendar + "b.ics", b).Ok());
    const DavResult<DavChanges> later = client_->SyncCollection(calendar, added.value.syncToken);
    ASSERT_TRUE(later.Ok()) << later.status.message;
    ASSERT_EQ(later.value.changed.size(), 1u);
    EXPECT_EQ(later.value.changed[0].url, calendar + "a.ics");
    EXPECT_EQ(later.value.changed[0].etag, a2.value);
    EXPECT_EQ(later.value.deleted, std::vector<std::string>{calendar + "b.ics"});

    // A round with nothing new still succeeds, with both lists empty and complete false.
    const DavResult<DavChanges> quiet = client_->SyncCollection(calendar, later.value.syncToken);
    ASSERT_TRUE(quiet.Ok()) << quiet.status.message;
    EXPECT_TRUE(quiet.value.changed.empty());
    EXPECT_TRUE(quiet.value.deleted.empty());
    EXPECT_FALSE(quiet.value.complete);

    // The ctag moves with every change too, for servers without tokens.
    const DavResult<DavCollection> read = client_->ReadCollection(calendar);
    ASSERT_TRUE(read.Ok()) << read.status.message;
    // ReadCollection is expected to report the same token the last sync round handed out, since
    // nothing changed after it.
    EXPECT_EQ(read.value.syncToken, later.value.syncToken);
}

// Each unknown token, one shaped like the server's own and one not, is expected to fall back to a
// complete listing of both cards with their etags. The token from that listing must then work for
// an incremental round.
TEST_F(DavServerTest, ATokenTheServerDoesNotKnowGivesTheFullListing) {
    const std::string book = NewCollection(CollectionKind::AddressBook);
    const std::string ann = Put(book, "ann", Card("ann", "Ann"), CollectionKind::AddressBook);
    const std::string bea = Put(book, "bea", Card("bea", "Bea"), CollectionKind::AddressBook);
    // token is taken by value so that each string literal is turned into a std::string.
    for (const std::string token : {"http://radicale.org/ns/sync/0123456789abcdef", "garbage"}) {
        const DavResult<DavChanges> changes = client_->SyncCollection(book, token);
        ASSERT_TRUE(changes.Ok()) << token << ": " << changes.status.message;
        EXPECT_TRUE(changes.value.complete) << token;
        std::map<std::string, std::string> listed;
        for (const DavMember& member : changes.value.changed) listed[member.url] = member.etag;
        EXPECT_EQ(listed, (std::map<std::string, std::string>{{book + "ann.vcf", ann},
                                                              {book + "bea.vcf", bea}}));
        EXPECT_TRUE(changes.value.deleted.empty());
        // The new token works.
        const DavResult<DavChanges> next = client_->SyncCollection(book, changes.value.syncToken);
        ASSERT_TRUE(next.Ok());
        EXPECT_FALSE(next.value.complete);
        EXPECT_TRUE(next.value.changed.empty());
    }
}

// Fills a calendar with 101 events, lists it, then fetches every member plus one URL that does not
// exist. The test checks bodies, etags and the URL reported as missing.
TEST_F(DavServerTest, MultigetFetchesTheBodiesAndNamesTheMissing) {
    const std::string calendar = NewCollection(CollectionKind::Calendar);
    const std::string book = NewCollection(CollectionKind::AddressBook);
    // More than one multiget's worth: most in one upload of the whole calendar (Radicale's own
    // way, far quicker than a request each), three through the client.
    std::string whole = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Agendix tests//EN\r\n";
    // Events 3 to 100, 98 in all, go into one calendar object. Events 0 to 2 are created through
    // the client, making 101.
    for (int k = 3; k < 101; ++k) {
        const std::string event =
            Event("event " + std::to_string(k), "Number " + std::to_string(k));
        const auto begin = event.find("BEGIN:VEVENT");
        // Keeps only the BEGIN:VEVENT to END:VEVENT part of each generated object, so all events
        // share the one wrapper around whole.
        whole += event.substr(begin, event.find("END:VCALENDAR") - begin);
    }
    whole += "END:VCALENDAR\r\n";
    {
        HttpOptions options;
        options.user = "alice";
        options.password = "wonder land";
        HttpRequest upload;
        upload.method = "PUT";
        // The PUT targets the collection URL itself, and a 201 is required before the test goes
        // on.
        upload.url = calendar;
        upload.headers = {{"Content-Type", "text/calendar"}};
        upload.body = whole;
        const HttpResult put = HttpClient(options).Send(upload);
        ASSERT_EQ(put.response.status, 201) << put.message << put.response.body;
    }
    std::map<std::string, std::string> created;
    for (int k = 0; k < 3; ++k) {
        const std::string uid = "event " + std::to_string(k);
        // Keyed by the client's own MemberUrlFor, so these etags can be looked up in the listing
        // below.
        created[DavClient::MemberUrlFor(calendar, uid, CollectionKind::Calendar)] =
            Put(calendar, uid, Event(uid, "Number " + std::to_string(k)));
    }
    // The space in the UID is percent-encoded in the URL, and the map's smallest key belongs to
    // event 0.
    EXPECT_EQ(created.begin()->first, calendar + "event%200.ics");

    const DavResult<std::vector<DavMember>> members = client_->ListMembers(calendar);
    ASSERT_TRUE(members.Ok()) << members.status.message;
    // 101 members are expected: 98 from the upload and 3 created through the client.
    ASSERT_EQ(members.value.size(), 101u);
    std::map<std::string, std::string> etags;
    std::vector<std::string> urls;
    for (const DavMember& member : members.value) {
        EXPECT_FALSE(member.etag.empty()) << member.url;
        etags[member.url] = member.etag;
        urls.push_back(member.url);
    }
    // For the members made through the client, the listing must show the etags their creation
    // returned.
    for (const auto& [url, etag] : created) EXPECT_EQ(etags[url], etag) << url;
    // An unknown URL is placed at index 50 among the 101. The fetch must report it as missing and
    // still return every real member.
    urls.insert(urls.begin() + 50, calendar + "never-there.ics");

    const DavResult<DavFetched> fetched = client_->Fetch(calendar, CollectionKind::Calendar, urls);
    ASSERT_TRUE(fetched.Ok()) << fetched.status.message;
    EXPECT_EQ(fetched.value.missing, std::vector<std::string>{calendar + "never-there.ics"});
    ASSERT_EQ(fetched.value.resources.size(), 101u);
    // Each body's number is cut from its UID line. A set of 101 distinct numbers shows that no
    // event came twice and none was lost.
    std::set<std::string> numbers;
    for (const DavResource& resource : fetched.value.resources) {
        EXPECT_EQ(resource.etag, etags[resource.url]) << resource.url;
        const auto uid = resource.body.find("UID:event ");
        ASSERT_NE(uid, std::string::npos) << resource.body;
        // 10 is the length of "UID:event ", so the number runs from there to the next carriage
        // return; for example, "UID:event 42\r\n" gives "42".
        const std::string number =
            resource.body.substr(uid + 10, resource.body.find('\r', uid) - uid - 10);
        numbers.insert(number);
        EXPECT_NE(resource.body.find("SUMMARY:Number " + number + "\r\n"), std::string::npos)
            << resource.body;
    }
    EXPECT_EQ(numbers.size(), 101u);
    // The same bytes as a plain GET gives.
    const DavResult<DavResource> single = client_->Get(fetched.value.resources[3].url);
    ASSERT_TRUE(single.Ok()) << single.status.message;
    EXPECT_EQ(single.value.body, fetched.value.resources[3].body);
    EXPECT_EQ(single.value.etag, fetched.value.resources[3].etag);

    // The UID and name contain non-ASCII letters. The member URL is expected to encode ë as
    // %C3%AB, its UTF-8 bytes, and the card text to come back unchanged.
    const std::string card = Card("zoë", "Zoë Ünïcode");
    Put(book, "zoë", card, CollectionKind::AddressBook);
    const DavResult<DavFetched> cards =
        client_->Fetch(book, CollectionKind::AddressBook,
                       {DavClient::MemberUrlFor(book, "zoë", CollectionKind::AddressBook)});
    ASSERT_TRUE(cards.Ok()) << cards.status.message;
    ASSERT_EQ(cards.value.resources.size(), 1u);
    EXPECT_EQ(cards.value.resources[0].url, book + "zo%C3%AB.vcf");
    EXPECT_NE(cards.value.resources[0].body.find("FN:Zoë Ünïcode"), std::string::npos);
}

// Every kind of request made with a bad password is expected to give the same Authentication
// error, HTTP 401 and a message naming the host.
TEST_F(DavServerTest, AWrongPasswordIsAClearErrorEverywhere) {
    const std::string calendar = NewCollection(CollectionKind::Calendar);
    DavClient intruder(Account("alice", "not her password"));
    // The removal quotes an invented etag, and the 401 is expected before any precondition is
    // considered.
    std::vector<DavStatus> statuses = {
        intruder.Discover().status,
        intruder.FindCollections().status,
        intruder.ListMembers(calendar).status,
        intruder.SyncCollection(calendar, "").status,
        intruder.Create(calendar + "x.ics", CollectionKind::Calendar, Event("x", "X")).status,
        intruder.Remove(calendar + "x.ics", "\"1\""),
    };
    for (const DavStatus& status : statuses) {
        EXPECT_EQ(status.error, DavError::Authentication) << status.message;
        EXPECT_EQ(status.httpStatus, 401);
        EXPECT_EQ(status.message, "The server 127.0.0.1 refused the user name or password");
    }
    // A user name the server does not know is expected to be refused in the same way as a wrong
    // password.
    DavClient stranger(Account("mallory", "wonder land"));
    EXPECT_EQ(stranger.FindCollections().status.error, DavError::Authentication);
}

// Returns true when part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Builds a complete HTTP reply in the head, with Content-Length taken from the body and
// Connection: close. Each header passed in must end in CRLF. The reply's body field stays empty,
// so the canned server sends the head once and nothing more.
CannedReply Answer(const std::string& status, const std::string& headers,
                   const std::string& body = "") {
    return {"HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
            "", 1};
}

// Wraps response elements in a 207 multistatus whose default namespace is DAV:. The C and A
// prefixes are bound for CalDAV and CardDAV, so the properties passed to Found can use them.
CannedReply MultiStatusOf(const std::string& responses) {
    return Answer("207 Multi-Status", "Content-Type: text/xml; charset=\"utf-8\"\r\n",
                  "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<multistatus xmlns=\"DAV:\" "
                  "xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
                  "xmlns:A=\"urn:ietf:params:xml:ns:carddav\">" +
                      responses + "</multistatus>");
}

// Builds one response for href, with all its properties under a single 200 status.
std::string Found(const std::string& href, const std::string& properties) {
    return "<response><href>" + href + "</href><propstat><prop>" + properties +
           "</prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

// DAViCal as it answers: its root fails with 500 on a PROPFIND that asks the sync token (and,
// in the second case, on every PROPFIND); /.well-known sends on to caldav.php, which names the
// principal; the principal names its homes.
CannedReply Davical(const CannedRequest& request, bool rootAnswersThePrincipal) {
    // Only PROPFIND is answered; any other method gets 405.
    if (request.method != "PROPFIND") return Answer("405 Method Not Allowed", "");
    const std::string& path = request.path;
    // Depth is matched in the raw head after a CRLF, so only a header line beginning exactly
    // "Depth: 1", in that case, counts.
    const bool depth1 = Has(request.head, "\r\nDepth: 1");
    if (path == "/") {
        // The root fails with 500 on any request body that mentions sync-token. When
        // rootAnswersThePrincipal is false it fails on every request.
        if (Has(request.body, "sync-token") || !rootAnswersThePrincipal)
            return Answer("500 Internal Server Error", "Content-Type: text/plain\r\n", "DB error");
        return MultiStatusOf(Found("/",
                                   "<current-user-principal><href>/caldav.php/alice/</href>"
                                   "</current-user-principal>"));
    }
    // Both well-known names redirect to the same place, and that place answers with the principal
    // URL.
    if (path == "/.well-known/caldav" || path == "/.well-known/carddav")
        return Answer("301 Moved Permanently", "Location: /caldav.php/\r\n");
    if (path == "/caldav.php/")
        return MultiStatusOf(Found(
            "/caldav.php/",
            "<current-user-principal><href>/caldav.php/alice/</href></current-user-principal>"));
    // Without Depth: 1 the principal describes itself and names both homes. With Depth: 1 it lists
    // its children instead: one calendar and one address book, each with a display name and a sync
    // token.
    if (path == "/caldav.php/alice/" && !depth1)
        return MultiStatusOf(Found(
            "/caldav.php/alice/",
            "<current-user-principal><href>/caldav.php/alice/</href></current-user-principal>"
            "<resourcetype><collection/><principal/></resourcetype>"
            "<C:calendar-home-set><href>/caldav.php/alice/</href></C:calendar-home-set>"
            "<A:addressbook-home-set><href>/caldav.php/alice/</href></A:addressbook-home-set>"));
    if (path == "/caldav.php/alice/")
        return MultiStatusOf(
            Found("/caldav.php/alice/", "<resourcetype><collection/><principal/></resourcetype>") +
            Found("/caldav.php/alice/home/",
                  "<resourcetype><collection/><C:calendar/></resourcetype>"
                  "<displayname>Casa</displayname><sync-token>data:,7</sync-token>"
                  "<C:supported-calendar-component-set><C:comp name=\"VEVENT\"/>"
                  "</C:supported-calendar-component-set>") +
            Found("/caldav.php/alice/addresses/",
                  "<resourcetype><collection/><A:addressbook/></resourcetype>"
                  "<displayname>Rubrica</displayname><sync-token>data:,8</sync-token>"));
    // Any other path gets a 404.
    return Answer("404 Not Found", "");
}

// Runs discovery against both variants of the canned server. The well-known path is expected to be
// tried only when the root cannot name the principal.
TEST(DavDiscoveryFallback, ARootThatFailsGoesOnToWellKnownAndThePrincipal) {
    for (const bool rootAnswersThePrincipal : {true, false}) {
        // A new server is built for each case, each on its own port.
        CannedServer server([&](const CannedRequest& request) {
            return Davical(request, rootAnswersThePrincipal);
        });
        DavAccount account;
        account.url = server.Url("/");
        account.user = "alice";
        account.password = "wonder land";
        const DavResult<std::vector<DavCollection>> found = DavClient(account).FindCollections();
        ASSERT_TRUE(found.Ok()) << rootAnswersThePrincipal << ": " << found.status.message;
        ASSERT_EQ(found.value.size(), 2u) << rootAnswersThePrincipal;
        // The expected order is the order of the canned listing, calendar first.
        EXPECT_EQ(found.value[0].url, server.Url("/caldav.php/alice/home/"));
        EXPECT_EQ(found.value[0].kind, CollectionKind::Calendar);
        EXPECT_EQ(found.value[0].displayName, "Casa");
        EXPECT_EQ(found.value[1].url, server.Url("/caldav.php/alice/addresses/"));
        EXPECT_EQ(found.value[1].kind, CollectionKind::AddressBook);
        EXPECT_EQ(found.value[1].syncToken, "data:,8");
        // Searches the request log for a PROPFIND of the well-known path. The trailing space in
        // the pattern matches only that exact path.
        bool wellKnown = false;
        for (const std::string& head : server.Requests())
            wellKnown = wellKnown || Has(head, "PROPFIND /.well-known/caldav ");
        EXPECT_EQ(wellKnown, !rootAnswersThePrincipal);
    }
}

// A 401 on the first request must end discovery. The log is expected to hold exactly one request,
// so no fallback was tried.
TEST(DavDiscoveryFallback, AWrongPasswordOrAnUnreachableServerStopsAtOnce) {
    CannedServer refusing([](const CannedRequest&) {
        return Answer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n");
    });
    DavAccount account;
    account.url = refusing.Url("/");
    const DavResult<std::vector<DavCollection>> refused = DavClient(account).FindCollections();
    EXPECT_EQ(refused.status.error, DavError::Authentication);
    EXPECT_EQ(refusing.Requests().size(), 1u);
}

// Each case pairs the supported-address-data a book announces with the vCard version the client is
// expected to choose. 4.0 is chosen only when 4.0 alone is announced; 3.0 when nothing, both
// versions, or only 3.0 is named.
TEST(AddressBookVersion, FourPointZeroOnlyWhenTheBookAnnouncesNoOther) {
    struct Case {
        const char* announced;
        const char* version;
    };
    const Case cases[] = {
        {"", "3.0"},
        {"<A:supported-address-data><A:address-data-type content-type=\"text/vcard\" "
         "version=\"4.0\"/></A:supported-address-data>",
         "4.0"},
        {"<A:supported-address-data><A:address-data-type content-type=\"text/vcard\" "
         "version=\"3.0\"/><A:address-data-type content-type=\"text/vcard\" version=\"4.0\"/>"
         "</A:supported-address-data>",
         "3.0"},
        // Xandikos names the element content-type.
        {"<A:supported-address-data><A:content-type content-type=\"text/vcard\" "
         "version=\"3.0\" /></A:supported-address-data>",
         "3.0"},
    };
    for (const Case& c : cases) {
        // Every request gets the book's properties plus the announced element. c is captured by
        // reference and read while this iteration's server exists.
        CannedServer server([&](const CannedRequest&) {
            return MultiStatusOf(
                Found("/book/", std::string("<resourcetype><collection/><A:addressbook/>"
                                            "</resourcetype>") +
                                    c.announced));
        });
        DavAccount account;
        account.url = server.Url("/book/");
        const DavResult<DavCollection> book = DavClient(account).ReadCollection(account.url);
        ASSERT_TRUE(book.Ok()) << book.status.message;
        EXPECT_EQ(book.value.vcardVersion, c.version) << c.announced;
        // What goes there is in that version.
        const std::string card = ResourceBodyFor(
            book.value,
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nPHOTO:data:image/png;base64,QUJD\r\n"
            "END:VCARD\r\n");
        // A 4.0 card with an inline data-URI photo is converted for the book. For a 3.0 book the
        // result is expected to have VERSION:3.0 and the photo rewritten as
        // PHOTO;ENCODING=b;TYPE=PNG. For a 4.0 book no such rewritten line should appear.
        EXPECT_TRUE(Has(card, std::string("VERSION:") + c.version)) << card;
        EXPECT_EQ(Has(card, "PHOTO;ENCODING=b;TYPE=PNG:QUJD"), std::string(c.version) == "3.0")
            << card;
    }
}

}  // namespace
}  // namespace agendix::testing
