/*
 * Gives every editor test a fresh temporary program folder holding an empty "day" folder, which
 * TearDown deletes again. ScriptedView stands in for the modal window: each ShowModal call takes
 * the next queued step and counts the show, so a test can check both what the user saw and how
 * often the dialog appeared. Tests put events and notes for the fixed day key into that day's
 * archive with StoreDay, read them back through a new DayStore with StoredEvents, or put plain
 * text where the archive belongs. The clock is fixed at 1 June 2003, a different day from the one
 * being edited.
 */
#pragma once
// What the event editor's and the note editor's tests share: a program folder with an empty day
// folder, the day 7 March 2003 to edit, a recording message dialog and views that play the user.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/agenda/DayStore.h"
#include "core/agenda/EventEditorForm.h"
#include "core/agenda/NoteEditorForm.h"
#include "core/archive/Archive.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "support/RecordingDialog.h"

namespace agendix::testing {

// Plays the user: each show of the dialog runs the next step, which acts on the form and returns
// how the dialog closed.
template <class Form>
class ScriptedView {
  public:
    using Step = std::function<int(Form&)>;
    // Steps run in the order they were pushed, and each show removes one.
    std::deque<Step> steps;
    int shows = 0;

    // The show is counted before the queue is checked, so an extra show still appears in shows. It
    // fails the test and returns kModalCancel, which ends the form's loop instead of leaving it
    // waiting.
    int Run(Form& form) {
        ++shows;
        if (steps.empty()) {
            ADD_FAILURE() << "the dialog was shown more often than scripted";
            return kModalCancel;
        }
        // The step is copied out before pop_front, because popping destroys the queue element.
        Step step = steps.front();
        steps.pop_front();
        return step(form);
    }
};

// The form sees only the EventEditorView interface, and ShowModal passes each show on to the
// scripted steps.
class ScriptedEventView : public EventEditorView, public ScriptedView<EventEditorForm> {
  public:
    int ShowModal(EventEditorForm& form) override { return Run(form); }
};

class ScriptedNoteView : public NoteEditorView, public ScriptedView<NoteEditorForm> {
  public:
    int ShowModal(NoteEditorForm& form) override { return Run(form); }
};

// Reads the whole file in binary so a test can compare bytes before and after a call.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EditorFormFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // mkdtemp fills in the XXXXXX in place, so the array then holds the name of the folder it
        // made. The trailing "/" is added because DayFile and the tests append names directly to
        // appDir_.
        char pattern[] = "/tmp/agendix-editor-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        fs::create_directories(appDir_ + "day");
    }
    void TearDown() override { std::filesystem::remove_all(appDir_); }

    std::string DayFile(const std::string& key) const { return appDir_ + "day/" + key + ".day"; }

    // Times are fractions of a day. For example, startHour 9 and hours 1 give Start = day_ + 0.375
    // and End = day_ + 0.41667. Notify starts at 1 and the description ends in CR LF, as stored
    // records do.
    EventRecord Event(int number, double startHour, double hours, const std::string& title) {
        EventRecord r;
        r.Id.assign(MakeEventId(number, day_));
        r.Start = day_ + startHour / 24;
        r.End = r.Start + hours / 24;
        r.Notify = 1;
        r.Title.assign(title);
        r.Description.assign("Portare i documenti\r\n  rientro\r\n");
        return r;
    }

    // Events are saved only when there are some, so a call with notes alone writes just the notes
    // entry. Notes go in last, through the Archive of the same day file.
    void StoreDay(const std::vector<EventRecord>& events, const std::string& notes = "") {
        DayStore store(appDir_);
        store.DayEvents = events;
        if (!events.empty()) {
            ASSERT_EQ(store.SaveDayEvents(key_), kDaySaved);
        }
        if (!notes.empty()) {
            Archive archive(DayFile(key_));
            archive.WriteEntryText("notes.dat", notes);
        }
    }

    // A new DayStore reads what is on disk, not what the form's own store holds in memory.
    std::vector<EventRecord> StoredEvents() {
        DayStore store(appDir_);
        store.LoadDay(key_, false, false);
        return store.DayEvents;
    }

    // Puts plain text where the day archive belongs, for the damaged-day tests.
    void WriteDamagedDay() {
        std::ofstream(DayFile(key_), std::ios::binary) << "questo non è un archivio, solo testo";
    }

    FixedRegionalSettings regional_;
    // Fixes "now" at 1 June 2003, so proposed start hours do not depend on the machine clock.
    FixedClock clock_{EncodeDate(2003, 6, 1)};
    std::string appDir_;
    RecordingDialog dialog_;
    ScriptedEventView view_;
    const DateTime day_ = EncodeDate(2003, 3, 7);
    // The dd-mm-yyyy form of day_, used in day file names and after the two-digit number in event
    // ids.
    const std::string key_ = "07-03-2003";
};

}  // namespace agendix::testing
