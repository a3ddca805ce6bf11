// The bridges as a sync engine uses them: List, Get, Put and Remove by UID over real stores.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/Interchange.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

// Exercises the calendar and contact bridges against day, series and address-book stores kept in a
// fresh temporary directory per test. The fixture builds a DayStore and a loaded RepeatStore, then
// a CalendarBridge over references to both, so the tests can change a store directly and check
// that List fingerprints and Get see it at once. Put is checked for Added, Updated, Unchanged and
// Skipped outcomes, and Remove for a true result the first time and false after.
class Bridges : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the trailing XXXXXX in place, so the string's buffer must be writable;
        // the created directory's name is left in pattern.
        std::string pattern = (fs::temp_directory_path() / "agendix-bridge-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing slash matters because paths are built by plain concatenation, as in home_ +
        // "day/06-05-2024.day".
        home_ = pattern + "/";
        days_ = std::make_unique<DayStore>(home_);
        repeats_ = std::make_unique<RepeatStore>(home_);
        repeats_->Load();
        calendar_ = std::make_unique<CalendarBridge>(home_, *days_, *repeats_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(home_, ec);
    }

    static CalendarItem Event(const std::string& uid, LocalDateTime start,
                              const std::string& title) {
        CalendarItem item;
        item.uid = uid;
        item.start = start;
        // The end is one hour after the start, made by bumping the hour field with no carry: a
        // 9:00 start gives 10:00.
        item.end = start;
        item.end.hour += 1;
        item.title = title;
        return item;
    }

    // Returns an empty string when the UID is not listed, which the test treats as a failure.
    std::string FingerprintOf(const std::string& uid) {
        for (const CalendarBridge::Entry& entry : calendar_->List())
            if (entry.uid == uid) return entry.fingerprint;
        return "";
    }

    std::string home_;
    std::unique_ptr<DayStore> days_;
    std::unique_ptr<RepeatStore> repeats_;
    // Members are destroyed in reverse order, so the bridge goes before the stores it refers to.
    std::unique_ptr<CalendarBridge> calendar_;
};

TEST_F(Bridges, CalendarPutGetListRemove) {
    const CalendarItem dentist = Event("dentist@x", {2024, 5, 6, 9, 0, 0}, "Dentista");
    EXPECT_EQ(calendar_->Put({dentist}).status, PutStatus::Added);
    // Putting the same item again must report Unchanged, not Updated.
    EXPECT_EQ(calendar_->Put({dentist}).status, PutStatus::Unchanged);
    const std::string first = FingerprintOf("dentist@x");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(FingerprintOf("dentist@x"), first);

    // Changed here: the fingerprint moves and Get gives the change.
    days_->LoadDay("06-05-2024", false, false);
    // The title is edited through the day store, not the bridge; the day key is day-month-year, so
    // 2024-05-06 is "06-05-2024".
    days_->DayEvents[0].Title.assign("Dentista (confermato)");
    ASSERT_EQ(days_->SaveDayEvents("06-05-2024"), kDaySaved);
    EXPECT_NE(FingerprintOf("dentist@x"), first);
    std::vector<CalendarItem> got = calendar_->Get("dentist@x");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, "Dentista (confermato)");
    EXPECT_EQ(got[0].start, (LocalDateTime{2024, 5, 6, 9, 0, 0}));

    // Moved by the server to another day: one record, on the new day.
    CalendarItem moved = dentist;
    // Changing the day from 6 to 7 must drop the old day file and leave exactly one event in the
    // file keyed "07-05-2024".
    moved.start.day = moved.end.day = 7;
    EXPECT_EQ(calendar_->Put({moved}).status, PutStatus::Updated);
    EXPECT_FALSE(fs::exists(home_ + "day/06-05-2024.day"));
    EXPECT_EQ(days_->LoadDay("07-05-2024", false, false), 1);

    // Now repeating: a series, and no day record left.
    moved.rrule = "FREQ=WEEKLY;COUNT=3";
    // Giving the event an rrule moves it from the day records into the series store.
    EXPECT_EQ(calendar_->Put({moved}).status, PutStatus::Updated);
    EXPECT_FALSE(fs::exists(home_ + "day/07-05-2024.day"));
    ASSERT_EQ(repeats_->Series().size(), 1u);
    got = calendar_->Get("dentist@x");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rrule, "FREQ=WEEKLY;COUNT=3");

    EXPECT_TRUE(calendar_->Remove("dentist@x"));
    EXPECT_TRUE(repeats_->Series().empty());
    EXPECT_TRUE(calendar_->Get("dentist@x").empty());
    EXPECT_TRUE(calendar_->List().empty());
    // A second Remove of the same UID finds nothing and returns false.
    EXPECT_FALSE(calendar_->Remove("dentist@x"));
}

TEST_F(Bridges, CalendarRefusesWhatItCannotStoreWithAReason) {
    struct Case {
        std::vector<CalendarItem> items;
        const char* reason;
    };
    // An item carrying a recurrenceId, given with no item for the event it belongs to.
    CalendarItem override = Event("a@x", {2024, 5, 6, 9, 0, 0}, "Moved");
    override.recurrenceId = LocalDateTime{2024, 5, 6, 9, 0, 0};
    const Case cases[] = {
        {{}, "no event was given"},
        {{Event("", {2024, 5, 6, 9, 0, 0}, "No UID")}, "the event has no UID"},
        {{Event("a@x", {2024, 5, 6, 9, 0, 0}, "A"), Event("b@x", {2024, 5, 6, 9, 0, 0}, "B")},
         "the items do not share one UID"},
        {{override}, "only changed occurrences of the event a@x were given, not the event"},
    };
    for (const Case& c : cases) {
        const PutOutcome outcome = calendar_->Put(c.items);
        EXPECT_EQ(outcome.status, PutStatus::Skipped);
        EXPECT_EQ(outcome.message, c.reason);
    }
    EXPECT_TRUE(calendar_->List().empty());
}

TEST_F(Bridges, AnImportOverTheProgramsStoresShowsAtOnce) {
    Interchange interchange(home_, *days_, *repeats_);
    // The import goes through Interchange over the same stores the bridge uses.
    const ImportReport report = interchange.ImportText(
        "dropped.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\nBEGIN:VEVENT\r\nUID:y@x\r\n"
        "DTSTAMP:20240101T000000Z\r\nDTSTART:20240108T183000\r\nRRULE:FREQ=WEEKLY\r\n"
        "SUMMARY:Yoga\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(report.summary, "dropped.ics: events: 1 added, 0 updated, 0 unchanged, 0 skipped");
    ASSERT_EQ(repeats_->Series().size(), 1u);
    // DTSTART is 2024-01-08 with a weekly rule, so 2024-01-15, one week later, must have an
    // occurrence.
    EXPECT_EQ(repeats_->OccurrencesOn(DayNumber(EncodeDate(2024, 1, 15))).at(0).title, "Yoga");
}

TEST_F(Bridges, ContactPutGetKeepsWhatTheRecordCannotHold) {
    ContactBridge contacts(home_);
    ContactCard card;
    card.uid = "anna@x";
    card.familyName = "Rossi";
    card.givenName = "Anna";
    // The stored record shows the cell number as mobile and the home number as telephone, while
    // the work number lives only on the card side.
    card.phones = {{"+39 333 1", {"cell"}, ""},
                   {"+39 06 2", {"home", "voice"}, "item1"},
                   {"+39 06 3", {"work", "voice"}, ""}};
    card.birthday = ContactBirthday{0, 4, 15};
    card.extra = {"ORG:Studio Rossi"};
    EXPECT_EQ(contacts.Put(card).status, PutStatus::Added);
    EXPECT_EQ(contacts.Put(card).status, PutStatus::Unchanged);
    std::optional<ContactCard> got = contacts.Get("anna@x");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, card);

    // The address book changes the mobile and the home number goes: the work one and the
    // extra property stay.
    const std::string before = contacts.List().at(0).fingerprint;
    {
        // The book is scoped so that it is gone before the bridge reads the contact again.
        AddressBook book(home_);
        Contact stored = book.Read(0);
        EXPECT_EQ(stored.telephone, "+39 06 2");
        EXPECT_EQ(stored.mobile, "+39 333 1");
        stored.telephone = "";
        stored.mobile = "+39 333 9";
        book.Update(0, stored);
    }
    EXPECT_NE(contacts.List().at(0).fingerprint, before);
    got = contacts.Get("anna@x");
    ASSERT_TRUE(got);
    // The mobile takes the new number, the home entry goes because telephone was emptied, and the
    // work entry stays.
    EXPECT_EQ(got->phones, (std::vector<ContactPhone>{{"+39 333 9", {"cell"}, ""},
                                                      {"+39 06 3", {"work", "voice"}, ""}}));
    EXPECT_EQ(got->extra, card.extra);
    EXPECT_EQ(got->birthday, card.birthday);

    // After Remove the card is absent both from Get and from List.
    EXPECT_TRUE(contacts.Remove("anna@x"));
    EXPECT_FALSE(contacts.Get("anna@x"));
    EXPECT_TRUE(contacts.List().empty());
}

}  // namespace
}  // namespace agendix
