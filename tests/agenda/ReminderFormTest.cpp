/*
 * Tests the reminder form, which watches the events of today and tomorrow and raises an alert for
 * each one that is due, along with the due rule, the alert text and the key guard of the alert
 * buttons. The fixture stores day archives in a temporary program folder under a fixed clock and
 * drives the form through Start, OnTimer, RefreshAlerts and AlertAnswered. A scripted view records
 * each alert shown, each open request and the timer state. Two lock helpers hold a day file
 * exclusively, one from a child process and one from this process, so the tests can check that a
 * locked day waits while other days still alert.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agenda/DayStore.h"
#include "core/agenda/ReminderForm.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

// A moment is a date plus a time of day; seconds default to zero, so the boundary cases can sit
// one second either side of a due time.
DateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second);
}

// Builds an event one hour long (1/24 of a day) with Notify set; the advance is in minutes, as the
// due-rule cases show.
EventRecord Event(const std::string& id, DateTime start, const std::string& title, int advance = 0,
                  const std::string& description = "") {
    EventRecord record;
    record.Id.assign(id);
    record.Start = start;
    record.End = start + 1.0 / 24;
    record.Notify = 1;
    record.Advance = static_cast<uint16_t>(advance);
    record.Title.assign(title);
    record.Description.assign(description);
    return record;
}

// Another program holding a file as `flock -x FILE` does: a child process with the exclusive
// lock, until Release.
class LockingProcess {
  public:
    // Two pipes carry the handshake. The child writes '1' once it holds the lock, or '0' if open
    // or flock failed, then blocks reading the release pipe until the parent closes its end. The
    // constructor waits for that byte, so Held is settled before the test goes on, and it stays
    // false if no pipe could be made.
    explicit LockingProcess(const std::string& path) {
        int locked[2], release[2];
        if (pipe(locked) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(locked[0]);
            close(release[1]);
            const int fd = open(path.c_str(), O_RDWR);
            char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
            // _exit leaves the process without running exit handlers or destructors in the child's
            // copy of the test program.
            if (write(locked[1], &ok, 1) != 1) _exit(1);
            char any;
            while (read(release[0], &any, 1) > 0) {
            }
            _exit(0);
        }
        close(locked[1]);
        close(release[0]);
        release_ = release[1];
        char ok = '0';
        held_ = read(locked[0], &ok, 1) == 1 && ok == '1';
        close(locked[0]);
    }
    ~LockingProcess() { Release(); }
    bool Held() const { return held_; }
    // Closing the write end makes the child's read return 0, so it exits; waitpid waits for that
    // exit, after which the child no longer holds the lock. A second call does nothing, because
    // both fields are reset.
    void Release() {
        if (release_ >= 0) close(release_);
        release_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
        held_ = false;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// The same in this process: an exclusive lock on an open file description of its own.
class LockedFile {
  public:
    // Its own open gives its own open file description, so this flock conflicts with the store's
    // descriptors even within this process. LOCK_NB makes a refused lock leave Held false instead
    // of waiting.
    explicit LockedFile(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) Release();
    }
    ~LockedFile() { Release(); }
    bool Held() const { return fd_ >= 0; }
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// The alert window and the main window as the check sees them.
class ScriptedReminderView final : public ReminderView {
  public:
    bool AlertVisible() const override { return visible; }
    bool MainIsActiveForm() const override { return mainActive; }
    // Records the lines and whether the timer was on at that moment; with answerAtOnce it answers
    // inside the call, otherwise the test calls AlertAnswered itself.
    void ShowAlert(const std::vector<std::string>& lines) override {
        shown.push_back(lines);
        timerOnWhileShown.push_back(timerEnabled);
        // The user answers at once unless the test answers itself.
        if (form && answerAtOnce) form->AlertAnswered(answerOk);
    }
    void RequestOpen(const AlertTarget& target) override { requests.push_back(target); }
    void SetTimer(bool enabled, int milliseconds) override {
        timerEnabled = enabled;
        timerInterval = milliseconds;
    }

    bool visible = false;
    bool mainActive = true;
    bool answerOk = false;
    bool answerAtOnce = true;
    // Needed for an immediate answer; SetUp links it to the fixture's form.
    ReminderForm* form = nullptr;
    bool timerEnabled = false;
    int timerInterval = 0;
    std::vector<std::vector<std::string>> shown;
    std::vector<bool> timerOnWhileShown;
    std::vector<AlertTarget> requests;
};

// 12 December 2026 (a Saturday), 09:00, with a program folder holding no day yet.
class ReminderFormTest : public ::testing::Test {
  protected:
    // mkdtemp gives each test a unique folder; the form is built on the fixture's store, view,
    // clock and regional settings, and the view is linked back so it can answer.
    void SetUp() override {
        char pattern[] = "/tmp/agendix-reminder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        fs::create_directories(appDir_ + "day");
        store_ = std::make_unique<DayStore>(appDir_);
        form_ = std::make_unique<ReminderForm>(*store_, view_, clock_, regional_);
        view_.form = form_.get();
    }
    void TearDown() override { fs::remove_all(appDir_); }

    // Replaces DayEvents and saves the whole day through the same store the form uses.
    void Store(int day, int month, int year, std::vector<EventRecord> events) {
        store_->DayEvents = std::move(events);
        ASSERT_EQ(store_->SaveDayEvents(DayKey(day, month, year)), kDaySaved);
    }

    std::string DayPath(const std::string& key) const { return appDir_ + "day/" + key + ".day"; }

    std::vector<std::string> PendingIds() const {
        std::vector<std::string> ids;
        for (const EventRecord& r : form_->PendingEvents()) ids.push_back(r.Id.str());
        return ids;
    }

    std::vector<std::string> ShownTitles() const {
        std::vector<std::string> titles;
        for (const auto& lines : view_.shown) {
            // The title follows the date line and the optional advance line.
            titles.push_back(lines.size() > 2 && lines[1].starts_with("Preavviso") ? lines[2]
                                                                                   : lines[1]);
        }
        return titles;
    }

    std::string appDir_;
    FixedClock clock_{At(2026, 12, 12, 9, 0)};
    FixedRegionalSettings regional_;
    ScriptedReminderView view_;
    std::unique_ptr<DayStore> store_;
    std::unique_ptr<ReminderForm> form_;
};

// An event is due once now is past its start less the advance: for 10:00 less 15 minutes that is
// 09:45, so 09:44:59 is not due and 09:45:01 is. Notify 0 or Done 1 is never due, and 1440 minutes
// before 10:00 on the 12th is 10:00 on the 11th.
TEST(ReminderRules, DueWhenStartLessAdvanceIsStrictlyEarlier) {
    struct Case {
        const char* what;
        int advance;
        uint8_t notify, done;
        DateTime now;
        bool due;
    };
    const DateTime start = At(2026, 12, 12, 10, 0);
    const Case cases[] = {
        {"15 minutes ahead, just before 09:45", 15, 1, 0, At(2026, 12, 12, 9, 44, 59), false},
        {"15 minutes ahead, just after 09:45", 15, 1, 0, At(2026, 12, 12, 9, 45, 1), true},
        {"no advance, just before 10:00", 0, 1, 0, At(2026, 12, 12, 9, 59, 59), false},
        {"no advance, just after 10:00", 0, 1, 0, At(2026, 12, 12, 10, 0, 1), true},
        {"long past stays due", 0, 1, 0, At(2026, 12, 13, 22, 0), true},
        {"Avvisami unticked", 15, 0, 0, At(2026, 12, 12, 11, 0), false},
        {"Effettuato ticked", 15, 1, 1, At(2026, 12, 12, 11, 0), false},
        {"a day of advance notice", 1440, 1, 0, At(2026, 12, 11, 10, 0, 1), true},
    };
    for (const Case& c : cases) {
        EventRecord record = Event("0112-12-2026", start, "Riunione", c.advance);
        record.Notify = c.notify;
        record.Done = c.done;
        EXPECT_EQ(IsEventDue(record, c.now), c.due) << c.what;
    }
}

TEST(ReminderRules, AlertLinesOfAnEventWithoutDescription) {
    FixedRegionalSettings regional;
    const EventRecord record = Event("0112-12-2026", At(2026, 12, 12, 10, 0), "Riunione", 15);
    // The date line uses the regional day and month names, and the advance line follows only when
    // there is an advance.
    EXPECT_EQ(AlertLines(record, regional),
              (std::vector<std::string>{"sabato 12 dicembre 2026, ore 10:00",
                                        "Preavviso: 15 minuti", "Riunione"}));
}

TEST(ReminderRules, AlertLinesWithDescriptionAndNoAdvance) {
    FixedRegionalSettings regional;
    const EventRecord record = Event("0213-12-2026", At(2026, 12, 13, 9, 5), "Dentista", 0,
                                     "Studio Rossi\r\nportare la tessera\r\n\r\nfine\r\n");
    // A description adds a line of 57 underscores and then one line per CR LF line; empty inner
    // lines are kept, and the final break makes no empty last line.
    EXPECT_EQ(AlertLines(record, regional),
              (std::vector<std::string>{"domenica 13 dicembre 2026, ore 09:05", "Dentista",
                                        std::string(57, '_'), "Studio Rossi", "portare la tessera",
                                        "", "fine"}));
}

TEST(ReminderRules, BlankOrZeroedDescriptionGivesNoSeparator) {
    FixedRegionalSettings regional;
    EventRecord record = Event("0112-12-2026", At(2026, 12, 12, 10, 0), "Riunione");
    record.Description.assign("   ");
    // A description of spaces only gives just the date line and the title.
    EXPECT_EQ(AlertLines(record, regional).size(), 2u);
    record.Description.clear();  // NUL bytes, as a record from another writer may hold
    EXPECT_EQ(AlertLines(record, regional).size(), 2u);
}

// Only today and tomorrow are read, so the 14th is left out. Pending events are ordered by day and
// then start, whatever their order in the file, and the timer starts at 60000 ms.
TEST_F(ReminderFormTest, CreationLoadsTodayAndTomorrowInDayOrderAndStartsTheSlowTimer) {
    Store(13, 12, 2026, {Event("0113-12-2026", At(2026, 12, 13, 8, 0), "Domani")});
    Store(12, 12, 2026,
          {Event("0212-12-2026", At(2026, 12, 12, 18, 0), "Sera"),
           Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Mattina")});
    Store(14, 12, 2026, {Event("0114-12-2026", At(2026, 12, 14, 8, 0), "Dopodomani")});

    form_->Start();

    std::vector<std::string> ids;
    for (const EventRecord& r : form_->PendingEvents()) ids.push_back(r.Id.str());
    EXPECT_EQ(ids, (std::vector<std::string>{"0112-12-2026", "0212-12-2026", "0113-12-2026"}));
    EXPECT_TRUE(view_.timerEnabled);
    EXPECT_EQ(view_.timerInterval, 60000);
}

// The interval drops from 60000 to 5000 ms only at a check that finds the main window active and
// no alert visible.
TEST_F(ReminderFormTest, TimerTurnsFastOnlyAtTheFirstCheckThatFindsTheMainWindowActive) {
    form_->Start();

    view_.mainActive = false;  // an editor is open
    form_->OnTimer();
    EXPECT_EQ(view_.timerInterval, 60000);

    view_.mainActive = true;
    view_.visible = true;
    form_->OnTimer();
    EXPECT_EQ(view_.timerInterval, 60000);

    view_.visible = false;
    form_->OnTimer();
    EXPECT_EQ(view_.timerInterval, 5000);
    EXPECT_TRUE(view_.timerEnabled);
    EXPECT_TRUE(view_.shown.empty());
}

// At 09:44 nothing is due. At 09:45:30 the alert shows with the timer off, and accepting it asks
// to open the event's day and ref, keeps the ref in AlertEventRef and turns the 5000 ms timer back
// on.
TEST_F(ReminderFormTest, AcceptedAlertHandsTheEventOverWithTheTimerOffWhileShown) {
    Store(12, 12, 2026, {Event("0312-12-2026", At(2026, 12, 12, 10, 0), "Riunione", 15)});
    form_->Start();

    clock_.Set(At(2026, 12, 12, 9, 44));
    form_->OnTimer();
    EXPECT_TRUE(view_.shown.empty());

    clock_.Set(At(2026, 12, 12, 9, 45, 30));
    view_.answerOk = true;
    form_->OnTimer();
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_EQ(view_.shown[0][0], "sabato 12 dicembre 2026, ore 10:00");
    EXPECT_EQ(view_.timerOnWhileShown, std::vector<bool>{false});
    ASSERT_EQ(view_.requests.size(), 1u);
    EXPECT_EQ(view_.requests[0].Day, 12);
    EXPECT_EQ(view_.requests[0].Month, 12);
    EXPECT_EQ(view_.requests[0].Year, 2026);
    EXPECT_EQ(view_.requests[0].Ref, "0312-12-2026");
    EXPECT_EQ(form_->AlertEventRef, "0312-12-2026");
    EXPECT_TRUE(view_.timerEnabled);
    EXPECT_EQ(view_.timerInterval, 5000);
}

// A dismissed alert hands nothing over, and the event is due again at the next check; only Done
// saved on disk followed by RefreshAlerts stops it.
TEST_F(ReminderFormTest, DismissedAlertComesBackAtTheNextCheckAndStopsOnceDone) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
    form_->Start();
    view_.answerOk = false;
    form_->OnTimer();
    form_->OnTimer();
    EXPECT_EQ(view_.shown.size(), 2u);
    EXPECT_TRUE(view_.requests.empty());

    // The event editor stores it done and asks for a rebuild.
    store_->LoadDay("12-12-2026", false, false);
    store_->DayEvents[0].Done = 1;
    ASSERT_EQ(store_->SaveDayEvents("12-12-2026"), kDaySaved);
    form_->RefreshAlerts();
    form_->OnTimer();
    EXPECT_EQ(view_.shown.size(), 2u);
}

// The alert stays on the screen without holding up the program: no check runs and the timer is
// off until it is answered; an answer that comes late, or twice, hands over nothing more.
TEST_F(ReminderFormTest, ShownAlertWaitsForItsAnswerWithTheTimerOff) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
    form_->Start();
    view_.answerAtOnce = false;
    form_->OnTimer();
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_TRUE(form_->AlertShown());
    EXPECT_FALSE(view_.timerEnabled);
    form_->OnTimer();  // a tick that came all the same
    EXPECT_EQ(view_.shown.size(), 1u);

    form_->AlertAnswered(false);  // Annulla, or withdrawn for another window
    EXPECT_FALSE(form_->AlertShown());
    EXPECT_TRUE(view_.timerEnabled);
    EXPECT_EQ(view_.timerInterval, 5000);
    EXPECT_TRUE(view_.requests.empty());

    form_->OnTimer();  // still due: back again
    ASSERT_EQ(view_.shown.size(), 2u);
    form_->AlertAnswered(true);
    form_->AlertAnswered(true);
    ASSERT_EQ(view_.requests.size(), 1u);
    EXPECT_EQ(view_.requests[0].Ref, "0112-12-2026");
}

// Keys count only from 1000 after the last Restart: shown at 50000, 50999 is refused and 51000
// accepted; a Restart at 58000 moves the boundary to 59000.
TEST(ReminderRules, AlertButtonsTakeKeysOnlyAfterTheGuardTime) {
    AlertKeyGuard guard;
    guard.Restart(50000);  // shown
    struct Case {
        long long at;
        bool accepts;
    };
    for (const Case& c : {Case{50000, false}, Case{50400, false}, Case{50999, false},
                          Case{51000, true}, Case{58000, true}}) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(guard.AcceptsKeys(c.at), c.accepts);
    }
    guard.Restart(58000);  // the keyboard came to it later
    EXPECT_FALSE(guard.AcceptsKeys(58500));
    EXPECT_TRUE(guard.AcceptsKeys(59000));
}

// A check with nothing due loads no day into the shared store, so the DayEvents held there stay as
// they were.
TEST_F(ReminderFormTest, CheckWithoutDueEventLeavesTheLoadedDayAlone) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 18, 0), "Sera")});
    form_->Start();
    // The editor's loaded day stands for "no file was read".
    store_->DayEvents = {Event("0920-01-2027", At(2027, 1, 20, 9, 0), "Caricato")};
    for (int k = 0; k < 3; ++k) form_->OnTimer();
    ASSERT_EQ(store_->DayEvents.size(), 1u);
    EXPECT_EQ(store_->DayEvents[0].Title.str(), "Caricato");
}

TEST_F(ReminderFormTest, NoAlertWhileAnotherWindowIsActive) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
    form_->Start();
    view_.mainActive = false;
    for (int k = 0; k < 3; ++k) form_->OnTimer();
    EXPECT_TRUE(view_.shown.empty());
}

// Both 08:00 events of the 12th come before the 13th's event, and Alfa comes before Zeta at the
// same start. The 13th's event at 00:10, less 1000 minutes, was due from 07:30 on the 12th, yet it
// shows only after both events of the 12th are done.
TEST_F(ReminderFormTest, TwoDueEventsComeOneAfterTheOtherInDayStartAndTitleOrder) {
    Store(12, 12, 2026,
          {Event("0212-12-2026", At(2026, 12, 12, 8, 0), "Zeta"),
           Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Alfa")});
    Store(13, 12, 2026, {Event("0113-12-2026", At(2026, 12, 13, 0, 10), "Presto", 1000)});
    form_->Start();
    EXPECT_EQ(form_->FindDueEvent(), "0112-12-2026");
    form_->OnTimer();
    form_->OnTimer();

    for (const char* done : {"0112-12-2026", "0212-12-2026"}) {
        store_->LoadDay("12-12-2026", false, false);
        for (EventRecord& r : store_->DayEvents)
            if (r.Id.view() == done) r.Done = 1;
        ASSERT_EQ(store_->SaveDayEvents("12-12-2026"), kDaySaved);
        form_->RefreshAlerts();
        form_->OnTimer();
    }
    EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"Alfa", "Alfa", "Zeta", "Presto"}));
}

// 00:10 on the 13th less 30 minutes is 23:40 on the 12th, so nothing is due one second before and
// tomorrow's event one second after.
TEST_F(ReminderFormTest, TomorrowJustAfterMidnightIsDueLateToday) {
    Store(13, 12, 2026, {Event("0113-12-2026", At(2026, 12, 13, 0, 10), "Treno", 30)});
    clock_.Set(At(2026, 12, 12, 20, 0));
    form_->Start();
    clock_.Set(At(2026, 12, 12, 23, 39, 59));
    EXPECT_EQ(form_->FindDueEvent(), "");
    clock_.Set(At(2026, 12, 12, 23, 40, 1));
    EXPECT_EQ(form_->FindDueEvent(), "0113-12-2026");
}

TEST_F(ReminderFormTest, PassingMidnightReadsTheNewTomorrow) {
    // Made on the 12th: the 14th is not among the pending days yet.
    form_->Start();
    // At 23:41 on the 13th the 14th has become tomorrow, and a check reads it without
    // RefreshAlerts; its 00:10 less 30 minutes made it due from 23:40.
    Store(14, 12, 2026, {Event("0114-12-2026", At(2026, 12, 14, 0, 10), "Volo", 30)});
    clock_.Set(At(2026, 12, 13, 23, 41));
    form_->OnTimer();
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"Volo"});
}

// The deleted day's pending event is not found on disk, so it neither alerts nor keeps the 13th's
// event, due from 23:40, from being shown.
TEST_F(ReminderFormTest, DayEmptiedFromAPageNeitherAlertsNorHidesLaterAlerts) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Cancellato")});
    Store(13, 12, 2026, {Event("0113-12-2026", At(2026, 12, 13, 0, 10), "Treno", 30)});
    form_->Start();
    store_->DeleteDayEvents("xx12-12-2026");  // no rebuild follows a deletion from a page

    clock_.Set(At(2026, 12, 12, 10, 0));
    form_->OnTimer();
    EXPECT_TRUE(view_.shown.empty());

    clock_.Set(At(2026, 12, 12, 23, 45));
    form_->OnTimer();
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"Treno"});
}

// The event is read again from its day file before it shows, and there Notify is 0, so neither the
// check nor FindDueEvent reports it.
TEST_F(ReminderFormTest, EventChangedOnDiskSinceTheRebuildIsNotShown) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
    form_->Start();
    store_->LoadDay("12-12-2026", false, false);
    store_->DayEvents[0].Notify = 0;
    ASSERT_EQ(store_->SaveDayEvents("12-12-2026"), kDaySaved);

    form_->OnTimer();
    EXPECT_TRUE(view_.shown.empty());
    EXPECT_EQ(form_->FindDueEvent(), "");
}

// The id after its first two characters is not a day key, so it is skipped without building a path
// from it, and the next event of the day still alerts.
TEST_F(ReminderFormTest, IdThatIsNoDayKeyNeverNamesAFile) {
    Store(12, 12, 2026,
          {Event("01../../../x", At(2026, 12, 12, 7, 0), "Strano"),
           Event("0212-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
    form_->Start();
    form_->OnTimer();
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"Riunione"});
    EXPECT_FALSE(fs::exists(appDir_ + "x.day"));
}

// 200 bytes that cannot be decoded throw nothing at Start; only the 13th's event is pending, due
// from 07:30 on the 12th, and the damaged file is not rewritten.
TEST_F(ReminderFormTest, DamagedDayArchiveLeavesTheOtherDayAlerting) {
    Store(13, 12, 2026, {Event("0113-12-2026", At(2026, 12, 13, 0, 10), "Treno", 1000)});
    {
        std::ofstream damaged(appDir_ + "day/12-12-2026.day", std::ios::binary);
        damaged << std::string(200, 'z');
    }
    ASSERT_NO_THROW(form_->Start());
    EXPECT_EQ(form_->PendingEvents().size(), 1u);
    form_->OnTimer();
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"Treno"});
    // The damaged file is left as it was.
    EXPECT_EQ(fs::file_size(appDir_ + "day/12-12-2026.day"), 200u);
}

// While another process holds the lock, the due event is neither shown nor dropped from the
// pending list; the first check after release shows it.
TEST_F(ReminderFormTest, DueEventOfADayLockedByAnotherProgramWaitsForTheLockAndIsShownThen) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
    form_->Start();
    LockingProcess other(DayPath("12-12-2026"));
    ASSERT_TRUE(other.Held());

    for (int k = 0; k < 3; ++k) form_->OnTimer();
    EXPECT_TRUE(view_.shown.empty());
    EXPECT_EQ(PendingIds(), std::vector<std::string>{"0112-12-2026"});

    other.Release();
    form_->OnTimer();
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"Riunione"});
}

// A lock held in this process blocks the 12th in the same way, while the 13th's event still
// alerts; the 12th alerts at the first check after release.
TEST_F(ReminderFormTest, LockedDayHoldsUpNoOtherDayAndAlertsOnceFree) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
    Store(13, 12, 2026, {Event("0113-12-2026", At(2026, 12, 13, 0, 10), "Treno", 1000)});
    form_->Start();
    LockedFile today(DayPath("12-12-2026"));
    ASSERT_TRUE(today.Held());

    form_->OnTimer();
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"Treno"});
    today.Release();
    form_->OnTimer();
    EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"Treno", "Riunione"}));
}

// Locked when Start first builds the list, the day has no pending events; locked at a later
// rebuild, the event found earlier stays pending. In both cases the first check after release
// reads the day and shows it.
TEST_F(ReminderFormTest, DayLockedWhileTheListIsBuiltIsReadAtALaterCheck) {
    struct Case {
        const char* what;
        bool lockedAtCreation;  // else locked at a later rebuild (the editor stored another day)
        std::vector<std::string> pendingWhileLocked;
    };
    const Case cases[] = {
        {"locked at start-up", true, {}},
        {"locked at a rebuild", false, {"0112-12-2026"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        view_ = ScriptedReminderView();
        Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
        if (!c.lockedAtCreation) form_->Start();
        LockedFile today(DayPath("12-12-2026"));
        ASSERT_TRUE(today.Held());
        if (c.lockedAtCreation)
            form_->Start();
        else
            form_->RefreshAlerts();
        EXPECT_EQ(PendingIds(), c.pendingWhileLocked);
        form_->OnTimer();
        EXPECT_TRUE(view_.shown.empty());

        today.Release();
        form_->OnTimer();
        EXPECT_EQ(ShownTitles(), std::vector<std::string>{"Riunione"});
        EXPECT_EQ(PendingIds(), std::vector<std::string>{"0112-12-2026"});
    }
}

// The 12th's 23:50 event falls due while an editor is open, and it still shows after midnight and
// a rebuild, when the 12th is no longer today; once stored Done it shows no more.
TEST_F(ReminderFormTest, AlertNotSeenThroughBeforeMidnightStillComesAfterIt) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 23, 50), "Tardi")});
    clock_.Set(At(2026, 12, 12, 23, 0));
    form_->Start();
    clock_.Set(At(2026, 12, 12, 23, 55));
    view_.mainActive = false;  // an editor stays open across midnight
    form_->OnTimer();
    clock_.Set(At(2026, 12, 13, 0, 5));
    view_.mainActive = true;
    form_->RefreshAlerts();  // the editor stored an event of another day
    form_->OnTimer();
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"Tardi"});

    // Once done it goes for good.
    store_->LoadDay("12-12-2026", false, false);
    store_->DayEvents[0].Done = 1;
    ASSERT_EQ(store_->SaveDayEvents("12-12-2026"), kDaySaved);
    form_->RefreshAlerts();
    form_->OnTimer();
    form_->OnTimer();
    EXPECT_EQ(view_.shown.size(), 1u);
}

// Moved on disk to 11:00, the event is not due at 09:00 despite its 08:00 start in the pending
// list, and at 11:00:30 its alert shows the new time.
TEST_F(ReminderFormTest, EventMovedLaterOnDiskAlertsAtItsNewTime) {
    Store(12, 12, 2026, {Event("0112-12-2026", At(2026, 12, 12, 8, 0), "Riunione")});
    form_->Start();
    // Another program moves it to 11:00; no rebuild follows.
    store_->LoadDay("12-12-2026", false, false);
    store_->DayEvents[0].Start = At(2026, 12, 12, 11, 0);
    ASSERT_EQ(store_->SaveDayEvents("12-12-2026"), kDaySaved);

    form_->OnTimer();
    EXPECT_TRUE(view_.shown.empty());
    clock_.Set(At(2026, 12, 12, 11, 0, 30));
    form_->OnTimer();
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_EQ(view_.shown[0][0], "sabato 12 dicembre 2026, ore 11:00");
}

}  // namespace
}  // namespace agendix
