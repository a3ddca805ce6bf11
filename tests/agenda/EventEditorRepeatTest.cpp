// The event editor's "Repeat" row and the occurrences it opens, over a real day folder and a real
// repeat store.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EditorFormFixture.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/EventEditorForm.h"
#include "core/agenda/RepeatStore.h"
#include "core/util/DateEntry.h"
#include "support/ScopedMachineZone.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

// The same helpers as in the form tests, repeated in this file's own anonymous namespace.
int PressOk(EventEditorForm& form) {
    return form.OnOk() ? kModalOk : kModalNone;
}

void Type(EventEditorForm& form, EventField field, const std::string& text) {
    form.EnterField(field);
    form.TypeText(field, text);
    form.LeaveField(field);
}

long long Minutes(DateTime value) {
    return std::llround(value * 1440);
}

// Takes day, month, year and gives the DayNumber that repeat rules and occurrence queries use.
DayNumber Day(int day, int month, int year) {
    return DayNumberOf(EncodeDate(year, month, day));
}

class EventEditorRepeatTest : public EditorFormFixture {
  protected:
    void SetUp() override {
        EditorFormFixture::SetUp();
        days_ = std::make_unique<DayStore>(appDir_);
        repeats_ = std::make_unique<RepeatStore>(appDir_);
        form_ = std::make_unique<EventEditorForm>(*days_, view_, dialog_, regional_, clock_);
        // Gives the form the repeat store. A form without one keeps the repeat row disabled, as
        // the last test checks.
        form_->UseRepeats(repeats_.get());
        form_->RefreshAlerts = [this] { ++refreshes_; };
    }

    // "Riunione" every Friday from 7 March 2003, 9:00 to 10:00, until 28 March.
    SeriesId AddWeekly() {
        // The rule has no weekdays set, and 7 March 2003 plus whole weeks up to 28 March gives 7,
        // 14, 21 and 28 March.
        RepeatingEvent series;
        series.fields.start = day_ + 9.0 / 24;
        series.fields.end = day_ + 10.0 / 24;
        series.fields.title = "Riunione";
        series.fields.notify = true;
        series.rule.frequency = RepeatFrequency::Weekly;
        series.rule.end = RepeatEnd::Until;
        series.rule.until = Day(28, 3, 2003);
        std::string problem;
        // Add returns a negative id on failure and puts the reason in problem, which EXPECT_GE
        // prints.
        const SeriesId id = repeats_->Add(series, problem);
        EXPECT_GE(id, 0) << problem;
        return id;
    }

    // The titles of the occurrences in March 2003, as "dd title".
    std::vector<std::string> MarchTitles() {
        // A new store loaded from disk, so the titles show what was saved, not what repeats_ holds
        // in memory.
        RepeatStore fresh(appDir_);  // what the file holds
        fresh.Load();
        std::vector<std::string> titles;
        for (const Occurrence& o : fresh.OccurrencesBetween(Day(1, 3, 2003), Day(31, 3, 2003)))
            titles.push_back(ShortDateText(o.start, '/').substr(0, 2) + " " + o.title);
        return titles;
    }

    std::vector<EventRecord> EventsOf(const std::string& key) {
        DayStore store(appDir_);
        store.LoadDay(key, false, false);
        return store.DayEvents;
    }

    std::unique_ptr<DayStore> days_;
    std::unique_ptr<RepeatStore> repeats_;
    std::unique_ptr<EventEditorForm> form_;
    int refreshes_ = 0;
};

TEST_F(EventEditorRepeatTest, NewEventWithARepeatIsASeriesAndNoDayEvent) {
    view_.steps.push_back([](EventEditorForm& form) {
        EXPECT_TRUE(form.Fields().repeatEnabled);
        EXPECT_EQ(form.Fields().repeat, RepeatFrequency::None);
        Type(form, EventField::StartTime, "9.00");
        form.SetDuration(60);
        form.TypeText(EventField::Title, "Palestra");
        form.SetRepeat(RepeatFrequency::Weekly);
        Type(form, EventField::RepeatUntil, "21/3/2003");
        EXPECT_EQ(form.Fields().repeatUntil, "21/03/2003");
        return PressOk(form);
    });
    EXPECT_EQ(form_->NewEventForDate(day_), 1);
    EXPECT_EQ(refreshes_, 1);
    // A repeating event goes only to the repeat store; no day file is written for 7 March.
    EXPECT_FALSE(fs::exists(DayFile(key_)));
    EXPECT_EQ(MarchTitles(),
              (std::vector<std::string>{"07 Palestra", "14 Palestra", "21 Palestra"}));
    ASSERT_EQ(repeats_->Series().size(), 1u);
    const RepeatingEvent& series = repeats_->Series()[0];
    EXPECT_EQ(Minutes(series.fields.start), Minutes(day_) + 9 * 60);
    EXPECT_EQ(Minutes(series.fields.end), Minutes(day_) + 10 * 60);
    // weekdays 0 here, and the occurrences fall on Fridays only, like the start.
    EXPECT_EQ(series.rule.weekdays, 0);  // the start's weekday
}

TEST_F(EventEditorRepeatTest, EveryFrequencyOfTheRowGivesItsDays) {
    struct Case {
        RepeatFrequency frequency;
        std::size_t count;  // from 7 March 2003 to 31 March 2004
        DayNumber second;
        DayNumber last;
    };
    // From 7 March 2003 to 31 March 2004, inclusive. Daily: 366 days to 7 March 2004 (2004 has 29
    // February), plus 24 more, plus the first day, gives 391. Weekly: 385 days is 55 weeks, so 56
    // occurrences ending 26 March. Monthly: 13. Yearly: 2.
    const std::vector<Case> cases = {
        {RepeatFrequency::Daily, 391, Day(8, 3, 2003), Day(31, 3, 2004)},
        {RepeatFrequency::Weekly, 56, Day(14, 3, 2003), Day(26, 3, 2004)},
        {RepeatFrequency::Monthly, 13, Day(7, 4, 2003), Day(7, 3, 2004)},
        {RepeatFrequency::Yearly, 2, Day(7, 3, 2004), Day(7, 3, 2004)},
    };
    for (const Case& c : cases) {
        // Each case clears the repeat folder and gives the form a new store, so only that case's
        // series exists.
        fs::remove_all(appDir_ + "repeat");
        repeats_ = std::make_unique<RepeatStore>(appDir_);
        form_->UseRepeats(repeats_.get());
        view_.steps.push_back([&c](EventEditorForm& form) {
            form.TypeText(EventField::Title, "Anniversario");
            form.SetRepeat(c.frequency);
            return PressOk(form);
        });
        ASSERT_EQ(form_->NewEventForDate(day_), 1);
        ASSERT_EQ(repeats_->Series().size(), 1u);
        // With no until date typed, the series has no end.
        EXPECT_EQ(repeats_->Series()[0].rule.end, RepeatEnd::Forever);
        const std::vector<Occurrence> found =
            repeats_->OccurrencesBetween(Day(7, 3, 2003), Day(31, 3, 2004));
        ASSERT_EQ(found.size(), c.count) << static_cast<int>(c.frequency);
        EXPECT_EQ(found[1].day, c.second);
        EXPECT_EQ(found.back().day, c.last);
    }
}

TEST_F(EventEditorRepeatTest, AnUntilThatCannotBeUsedKeepsTheDialogOpen) {
    const std::vector<std::string> untils = {"domani", "01/03/2003"};
    for (const std::string& until : untils) {
        dialog_.texts.clear();
        view_.steps.push_back([&until](EventEditorForm& form) {
            form.TypeText(EventField::Title, "Palestra");
            form.SetRepeat(RepeatFrequency::Daily);
            // "domani" is not a date, and 1 March comes before the first occurrence; either one
            // keeps the dialog open and stores nothing.
            Type(form, EventField::RepeatUntil, until);
            EXPECT_FALSE(form.OnOk()) << until;
            return kModalCancel;
        });
        EXPECT_EQ(form_->NewEventForDate(day_), 2);
        ASSERT_EQ(dialog_.texts.size(), 1u) << until;
        EXPECT_TRUE(repeats_->Series().empty());
    }
    // The texts are cleared in each iteration, so this is the message for the 1 March date.
    EXPECT_NE(dialog_.texts[0].find("prima del primo giorno"), std::string::npos);
}

TEST_F(EventEditorRepeatTest, OkOnAnOccurrenceAsksWhetherForThisOneOrAll) {
    struct Case {
        int answer;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {kFirstButton, {"07 Riunione", "14 Spostata", "21 Riunione", "28 Riunione"}},
        {kSecondButton, {"07 Spostata", "14 Spostata", "21 Spostata", "28 Spostata"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(appDir_ + "repeat");
        repeats_ = std::make_unique<RepeatStore>(appDir_);
        form_->UseRepeats(repeats_.get());
        const SeriesId id = AddWeekly();
        dialog_.texts.clear();
        dialog_.captions.clear();
        // kFirstButton is "Solo questo" and changes only 14 March; kSecondButton is "Tutti" and
        // changes every occurrence.
        dialog_.answers = {c.answer};
        view_.steps.push_back([](EventEditorForm& form) {
            const EventEditorFields& f = form.Fields();
            EXPECT_EQ(f.startDate, "14/03/2003");
            EXPECT_EQ(f.startTime, "09:00");
            EXPECT_EQ(f.endTime, "10:00");
            EXPECT_EQ(f.title, "Riunione");
            EXPECT_EQ(f.repeat, RepeatFrequency::Weekly);
            EXPECT_EQ(f.repeatUntil, "28/03/2003");
            EXPECT_TRUE(f.deleteEnabled);
            form.TypeText(EventField::Title, "Spostata");
            return PressOk(form);
        });
        // OccurrenceId names one day of the series; editing it never writes a day file for that
        // day.
        EXPECT_EQ(form_->EditEvent(OccurrenceId(id, Day(14, 3, 2003)), false), -1);
        EXPECT_EQ(dialog_.captions, (std::vector<std::string>{"Solo questo|Tutti"}));
        EXPECT_EQ(MarchTitles(), c.titles);
        EXPECT_FALSE(fs::exists(appDir_ + "day/14-03-2003.day"));
    }
}

TEST_F(EventEditorRepeatTest, AllKeepsTheFirstDayAndTakesTheTimesOfTheDialog) {
    const SeriesId id = AddWeekly();
    dialog_.answers = {kSecondButton};
    view_.steps.push_back([](EventEditorForm& form) {
        Type(form, EventField::StartTime, "15.30");
        form.SetDuration(30);
        return PressOk(form);
    });
    // The occurrence opened is 21 March, but the series must still start on 7 March and take only
    // the times: 15:30 plus 30 minutes ends at 16:00.
    form_->EditEvent(OccurrenceId(id, Day(21, 3, 2003)), false);
    RepeatStore fresh(appDir_);
    fresh.Load();
    ASSERT_EQ(fresh.Series().size(), 1u);
    EXPECT_EQ(fresh.Series()[0].rule.start, Day(7, 3, 2003));
    EXPECT_EQ(Minutes(fresh.Series()[0].fields.start), Minutes(day_) + 15 * 60 + 30);
    EXPECT_EQ(Minutes(fresh.Series()[0].fields.end), Minutes(day_) + 16 * 60);
    // A change for all leaves no per-day changes behind.
    EXPECT_TRUE(fresh.Series()[0].overrides.empty());
}

// A series of another zone, edited for all from an occurrence of the weeks when New York has
// changed its clocks and Rome not yet (09:00 there is 14:00 here, 15:00 the other weeks): the
// dialog's unchanged 14:00 is still 09:00 New York time, and the series stays there.
TEST_F(EventEditorRepeatTest, AllOnASeriesOfAnotherZoneKeepsItsTimeThere) {
    ScopedMachineZone rome("Europe/Rome");
    RepeatingEvent series;
    series.fields.start = EncodeDate(2024, 3, 7) + 15.0 / 24;
    series.fields.end = EncodeDate(2024, 3, 7) + 16.0 / 24;
    series.fields.title = "Call";
    series.zone = "America/New_York";
    series.zoneStart = EncodeDate(2024, 3, 7) + 9.0 / 24;
    series.rule.frequency = RepeatFrequency::Weekly;
    std::string problem;
    const SeriesId id = repeats_->Add(series, problem);
    ASSERT_GE(id, 0) << problem;
    dialog_.answers = {kSecondButton};
    view_.steps.push_back([](EventEditorForm& form) {
        EXPECT_EQ(form.Fields().startTime, "14:00");
        form.TypeText(EventField::Title, "Call (agenda)");
        return PressOk(form);
    });
    form_->EditEvent(OccurrenceId(id, Day(14, 3, 2024)), false);
    RepeatStore fresh(appDir_);
    fresh.Load();
    std::vector<long long> starts;
    for (const Occurrence& o : fresh.OccurrencesBetween(Day(7, 3, 2024), Day(4, 4, 2024)))
        starts.push_back(Minutes(o.start) - Minutes(DateOf(o.start)));
    EXPECT_EQ(starts, (std::vector<long long>{15 * 60, 14 * 60, 14 * 60, 14 * 60, 15 * 60}));
    EXPECT_EQ(fresh.Series()[0].fields.title, "Call (agenda)");
}

TEST_F(EventEditorRepeatTest, ChangingTheRowIsForAllWithoutAsking) {
    const SeriesId id = AddWeekly();
    view_.steps.push_back([](EventEditorForm& form) {
        // The until date belongs to the whole series, so no question is asked: until 14 March
        // leaves 7 and 14.
        Type(form, EventField::RepeatUntil, "14/03/2003");
        return PressOk(form);
    });
    form_->EditEvent(OccurrenceId(id, Day(14, 3, 2003)), false);
    EXPECT_TRUE(dialog_.texts.empty());
    EXPECT_EQ(MarchTitles(), (std::vector<std::string>{"07 Riunione", "14 Riunione"}));
}

TEST_F(EventEditorRepeatTest, DeleteOnAnOccurrenceAsksWhetherForThisOneOrAll) {
    struct Case {
        int answer;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {kFirstButton, {"07 Riunione", "21 Riunione", "28 Riunione"}},
        {kSecondButton, {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(appDir_ + "repeat");
        repeats_ = std::make_unique<RepeatStore>(appDir_);
        form_->UseRepeats(repeats_.get());
        const SeriesId id = AddWeekly();
        dialog_.captions.clear();
        dialog_.answers = {c.answer};
        view_.steps.push_back([](EventEditorForm&) { return kModalAbort; });
        form_->EditEvent(OccurrenceId(id, Day(14, 3, 2003)), false);
        EXPECT_EQ(dialog_.captions, (std::vector<std::string>{"Solo questo|Tutti"}));
        EXPECT_EQ(MarchTitles(), c.titles);
    }
}

// Escape, closing the question or its "Cancel" change nothing: the editor shows again with what
// was typed, and its own Cancel then leaves the series as it was.
TEST_F(EventEditorRepeatTest, CancellingTheScopeQuestionChangesNothing) {
    const std::vector<std::string> all = {"07 Riunione", "14 Riunione", "21 Riunione",
                                          "28 Riunione"};
    for (const bool deleting : {true, false}) {
        fs::remove_all(appDir_ + "repeat");
        repeats_ = std::make_unique<RepeatStore>(appDir_);
        form_->UseRepeats(repeats_.get());
        const SeriesId id = AddWeekly();
        dialog_.questions.clear();
        // kCancelled stands for Escape, closing the question, or its "Annulla" button.
        dialog_.answers = {kCancelled};
        view_.steps.push_back([deleting](EventEditorForm& form) {
            form.TypeText(EventField::Title, "Spostata");
            return deleting ? kModalAbort : PressOk(form);
        });
        view_.steps.push_back([](EventEditorForm& form) {
            EXPECT_EQ(form.Fields().title, "Spostata");
            return kModalCancel;
        });
        form_->EditEvent(OccurrenceId(id, Day(14, 3, 2003)), false);
        EXPECT_EQ(view_.shows, deleting ? 2 : 4);
        ASSERT_EQ(dialog_.questions.size(), 1u);
        const Question& asked = dialog_.questions[0];
        EXPECT_EQ(asked.cancel, "Annulla");
        // Enter deletes nothing; on a change it keeps to the one occurrence.
        EXPECT_EQ(asked.enterGives, deleting ? kCancelled : kFirstButton);
        EXPECT_EQ(MarchTitles(), all);
        EXPECT_EQ(refreshes_, 0);
    }
}

// "Clear" on a day with occurrences says they are only skipped there, and skips them: the series
// keeps its other days; the day's own events go.
TEST_F(EventEditorRepeatTest, ClearingADaySkipsItsOccurrencesAndSaysSo) {
    AddWeekly();
    // The ref has two leading characters and then the day key. 14 March has only the occurrence,
    // so the question says it will only be skipped.
    EXPECT_EQ(form_->ClearDayQuestion("xx14-03-2003"),
              "Questo giorno contiene solo ripetizioni di eventi periodici.\nSaltarle in questo "
              "giorno? Gli eventi periodici restano negli altri giorni.");
    // ClearDay returns 0 here, skips 14 March in the series and runs one refresh.
    EXPECT_EQ(form_->ClearDay("xx14-03-2003"), 0);
    EXPECT_EQ(MarchTitles(),
              (std::vector<std::string>{"07 Riunione", "21 Riunione", "28 Riunione"}));
    EXPECT_EQ(refreshes_, 1);

    // 7 March now has its own event and an occurrence, which gives the combined question. Clearing
    // removes the day events and skips 7 March in the series.
    StoreDay({Event(1, 8, 1, "Colazione")});  // 7 March: its own event and an occurrence
    EXPECT_EQ(form_->ClearDayQuestion("xx" + key_),
              "Cancellare gli eventi di questo giorno?\nGli eventi periodici vengono solo saltati "
              "in questo giorno; restano negli altri giorni.");
    form_->ClearDay("xx" + key_);
    EXPECT_TRUE(EventsOf(key_).empty());
    EXPECT_EQ(MarchTitles(), (std::vector<std::string>{"21 Riunione", "28 Riunione"}));

    // A day without occurrences has the plain question.
    EXPECT_EQ(form_->ClearDayQuestion("xx08-03-2003"), "");
    EXPECT_TRUE(dialog_.texts.empty());
}

TEST_F(EventEditorRepeatTest, RepeatNoneTurnsTheSeriesIntoThePlainEventOpened) {
    const SeriesId id = AddWeekly();
    view_.steps.push_back([](EventEditorForm& form) {
        // Repeat None on an occurrence takes no question: the whole series goes and the event is
        // stored as a plain one on the day opened, 21 March at 09:00.
        form.SetRepeat(RepeatFrequency::None);
        form.TypeText(EventField::Title, "Ultima riunione");
        return PressOk(form);
    });
    form_->EditEvent(OccurrenceId(id, Day(21, 3, 2003)), false);
    EXPECT_TRUE(dialog_.texts.empty());
    EXPECT_TRUE(MarchTitles().empty());
    const std::vector<EventRecord> events = EventsOf("21-03-2003");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Title.str(), "Ultima riunione");
    EXPECT_EQ(Minutes(events[0].Start), Minutes(EncodeDate(2003, 3, 21)) + 9 * 60);
    EXPECT_EQ(refreshes_, 1);
}

TEST_F(EventEditorRepeatTest, APlainEventGivenARepeatMovesToTheRepeatStore) {
    StoreDay({Event(1, 8, 1, "Colazione"), Event(2, 9, 1, "Riunione")});
    view_.steps.push_back([](EventEditorForm& form) {
        EXPECT_EQ(form.Fields().repeat, RepeatFrequency::None);
        // A plain event given a repeat leaves its day file and becomes a series. Its CR LF breaks
        // become LF, and the final one is dropped.
        form.SetRepeat(RepeatFrequency::Weekly);
        Type(form, EventField::RepeatUntil, "21/03/2003");
        return PressOk(form);
    });
    form_->EditEvent("02" + key_, false);
    const std::vector<EventRecord> left = EventsOf(key_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Title.str(), "Colazione");
    EXPECT_EQ(MarchTitles(),
              (std::vector<std::string>{"07 Riunione", "14 Riunione", "21 Riunione"}));
    EXPECT_EQ(repeats_->Series()[0].fields.description, "Portare i documenti\n  rientro");
}

TEST_F(EventEditorRepeatTest, WithoutARepeatStoreTheRowIsDisabled) {
    DayStore days(appDir_);
    // This form is never given a repeat store, so the row is disabled, SetRepeat is ignored and
    // the event is stored as a plain day event.
    EventEditorForm plain(days, view_, dialog_, regional_, clock_);
    view_.steps.push_back([](EventEditorForm& form) {
        EXPECT_FALSE(form.Fields().repeatEnabled);
        form.SetRepeat(RepeatFrequency::Daily);
        EXPECT_EQ(form.Fields().repeat, RepeatFrequency::None);
        form.TypeText(EventField::Title, "Dentista");
        return PressOk(form);
    });
    EXPECT_EQ(plain.NewEventForDate(day_), 1);
    EXPECT_EQ(EventsOf(key_).size(), 1u);
}

}  // namespace
}  // namespace agendix::testing
