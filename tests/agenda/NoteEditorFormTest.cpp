// The note editor's form: the notes of a day written, kept, emptied and deleted, and a day that
// cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "EditorFormFixture.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/NoteEditorForm.h"

namespace agendix::testing {
namespace {

namespace fs = std::filesystem;

// Builds a new form on the fixture's program folder, note view and dialog before each test. Each
// test queues a step that stands for the user: it reads and edits form.Text and returns the modal
// result.
class NoteEditorFormTest : public EditorFormFixture {
  protected:
    void SetUp() override {
        EditorFormFixture::SetUp();
        form_ = std::make_unique<NoteEditorForm>(appDir_, noteView_, dialog_);
    }
    // Reads the notes back through a new DayStore, so the test sees what is on disk and not the
    // form's own state.
    std::string StoredNotes() {
        DayStore store(appDir_);
        store.LoadDay(key_, true, false);
        return store.DayNotes;
    }
    std::unique_ptr<NoteEditorForm> form_;
    ScriptedNoteView noteView_;
};

TEST_F(NoteEditorFormTest, NotesForADayWithoutArchiveMakeIt) {
    noteView_.steps.push_back([](NoteEditorForm& form) {
        EXPECT_EQ(form.Text, "");
        form.Text = "Riunione ore 9\nportare i documenti";
        return kModalOk;
    });
    // Refs carry two characters before the day key, as event ids do; "xx" fills them.
    EXPECT_TRUE(form_->EditDayNotes("xx" + key_));
    // Each line, the last one included, is stored with CR LF.
    EXPECT_EQ(StoredNotes(), "Riunione ore 9\r\nportare i documenti\r\n");
    DayStore store(appDir_);
    // With the last flag set, the loaded day lists the notes as one entry titled with their
    // excerpt.
    EXPECT_EQ(store.LoadDay(key_, true, true), 0);
    ASSERT_EQ(store.DayEvents.size(), 1u);
    EXPECT_EQ(store.DayEvents[0].Title.str(), "Riunione ore 9...");
}

TEST_F(NoteEditorFormTest, StoredNotesComeBackUnchanged) {
    StoreDay({}, "Prima riga\r\n\r\nterza  \r\n");
    noteView_.steps.push_back([](NoteEditorForm& form) {
        // The form gets the stored text with plain line ends and no final break. Cancel leaves the
        // file untouched, and OK with the text unchanged writes back the same bytes.
        EXPECT_EQ(form.Text, "Prima riga\n\nterza  ");
        form.Text = "cambiato";
        return kModalCancel;
    });
    EXPECT_TRUE(
        form_->EditDayNotes("xx" + key_));  // cancelled: the page is shown again all the same
    EXPECT_EQ(StoredNotes(), "Prima riga\r\n\r\nterza  \r\n");

    noteView_.steps.push_back([](NoteEditorForm&) { return kModalOk; });
    EXPECT_TRUE(form_->EditDayNotes("xx" + key_));
    EXPECT_EQ(StoredNotes(), "Prima riga\r\n\r\nterza  \r\n");
}

TEST_F(NoteEditorFormTest, EmptiedNotesGoAndTheFileWithThemWhenNoEventsAreLeft) {
    // Emptying the notes removes them in both cases, and removes the archive file only when no
    // event is left in it.
    for (bool withEvents : {false, true}) {
        fs::remove(DayFile(key_));
        StoreDay(withEvents ? std::vector<EventRecord>{Event(1, 9, 1, "Uno")}
                            : std::vector<EventRecord>{},
                 "Da cancellare\r\n");
        noteView_.steps.push_back([](NoteEditorForm& form) {
            form.Text.clear();
            return kModalOk;
        });
        EXPECT_TRUE(form_->EditDayNotes("xx" + key_));
        EXPECT_EQ(fs::exists(DayFile(key_)), withEvents);
        EXPECT_EQ(StoredNotes(), "");
        EXPECT_EQ(StoredEvents().size(), withEvents ? 1u : 0u);
    }
}

TEST_F(NoteEditorFormTest, DeleteDayNotes) {
    // Each case gives whether an archive exists, holds an event and holds notes, then the expected
    // result and whether the file stays. The result is true only when there were notes to delete;
    // the file is removed whenever no event is left.
    const struct {
        bool file, events, notes;
        bool result, fileLeft;
    } cases[] = {
        {false, false, false, false, false}, {true, false, true, true, false},
        {true, true, true, true, true},      {true, true, false, false, true},
        {true, false, false, false, false},  // an archive with neither goes all the same
    };
    for (const auto& c : cases) {
        fs::remove(DayFile(key_));
        if (c.file) {
            StoreDay(c.events ? std::vector<EventRecord>{Event(1, 9, 1, "Uno")}
                              : std::vector<EventRecord>{},
                     c.notes ? "Note\r\n" : "");
            Archive touch(DayFile(key_));  // an archive even with no entry
        }
        EXPECT_EQ(form_->DeleteDayNotes("xx" + key_), c.result);
        EXPECT_EQ(fs::exists(DayFile(key_)), c.fileLeft);
        EXPECT_EQ(StoredNotes(), "");
        EXPECT_EQ(StoredEvents().size(), c.events ? 1u : 0u);
    }
    // Deleting never opens the note view.
    EXPECT_EQ(noteView_.shows, 0);
}

// An unreadable day stops both calls before the view opens; each shows one message, the first
// naming the day, and the file keeps its bytes.
TEST_F(NoteEditorFormTest, DamagedDayIsReportedAndLeftAsItWas) {
    WriteDamagedDay();
    const std::string before = FileBytes(DayFile(key_));
    EXPECT_FALSE(form_->EditDayNotes("xx" + key_));
    EXPECT_FALSE(form_->DeleteDayNotes("xx" + key_));
    EXPECT_EQ(noteView_.shows, 0);
    ASSERT_EQ(dialog_.Showings().size(), 2u);
    EXPECT_NE(dialog_.Showings()[0].find("07-03-2003"), std::string::npos);
    EXPECT_EQ(FileBytes(DayFile(key_)), before);
}

// When the text after the two leading characters is not a valid day key, the ref is refused before
// any path is made, so the day folder stays empty.
TEST_F(NoteEditorFormTest, RefsWithoutADayKeyTouchNoFile) {
    for (const std::string& ref :
         {std::string("xx../../etc"), std::string("xx"), std::string("xx07-03-20a3")}) {
        EXPECT_FALSE(form_->EditDayNotes(ref)) << ref;
        EXPECT_FALSE(form_->DeleteDayNotes(ref)) << ref;
    }
    EXPECT_EQ(noteView_.shows, 0);
    EXPECT_TRUE(fs::is_empty(appDir_ + "day"));
}

}  // namespace
}  // namespace agendix::testing
