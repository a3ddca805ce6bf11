// Deletions made in the program's windows go to the trash first and come back whole: the event
// editor's Delete on a plain event and on a whole series, and the contact window's Delete.
#include <gtest/gtest.h>

#include "agenda/EditorFormFixture.h"
#include "core/addressbook/AddressBook.h"
#include "core/agenda/RepeatRule.h"
#include "core/agenda/RepeatStore.h"
#include "core/interchange/Interchange.h"
#include "core/sync/BridgeCollections.h"
#include "core/trash/KeepDeleted.h"
#include "core/trash/TrashRestore.h"
#include "core/trash/TrashStore.h"

namespace agendix::testing {
namespace {

// Fixture for deletions made in the program's own windows. Each event editor it builds puts the
// event or series into the trash before deleting it. Restores go through the same bridge
// collections a sync uses.
class LocalDeletionTest : public EditorFormFixture {
  protected:
    // Both hooks capture a copy of appDir_, so they stay usable for as long as the form lives.
    // Each hook runs the keep call inside TrashProblemOf and returns that result to the editor.
    std::unique_ptr<EventEditorForm> EditorOver(DayStore& days) {
        auto form = std::make_unique<EventEditorForm>(days, view_, dialog_, regional_, clock_);
        const std::string appDir = appDir_;
        form->BeforeDeletingEvent = [appDir](const std::string& dayKey, const std::string& id) {
            return TrashProblemOf([&] { KeepDeletedDayEvent(appDir, dayKey, id); });
        };
        form->BeforeDeletingSeries = [appDir](SeriesId id) {
            return TrashProblemOf([&] { KeepDeletedSeries(appDir, id); });
        };
        return form;
    }

    // The trash, the interchange stores and both bridges are opened afresh on each call, so a
    // restore sees everything earlier steps wrote to disk.
    RestoreResult Restore(const std::string& id) {
        TrashStore trash(appDir_);
        Interchange stores(appDir_);
        CalendarBridgeCollection calendar(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        return RestoreFromTrash(trash, id, calendar, contacts);
    }
};

TEST_F(LocalDeletionTest, ADeletedEventWaitsInTheTrashAndComesBackWithItsUid) {
    StoreDay({Event(1, 9, 1, "Old meeting"), Event(2, 11, 1, "Dentist")});
    std::string uidBefore;
    {
        Interchange stores(appDir_);
        for (const auto& entry : stores.Calendar().List())
            if (stores.Calendar().Get(entry.uid).at(0).title == "Old meeting")
                uidBefore = entry.uid;
    }
    ASSERT_FALSE(uidBefore.empty());

    DayStore days(appDir_);
    // The scripted view ends the editor's modal with kModalAbort. The test expects that to delete
    // the event and make EditEvent return -1.
    view_.steps.push_back([](EventEditorForm&) { return kModalAbort; });
    EXPECT_EQ(EditorOver(days)->EditEvent("01" + key_, false), -1);
    ASSERT_EQ(StoredEvents().size(), 1u);
    EXPECT_EQ(StoredEvents()[0].Title.str(), "Dentist");

    // The trashed item must carry the UID the interchange calendar showed, so that a restore
    // brings the event back under the same identity.
    const std::vector<TrashItem> trashed = TrashStore(appDir_).List();
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].title, "Old meeting");
    EXPECT_EQ(trashed[0].uid, uidBefore);

    const RestoreResult back = Restore(trashed[0].id);
    EXPECT_TRUE(back.ok) << back.message;
    Interchange stores(appDir_);
    const std::vector<CalendarItem> items = stores.Calendar().Get(uidBefore);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Old meeting");
    // A successful restore also removes the item from the trash.
    EXPECT_TRUE(TrashStore(appDir_).List().empty());
}

// This event exists only in the day store and never had a UID, yet its trash item still gets a
// non-empty one.
TEST_F(LocalDeletionTest, AnEventThatNeverHadAUidIsTrashedUnderANewOne) {
    StoreDay({Event(3, 9, 1, "Made here")});
    DayStore days(appDir_);
    view_.steps.push_back([](EventEditorForm&) { return kModalAbort; });
    EXPECT_EQ(EditorOver(days)->EditEvent("03" + key_, false), -1);
    EXPECT_TRUE(StoredEvents().empty());
    const std::vector<TrashItem> trashed = TrashStore(appDir_).List();
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].title, "Made here");
    EXPECT_FALSE(trashed[0].uid.empty());
}

TEST_F(LocalDeletionTest, ADeletedSeriesGoesToTheTrashWhole) {
    RepeatStore repeats(appDir_);
    repeats.Load();
    RepeatingEvent series;
    // The start and end are day_ plus a fraction of a day: 10/24 is 10:00 and 11/24 is 11:00.
    series.fields.start = day_ + 10.0 / 24;
    series.fields.end = day_ + 11.0 / 24;
    series.fields.title = "Weekly review";
    series.rule.frequency = RepeatFrequency::Weekly;
    std::string problem;
    // A negative ID means Add refused the series, and problem then says why.
    const SeriesId id = repeats.Add(series, problem);
    ASSERT_GE(id, 0) << problem;

    DayStore days(appDir_);
    auto form = EditorOver(days);
    form->UseRepeats(&repeats);
    view_.steps.push_back([](EventEditorForm&) { return kModalAbort; });
    // The question asked after the modal is answered with its second button. That deletes the
    // whole series rather than only the opened occurrence.
    dialog_.answers.push_back(kSecondButton);  // all occurrences
    // The occurrence opened is the one seven days after the series starts.
    form->EditEvent(OccurrenceId(id, DayNumberOf(day_ + 7)), false);
    EXPECT_EQ(repeats.Find(id), nullptr);

    const std::vector<TrashItem> trashed = TrashStore(appDir_).List();
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].title, "Weekly review");
    // The kept body is the series in calendar form, so its weekly rule survives in the trash as an
    // RRULE line.
    EXPECT_NE(trashed[0].body.find("RRULE:FREQ=WEEKLY"), std::string::npos) << trashed[0].body;
    EXPECT_TRUE(Restore(trashed[0].id).ok);
    // A new RepeatStore loaded from disk shows that the restore wrote the series back to storage,
    // not just to memory.
    RepeatStore again(appDir_);
    again.Load();
    ASSERT_EQ(again.Series().size(), 1u);
    EXPECT_EQ(again.Series()[0].fields.title, "Weekly review");
}

TEST_F(LocalDeletionTest, ADeletedContactGoesToTheTrashAndAReplacementGetsANewUid) {
    AddressBook book(appDir_);
    Contact anna;
    anna.surname = "Bianchi";
    anna.givenName = "Anna";
    const int32_t number = book.Add(anna);
    const std::string annaUid = book.ReadIdentity(number)->uid;

    // The contact is kept in the trash while its number still reads back Anna's card. The call
    // returns the new item's ID, which is empty only when nothing was kept.
    EXPECT_EQ(KeepDeletedContactNumber(appDir_, number).empty(), false);
    ASSERT_TRUE(book.Remove(number));
    Contact paolo;
    paolo.surname = "Neri";
    paolo.givenName = "Paolo";
    const int32_t again = book.Add(paolo);
    EXPECT_EQ(again, number);                           // the freed number...
    EXPECT_NE(book.ReadIdentity(again)->uid, annaUid);  // ...but never Anna's identity

    const std::vector<TrashItem> trashed = TrashStore(appDir_).List();
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].uid, annaUid);
    EXPECT_TRUE(Restore(trashed[0].id).ok);
    // A fresh AddressBook finds a number for Anna's UID again, even though Paolo now holds her old
    // number.
    EXPECT_GE(AddressBook(appDir_).NumberOfUid(annaUid), 0);
}

}  // namespace
}  // namespace agendix::testing
