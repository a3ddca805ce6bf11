/*
 * Tests EventEditorForm on a real DayStore in the fixture's temporary folder. In each test, queued
 * ScriptedEventView steps act as the user while the dialog is open. The test then checks what
 * NewEventForDate or EditEvent returned, how many times the view was shown, the messages the
 * RecordingDialog recorded, how many times RefreshAlerts ran, and the records read back from disk.
 * In these tests NewEventForDate returns 1 after a store, 2 after a cancel and 0 when it refuses
 * before showing, while EditEvent returns -1 in every case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "EditorFormFixture.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/EventEditorForm.h"
#include "core/archive/Archive.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/util/DateEntry.h"
#include "core/util/TimeEntry.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

// OK pressed, as the window does it: the dialog closes only when the form agrees.
int PressOk(EventEditorForm& form) {
    // kModalNone means the window did not close, so an OK the form refuses keeps the dialog open,
    // as in the real window.
    return form.OnOk() ? kModalOk : kModalNone;
}

// Leaving the field is what finishes the entry (for example "930" becomes "09:30"). Tests that
// call only EnterField and TypeText leave the entry unfinished on purpose, so that OK has to
// finish it.
void Type(EventEditorForm& form, EventField field, const std::string& text) {
    form.EnterField(field);
    form.TypeText(field, text);
    form.LeaveField(field);
}

// Records are compared byte for byte over kEventRecordSize, so any change in a stored field,
// including its padding, makes them differ.
bool SameEvents(const std::vector<EventRecord>& a, const std::vector<EventRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], kEventRecordSize) != 0) return false;
    return true;
}

// A stored date-time as the dialog writes it: "dd/mm/yyyy hh:mm".
std::string DateTimeText(DateTime value) {
    const TimeParts time = DecodeTime(value);
    return ShortDateText(value, '/') + " " + TimeText(time.hour, time.minute, ':');
}

// Rounds the day fraction times 1440 to the nearest minute, so small floating-point errors in
// stored times don't break the comparison. For example, 9:30 on day_ gives Minutes(day_) + 570.
long long Minutes(DateTime value) {
    return std::llround(value * 1440);
}

class EventEditorFormTest : public EditorFormFixture {
  protected:
    void SetUp() override {
        EditorFormFixture::SetUp();
        store_ = std::make_unique<DayStore>(appDir_);
        // The form works on store_ and on the fixture's view, dialog, regional settings and fixed
        // clock. RefreshAlerts is counted, so tests can check that it runs once for each stored
        // change and never after a cancel.
        form_ = std::make_unique<EventEditorForm>(*store_, view_, dialog_, regional_, clock_);
        form_->RefreshAlerts = [this] { ++refreshes_; };
    }
    EventEditorForm& Form() { return *form_; }
    const EventEditorFields& Fields() { return form_->Fields(); }

    std::unique_ptr<DayStore> store_;
    std::unique_ptr<EventEditorForm> form_;
    int refreshes_ = 0;
};

// --- the fields while the user types ----------------------------------------------------------

TEST_F(EventEditorFormTest, NewEventFromADayLinkStartsEmptyAtMidnight) {
    view_.steps.push_back([](EventEditorForm& form) {
        const EventEditorFields& f = form.Fields();
        EXPECT_EQ(f.startDate, "07/03/2003");
        EXPECT_EQ(f.endDate, "07/03/2003");
        EXPECT_EQ(f.startTime, "00:00");
        EXPECT_EQ(f.endTime, "00:00");
        EXPECT_EQ(f.durationMinutes, 0);
        EXPECT_EQ(f.advanceMinutes, 0);
        EXPECT_FALSE(f.done);
        EXPECT_FALSE(f.notify);  // no choice stored yet: no alert the moment it is made
        EXPECT_TRUE(f.notifyEnabled);
        EXPECT_FALSE(f.deleteEnabled);
        EXPECT_FALSE(f.okEnabled);
        EXPECT_EQ(f.title, "");
        EXPECT_EQ(f.description, "");
        EXPECT_EQ(f.durationText, "");
        return kModalCancel;
    });
    // 2 is the cancel result: the view was shown once, no day file was created and no refresh ran.
    EXPECT_EQ(Form().NewEventForDate(day_), 2);
    EXPECT_EQ(view_.shows, 1);
    EXPECT_FALSE(fs::exists(DayFile(key_)));  // cancelled: nothing made
    EXPECT_EQ(refreshes_, 0);
}

// In every case the proposed start keeps the date of the first argument and ignores its 18:00. The
// hour is the next full hour after now's time of day: 14:20 gives 15:00, 09:00 exactly gives 10:00
// and midnight gives 01:00. Anything after 23:00 is held at 23:00 so the event does not move to
// the next day.
TEST(NewEventStart, IsTheNextFullHourOfTheDay) {
    const DateTime day = EncodeDate(2003, 3, 7);
    const DateTime today = EncodeDate(2003, 6, 1);
    const struct {
        DateTime now;
        const char* start;
    } cases[] = {
        {today + EncodeTime(14, 20, 0), "07/03/2003 15:00"},
        {today + EncodeTime(9, 0, 0), "07/03/2003 10:00"},
        {today, "07/03/2003 01:00"},
        {today + EncodeTime(22, 59, 59), "07/03/2003 23:00"},
        {today + EncodeTime(23, 30, 0), "07/03/2003 23:00"},  // never the next day
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeText(NewEventStart(day + EncodeTime(18, 0, 0), c.now)), c.start);
}

// "Remind me" on a new event is as the user last stored one; a cancelled dialog changes nothing.
TEST_F(EventEditorFormTest, NewEventsRemindAsTheLastOneStored) {
    // A settings file in the program folder lets the form remember the notify choice of the last
    // event stored.
    Settings settings(appDir_ + "settings.ini");
    Form().UseSettings(&settings);
    const auto store = [](bool notify) {
        return [notify](EventEditorForm& form) {
            form.TypeText(EventField::Title, "Evento");
            form.SetNotify(notify);
            return PressOk(form);
        };
    };
    std::vector<bool> shown;
    const auto note = [&shown](EventEditorForm& form) { shown.push_back(form.Fields().notify); };
    // The comma operator records the notify box as shown, then stores a new event with notify on.
    view_.steps.push_back([&](EventEditorForm& form) { return note(form), store(true)(form); });
    view_.steps.push_back([&](EventEditorForm& form) {
        note(form);
        form.SetNotify(false);
        return kModalCancel;
    });
    view_.steps.push_back([&](EventEditorForm& form) { return note(form), store(false)(form); });
    view_.steps.push_back([&](EventEditorForm& form) { return note(form), kModalCancel; });
    for (int k = 0; k < 4; ++k) Form().NewEventForDate(day_ + 0.5);
    // First false, because nothing has been stored yet. Then true after a store with notify on.
    // Still true, because the cancelled third dialog changed nothing. Last false after a store
    // with notify off.
    EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(StoredEvents().size(), 2u);
    EXPECT_EQ(StoredEvents()[0].Notify, 1);
    EXPECT_EQ(StoredEvents()[1].Notify, 0);
}

TEST_F(EventEditorFormTest, DurationMovesTheEndAcrossMidnight) {
    view_.steps.push_back([](EventEditorForm& form) {
        EXPECT_EQ(form.Fields().startTime, "23:00");  // the proposed start
        // 23:00 plus 90 minutes is 00:30, so the end date moves to 8 March. The duration text is
        // compared exactly, including its double space and trailing space.
        form.SetDuration(90);
        EXPECT_EQ(form.Fields().endTime, "00:30");
        EXPECT_EQ(form.Fields().endDate, "08/03/2003");
        EXPECT_EQ(form.Fields().durationText, "1 Ora  e 30 Minuti ");
        form.SetDuration(-20);  // a negative duration is none
        EXPECT_EQ(form.Fields().durationMinutes, 0);
        EXPECT_EQ(form.Fields().endTime, "23:00");
        EXPECT_EQ(form.Fields().endDate, "07/03/2003");
        return kModalCancel;
    });
    Form().NewEventForDate(day_ + 23.0 / 24);
}

TEST_F(EventEditorFormTest, TypedEndSetsTheDurationAndNeverPrecedesTheStart) {
    view_.steps.push_back([](EventEditorForm& form) {
        // Duration is 0 at this point, so the end time follows the typed start.
        Type(form, EventField::StartTime, "930");
        EXPECT_EQ(form.Fields().startTime, "09:30");
        EXPECT_EQ(form.Fields().endTime, "09:30");  // duration 0 follows the start

        // From 09:30 to 11:00 is 90 minutes.
        Type(form, EventField::EndTime, "11");
        EXPECT_EQ(form.Fields().endTime, "11:00");
        EXPECT_EQ(form.Fields().durationMinutes, 90);
        EXPECT_EQ(form.Fields().durationText, "1 Ora  e 30 Minuti ");

        Type(form, EventField::EndDate, "8.3.03");
        EXPECT_EQ(form.Fields().endDate, "08/03/2003");
        // A day later adds 1440 minutes, giving 1530.
        EXPECT_EQ(form.Fields().durationMinutes, 1440 + 90);

        Type(form, EventField::EndDate, "07032003");
        Type(form, EventField::EndTime, "8.15");  // before the start
        // An end before the start cannot stand, so the duration drops to 0 and the end goes back
        // to the start, 09:30 on 7 March.
        EXPECT_EQ(form.Fields().durationMinutes, 0);
        EXPECT_EQ(form.Fields().endTime, "09:30");
        EXPECT_EQ(form.Fields().endDate, "07/03/2003");

        // An hour and minute past the range are capped at 23:59.
        Type(form, EventField::StartTime, "2590");
        EXPECT_EQ(form.Fields().startTime, "23:59");
        return kModalCancel;
    });
    Form().NewEventForDate(day_);
}

TEST_F(EventEditorFormTest, UnreadableEndDateStopsTheCouplingSilently) {
    view_.steps.push_back([this](EventEditorForm& form) {
        // A 30-minute duration is set first, so the test can show that a date that does not exist
        // does not change it.
        form.SetDuration(30);
        Type(form, EventField::EndDate, "31/02/2003");
        EXPECT_EQ(form.Fields().endDate, "");          // no such day: the field empties
        EXPECT_EQ(form.Fields().durationMinutes, 30);  // and nothing else moved
        EXPECT_TRUE(dialog_.texts.empty());
        return kModalCancel;
    });
    Form().NewEventForDate(day_);
}

TEST_F(EventEditorFormTest, AdvanceNoticeIsKeptWithinADay) {
    view_.steps.push_back([](EventEditorForm& form) {
        // The advance notice is held between 0 and 1440 minutes: 5000 becomes 1440 and -15 becomes
        // 0.
        form.SetAdvance(90);
        EXPECT_EQ(form.Fields().advanceText, "1 Ora  e 30 Minuti ");
        form.SetAdvance(5000);
        EXPECT_EQ(form.Fields().advanceMinutes, 1440);
        form.SetAdvance(-15);
        EXPECT_EQ(form.Fields().advanceMinutes, 0);
        return kModalCancel;
    });
    Form().NewEventForDate(day_);
}

TEST_F(EventEditorFormTest, DoneDisablesTheAlertAndCaptionsToggle) {
    view_.steps.push_back([](EventEditorForm& form) {
        // A done event cannot alert, so the notify box is disabled and ToggleNotify does nothing
        // until done is cleared.
        form.ToggleDone();
        EXPECT_TRUE(form.Fields().done);
        EXPECT_FALSE(form.Fields().notifyEnabled);
        form.ToggleNotify();  // disabled: no effect
        EXPECT_FALSE(form.Fields().notify);
        form.SetDone(false);
        EXPECT_TRUE(form.Fields().notifyEnabled);
        form.ToggleNotify();
        EXPECT_TRUE(form.Fields().notify);
        return kModalCancel;
    });
    Form().NewEventForDate(day_);
}

TEST_F(EventEditorFormTest, TextLimitsCountBytesWithoutSplittingCharacters) {
    view_.steps.push_back([](EventEditorForm& form) {
        const std::string e = "\xC3\xA8";  // "è", two bytes
        // The title holds 40 bytes. 39 'a' plus the 2-byte character would make 41, so the
        // character is dropped whole instead of being split. With 38 'a' it fits exactly, and
        // "zzz" is cut.
        form.TypeText(EventField::Title, std::string(39, 'a') + e);
        EXPECT_EQ(form.Fields().title, std::string(39, 'a'));
        form.TypeText(EventField::Title, std::string(38, 'a') + e + "zzz");
        EXPECT_EQ(form.Fields().title, std::string(38, 'a') + e);

        // The description is cut at 998 bytes because storing it adds CR LF, which makes 1000.
        form.TypeText(EventField::Description, std::string(1500, 'd'));
        EXPECT_EQ(form.Fields().description, std::string(998, 'd'));  // + CR LF = 1000
        return kModalCancel;
    });
    Form().NewEventForDate(day_);
}

TEST_F(EventEditorFormTest, TitleOfBlanksKeepsOkDisabled) {
    view_.steps.push_back([](EventEditorForm& form) {
        // A title made only of blanks does not enable OK. The same title with words inside does,
        // even with blanks around it.
        form.TypeText(EventField::Title, "   ");
        EXPECT_FALSE(form.Fields().okEnabled);
        form.TypeText(EventField::Title, " Dentista ");
        EXPECT_TRUE(form.Fields().okEnabled);
        return kModalCancel;
    });
    Form().NewEventForDate(day_);
}

// --- storing ----------------------------------------------------------------------------------

TEST_F(EventEditorFormTest, OkStoresTheNewEventWithEveryField) {
    view_.steps.push_back([](EventEditorForm& form) {
        // "9.30" is finished as 09:30; 45 minutes later gives an end of 10:15.
        Type(form, EventField::StartTime, "9.30");
        form.SetDuration(45);
        form.SetAdvance(15);
        form.SetNotify(false);
        form.TypeText(EventField::Title, "Dentista");
        form.TypeText(EventField::Description, "riga uno\nriga due");
        return PressOk(form);
    });
    EXPECT_EQ(Form().NewEventForDate(day_), 1);
    EXPECT_EQ(refreshes_, 1);

    const std::vector<EventRecord> events = StoredEvents();
    ASSERT_EQ(events.size(), 1u);
    const EventRecord& r = events[0];
    // The first free number on the day is 01, followed by the day key.
    EXPECT_EQ(r.Id.str(), "0107-03-2003");
    EXPECT_EQ(Minutes(r.Start), Minutes(day_) + 9 * 60 + 30);
    EXPECT_EQ(Minutes(r.End), Minutes(day_) + 10 * 60 + 15);
    EXPECT_EQ(r.Done, 0);
    EXPECT_EQ(r.Notify, 0);
    EXPECT_EQ(r.Advance, 15);
    EXPECT_EQ(r.Title.str(), "Dentista");
    const std::string text = "riga uno\r\nriga due\r\n";
    // Line breaks are stored as CR LF, a CR LF is added at the end, and the field is padded with
    // spaces to 1000 bytes.
    EXPECT_EQ(std::string(r.Description.view()), text + std::string(1000 - text.size(), ' '));
    EXPECT_EQ(r.NoteMark, 0);
}

TEST_F(EventEditorFormTest, OkWithoutShortDescriptionAsksAndKeepsTheDialog) {
    view_.steps.push_back([this](EventEditorForm& form) {
        form.TypeText(EventField::Description, "solo la descrizione lunga");
        // Without a title, OnOk shows the message and refuses, keeping everything typed.
        EXPECT_FALSE(form.OnOk());
        EXPECT_EQ(dialog_.Showings(),
                  std::vector<std::string>{"Inserire una descrizione breve.|Ok|"});
        EXPECT_EQ(form.Fields().description, "solo la descrizione lunga");  // nothing lost
        return kModalCancel;
    });
    EXPECT_EQ(Form().NewEventForDate(day_), 2);
    EXPECT_FALSE(fs::exists(DayFile(key_)));
}

TEST_F(EventEditorFormTest, OkFinishesTheFieldBeingTypedAndRepairsAnEmptiedEndDate) {
    view_.steps.push_back([](EventEditorForm& form) {
        form.SetDuration(60);
        form.TypeText(EventField::Title, "Riunione");
        // End date emptied and OK pressed while still in the field: the repaired end is shown
        // first, the next OK stores it.
        form.EnterField(EventField::EndDate);
        form.TypeText(EventField::EndDate, "");
        EXPECT_FALSE(form.OnOk());
        EXPECT_EQ(form.Fields().endDate, "07/03/2003");
        EXPECT_EQ(form.Fields().endTime, "13:00");
        return PressOk(form);
    });
    // The dialog opens at 12:00 because of day_ + 0.5; a 60-minute duration puts the repaired end
    // at 13:00 on the same day.
    EXPECT_EQ(Form().NewEventForDate(day_ + 0.5), 1);
    const std::vector<EventRecord> events = StoredEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Minutes(events[0].Start), Minutes(day_) + 12 * 60);
    EXPECT_EQ(Minutes(events[0].End), Minutes(day_) + 13 * 60);
}

// OK finishes the field being typed; when that moves the start or the end away from what the
// dialog showed, the dialog stays open showing the result and the next OK stores exactly that.
TEST_F(EventEditorFormTest, OkStoresWhatTheDialogShowed) {
    struct Case {
        const char* name;
        std::function<void(EventEditorForm&)> typing;
        bool closesAtOnce;
        const char *start, *end, *endDate;  // shown after the first OK
    };
    // First case: the end left at 16:45 makes the duration 16 h 45 min from 00:00. OK then
    // finishes the start at 14:15, and the end keeps the duration: 14:15 + 16:45 = 31:00, which is
    // 07:00 on 8 March, so the dialog stays open. Second case: with duration 0 the end follows the
    // start to 09:00, so it also stays open. Third case: the end is finished as typed, so nothing
    // shown changes and it closes. Fourth case: the start was already finished and shown before
    // OK, so it closes.
    const Case cases[] = {
        {"end 16:45 left, then start 1415 typed: the end follows the start",
         [](EventEditorForm& form) {
             Type(form, EventField::EndTime, "16:45");
             form.EnterField(EventField::StartTime);
             form.TypeText(EventField::StartTime, "1415");
         },
         false, "14:15", "07:00", "08/03/2003"},
        {"start 9 typed with the end at midnight",
         [](EventEditorForm& form) {
             form.EnterField(EventField::StartTime);
             form.TypeText(EventField::StartTime, "9");
         },
         false, "09:00", "09:00", "07/03/2003"},
        {"end typed and OK at once: only the duration follows",
         [](EventEditorForm& form) {
             form.EnterField(EventField::EndTime);
             form.TypeText(EventField::EndTime, "1645");
         },
         true, "00:00", "16:45", "07/03/2003"},
        {"start typed and left before OK",
         [](EventEditorForm& form) { Type(form, EventField::StartTime, "1415"); }, true, "14:15",
         "14:15", "07/03/2003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The step captures c by reference, which is valid because the step runs inside this
        // iteration of the loop.
        view_.steps.push_back([&](EventEditorForm& form) {
            form.TypeText(EventField::Title, "Riunione");
            c.typing(form);
            const bool closed = form.OnOk();
            EXPECT_EQ(closed, c.closesAtOnce);
            EXPECT_EQ(form.Fields().startTime, c.start);
            EXPECT_EQ(form.Fields().endTime, c.end);
            EXPECT_EQ(form.Fields().endDate, c.endDate);
            return closed ? kModalOk : PressOk(form);
        });
        ASSERT_EQ(Form().NewEventForDate(day_), 1);
        // Each case adds the next event of the day.
        const std::string id = MakeEventId(static_cast<int>(&c - cases) + 1, day_);
        bool found = false;
        for (const EventRecord& r : StoredEvents()) {
            if (r.Id.str() != id) continue;
            found = true;
            EXPECT_EQ(DateTimeText(r.Start), std::string("07/03/2003 ") + c.start);
            EXPECT_EQ(DateTimeText(r.End), std::string(c.endDate) + " " + c.end);
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(EventEditorFormTest, NewEventsTakeTheSmallestFreeNumber) {
    // Numbers 1, 2 and 4 are taken, so the new event must take 3.
    StoreDay({Event(1, 8, 1, "Uno"), Event(2, 9, 1, "Due"), Event(4, 10, 1, "Quattro")});
    view_.steps.push_back([](EventEditorForm& form) {
        form.TypeText(EventField::Title, "Tre");
        return PressOk(form);
    });
    EXPECT_EQ(Form().NewEventForDate(day_), 1);
    std::vector<std::string> ids;
    for (const EventRecord& r : StoredEvents()) ids.push_back(r.Id.str());
    // The new event starts at 00:00 and is read back ahead of the others, which start at 8:00 and
    // later.
    EXPECT_EQ(ids, (std::vector<std::string>{"0307-03-2003", "0107-03-2003", "0207-03-2003",
                                             "0407-03-2003"}));
}

TEST_F(EventEditorFormTest, FullDayIsRefusedBeforeAnythingIsTyped) {
    std::vector<EventRecord> full;
    // Fills the day to kMaxDayEvents, so one more event cannot be added.
    for (int n = 1; n <= kMaxDayEvents; ++n)
        full.push_back(Event(n, 8, 1, "E" + std::to_string(n)));
    StoreDay(full);
    const std::vector<EventRecord> before = StoredEvents();
    // 0 means refused: the check comes before the dialog is shown, so the view never appears and
    // the stored records are unchanged.
    EXPECT_EQ(Form().NewEventForDate(day_), 0);
    EXPECT_EQ(view_.shows, 0);
    EXPECT_EQ(
        dialog_.Showings(),
        std::vector<std::string>{"Un giorno non può contenere più di 60 eventi: l'evento non è "
                                 "stato memorizzato.||"});
    EXPECT_TRUE(SameEvents(StoredEvents(), before));
}

TEST_F(EventEditorFormTest, EditingWithoutChangesStoresTheSameRecord) {
    // 14.5 hours and 1.25 hours give 14:30 to 15:45, 75 minutes. The description keeps blanks at
    // the start, inside and at the end of lines.
    EventRecord original = Event(3, 14.5, 1.25, "Cena con Anna");
    original.Advance = 30;
    original.Description.assign("  rientro a capo\r\n\r\nfine  \r\n");
    StoreDay({original, Event(1, 8, 1, "Colazione")});
    const std::vector<EventRecord> before = StoredEvents();

    view_.steps.push_back([](EventEditorForm& form) {
        const EventEditorFields& f = form.Fields();
        EXPECT_EQ(f.startTime, "14:30");
        EXPECT_EQ(f.endTime, "15:45");
        EXPECT_EQ(f.durationMinutes, 75);
        EXPECT_EQ(f.advanceMinutes, 30);
        EXPECT_EQ(f.title, "Cena con Anna");
        // The dialog shows line breaks as LF and drops the final CR LF. Storing without changes
        // must turn them back into byte-identical records.
        EXPECT_EQ(f.description, "  rientro a capo\n\nfine  ");
        EXPECT_TRUE(f.deleteEnabled);
        EXPECT_FALSE(f.done);
        return PressOk(form);
    });
    EXPECT_EQ(Form().EditEvent("03" + key_, false), -1);
    EXPECT_EQ(refreshes_, 1);
    const std::vector<EventRecord> after = StoredEvents();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(0, std::memcmp(&after[k], &before[k], kEventRecordSize)) << "record " << k;
}

TEST_F(EventEditorFormTest, ChangesKeepTheIdAndCancelStoresNothing) {
    StoreDay({Event(2, 10, 1, "Palestra")});
    view_.steps.push_back([](EventEditorForm& form) {
        form.TypeText(EventField::Title, "Piscina");
        return kModalCancel;
    });
    const std::vector<EventRecord> before = StoredEvents();
    // A cancelled edit writes nothing.
    EXPECT_EQ(Form().EditEvent("02" + key_, false), -1);
    EXPECT_TRUE(SameEvents(StoredEvents(), before));

    view_.steps.push_back([](EventEditorForm& form) {
        form.TypeText(EventField::Title, "Piscina");
        Type(form, EventField::StartTime, "1815");
        return PressOk(form);
    });
    EXPECT_EQ(Form().EditEvent("02" + key_, false), -1);
    const std::vector<EventRecord> events = StoredEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Id.str(), "0207-03-2003");
    EXPECT_EQ(events[0].Title.str(), "Piscina");
    EXPECT_EQ(Minutes(events[0].Start), Minutes(day_) + 18 * 60 + 15);
    // Moving the start to 18:15 keeps the one-hour duration, so the end is 19:15; the id stays 02.
    EXPECT_EQ(Minutes(events[0].End), Minutes(day_) + 19 * 60 + 15);  // the duration stays
}

TEST_F(EventEditorFormTest, DamagedTimesOpenOnTheDayAndCanBeMended) {
    EventRecord broken = Event(1, 10, 1, "Rotto");
    // A NaN start and an end of 1e300 are times that cannot be shown. The dialog opens on the
    // ref's day at 00:00 with duration 0.
    broken.Start = std::nan("");
    broken.End = 1e300;
    StoreDay({broken});
    view_.steps.push_back([](EventEditorForm& form) {
        EXPECT_EQ(form.Fields().startDate, "07/03/2003");
        EXPECT_EQ(form.Fields().startTime, "00:00");
        EXPECT_EQ(form.Fields().endDate, "07/03/2003");
        EXPECT_EQ(form.Fields().durationMinutes, 0);
        Type(form, EventField::StartTime, "10");
        return PressOk(form);
    });
    EXPECT_EQ(Form().EditEvent("01" + key_, false), -1);
    const std::vector<EventRecord> events = StoredEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Minutes(events[0].Start), Minutes(day_) + 10 * 60);
    EXPECT_EQ(events[0].Title.str(), "Rotto");
}

TEST_F(EventEditorFormTest, OpenedFromAnAlertTheEventIsDone) {
    StoreDay({Event(1, 10, 1, "Telefonare")});
    view_.steps.push_back([](EventEditorForm& form) {
        EXPECT_TRUE(form.Fields().done);
        EXPECT_FALSE(form.Fields().notifyEnabled);
        return PressOk(form);
    });
    // With the second argument true (opened from an alert), the event opens as done with notify
    // disabled, and OK stores Done = 1.
    EXPECT_EQ(Form().EditEvent("01" + key_, true), -1);
    EXPECT_EQ(StoredEvents().at(0).Done, 1);
}

// kModalAbort is the delete button here. With no other events, the day file goes only if it holds
// no notes. With event 2 still there, the file stays and only event 01 goes.
TEST_F(EventEditorFormTest, DeletingTheLastEventRemovesTheDayUnlessItHasNotes) {
    const struct {
        std::vector<int> numbers;
        std::string notes;
        bool fileLeft;
        std::size_t eventsLeft;
    } cases[] = {
        {{1}, "", false, 0},
        {{1}, "Note del giorno\r\n", true, 0},
        {{1, 2}, "", true, 1},
    };
    for (const auto& c : cases) {
        // Removes the previous case's day file so each case starts from its own StoreDay.
        fs::remove(DayFile(key_));
        std::vector<EventRecord> events;
        for (int n : c.numbers) events.push_back(Event(n, 8 + n, 1, "E" + std::to_string(n)));
        StoreDay(events, c.notes);
        view_.steps.push_back([](EventEditorForm&) { return kModalAbort; });
        EXPECT_EQ(Form().EditEvent("01" + key_, false), -1);
        EXPECT_EQ(fs::exists(DayFile(key_)), c.fileLeft) << c.numbers.size() << c.notes;
        EXPECT_EQ(StoredEvents().size(), c.eventsLeft);
        if (c.eventsLeft) {
            EXPECT_EQ(StoredEvents()[0].Id.str(), "0207-03-2003");
        }
        if (!c.notes.empty()) {
            DayStore store(appDir_);
            store.LoadDay(key_, true, false);
            EXPECT_EQ(store.DayNotes, c.notes);
        }
    }
}

// Deleting asks first, with "No" for Enter; "No" goes back to the dialog and deletes nothing.
TEST_F(EventEditorFormTest, DeleteAsksAndNoKeepsTheEvent) {
    StoreDay({Event(1, 8, 1, "Uno")});
    // The first delete gets "No" (kSecondButton) and the second gets kCancelled. Each answer
    // returns to the dialog, so there are three shows, two questions, and the event is still
    // there.
    dialog_.answers = {kSecondButton, kCancelled};
    view_.steps.push_back([](EventEditorForm&) { return kModalAbort; });
    view_.steps.push_back([](EventEditorForm&) { return kModalAbort; });
    view_.steps.push_back([](EventEditorForm&) { return kModalCancel; });
    EXPECT_EQ(Form().EditEvent("01" + key_, false), -1);
    EXPECT_EQ(view_.shows, 3);
    ASSERT_EQ(StoredEvents().size(), 1u);
    ASSERT_EQ(dialog_.questions.size(), 2u);
    EXPECT_EQ(dialog_.questions[0].enterGives, kSecondButton);
    EXPECT_EQ(dialog_.captions[0], "Sì|No");

    // The second time "Yes".
    view_.steps.push_back([](EventEditorForm&) { return kModalAbort; });
    EXPECT_EQ(Form().EditEvent("01" + key_, false), -1);
    EXPECT_FALSE(fs::exists(DayFile(key_)));
}

// A start date typed anew moves the event to that day, with its times; the day it leaves keeps
// its other events. An unreadable date gives way to the last good one.
TEST_F(EventEditorFormTest, ATypedStartDateMovesTheEvent) {
    StoreDay({Event(1, 8, 1, "Uno"), Event(2, 10, 2, "Due")});
    view_.steps.push_back([](EventEditorForm& form) {
        // An impossible date goes back to the last good one. "9.3.03" then moves both dates,
        // keeping 10:00 to 12:00, and StepDate moves them one more day to 10 March.
        Type(form, EventField::StartDate, "31/02/2003");
        EXPECT_EQ(form.Fields().startDate, "07/03/2003");
        Type(form, EventField::StartDate, "9.3.03");
        EXPECT_EQ(form.Fields().startDate, "09/03/2003");
        EXPECT_EQ(form.Fields().endDate, "09/03/2003");
        EXPECT_EQ(form.Fields().endTime, "12:00");
        form.StepDate(EventField::StartDate, 1);
        EXPECT_EQ(form.Fields().startDate, "10/03/2003");
        return PressOk(form);
    });
    EXPECT_EQ(Form().EditEvent("02" + key_, false), -1);
    ASSERT_EQ(StoredEvents().size(), 1u);
    EXPECT_EQ(StoredEvents()[0].Title.str(), "Uno");
    DayStore moved(appDir_);
    ASSERT_EQ(moved.LoadDay("10-03-2003", false, false), 1);
    EXPECT_EQ(moved.DayEvents[0].Title.str(), "Due");
    // On the new day the event takes that day's first free number, 01.
    EXPECT_EQ(moved.DayEvents[0].Id.str(), "0110-03-2003");
    EXPECT_EQ(DateTimeText(moved.DayEvents[0].Start), "10/03/2003 10:00");
    EXPECT_EQ(DateTimeText(moved.DayEvents[0].End), "10/03/2003 12:00");
    EXPECT_EQ(refreshes_, 1);
}

TEST_F(EventEditorFormTest, RefsThatNameNoEventOpenNothing) {
    StoreDay({Event(1, 8, 1, "Uno")}, "Note\r\n");
    // Refs tried: a number that is not a number, a number no event has, a path in place of the
    // key, no key, and extra text after the key. None may open the dialog or touch a file outside
    // the day folder.
    for (const std::string& ref : {"FF" + key_, "05" + key_, std::string("01../../x.day"),
                                   std::string("01"), std::string("0107-03-2003x")}) {
        EXPECT_EQ(Form().EditEvent(ref, false), -1) << ref;
    }
    EXPECT_EQ(view_.shows, 0);
    EXPECT_FALSE(fs::exists(appDir_ + "x.day"));
}

TEST_F(EventEditorFormTest, DamagedDayIsReportedAndLeftAsItWas) {
    WriteDamagedDay();
    const std::string before = FileBytes(DayFile(key_));
    // A day that cannot be read refuses both a new event and an edit, with a message naming the
    // day. The file's bytes stay as they were.
    EXPECT_EQ(Form().NewEventForDate(day_), 0);
    EXPECT_EQ(Form().EditEvent("01" + key_, false), -1);
    EXPECT_EQ(view_.shows, 0);
    ASSERT_EQ(dialog_.Showings().size(), 2u);
    for (const std::string& text : dialog_.Showings()) {
        EXPECT_NE(text.find("07-03-2003"), std::string::npos) << text;
        EXPECT_NE(text.find("non si può leggere"), std::string::npos) << text;
    }
    EXPECT_EQ(FileBytes(DayFile(key_)), before);
}

TEST_F(EventEditorFormTest, FailedStoreShowsTheDialogAgainWithWhatWasTyped) {
    // A folder where the day archive belongs: the day reads as empty, but cannot be written.
    fs::create_directories(DayFile(key_));
    view_.steps.push_back([](EventEditorForm& form) {
        form.TypeText(EventField::Title, "Dentista");
        form.TypeText(EventField::Description, "testo lungo");
        return PressOk(form);
    });
    view_.steps.push_back([](EventEditorForm& form) {
        EXPECT_EQ(form.Fields().title, "Dentista");
        EXPECT_EQ(form.Fields().description, "testo lungo");
        return kModalCancel;
    });
    // The failed store shows a message and opens the dialog again with what was typed. The second
    // show's cancel gives 2, and no refresh runs.
    EXPECT_EQ(Form().NewEventForDate(day_), 2);
    EXPECT_EQ(view_.shows, 2);
    ASSERT_EQ(dialog_.Showings().size(), 1u);
    EXPECT_NE(dialog_.Showings()[0].find("non si può scrivere"), std::string::npos);
    EXPECT_EQ(refreshes_, 0);
}

}  // namespace
}  // namespace agendix::testing
