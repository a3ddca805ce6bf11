// Deletions by a sync go to the trash whole, and a restore puts them back through the sync's own
// local collections with their UID and every property they had, never twice.
#include <gtest/gtest.h>

#include <filesystem>

#include "TrashFixture.h"
#include "core/interchange/Interchange.h"
#include "core/sync/BridgeCollections.h"
#include "core/sync/TrashingCollection.h"
#include "core/trash/KeepDeleted.h"
#include "core/trash/TrashRestore.h"

namespace agendix::testing {
namespace {

// Returns true when part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each helper opens its own Interchange over home_ and closes it on return. Every check therefore
// reads what the previous step left on disk.
class TrashRestoreTest : public TrashFolder {
  protected:
    void Import(const std::string& text, const std::string& name) {
        Interchange stores(home_);
        const ImportReport report = stores.ImportText(name, text);
        // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
        // after a failed import.
        ASSERT_FALSE(report.failed) << report.summary;
    }
    // The body a sync would send for uid, read from the stores afresh.
    std::string EventBody(const std::string& uid) {
        Interchange stores(home_);
        // Returns the whole calendar text the bridge would send for uid. It is an empty string
        // once the UID is gone, which is what the tests expect after a removal.
        return CalendarBridgeCollection(stores.Calendar()).Get(uid);
    }
    std::string CardBody(const std::string& uid) {
        Interchange stores(home_);
        return ContactBridgeCollection(stores.Contacts()).Get(uid);
    }
    std::size_t EventCount() {
        Interchange stores(home_);
        return stores.Calendar().List().size();
    }
    // A sync's deletion of uid, as the sync makes it.
    bool RemoveBySync(const std::string& uid, TrashKind kind, const std::string& collection) {
        Interchange stores(home_);
        CalendarBridgeCollection calendar(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        // local refers to one of the two bridges above, so both must stay in scope until
        // trashing.Remove returns.
        LocalCollection& local =
            kind == TrashKind::Event ? static_cast<LocalCollection&>(calendar) : contacts;
        // The collection name passed here comes back as the item's deletedBySync.
        TrashingCollection trashing(local, home_, kind, collection);
        return trashing.Remove(uid);
    }
    RestoreResult Restore(const std::string& id) {
        Interchange stores(home_);
        CalendarBridgeCollection calendar(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        TrashStore trash(home_);
        return RestoreFromTrash(trash, id, calendar, contacts);
    }
};

TEST_F(TrashRestoreTest, ASeriesDeletedByASyncComesBackWithEverythingItHad) {
    Import(SeriesCalendar("series@other"), "series.ics");
    Import(PlainCalendar("stays@other", "Stays"), "plain.ics");
    // before is taken through the bridge a sync uses. Comparing it with the kept and restored
    // bodies shows that nothing was lost on the way.
    const std::string before = EventBody("series@other");
    ASSERT_TRUE(Has(before, "X-OTHER-CLIENT:kept") && Has(before, "RECURRENCE-ID")) << before;

    ASSERT_TRUE(RemoveBySync("series@other", TrashKind::Event, "Casa"));
    EXPECT_EQ(EventBody("series@other"), "");
    const std::vector<TrashItem> kept = TrashStore(home_).List();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, TrashKind::Event);
    EXPECT_EQ(kept[0].uid, "series@other");
    EXPECT_EQ(DisplayTitle(kept[0]), "Team meeting, 2027-03-01 09:00");
    EXPECT_EQ(kept[0].deletedBySync, "Casa");
    // The trash keeps the body exactly as the bridge gave it, the moved occurrence and the foreign
    // property included.
    EXPECT_EQ(kept[0].body, before);

    const RestoreResult restored = Restore(kept[0].id);
    EXPECT_TRUE(restored.ok) << restored.message;
    EXPECT_TRUE(Has(restored.message, "Team meeting, 2027-03-01 09:00")) << restored.message;
    EXPECT_TRUE(TrashStore(home_).List().empty());
    Interchange stores(home_);
    CalendarBridgeCollection calendar(stores.Calendar());
    // Besides Matches, each property line below is looked for in the restored text, including the
    // moved occurrence's summary.
    EXPECT_TRUE(calendar.Matches("series@other", before)) << calendar.Get("series@other");
    const std::string after = calendar.Get("series@other");
    for (const char* line : {"X-OTHER-CLIENT:kept", "LOCATION:Room 4", "CATEGORIES:WORK",
                             "TRIGGER:-PT15M", "SUMMARY:Team meeting (moved)"})
        EXPECT_TRUE(Has(after, line)) << line << "\n" << after;
    // Exactly two events remain: the restored series and the plain one that was never removed. The
    // series was not added twice.
    EXPECT_EQ(stores.Calendar().List().size(), 2u);
}

TEST_F(TrashRestoreTest, AContactDeletedByASyncComesBackWithItsUidAndKeptProperties) {
    Import(ContactCardText("anna@other"), "anna.vcf");
    const std::string before = CardBody("anna@other");
    ASSERT_TRUE(RemoveBySync("anna@other", TrashKind::Contact, "Rubrica"));
    EXPECT_EQ(CardBody("anna@other"), "");
    const std::vector<TrashItem> kept = TrashStore(home_).List();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(DisplayTitle(kept[0]), "Anna Bianchi");

    EXPECT_TRUE(Restore(kept[0].id).ok);
    const std::string after = CardBody("anna@other");
    EXPECT_EQ(after, before);
    for (const char* line : {"ORG:Studio Bianchi", "TITLE:Architect", "+39 06 222"})
        EXPECT_TRUE(Has(after, line)) << line << "\n" << after;
}

TEST_F(TrashRestoreTest, AnItemWhoseUidIsBackIsNotRestoredTwice) {
    Import(PlainCalendar("dentist@x", "Dentist"), "a.ics");
    ASSERT_TRUE(RemoveBySync("dentist@x", TrashKind::Event, "Casa"));
    // The same UID arrives again through an import while its old copy waits in the trash.
    Import(PlainCalendar("dentist@x", "Dentist again"), "b.ics");  // the server sent it anew

    // "1" is the first ID a new trash gives, and every test starts with an empty folder.
    const RestoreResult refused = Restore("1");
    EXPECT_FALSE(refused.ok);
    // The tests speak Italian: the item's own name, whatever the language.
    EXPECT_TRUE(Has(refused.message, "\"Dentist, 2027-03-05 10:30\"")) << refused.message;
    // The refused restore neither adds a second event nor overwrites the newer one.
    EXPECT_EQ(EventCount(), 1u);
    EXPECT_TRUE(Has(EventBody("dentist@x"), "SUMMARY:Dentist again"));
    EXPECT_EQ(TrashStore(home_).List().size(), 1u);  // still there to look at

    // An ID that names no item is refused, and the message repeats the ID.
    const RestoreResult unknown = Restore("42");
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(Has(unknown.message, "42")) << unknown.message;
}

TEST_F(TrashRestoreTest, NothingThereKeepsNothingAndAFullTrashKeepsTheItem) {
    Import(PlainCalendar("a@x", "A"), "a.ics");
    // Removing a UID that is not stored succeeds and keeps nothing. Not even the trash file is
    // created.
    EXPECT_TRUE(RemoveBySync("never@x", TrashKind::Event, "Casa"));
    EXPECT_FALSE(std::filesystem::exists(TrashStore::PathIn(home_)));

    // A trash that cannot be written: the deletion waits for the next sync.
    std::filesystem::create_directories(TrashStore::PathIn(home_));
    // A folder stands where the trash file should be, so keeping fails. Remove then returns false
    // and the event stays in place.
    EXPECT_FALSE(RemoveBySync("a@x", TrashKind::Event, "Casa"));
    EXPECT_NE(EventBody("a@x"), "");
}

TEST_F(TrashRestoreTest, KeepDeletedTakesWhatTheCollectionsGive) {
    Import(PlainCalendar("e@x", "Edited here"), "e.ics");
    Import(ContactCardText("c@x"), "c.vcf");
    // IDs count up across both kinds. The empty body keeps nothing and uses no ID, so the two
    // UID-based keeps get 3 and 4, and an unknown UID gets an empty ID.
    EXPECT_EQ(KeepDeletedEvent(home_, EventBody("e@x")), "1");
    EXPECT_EQ(KeepDeletedContact(home_, CardBody("c@x")), "2");
    EXPECT_EQ(KeepDeletedEvent(home_, ""), "");
    EXPECT_EQ(KeepDeletedEventOfUid(home_, "e@x"), "3");
    EXPECT_EQ(KeepDeletedContactOfUid(home_, "c@x"), "4");
    EXPECT_EQ(KeepDeletedEventOfUid(home_, "unknown@x"), "");
    // The list is newest first, so index 0 is item 4 and index 3 is item 1, the first event kept.
    const std::vector<TrashItem> kept = TrashStore(home_).List();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[1].uid, "e@x");
    EXPECT_EQ(kept[1].kind, TrashKind::Event);
    EXPECT_EQ(kept[0].uid, "c@x");
    EXPECT_EQ(kept[0].kind, TrashKind::Contact);
    EXPECT_EQ(kept[3].kind, TrashKind::Event);
    EXPECT_EQ(kept[3].title, "Edited here");
    EXPECT_EQ(kept[3].deletedBySync, "");
    EXPECT_EQ(kept[2].kind, TrashKind::Contact);
}

}  // namespace
}  // namespace agendix::testing
