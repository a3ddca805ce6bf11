// The event editor and the note editor as real windows under the virtual display: what they
// show, and that their buttons store, delete or leave the day as the forms say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "WxTestSupport.h"
#include "core/agenda/DayNotes.h"
#include "core/agenda/RepeatStore.h"
#include "core/pages/TemplateSet.h"
#include "core/platform/RegionalSettings.h"
#include "core/skins/SkinActivation.h"
#include "gui/agenda/AgendaWindows.h"
#include "gui/agenda/EventEditorWindow.h"
#include "gui/agenda/NoteEditorWindow.h"
#include "gui/ui/MessageDialog.h"
#include "support/RecordingDialog.h"
#include "support/TestMessages.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::Pump;

class SilentReporter : public StartupReporter {
  public:
    void ShowError(const std::string&) override {}
};

using testing::RecordingDialog;

void Click(wxButton* button) {
    ASSERT_TRUE(button->IsEnabled());
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

std::string Value(wxTextCtrl* edit) {
    return edit->GetValue().utf8_string();
}

// With AGENDIX_SCREENSHOTS set to a folder, the window as the screen shows it is saved there.
void Screenshot(wxWindow* window, const std::string& name) {
    const char* folder = std::getenv("AGENDIX_SCREENSHOTS");
    if (!folder) return;
    Pump(300);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const wxImage shot = testing::GrabScreen(window->GetScreenRect());
    shot.SaveFile(std::string(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// Real input through the X server, as a user gives it. Without a window manager nothing moves
// the keyboard to a window: TakeKeyboard gives it the X focus, as a click would with one.
class User {
  public:
    void TakeKeyboard(wxWindow* window) {
        window->Raise();
        Pump(200);
    }
    void Click(wxWindow* window) {
        sim_.MouseMove(window->GetScreenPosition() +
                       wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
        Pump(50);
        sim_.MouseClick();
        Pump(200);
    }
    void Type(const char* text) {
        sim_.Text(text);
        Pump(200);
    }
    void Key(int key, int modifiers = wxMOD_NONE) {
        sim_.Char(key, modifiers);
        Pump(200);
    }

  private:
    wxUIActionSimulator sim_;
};

// The darkest grey of the pixels the screen shows of the window (its text).
int DarkestGrey(wxWindow* window) {
    const wxImage shot = testing::GrabScreen(window->GetScreenRect());
    int darkest = 255;
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = 0; x < shot.GetWidth(); ++x)
            darkest = std::min(darkest,
                               (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y)) / 3);
    return darkest;
}

class AgendaWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDefaultRegional(&regional_);
        char pattern[] = "/tmp/agendix-agendawin-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        fs::create_directories(appDir_ + "skins");
        for (const auto& entry : fs::directory_iterator(AGENDIX_BINARY_DIR "/skins"))
            if (entry.path().extension() == ".agx")
                fs::copy_file(entry.path(), appDir_ + "skins/" + entry.path().filename().string());
        SilentReporter reporter;
        ASSERT_TRUE(ProvisionFolders(appDir_, reporter));
        TemplateSet templates;
        SkinInfo info;
        ActivateSkin(appDir_, templates, info);
        days_ = std::make_unique<DayStore>(appDir_);
        windows_ = std::make_unique<AgendaWindows>(appDir_, *days_, dialog_);
        windows_->RefreshAlerts = [this] { ++refreshes_; };
    }
    void TearDown() override {
        windows_.reset();
        fs::remove_all(appDir_);
        SetDefaultRegional(nullptr);
    }

    FixedRegionalSettings regional_;
    std::string appDir_;
    RecordingDialog dialog_;
    std::unique_ptr<DayStore> days_;
    std::unique_ptr<AgendaWindows> windows_;
    int refreshes_ = 0;
    const DateTime day_ = EncodeDate(2003, 3, 7);
    const std::string key_ = "07-03-2003";
};

TEST_F(AgendaWindowsTest, NewEventWindowShowsTheDayAndStoresWhatIsTyped) {
    bool shown = false;
    windows_->EventWindowShown = [&](EventEditorWindow& w) {
        shown = true;
        EXPECT_EQ(w.GetTitle(), " Event Editor ");
        EXPECT_EQ(w.GetSize(), wxSize(402, 257));
        EXPECT_EQ(Value(w.startDateEdit), "07/03/2003");
        EXPECT_EQ(Value(w.startTimeEdit), "09:00");
        EXPECT_EQ(Value(w.endDateEdit), "07/03/2003");
        EXPECT_FALSE(w.deleteButton->IsEnabled());  // nothing to delete yet
        EXPECT_FALSE(w.okButton->IsEnabled());      // no short description yet
        EXPECT_FALSE(w.printButton->IsShown());
        EXPECT_FALSE(w.notifyCheck->GetValue());  // no alert the moment it is made
        EXPECT_EQ(Value(w.durationSpin->Field()), "0");

        w.titleEdit->SetValue("Dentista");
        w.descriptionEdit->SetValue("Portare la tessera\nsanitaria");
        w.durationSpin->Field()->SetValue("90");   // typed
        EXPECT_EQ(Value(w.endTimeEdit), "10:30");  // the end follows the duration
        EXPECT_EQ(w.durationLabel->GetLabel(), "1 Ora  e 30 Minuti ");
        Screenshot(&w, "event-editor");
        Click(w.okButton);
    };
    EXPECT_EQ(windows_->NewEventForDate(day_ + 9.0 / 24), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(refreshes_, 1);

    days_->LoadDay(key_, false, false);
    ASSERT_EQ(days_->DayEvents.size(), 1u);
    const EventRecord& r = days_->DayEvents[0];
    EXPECT_EQ(r.Title.str(), "Dentista");
    EXPECT_EQ(std::llround((r.End - r.Start) * 1440), 90);
    EXPECT_EQ(std::string(r.Description.view().substr(0, 32)),
              "Portare la tessera\r\nsanitaria\r\n ");
}

// The event editor in English and in Italian: caption, labels, buttons and the words under the
// duration come from the catalog of the messages' locale.
TEST_F(AgendaWindowsTest, EventWindowSpeaksTheLanguageOfTheMessagesLocale) {
    struct Case {
        const char* locale;
        const char* caption;
        std::vector<std::string> labels;  // the fixed labels, in creation order
        const char* cancel;
        const char* done;
        const char* duration;
    };
    const Case cases[] = {
        {"en_US.UTF-8",
         " Event Editor ",
         {"Start date", "Start time", "End time", "End date", "Duration (minutes)",
          "Notice (minutes)", "Short description of the event", "Long description", "Repeat",
          "until"},
         "Cancel",
         "Done",
         "1 hour and 30 minutes"},
        {"it_IT.UTF-8",
         " Event Editor ",
         {"Data di inizio", "Ora di inizio", "Ora di termine", "Data di termine", "Durata (minuti)",
          "Preavviso (minuti)", "Breve descrizione dell'evento", "Descrizione lunga", "Ripeti",
          "fino al"},
         "Annulla",
         "Effettuato",
         "1 Ora  e 30 Minuti "},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::UseMessagesOf(c.locale)) << c.locale;
        bool shown = false;
        windows_->EventWindowShown = [&](EventEditorWindow& w) {
            shown = true;
            EXPECT_EQ(w.GetTitle().utf8_string(), c.caption);
            std::vector<std::string> labels;
            for (wxWindow* child : w.GetChildren())
                if (auto* label = dynamic_cast<wxStaticText*>(child))
                    if (!label->GetLabel().empty())
                        labels.push_back(label->GetLabel().utf8_string());
            EXPECT_EQ(labels, c.labels) << c.locale;
            EXPECT_EQ(w.cancelButton->GetLabel().utf8_string(), c.cancel);
            EXPECT_EQ(w.doneCheck->GetLabel().utf8_string(), c.done);
            w.durationSpin->Field()->SetValue("90");
            EXPECT_EQ(w.durationLabel->GetLabel().utf8_string(), c.duration);
            Click(w.cancelButton);
        };
        windows_->NewEventForDate(day_ + 9.0 / 24);
        EXPECT_TRUE(shown) << c.locale;
    }
    test::UseItalianMessages();
}

TEST_F(AgendaWindowsTest, LeavingTheEndTimeSetsTheDuration) {
    windows_->EventWindowShown = [](EventEditorWindow& w) {
        // The virtual display has no window manager to move the focus: the field is told.
        wxFocusEvent enter(wxEVT_SET_FOCUS, w.endTimeEdit->GetId());
        w.endTimeEdit->ProcessWindowEvent(enter);
        w.endTimeEdit->SetValue("1130");
        wxFocusEvent leave(wxEVT_KILL_FOCUS, w.endTimeEdit->GetId());
        w.endTimeEdit->ProcessWindowEvent(leave);
        testing::PumpUntil([&] { return Value(w.endTimeEdit) == "11:30"; }, 2000);
        EXPECT_EQ(Value(w.endTimeEdit), "11:30");
        EXPECT_EQ(Value(w.durationSpin->Field()), "150");
        Click(w.cancelButton);
    };
    EXPECT_EQ(windows_->NewEventForDate(day_ + 9.0 / 24), 2);
}

TEST_F(AgendaWindowsTest, CancelAndEscapeStoreNothing) {
    windows_->EventWindowShown = [](EventEditorWindow& w) {
        w.titleEdit->SetValue("Non salvare");
        Click(w.cancelButton);
    };
    EXPECT_EQ(windows_->NewEventForDate(day_), 2);
    windows_->EventWindowShown = [](EventEditorWindow& w) {
        w.titleEdit->SetValue("Non salvare");
        w.Close();
    };
    EXPECT_EQ(windows_->NewEventForDate(day_), 2);
    EXPECT_FALSE(fs::exists(appDir_ + "day/" + key_ + ".day"));
}

TEST_F(AgendaWindowsTest, OpenedEventCanBeDeleted) {
    windows_->EventWindowShown = [](EventEditorWindow& w) {
        w.titleEdit->SetValue("Palestra");
        Click(w.okButton);
    };
    ASSERT_EQ(windows_->NewEventForDate(day_ + 0.75), 1);
    windows_->EventWindowShown = [](EventEditorWindow& w) {
        EXPECT_EQ(Value(w.titleEdit), "Palestra");
        EXPECT_EQ(Value(w.startTimeEdit), "18:00");
        EXPECT_TRUE(w.doneCheck->GetValue());  // opened from an alert: done
        EXPECT_FALSE(w.notifyCheck->IsEnabled());
        Click(w.deleteButton);
    };
    EXPECT_EQ(windows_->EditEvent("01" + key_, true), -1);
    EXPECT_FALSE(fs::exists(appDir_ + "day/" + key_ + ".day"));
}

TEST_F(AgendaWindowsTest, NoteWindowStoresTheNotesOfTheDay) {
    bool shown = false;
    windows_->NoteWindowShown = [&](NoteEditorWindow& w) {
        shown = true;
        EXPECT_EQ(w.GetTitle(), " Memo Editor ");
        EXPECT_EQ(Value(w.textEdit), "");
        w.textEdit->SetValue("Riunione ore 9\nportare i documenti");
        Screenshot(&w, "memo-editor");
        Click(w.okButton);
    };
    EXPECT_TRUE(windows_->EditDayNotes("xx" + key_));
    EXPECT_TRUE(shown);
    EXPECT_EQ(ReadDayNotes(appDir_ + "day/" + key_ + ".day"),
              "Riunione ore 9\r\nportare i documenti\r\n");

    windows_->NoteWindowShown = [](NoteEditorWindow& w) {
        EXPECT_EQ(Value(w.textEdit), "Riunione ore 9\nportare i documenti");
        w.textEdit->SetValue("cambiato");
        Click(w.cancelButton);  // Annulla
    };
    EXPECT_TRUE(windows_->EditDayNotes("xx" + key_));
    EXPECT_TRUE(windows_->DeleteDayNotes("xx" + key_));
    EXPECT_FALSE(fs::exists(appDir_ + "day/" + key_ + ".day"));
}

TEST_F(AgendaWindowsTest, DeletingTheEventsOfADamagedDaySaysSoAndKeepsTheFile) {
    const std::string path = appDir_ + "day/" + key_ + ".day";
    { std::ofstream(path, std::ios::binary) << "nessun archivio"; }
    EXPECT_EQ(windows_->DeleteDayEvents("xx" + key_), 0);
    ASSERT_EQ(dialog_.texts.size(), 1u);
    EXPECT_NE(dialog_.texts[0].find(key_), std::string::npos);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "nessun archivio");
}

TEST_F(AgendaWindowsTest, NotesOfAnOlderEncodingAreShownAndKept) {
    WriteDayNotes(appDir_ + "day/" + key_ + ".day", "Caff\xE8 con Anna\r\n");  // Latin-1
    windows_->NoteWindowShown = [](NoteEditorWindow& w) {
        EXPECT_EQ(Value(w.textEdit), "Caff\xC3\xA8 con Anna");
        Click(w.okButton);
    };
    EXPECT_TRUE(windows_->EditDayNotes("xx" + key_));
    EXPECT_EQ(ReadDayNotes(appDir_ + "day/" + key_ + ".day"), "Caff\xC3\xA8 con Anna\r\n");
}

// A full title or description refuses the keys and the part of a paste that would pass its size,
// and keeps what it holds; a paste is cut between characters.
TEST_F(AgendaWindowsTest, TypingAndPastingPastTheLimitsKeepWhatIsThere) {
    const std::string full = "0123456789012345678901234567890123456789";  // 40 bytes
    bool shown = false;
    windows_->EventWindowShown = [&](EventEditorWindow& w) {
        shown = true;
        User user;
        user.TakeKeyboard(&w);
        user.Click(w.titleEdit);
        user.Type(full.c_str());
        EXPECT_EQ(Value(w.titleEdit), full);
        user.Key(WXK_HOME);
        user.Type("XYZ");
        EXPECT_EQ(Value(w.titleEdit), full);
        EXPECT_EQ(w.titleEdit->GetInsertionPoint(), 0);

        // A paste with room for four bytes: "XY" and the two bytes of "è", not half the euro.
        w.titleEdit->ChangeValue(full.substr(0, 36));
        w.titleEdit->SetInsertionPointEnd();
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(
            new wxTextDataObject(wxString::FromUTF8("XY\xC3\xA8\xE2\x82\xACZ")));
        wxTheClipboard->Close();
        user.Key('V', wxMOD_CONTROL);
        testing::PumpUntil([&] { return Value(w.titleEdit).size() > 36; }, 2000);
        EXPECT_EQ(Value(w.titleEdit), full.substr(0, 36) + "XY\xC3\xA8");
        // Pasted again in the middle: nothing fits, nothing goes.
        w.titleEdit->SetInsertionPoint(3);
        user.Key('V', wxMOD_CONTROL);
        Pump(300);
        EXPECT_EQ(Value(w.titleEdit), full.substr(0, 36) + "XY\xC3\xA8");

        // The description: 995 bytes and the line end of its last line; a new line takes two.
        user.Click(w.descriptionEdit);
        w.descriptionEdit->ChangeValue(std::string(995, 'd'));
        w.descriptionEdit->SetInsertionPointEnd();
        user.Key(WXK_RETURN);
        user.Key(WXK_RETURN);
        user.Type("ab");
        EXPECT_EQ(Value(w.descriptionEdit), std::string(995, 'd') + "\na");
        user.Key(WXK_HOME, wxMOD_CONTROL);
        user.Type("X");
        EXPECT_EQ(Value(w.descriptionEdit), std::string(995, 'd') + "\na");
        Click(w.okButton);
    };
    ASSERT_EQ(windows_->NewEventForDate(day_ + 9.0 / 24), 1);
    EXPECT_TRUE(shown);
    days_->LoadDay(key_, false, false);
    ASSERT_EQ(days_->DayEvents.size(), 1u);
    EXPECT_EQ(days_->DayEvents[0].Title.str(), full.substr(0, 36) + "XY\xC3\xA8");
    const std::string stored = std::string(995, 'd') + "\r\na\r\n";
    EXPECT_EQ(std::string(days_->DayEvents[0].Description.view()), stored);
}

// An end typed and left, a start typed, OK clicked at once: the end follows the start, and the
// dialog shows that before anything is stored; the next OK stores what it shows.
TEST_F(AgendaWindowsTest, OkStoresWhatTheDialogShows) {
    int clicks = 0;
    windows_->EventWindowShown = [&](EventEditorWindow& w) {
        User user;
        user.TakeKeyboard(&w);
        user.Click(w.titleEdit);
        user.Type("Riunione");
        user.Click(w.endTimeEdit);
        user.Key('A', wxMOD_CONTROL);
        user.Type("16:45");
        user.Click(w.startTimeEdit);  // leaves the end: the duration follows
        EXPECT_EQ(Value(w.durationSpin->Field()), "1005");
        user.Key('A', wxMOD_CONTROL);
        user.Type("1415");
        user.Click(w.okButton);
        ++clicks;
        ASSERT_TRUE(w.IsShown());  // still open, showing the moved end
        EXPECT_EQ(Value(w.startTimeEdit), "14:15");
        EXPECT_EQ(Value(w.endTimeEdit), "07:00");
        EXPECT_EQ(Value(w.endDateEdit), "08/03/2003");
        user.Click(w.okButton);
        ++clicks;
    };
    ASSERT_EQ(windows_->NewEventForDate(day_), 1);
    EXPECT_EQ(clicks, 2);
    days_->LoadDay(key_, false, false);
    ASSERT_EQ(days_->DayEvents.size(), 1u);
    const EventRecord& r = days_->DayEvents[0];
    EXPECT_EQ(std::llround((r.Start - day_) * 1440), 14 * 60 + 15);
    EXPECT_EQ(std::llround((r.End - day_) * 1440), 24 * 60 + 7 * 60);
}

// Enter in the title is OK; the disabled "Avvisami" of an event opened from an alert is drawn
// greyed out.
TEST_F(AgendaWindowsTest, EnterInTheTitleIsOkAndDisabledControlsLookDisabled) {
    windows_->EventWindowShown = [&](EventEditorWindow& w) {
        User user;
        user.TakeKeyboard(&w);
        user.Click(w.titleEdit);
        user.Type("Dentista");
        user.Key(WXK_RETURN);
        // A button activated by a key is drawn pressed for a moment before it acts.
        testing::PumpUntil([&] { return !w.IsModal(); }, 2000);
        if (w.IsModal()) {
            ADD_FAILURE() << "Enter in the title did not close the dialog";
            w.EndModal(kModalCancel);
        }
    };
    ASSERT_EQ(windows_->NewEventForDate(day_ + 0.75), 1);
    days_->LoadDay(key_, false, false);
    ASSERT_EQ(days_->DayEvents.size(), 1u);
    EXPECT_EQ(days_->DayEvents[0].Title.str(), "Dentista");

    windows_->EventWindowShown = [&](EventEditorWindow& w) {
        User user;
        Pump(300);
        ASSERT_FALSE(w.notifyCheck->IsEnabled());
        const int disabled = DarkestGrey(w.notifyCheck);
        user.Click(w.doneCheck);  // "Effettuato" off: "Avvisami" enabled
        ASSERT_TRUE(w.notifyCheck->IsEnabled());
        Pump(300);
        const int enabled = DarkestGrey(w.notifyCheck);
        EXPECT_LT(enabled, 60);
        EXPECT_GT(disabled, enabled + 60);
        Click(w.cancelButton);
    };
    windows_->EditEvent("01" + key_, true);
}

// Runs answer on the skinned message dialog once it is up. A timer looks for it: unlike a call
// queued again and again, it leaves Pump's rounds to end.
void WhenMessageShown(std::function<void(MessageDialog&)> answer) {
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [timer, answer](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<MessageDialog*>(window);
            if (dialog && dialog->IsModal() && dialog->IsShownOnScreen()) {
                // Stopped, never deleted: its handler is still running, and a few bytes per
                // question do not matter to a test.
                timer->Stop();
                Pump(150);
                answer(*dialog);
                return;
            }
        }
    });
    timer->Start(50);
}

// The agenda's windows asking through the real skinned message dialog.
class AgendaQuestionsTest : public AgendaWindowsTest {
  protected:
    void SetUp() override {
        AgendaWindowsTest::SetUp();
        SetMessageDialogProgramFolder(appDir_);
        repeats_ = std::make_unique<RepeatStore>(appDir_);
        asking_ = std::make_unique<AgendaWindows>(appDir_, *days_, messages_);
        asking_->UseRepeats(repeats_.get());
    }
    void TearDown() override {
        asking_.reset();
        AgendaWindowsTest::TearDown();
    }

    // "Riunione" every Friday from 7 March 2003 to 28 March, 9:00 to 10:00.
    SeriesId AddWeekly() {
        RepeatingEvent series;
        series.fields.start = day_ + 9.0 / 24;
        series.fields.end = day_ + 10.0 / 24;
        series.fields.title = "Riunione";
        series.rule.frequency = RepeatFrequency::Weekly;
        series.rule.end = RepeatEnd::Until;
        series.rule.until = DayNumberOf(EncodeDate(2003, 3, 28));
        std::string problem;
        const SeriesId id = repeats_->Add(series, problem);
        EXPECT_GE(id, 0) << problem;
        return id;
    }
    std::vector<std::string> MarchTitles() const {
        std::vector<std::string> titles;
        RepeatStore fresh(appDir_);
        fresh.Load();
        for (const Occurrence& o : fresh.OccurrencesBetween(DayNumberOf(EncodeDate(2003, 3, 1)),
                                                            DayNumberOf(EncodeDate(2003, 3, 31))))
            titles.push_back(std::to_string(DecodeDate(o.start).day) + " " + o.title);
        return titles;
    }

    SkinnedMessageDialog messages_;
    std::unique_ptr<RepeatStore> repeats_;
    std::unique_ptr<AgendaWindows> asking_;
};

// Escape on "only this occurrence, or all of them?" (after Delete, and after OK on a change) leaves
// the series as it was: the editor comes back, and its Cancel ends it.
TEST_F(AgendaQuestionsTest, EscapeOnTheRepeatQuestionsChangesNothing) {
    const SeriesId id = AddWeekly();
    const std::vector<std::string> all = {"7 Riunione", "14 Riunione", "21 Riunione",
                                          "28 Riunione"};
    for (const bool deleting : {true, false}) {
        int shows = 0;
        std::vector<std::string> buttons;
        asking_->EventWindowShown = [&](EventEditorWindow& w) {
            User user;
            if (++shows > 1) {
                EXPECT_EQ(Value(w.titleEdit), deleting ? "Riunione" : "Spostata");
                user.TakeKeyboard(&w);
                user.Key(WXK_ESCAPE);
                return;
            }
            WhenMessageShown([&](MessageDialog& message) {
                User user;  // the editor's turn is over when the question shows
                buttons = {message.firstButton->GetLabel().utf8_string(),
                           message.secondButton->GetLabel().utf8_string(),
                           message.cancelButton->GetLabel().utf8_string()};
                EXPECT_TRUE(message.cancelButton->IsShown());
                user.TakeKeyboard(&message);
                user.Key(WXK_ESCAPE);
            });
            user.TakeKeyboard(&w);
            if (deleting) {
                user.Click(w.deleteButton);
            } else {
                user.Click(w.titleEdit);
                user.Key('A', wxMOD_CONTROL);
                user.Type("Spostata");
                user.Click(w.okButton);
            }
        };
        EXPECT_EQ(asking_->EditEvent(OccurrenceId(id, DayNumberOf(EncodeDate(2003, 3, 14))), false),
                  -1);
        EXPECT_EQ(shows, 2) << deleting;
        EXPECT_EQ(buttons, (std::vector<std::string>{"Solo questo", "Tutti", "Annulla"}));
        EXPECT_EQ(MarchTitles(), all) << deleting;
    }
}

// Enter on "Delete this event?" is "No": the editor comes back and the event stays; "Sì" then
// deletes it.
TEST_F(AgendaQuestionsTest, EnterOnTheDeleteConfirmationDeletesNothing) {
    windows_->EventWindowShown = [](EventEditorWindow& w) {
        w.titleEdit->SetValue("Palestra");
        Click(w.okButton);
    };
    ASSERT_EQ(windows_->NewEventForDate(day_ + 0.75), 1);
    int shows = 0;
    std::vector<std::string> buttons;
    std::size_t keptAfterEnter = 0;
    asking_->EventWindowShown = [&](EventEditorWindow& w) {
        User user;
        if (++shows == 2) {
            DayStore fresh(appDir_);
            keptAfterEnter = fresh.LoadDay(key_, false, false);
        }
        WhenMessageShown([&](MessageDialog& message) {
            User user;
            buttons = {message.firstButton->GetLabel().utf8_string(),
                       message.secondButton->GetLabel().utf8_string()};
            user.TakeKeyboard(&message);
            if (shows == 1)
                user.Key(WXK_RETURN);
            else
                user.Click(message.firstButton);
        });
        user.TakeKeyboard(&w);
        user.Click(w.deleteButton);
    };
    asking_->EditEvent("01" + key_, false);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Sì", "No"}));
    EXPECT_EQ(keptAfterEnter, 1u);
    EXPECT_FALSE(fs::exists(appDir_ + "day/" + key_ + ".day"));
}

// A start date typed anew (or stepped with the arrows) moves the event to that day.
TEST_F(AgendaWindowsTest, AStartDateTypedAnewMovesTheEvent) {
    windows_->EventWindowShown = [](EventEditorWindow& w) {
        w.titleEdit->SetValue("Palestra");
        Click(w.okButton);
    };
    ASSERT_EQ(windows_->NewEventForDate(day_ + 0.75), 1);
    windows_->EventWindowShown = [&](EventEditorWindow& w) {
        User user;
        user.TakeKeyboard(&w);
        user.Click(w.startDateEdit);
        user.Key('A', wxMOD_CONTROL);
        user.Type("9.3.03");
        user.Key(WXK_TAB);  // leaving makes the date whole, and the end follows
        EXPECT_EQ(Value(w.startDateEdit), "09/03/2003");
        EXPECT_EQ(Value(w.endDateEdit), "09/03/2003");
        user.Click(w.startDateEdit);
        user.Key(WXK_UP);  // a day later
        EXPECT_EQ(Value(w.startDateEdit), "10/03/2003");
        user.Click(w.okButton);
    };
    windows_->EditEvent("01" + key_, false);
    EXPECT_FALSE(fs::exists(appDir_ + "day/" + key_ + ".day"));
    days_->LoadDay("10-03-2003", false, false);
    ASSERT_EQ(days_->DayEvents.size(), 1u);
    EXPECT_EQ(days_->DayEvents[0].Title.str(), "Palestra");
    EXPECT_EQ(std::llround((days_->DayEvents[0].Start - EncodeDate(2003, 3, 10)) * 1440), 18 * 60);
}

// Tab goes through the editor as it reads, row by row, each from the left.
TEST_F(AgendaWindowsTest, TabGoesThroughTheEditorTopToBottom) {
    windows_->EventWindowShown = [](EventEditorWindow& w) {
        User user;
        w.titleEdit->SetValue("Prova");  // OK enabled
        user.TakeKeyboard(&w);
        user.Click(w.startDateEdit);
        const std::vector<wxWindow*> expected = {w.startDateEdit,
                                                 w.startCalendarButton,
                                                 w.startTimeEdit,
                                                 w.endTimeEdit,
                                                 w.endDateEdit,
                                                 w.endCalendarButton,
                                                 w.doneCheck,
                                                 w.notifyCheck,
                                                 w.durationSpin->Field(),
                                                 w.advanceSpin->Field(),
                                                 w.titleEdit,
                                                 w.descriptionEdit,
                                                 w.cancelButton,
                                                 w.okButton};
        // "until" and "Delete" are disabled; the toolkit's drop-down list takes no focus.
        std::vector<wxWindow*> visited = {wxWindow::FindFocus()};
        for (std::size_t k = 1; k < expected.size(); ++k) {
            user.Key(WXK_TAB);
            visited.push_back(wxWindow::FindFocus());
        }
        EXPECT_EQ(visited, expected);
        Click(w.cancelButton);
    };
    windows_->NewEventForDate(day_ + 0.75);
}

}  // namespace
}  // namespace agendix
