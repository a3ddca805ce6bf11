// Due reminders as desktop notifications, and the snooze and open actions they offer, over a real
// event store at a fixed time.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/agenda/DayStore.h"
#include "core/agenda/ReminderForm.h"
#include "core/agenda/ReminderNotices.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

// Adds the date part and the time-of-day part into one DateTime. Seconds default to zero, and a
// test passes them only when it needs a point just past a boundary, such as 09:45:01.
DateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second);
}

EventRecord Event(const std::string& id, DateTime start, const std::string& title, int advance = 0,
                  const std::string& description = "") {
    EventRecord record;
    record.Id.assign(id);
    record.Start = start;
    // DateTime counts in days, so 1.0 / 24 makes each event one hour long.
    record.End = start + 1.0 / 24;
    // Notify set to 1 is the "Avvisami" tick that the reminder form looks for.
    record.Notify = 1;
    // Advance is minutes of notice before Start. The tests use 0, 1 and 15; values outside
    // uint16_t would wrap in this cast.
    record.Advance = static_cast<uint16_t>(advance);
    record.Title.assign(title);
    record.Description.assign(description);
    return record;
}

// The notification service's side: what was shown and withdrawn, in order.
class RecordingService final : public NoticeService {
  public:
    // Only the summary is recorded, so tests compare against "show <summary>". Withdraw records
    // the event Id.
    void Show(const Notice& notice) override { calls.push_back("show " + notice.summary); }
    void Withdraw(const std::string& event) override { calls.push_back("withdraw " + event); }
    std::vector<std::string> calls;
};

// Reports no alert already open and the main form as active, so nothing holds back an alert. It
// records alerts and open requests for the tests to inspect. SetTimer does nothing because the
// tests call OnTimer by hand.
class QuietView final : public ReminderView {
  public:
    bool AlertVisible() const override { return false; }
    bool MainIsActiveForm() const override { return true; }
    void ShowAlert(const std::vector<std::string>& lines) override { alerts.push_back(lines); }
    void RequestOpen(const AlertTarget& target) override { opened.push_back(target); }
    void SetTimer(bool, int) override {}
    std::vector<std::vector<std::string>> alerts;
    std::vector<AlertTarget> opened;
};

TEST(ReminderNotice, SaysTimeTitleDateNoticeAndDescription) {
    FixedRegionalSettings regional;
    const Notice notice =
        ReminderNotice(Event("0112-12-2026", At(2026, 12, 12, 10, 0), "Riunione", 15,
                             "  Sala 3\r\n\r\nPortare i conti\r\nTre\r\nQuattro"),
                       regional);
    EXPECT_EQ(notice.event, "0112-12-2026");
    EXPECT_EQ(notice.summary, "10:00 Riunione");
    // The description "  Sala 3\r\n\r\nPortare i conti\r\nTre\r\nQuattro" ends up trimmed, with
    // its empty line dropped and only three lines kept, so "Quattro" is missing. A blank line
    // separates it from the date and notice lines.
    EXPECT_EQ(notice.body,
              "sabato 12 dicembre 2026, 10:00\nPreavviso di 15 minuti\n\nSala 3\nPortare i "
              "conti\nTre");
    // Action ids come in this order, and they are the strings that SnoozeMinutes and OpensEvent
    // parse back.
    EXPECT_EQ(notice.actions, (std::vector<NoticeAction>{{"open", "Apri"},
                                                         {"snooze-5", "Posponi di 5 min"},
                                                         {"snooze-15", "Posponi di 15 min"}}));

    // Without advance notice or description: the date line only.
    const Notice plain =
        ReminderNotice(Event("0212-12-2026", At(2026, 12, 12, 8, 5), "Treno"), regional);
    EXPECT_EQ(plain.summary, "08:05 Treno");
    EXPECT_EQ(plain.body, "sabato 12 dicembre 2026, 08:05");
    // With an advance of 1, the notice line uses the singular "minuto".
    EXPECT_EQ(
        ReminderNotice(Event("0312-12-2026", At(2026, 12, 12, 8, 5), "Treno", 1), regional).body,
        "sabato 12 dicembre 2026, 08:05\nPreavviso di 1 minuto");
}

TEST(ReminderNotice, Actions) {
    struct Case {
        const char* action;
        std::optional<int> snooze;
        bool opens;
    };
    // "default" opens just as "open" does. "snooze-" with no number and the empty string give
    // neither a snooze nor an open.
    for (const Case& c : {Case{"open", std::nullopt, true}, Case{"default", std::nullopt, true},
                          Case{"snooze-5", 5, false}, Case{"snooze-15", 15, false},
                          Case{"snooze-", std::nullopt, false}, Case{"", std::nullopt, false}}) {
        EXPECT_EQ(SnoozeMinutes(c.action), c.snooze) << c.action;
        EXPECT_EQ(OpensEvent(c.action), c.opens) << c.action;
    }
}

// 12 December 2026, 09:00; today's archive holds a meeting at 10:00 with 15 minutes' notice and
// a train at 11:00, both with "Avvisami" ticked.
class ReminderNoticesTest : public ::testing::Test {
  protected:
    // Each test gets a fresh directory from mkdtemp. The day subdirectory must exist before
    // saving, and the events are stored before Start so the form sees them from the first check.
    void SetUp() override {
        char pattern[] = "/tmp/agendix-notices-XXXXXX";
        // mkdtemp rewrites pattern in place. An ASSERT failing in SetUp ends the test before the
        // body runs.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        fs::create_directories(appDir_ + "day");
        store_ = std::make_unique<DayStore>(appDir_);
        Store({Event("0112-12-2026", At(2026, 12, 12, 10, 0), "Riunione", 15),
               Event("0212-12-2026", At(2026, 12, 12, 11, 0), "Treno")});
        form_ = std::make_unique<ReminderForm>(*store_, view_, clock_, regional_);
        form_->Start();
    }
    // Deletes the whole temporary archive, including the saved day file.
    void TearDown() override { fs::remove_all(appDir_); }

    void Store(std::vector<EventRecord> events) {
        store_->DayEvents = std::move(events);
        // Saves under the key "12-12-2026", so all events belong to 12 December.
        ASSERT_EQ(store_->SaveDayEvents("12-12-2026"), kDaySaved);
    }
    // Stands for one timer tick: the form re-evaluates what is due, and the notices are brought in
    // line with that list.
    void Check() {
        form_->OnTimer();
        notices_.Update(form_->DueEvents());
    }
    // A moved-from vector has an unspecified state, so clear() makes sure the next call returns
    // only calls made after this one.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls = std::move(service_.calls);
        service_.calls.clear();
        return calls;
    }

    std::string appDir_;
    FixedClock clock_{At(2026, 12, 12, 9, 0)};
    FixedRegionalSettings regional_;
    QuietView view_;
    RecordingService service_;
    // Declared after service_ and regional_, so both are built before it is constructed.
    ReminderNotices notices_{service_, regional_};
    std::unique_ptr<DayStore> store_;
    // Declared after store_, so it is destroyed before the store it was given.
    std::unique_ptr<ReminderForm> form_;
};

TEST_F(ReminderNoticesTest, OneNoticeWhileDueWithdrawnWhenDone) {
    // At 09:00 nothing is due. The meeting's notice starts at 09:45 (10:00 minus 15), and the
    // train has no advance.
    Check();
    EXPECT_TRUE(Calls().empty());
    // One second past 09:45 makes the meeting due.
    clock_.Set(At(2026, 12, 12, 9, 45, 1));
    Check();
    EXPECT_EQ(Calls(), std::vector<std::string>{"show 10:00 Riunione"});
    // Every later check: the notice is out already.
    for (int i = 0; i < 3; ++i) Check();
    EXPECT_TRUE(Calls().empty());

    // The train has zero advance, so it comes due just after 11:00. The meeting is already out, so
    // only the train is shown.
    clock_.Set(At(2026, 12, 12, 11, 0, 1));
    Check();
    EXPECT_EQ(Calls(), std::vector<std::string>{"show 11:00 Treno"});

    // The editor stores the meeting as done, then refreshes the reminders.
    EventRecord done = Event("0112-12-2026", At(2026, 12, 12, 10, 0), "Riunione", 15);
    done.Done = 1;
    Store({done, Event("0212-12-2026", At(2026, 12, 12, 11, 0), "Treno")});
    // RefreshAlerts rereads the store. The done meeting leaves the due list, and Update withdraws
    // its notice by Id.
    form_->RefreshAlerts();
    notices_.Update(form_->DueEvents());
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw 0112-12-2026"});

    // A changed title replaces the text of the notice shown.
    Store({done, Event("0212-12-2026", At(2026, 12, 12, 11, 0), "Treno per Roma")});
    form_->RefreshAlerts();
    notices_.Update(form_->DueEvents());
    // Same Id with a new summary: Update shows it again instead of withdrawing it.
    EXPECT_EQ(Calls(), std::vector<std::string>{"show 11:00 Treno per Roma"});

    // Deleted: withdrawn.
    Store({done});
    form_->RefreshAlerts();
    notices_.Update(form_->DueEvents());
    // With the train gone from the store, its notice is withdrawn.
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw 0212-12-2026"});
}

TEST_F(ReminderNoticesTest, SnoozeHoldsNoticeAndAlertBackForItsMinutes) {
    // 09:50 is past the meeting's 09:45 notice time, so both the notice and the in-app alert
    // appear.
    clock_.Set(At(2026, 12, 12, 9, 50));
    Check();
    ASSERT_EQ(Calls(), std::vector<std::string>{"show 10:00 Riunione"});
    ASSERT_EQ(view_.alerts.size(), 1u);
    form_->AlertAnswered(false);

    // The snooze takes the meeting out of DueEvents, so Update withdraws the notice.
    form_->Snooze("0112-12-2026", 5);
    notices_.Update(form_->DueEvents());
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw 0112-12-2026"});

    // Neither comes back before 09:55, the skinned alert included.
    clock_.Set(At(2026, 12, 12, 9, 54, 59));
    Check();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(view_.alerts.size(), 1u);

    // Exactly 09:55:00 counts as over, so the boundary is inclusive.
    clock_.Set(At(2026, 12, 12, 9, 55, 0));
    Check();
    EXPECT_EQ(Calls(), std::vector<std::string>{"show 10:00 Riunione"});
    EXPECT_EQ(view_.alerts.size(), 2u);
    form_->AlertAnswered(false);

    // Fifteen minutes from 09:55; the other event is not held back meanwhile.
    form_->Snooze("0112-12-2026", 15);
    notices_.Update(form_->DueEvents());
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw 0112-12-2026"});
    clock_.Set(At(2026, 12, 12, 10, 9, 59));
    Check();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(view_.alerts.size(), 2u);
    clock_.Set(At(2026, 12, 12, 10, 10, 0));
    Check();
    EXPECT_EQ(Calls(), std::vector<std::string>{"show 10:00 Riunione"});
    form_->AlertAnswered(false);
    // Snoozed again at 10:10, until 10:25: at 11:00 both are due.
    form_->Snooze("0112-12-2026", 15);
    notices_.Update(form_->DueEvents());
    EXPECT_EQ(Calls(), std::vector<std::string>{"withdraw 0112-12-2026"});
    // The meeting, held until 10:25, and the train at 11:00 are both due. They are shown in start
    // order.
    clock_.Set(At(2026, 12, 12, 11, 0, 1));
    Check();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"show 10:00 Riunione", "show 11:00 Treno"}));
}

TEST_F(ReminderNoticesTest, OpenHandsTheEventToTheMainWindow) {
    // The target's day, month and year come from the stored event. A successful open also sets
    // AlertEventRef.
    EXPECT_TRUE(form_->OpenEvent("0112-12-2026"));
    ASSERT_EQ(view_.opened.size(), 1u);
    EXPECT_EQ(view_.opened[0].Day, 12);
    EXPECT_EQ(view_.opened[0].Month, 12);
    EXPECT_EQ(view_.opened[0].Year, 2026);
    EXPECT_EQ(view_.opened[0].Ref, "0112-12-2026");
    EXPECT_EQ(form_->AlertEventRef, "0112-12-2026");
    // An Id that names no day opens nothing.
    EXPECT_FALSE(form_->OpenEvent("01../../etc"));
    EXPECT_EQ(view_.opened.size(), 1u);
}

}  // namespace
}  // namespace agendix
