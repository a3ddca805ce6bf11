// Occurrences of repeating events in the reminders: due like stored events, marked done by the
// alert's OK, and sent to the desktop's notifications.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/agenda/DayStore.h"
#include "core/agenda/ReminderForm.h"
#include "core/agenda/ReminderNotices.h"
#include "core/agenda/RepeatStore.h"
#include "support/ReminderFakes.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

// Seconds are always zero here.
DateTime At(int year, int month, int day, int hour, int minute) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0);
}

// Takes day, month, year, the reverse of At's order, and converts to the DayNumber used by
// occurrence Ids.
DayNumber Day(int day, int month, int year) {
    return DayNumberOf(EncodeDate(year, month, day));
}

// Saturday 12 December 2026, 09:00. Series: "Riunione" every Saturday from 5 December at 10:00
// with 90 minutes' notice; "Pillola" every day from 1 December at 09:30; "Muto" every day at
// 08:00 without a reminder.
class ReminderRepeatTest : public ::testing::Test {
  protected:
    // The series are written before DayStore and the form exist. UseRepeats is what adds
    // occurrences to the form's lists. The view gets the form pointer only after form_ is built.
    void SetUp() override {
        char pattern[] = "/tmp/agendix-reminder-repeat-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        fs::create_directories(appDir_ + "day");
        repeats_ = std::make_unique<RepeatStore>(appDir_);
        // A notice of 90 minutes before 10:00 makes the meeting due from 08:30.
        meeting_ = Add("Riunione", At(2026, 12, 5, 10, 0), RepeatFrequency::Weekly, true, 90);
        pill_ = Add("Pillola", At(2026, 12, 1, 9, 30), RepeatFrequency::Daily, true, 0);
        Add("Muto", At(2026, 12, 1, 8, 0), RepeatFrequency::Daily, false, 0);
        days_ = std::make_unique<DayStore>(appDir_);
        form_ = std::make_unique<ReminderForm>(*days_, view_, clock_, regional_);
        form_->UseRepeats(repeats_.get());
        view_.form = form_.get();
    }
    void TearDown() override { fs::remove_all(appDir_); }

    // Builds a one-hour series with the given rule. A negative id means Add refused it, and
    // problem explains why.
    SeriesId Add(const std::string& title, DateTime start, RepeatFrequency frequency, bool notify,
                 int advance) {
        RepeatingEvent series;
        series.fields.start = start;
        series.fields.end = start + 1.0 / 24;
        series.fields.title = title;
        series.fields.notify = notify;
        series.fields.advance = advance;
        series.rule.frequency = frequency;
        std::string problem;
        const SeriesId id = repeats_->Add(series, problem);
        EXPECT_GE(id, 0) << problem;
        return id;
    }

    // Keeps the record order, so comparisons also check sorting.
    std::vector<std::string> Ids(const std::vector<EventRecord>& records) const {
        std::vector<std::string> ids;
        for (const EventRecord& r : records) ids.push_back(r.Id.str());
        return ids;
    }

    std::string appDir_;
    FixedClock clock_{At(2026, 12, 12, 9, 0)};
    FixedRegionalSettings regional_;
    AnsweringReminderView view_;
    std::unique_ptr<RepeatStore> repeats_;
    std::unique_ptr<DayStore> days_;
    std::unique_ptr<ReminderForm> form_;
    // Stays -1 until SetUp assigns the Id from Add.
    SeriesId meeting_ = -1;
    SeriesId pill_ = -1;
};

TEST_F(ReminderRepeatTest, OccurrencesOfTodayAndTomorrowComeDueLikeStoredEvents) {
    // A stored event of today beside them.
    EventRecord stored;
    stored.Id.assign(MakeEventId(1, EncodeDate(2026, 12, 12)));
    stored.Start = At(2026, 12, 12, 8, 45);
    stored.End = stored.Start;
    stored.Notify = 1;
    stored.Title.assign("Dentista");
    days_->DayEvents = {stored};
    ASSERT_EQ(days_->SaveDayEvents("12-12-2026"), kDaySaved);

    // The pending list must hold today's meeting and pill, tomorrow's pill (13 December) and the
    // stored event. Only membership is checked here.
    form_->RefreshAlerts();
    const std::string meetingToday = OccurrenceId(meeting_, Day(12, 12, 2026));
    const std::string pillToday = OccurrenceId(pill_, Day(12, 12, 2026));
    const std::string pillTomorrow = OccurrenceId(pill_, Day(13, 12, 2026));
    const std::vector<std::string> pending = Ids(form_->PendingEvents());
    for (const std::string& id : {meetingToday, pillToday, pillTomorrow, stored.Id.str()})
        EXPECT_NE(std::find(pending.begin(), pending.end(), id), pending.end()) << id;

    // 09:00: the meeting's notice began at 08:30; the pill at 09:30 is not due yet; "Muto" never.
    EXPECT_EQ(Ids(form_->DueEvents()), (std::vector<std::string>{stored.Id.str(), meetingToday}));
    clock_.Set(At(2026, 12, 12, 9, 31));
    // At 09:31 the pill is due too, giving starts of 08:45, 09:30 and 10:00.
    EXPECT_EQ(Ids(form_->DueEvents()),
              (std::vector<std::string>{stored.Id.str(), pillToday, meetingToday}));  // by start

    RecordingNoticeService service;
    ReminderNotices notices(service, regional_);
    notices.Update(form_->DueEvents());
    ASSERT_EQ(service.calls.size(), 3u);
    // rfind(..., 0) == 0 is a prefix test. This recording service writes the event Id right after
    // "show ".
    EXPECT_EQ(service.calls[2].rfind("show " + meetingToday + " ", 0), 0u) << service.calls[2];
    EXPECT_NE(service.calls[2].find("Riunione"), std::string::npos) << service.calls[2];
}

TEST_F(ReminderRepeatTest, TheAlertsOkMarksTheOccurrenceDoneAndOpensIt) {
    form_->RefreshAlerts();
    // At 09:00 only the meeting is due. An OK answer marks it done and opens it.
    form_->OnTimer();
    ASSERT_EQ(view_.alerts.size(), 1u);
    // Line index 2 is the title, after the date and the notice lines.
    EXPECT_EQ(view_.alerts[0][2], "Riunione");  // after the date and the notice lines
    ASSERT_EQ(view_.opened.size(), 1u);
    EXPECT_EQ(view_.opened[0].Ref, OccurrenceId(meeting_, Day(12, 12, 2026)));
    EXPECT_EQ(view_.opened[0].Day, 12);
    EXPECT_EQ(view_.opened[0].Month, 12);
    EXPECT_EQ(view_.opened[0].Year, 2026);

    // Done in the file, this occurrence only.
    RepeatStore fresh(appDir_);
    fresh.Load();
    Occurrence today, nextWeek;
    ASSERT_TRUE(fresh.FindOccurrence(meeting_, Day(12, 12, 2026), today));
    ASSERT_TRUE(fresh.FindOccurrence(meeting_, Day(19, 12, 2026), nextWeek));
    EXPECT_TRUE(today.done);
    EXPECT_EQ(today.title, "Riunione");
    EXPECT_EQ(today.advance, 90);
    EXPECT_FALSE(nextWeek.done);

    // It does not come back; a refresh reads it done.
    form_->OnTimer();
    EXPECT_EQ(view_.alerts.size(), 1u);
    form_->RefreshAlerts();
    EXPECT_TRUE(form_->DueEvents().empty());
}

TEST_F(ReminderRepeatTest, CancelLeavesTheOccurrenceDue) {
    // A cancel answer neither opens the occurrence nor marks it done.
    view_.answerOk = false;
    form_->RefreshAlerts();
    form_->OnTimer();
    ASSERT_EQ(view_.alerts.size(), 1u);
    EXPECT_TRUE(view_.opened.empty());
    Occurrence today;
    ASSERT_TRUE(repeats_->FindOccurrence(meeting_, Day(12, 12, 2026), today));
    EXPECT_FALSE(today.done);
    EXPECT_EQ(form_->DueEvents().size(), 1u);
}

// Both changes happen after the refresh, so OnTimer must check the repeat store again rather than
// trust its earlier list.
TEST_F(ReminderRepeatTest, AnOccurrenceDeletedOrDoneSinceTheRefreshDoesNotAlert) {
    form_->RefreshAlerts();
    ASSERT_TRUE(repeats_->DeleteOccurrence(meeting_, Day(12, 12, 2026)));
    clock_.Set(At(2026, 12, 12, 9, 31));
    OccurrenceOverride done;
    done.original = Day(12, 12, 2026);
    done.fields.start = At(2026, 12, 12, 9, 30);
    done.fields.end = done.fields.start;
    done.fields.title = "Pillola";
    done.fields.notify = true;
    done.done = true;
    ASSERT_TRUE(repeats_->OverrideOccurrence(pill_, done));
    form_->OnTimer();
    EXPECT_TRUE(view_.alerts.empty());
    EXPECT_TRUE(form_->DueEvents().empty());
}

TEST_F(ReminderRepeatTest, WithoutARepeatStoreOnlyStoredEventsArePending) {
    // Without UseRepeats, and with no stored events in the day store, nothing is pending.
    ReminderForm plain(*days_, view_, clock_, regional_);
    plain.RefreshAlerts();
    EXPECT_TRUE(plain.PendingEvents().empty());
}

}  // namespace
}  // namespace agendix::testing
