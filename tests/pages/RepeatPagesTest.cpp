// The week and day pages with repeating events: occurrences among the stored events, in time
// order, with links that name the occurrence, and a full day that says how many more there are.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/pages/PageBuilders.h"
#include "core/platform/RegionalSettings.h"

namespace agendix {
namespace {

const FixedRegionalSettings kItalian;

// Each test gets its own folder made by mkdtemp, with a day subfolder, a DayStore, a RepeatStore
// loaded from the folder, and an address book marked as loaded so that its empty contact list is
// used. The destructor removes the folder and ignores any error.
class RepeatPages : public ::testing::Test {
  protected:
    RepeatPages() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "agendix-repeat-pages-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX of the pattern in place, so the pattern then holds the
        // folder that was made.
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temp folder";
        appDir_ = pattern + "/";
        std::filesystem::create_directories(appDir_ + "day");
        store_ = std::make_unique<DayStore>(appDir_);
        book_ = std::make_unique<AddressBook>(appDir_);
        book_->ListLoaded = true;
        repeats_ = std::make_unique<RepeatStore>(appDir_);
        repeats_->Load();
    }
    ~RepeatPages() override {
        std::error_code ec;
        std::filesystem::remove_all(appDir_, ec);
    }

    // The day is loaded before the event is appended, so events stored earlier for that day are
    // kept when it is saved again.
    void StoreEvent(int number, int day, int month, int year, int hour, int minute,
                    const std::string& title) {
        const std::string key = DayKey(day, month, year);
        store_->LoadDay(key, false, false);
        EventRecord event;
        const DateTime date = EncodeDate(year, month, day);
        event.Id.assign(MakeEventId(number, date));
        event.Start = event.End = date + EncodeTime(hour, minute, 0);
        event.Title.assign(title);
        store_->DayEvents.push_back(event);
        ASSERT_EQ(store_->SaveDayEvents(key), kDaySaved);
    }

    // Add returns a negative id and fills problem on failure. Otherwise ids count from 0 in the
    // order series are added.
    SeriesId AddSeries(DateTime start, const std::string& title, RepeatFrequency frequency,
                       int count, bool notify = false) {
        RepeatingEvent series;
        series.fields.start = series.fields.end = start;
        series.fields.title = title;
        series.fields.notify = notify;
        series.rule.frequency = frequency;
        // count 0: for ever.
        series.rule.end = count > 0 ? RepeatEnd::Count : RepeatEnd::Forever;
        series.rule.count = count;
        std::string problem;
        const SeriesId id = repeats_->Add(series, problem);
        EXPECT_GE(id, 0) << problem;
        return id;
    }

    // The fourth source is left null, and the repeat store is passed last.
    PageSources Sources() const {
        return PageSources{kItalian, store_.get(), book_.get(), nullptr, repeats_.get()};
    }

    std::string appDir_;
    std::unique_ptr<DayStore> store_;
    std::unique_ptr<AddressBook> book_;
    std::unique_ptr<RepeatStore> repeats_;
};

TEST_F(RepeatPages, WeekShowsOccurrencesAmongStoredEventsWithTheirOwnLinks) {
    // Week 2 of 2024: Monday 8 to Sunday 14 January.
    const DateTime monday = EncodeDate(2024, 1, 8);
    StoreEvent(1, 8, 1, 2024, 9, 0, "Dentista");
    const SeriesId daily =
        AddSeries(monday + EncodeTime(8, 0, 0), "Palestra", RepeatFrequency::Daily, 3, true);
    // The weekly lunch starts on Wednesday 3 January, so within this week it falls on Wednesday 10
    // January.
    const SeriesId lunch = AddSeries(EncodeDate(2024, 1, 3) + EncodeTime(12, 0, 0), "Pranzo",
                                     RepeatFrequency::Weekly, 0);
    ASSERT_EQ(daily, 0);
    ASSERT_EQ(lunch, 1);
    // Wednesday's lunch moved to Thursday at 13:00.
    OccurrenceOverride moved;
    // An override is keyed by the day number its rule gives the occurrence, not by the day it
    // moves to.
    moved.original = DayNumber(EncodeDate(2024, 1, 10));
    moved.fields.start = moved.fields.end = EncodeDate(2024, 1, 11) + EncodeTime(13, 0, 0);
    moved.fields.title = "Pranzo (spostato)";
    ASSERT_TRUE(repeats_->OverrideOccurrence(lunch, moved));

    LineList output;
    PageSize size;
    // Each day marker is replaced by one item per entry in start order, each ending in CR LF.
    // Occurrence ids are A, the series id and the rule's date. The gym notifies and so shows
    // event_ring.gif.
    BuildWeekPage(2, 2024, {"<!--DAY1-->", "<!--DAY3-->", "<!--DAY4-->", "<!--DAY5-->"},
                  {"[$TIME$ $ICON$ $EVENT_TITLE$ $ID$]"}, {}, output, size, Sources());
    EXPECT_EQ(output, (LineList{
                          "[08:00 event_ring.gif Palestra A008-01-2024]\r\n"
                          "[09:00 event.gif Dentista 0108-01-2024]\r\n",
                          "[08:00 event_ring.gif Palestra A010-01-2024]\r\n",
                          // The moved lunch names the day its rule gives it.
                          "[13:00 event.gif Pranzo (spostato) A110-01-2024]\r\n",
                          // Count 3 ends the gym on Wednesday; the weekly lunch is Wednesdays.
                          "",
                      }));
}

TEST_F(RepeatPages, DayShowsOccurrencesInTimeOrderAndAFullDaySaysHowManyMore) {
    const DateTime day = EncodeDate(2024, 3, 5);
    // Event k is stored at 10 plus k/10 hours and k%10 minutes, so the times run from 10:01 to
    // 15:08.
    for (int k = 1; k <= 58; ++k) StoreEvent(k, 5, 3, 2024, 10 + k / 10, k % 10, "Stored");
    AddSeries(day + EncodeTime(7, 0, 0), "Early", RepeatFrequency::Daily, 0);
    AddSeries(day + EncodeTime(9, 0, 0), "Middle", RepeatFrequency::Daily, 0);
    AddSeries(day + EncodeTime(20, 0, 0), "Late 1", RepeatFrequency::Daily, 0);
    AddSeries(day + EncodeTime(21, 0, 0), "Late 2", RepeatFrequency::Daily, 0);
    AddSeries(day + EncodeTime(22, 0, 0), "Late 3", RepeatFrequency::Daily, 0);

    LineList output;
    PageSize size;
    BuildDayPage(5, 3, 2024, {"<!--start events-->"}, {"$TIME$ $EVENT_TITLE$ $ID$;"}, {}, output,
                 size, Sources());
    ASSERT_EQ(output.size(), 1u);
    const std::string& list = output[0];
    // 58 stored events leave room for two occurrences, the earliest; three more do not fit.
    EXPECT_TRUE(list.starts_with("07:00 Early A005-03-2024;\r\n09:00 Middle A105-03-2024;\r\n"));
    EXPECT_EQ(list.find("Late"), std::string::npos);
    EXPECT_TRUE(list.ends_with("15:08 Stored 5805-03-2024;\r\n 3 more events FF05-03-2024;\r\n"))
        << list.substr(list.size() - 120);

    // The next day holds only the five occurrences, all shown, in time order.
    output.clear();
    // With no stored events on 6 March, all five daily series fit, merged by time.
    BuildDayPage(6, 3, 2024, {"<!--start events-->"}, {"$TIME$ $EVENT_TITLE$;"}, {}, output, size,
                 Sources());
    EXPECT_EQ(output, LineList{"07:00 Early;\r\n09:00 Middle;\r\n20:00 Late 1;\r\n21:00 Late "
                               "2;\r\n22:00 Late 3;\r\n"});
}

}  // namespace
}  // namespace agendix
