// A contact and its identity (UID and kept card) in the address book: stored, deleted and found
// together, an older folder's index moved in on first use, and imports killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "core/addressbook/AddressBook.h"
#include "core/archive/Archive.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/Interchange.h"
#include "core/interchange/VCard.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> EntryNames(const std::string& path) {
    std::vector<std::string> names;
    if (!fs::exists(path)) return names;
    Archive archive(path, false, ArchiveAccess::ReadOnly);
    archive.ListEntries(names);
    return names;
}

class ContactIdentities : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "agendix-identity-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home_, ec);
    }

    std::string Export() {
        Interchange stores(home_);
        std::vector<std::string> problems;
        const std::string text = stores.ExportContacts(problems);
        EXPECT_TRUE(problems.empty());
        return text;
    }
    std::string BookPath() const { return home_ + "rubrica/rubrica.agd"; }
    std::string CachePath() const { return home_ + "interchange/contacts.agd"; }

    std::string home_;
};

std::string Card(const std::string& uid, const std::string& family, const std::string& given,
                 const std::string& more = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + given + " " + family +
           "\r\nN:" + family + ";" + given + ";;;\r\n" + more + "END:VCARD\r\n";
}

TEST_F(ContactIdentities, AFolderOfTheOlderVersionOpensAndItsIndexMovesIntoTheAddressBook) {
    const std::string fixture =
        std::string(AGENDIX_SOURCE_DIR) + "/tests/interchange/data/legacy-contacts/";
    fs::copy(fixture + "rubrica", home_ + "rubrica", fs::copy_options::recursive);
    fs::copy(fixture + "interchange", home_ + "interchange", fs::copy_options::recursive);
    const std::string expected = ReadFile(fixture + "expected-export.vcf");

    // Every UID, the photo, ORG and the second phone as the older version exported them, and
    // Elena, made in the program, keeps the UID it had been given.
    EXPECT_EQ(Export(), expected);
    const std::vector<std::string> names = EntryNames(BookPath());
    for (const std::string name : {"0.card", "1.card", "2.card", "3.card"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    for (const std::string& name : EntryNames(CachePath()))
        EXPECT_FALSE(name.starts_with("b")) << "the old index is still there: " << name;
    {
        AddressBook book(home_);
        const std::optional<ContactIdentity> anna = book.ReadIdentity(0);
        ASSERT_TRUE(anna);
        EXPECT_EQ(anna->uid, "anna-bianchi@example.org");
        EXPECT_TRUE(Has(anna->card, "PHOTO")) << anna->card;
        book.Load();
        EXPECT_EQ(book.Contacts.size(), 4u);  // the identities are not contacts
    }

    // The same again, and with the cache gone it is built from the address book.
    EXPECT_EQ(Export(), expected);
    fs::remove(CachePath());
    EXPECT_EQ(Export(), expected);

    // A write after the move: the same file again changes nothing, a changed card updates.
    Interchange stores(home_);
    EXPECT_EQ(stores.ImportText("again.vcf", ReadFile(fixture + "contacts.vcf")).summary,
              "again.vcf: contacts: 0 added, 0 updated, 3 unchanged, 0 skipped");
    EXPECT_EQ(stores
                  .ImportText("dora.vcf", Card("dora-neri@example.org", "Neri", "Dora",
                                               "EMAIL:dora@example.org\r\nTITLE:Avvocata\r\n"))
                  .summary,
              "dora.vcf: contacts: 0 added, 1 updated, 0 unchanged, 0 skipped");
    EXPECT_TRUE(Has(Export(), "TITLE:Avvocata"));
}

TEST_F(ContactIdentities, ANewContactInADeletedOnesPlaceInheritsNothing) {
    {
        Interchange stores(home_);
        ASSERT_FALSE(stores
                         .ImportText("anna.vcf", Card("anna@phone", "Bianchi", "Anna",
                                                      "ORG:Studio Bianchi\r\nTITLE:Architetta\r\n"))
                         .failed);
    }
    // Deleted in the contact window: its identity goes in the same change.
    AddressBook book(home_);
    book.Load();
    ASSERT_EQ(book.Contacts.size(), 1u);
    const int32_t anna = book.Contacts[0].Number;
    ASSERT_TRUE(book.Remove(anna));
    const std::vector<std::string> left = EntryNames(BookPath());
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.ends_with(".card"); }),
              0);

    // Paolo takes the freed number and gets a UID and a card of his own.
    Contact paolo;
    paolo.surname = "Neri";
    paolo.givenName = "Paolo";
    paolo.telephone = "+39 06 555";
    EXPECT_EQ(book.Add(paolo), anna);
    const std::string exported = Export();
    EXPECT_TRUE(Has(exported, "N:Neri;Paolo")) << exported;
    for (const char* trace : {"anna@phone", "Studio Bianchi", "Architetta", "Bianchi"})
        EXPECT_FALSE(Has(exported, trace)) << trace << " in\n" << exported;

    // The same through the interchange: a card removed by UID, another added in its place.
    ContactBridge bridge(home_);
    const std::vector<ContactBridge::Entry> listed = bridge.List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].uid.starts_with("agendix-"));
    EXPECT_TRUE(bridge.Remove(listed[0].uid));
    ContactCard rosa;
    rosa.uid = "rosa@x";
    rosa.familyName = "Gialli";
    rosa.givenName = "Rosa";
    EXPECT_EQ(bridge.Put(rosa).status, PutStatus::Added);
    EXPECT_FALSE(bridge.Get(listed[0].uid));
    const std::optional<ContactCard> got = bridge.Get("rosa@x");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, rosa);
}

TEST_F(ContactIdentities, AStaleOrMissingCacheIsBuiltAgainFromTheAddressBook) {
    ContactBridge bridge(home_);
    ContactCard card;
    card.familyName = "Rossi";
    for (int k = 0; k < 5; ++k) {
        card.uid = "u" + std::to_string(k) + "@x";
        card.givenName = "N" + std::to_string(k);
        ASSERT_EQ(bridge.Put(card).status, PutStatus::Added);
    }
    const std::string cache = ReadFile(CachePath());
    // A run killed after the address book and before the cache: the cache of an earlier state.
    card.uid = "late@x";
    ASSERT_EQ(bridge.Put(card).status, PutStatus::Added);
    {
        std::ofstream out(CachePath(), std::ios::binary | std::ios::trunc);
        out << cache;
    }
    EXPECT_EQ(bridge.Put(card).status, PutStatus::Unchanged);
    EXPECT_TRUE(bridge.Get("late@x"));
    // A cache that is no archive at all, met by the next run: left as it is, and the UIDs are
    // read from the address book.
    {
        std::ofstream out(CachePath(), std::ios::binary | std::ios::trunc);
        out << "not an archive";
    }
    ContactBridge next(home_);
    EXPECT_EQ(next.Put(card).status, PutStatus::Unchanged);
    EXPECT_TRUE(next.Get("u3@x"));
    EXPECT_FALSE(next.Get("nobody@x"));
    EXPECT_EQ(next.List().size(), 6u);
    EXPECT_EQ(ReadFile(CachePath()), "not an archive");
}

TEST_F(ContactIdentities, AnyUidIsFoundAgainWithOrWithoutTheCache) {
    const std::string uids[] = {"with space@x",
                                "back\\slash\\n@x",
                                "line\nbreak\r@x",
                                "tab\tand\x01@x",
                                "citt\u00e0@x",
                                std::string(300, 'u'),
                                "17",
                                "17.card"};
    ContactBridge bridge(home_);
    ContactCard card;
    card.familyName = "Rossi";
    int k = 0;
    for (const std::string& uid : uids) {
        card.uid = uid;
        card.givenName = "N" + std::to_string(k++);
        card.extra = {"X-WHO:" + card.givenName};
        ASSERT_EQ(bridge.Put(card).status, PutStatus::Added) << uid;
    }
    for (int round = 0; round < 2; ++round) {
        ContactBridge again(home_);
        k = 0;
        for (const std::string& uid : uids) {
            const std::optional<ContactCard> got = again.Get(uid);
            ASSERT_TRUE(got) << uid;
            EXPECT_EQ(got->uid, uid);
            EXPECT_EQ(got->givenName, "N" + std::to_string(k++));
        }
        EXPECT_EQ(again.List().size(), std::size(uids));
        fs::remove(CachePath());
    }
}

TEST_F(ContactIdentities, ACardWithOnlyAnEmailOrANumberIsNamedByIt) {
    struct Case {
        const char* uid;
        ContactCard card;
        const char* listedAs;
    };
    ContactCard mail, phone;
    mail.emails = {{"solo@example.org", {"internet"}, ""}};
    phone.phones = {{"+39 02 777", {"cell"}, ""}};
    const Case cases[] = {{"mail@x", mail, "solo@example.org "}, {"tel@x", phone, "+39 02 777 "}};
    ContactBridge bridge(home_);
    for (Case c : cases) {
        c.card.uid = c.uid;
        EXPECT_EQ(bridge.Put(c.card).status, PutStatus::Added) << c.uid;
        const std::optional<ContactCard> got = bridge.Get(c.uid);
        ASSERT_TRUE(got) << c.uid;
        EXPECT_EQ(*got, c.card);
    }
    AddressBook book(home_);
    book.Load();
    ASSERT_EQ(book.Contacts.size(), 2u);
    std::set<std::string> names{book.Contacts[0].Name, book.Contacts[1].Name};
    EXPECT_EQ(names, (std::set<std::string>{cases[0].listedAs, cases[1].listedAs}));
    // Nothing to name it by at all: refused with a reason that names no made-up id.
    ContactCard empty;
    empty.uid = "agendix-0123456789abcdef";
    const PutOutcome refused = bridge.Put(empty);
    EXPECT_EQ(refused.status, PutStatus::Skipped);
    EXPECT_FALSE(Has(refused.message, empty.uid)) << refused.message;
}

// 200 cards imported by a child process killed at a random moment, again and again (each round
// changes every card, so each round has work to cut short), then an import left to finish: each
// card exactly once, under its own UID, with the last round's text.
TEST_F(ContactIdentities, ImportsKilledAtRandomThenFinishedHoldEachContactOnce) {
    auto file = [](int round) {
        std::string text;
        for (int k = 0; k < 200; ++k)
            text +=
                Card("c" + std::to_string(k) + "@phone", "Cognome" + std::to_string(k), "Nome",
                     "TEL;TYPE=CELL:+39 333 " + std::to_string(k) + "\r\nORG:Ditta " +
                         std::to_string(k) + "\r\nNOTE:round " + std::to_string(round) + "\r\n");
        return text;
    };
    // Batched: the whole file as one import. Otherwise one change per card, as a sync stores
    // them, over the first 50 cards.
    auto run = [&](int round, bool batched) {
        const pid_t child = fork();
        if (child == 0) {
            if (batched) {
                Interchange stores(home_);
                stores.ImportText("all.vcf", file(round));
            } else {
                ContactBridge bridge(home_);
                const std::vector<ContactCard> cards = ParseContacts(file(round)).cards;
                for (std::size_t k = 0; k < 50; ++k) bridge.Put(cards[k]);
            }
            _exit(0);
        }
        return child;
    };
    // How long a whole run of each kind takes here, so that the kills fall inside the runs.
    auto timed = [&](int round, bool batched) {
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        waitpid(run(round, batched), &status, 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - started)
            .count();
    };
    const long long wholeSingle = timed(0, false);
    const long long wholeBatch = timed(0, true);

    std::mt19937 random(20261213);
    int cutShort = 0;
    for (int round = 1; round <= 16; ++round) {
        const bool batched = round % 2 == 0;
        const pid_t child = run(round, batched);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(random() % ((batched ? wholeBatch : wholeSingle) + 1)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        int done = 0;
        AddressBook book(home_);
        for (const IdentifiedContact& contact : book.ListIdentified())
            if (DecodeContactRecord(contact.record).note == "round " + std::to_string(round))
                ++done;
        if (!batched && done > 0 && done < 50) ++cutShort;
    }
    EXPECT_GT(cutShort, 0);
    Interchange stores(home_);
    const ImportReport report = stores.ImportText("all.vcf", file(17));
    ASSERT_FALSE(report.failed) << report.summary;

    std::map<std::string, int> seen;
    for (const ContactBridge::Entry& entry : stores.Contacts().List()) {
        ++seen[entry.uid];
        const std::optional<ContactCard> card = stores.Contacts().Get(entry.uid);
        ASSERT_TRUE(card) << entry.uid;
        const std::string k = entry.uid.substr(1, entry.uid.find('@') - 1);
        EXPECT_EQ(card->familyName, "Cognome" + k);
        EXPECT_EQ(card->extra, std::vector<std::string>{"ORG:Ditta " + k});
        EXPECT_EQ(card->note, "round 17");
    }
    EXPECT_EQ(seen.size(), 200u);
    for (const auto& [uid, count] : seen) EXPECT_EQ(count, 1) << uid;
    AddressBook book(home_);
    book.Load();
    EXPECT_EQ(book.Contacts.size(), 200u);
}

}  // namespace
}  // namespace agendix
