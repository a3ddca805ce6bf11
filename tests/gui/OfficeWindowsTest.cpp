// The contact window and the skin manager on a virtual display, over a real program folder made
// from the built skin packages. With AGENDIX_SHOTS set to a folder, each window leaves a picture
// of itself there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "WxTestSupport.h"
#include "addressbook/OfficeWindows.h"
#include "archive/FArchive.h"
#include "skins/OptDialog.h"
#include "skins/SkinActivation.h"
#include "ui/mxdlg.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::Pump;

class RecordingShell : public Shell {
  public:
    bool Open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    std::vector<std::string> opened;
};

// Runs fn on the first shown modal window of type W, once it is up.
template <class W>
void WhenShown(std::function<void(W&)> fn) {
    // The poll must queue itself again, so it lives in a shared function object that every queued
    // copy points to. It keeps polling because the window is shown later, inside the modal loop of
    // the call made after WhenShown returns.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* shown = dynamic_cast<W*>(window);
            // Requiring IsModal skips windows of the same type that exist but are not in their
            // modal loop yet. This way fn runs only once ShowModal has started.
            if (shown && shown->IsModal() && shown->IsShownOnScreen()) {
                Pump(150);  // let it paint
                fn(*shown);
                return;
            }
        }
        // The window is not up yet, so the poll tries again on the next idle turn of the event
        // loop.
        wxTheApp->CallAfter([poll] { (*poll)(); });
    };
    wxTheApp->CallAfter([poll] { (*poll)(); });
}

void Shot(wxWindow* window, const std::string& name) {
    const char* folder = std::getenv("AGENDIX_SHOTS");
    // Pictures are optional: with AGENDIX_SHOTS unset this does nothing.
    if (!folder) return;
    // The grab covers the window's on-screen rectangle, frame included, and is saved as
    // <folder>/<name>.bmp.
    const wxRect area(window->GetScreenPosition(), window->GetSize());
    testing::GrabScreen(area).SaveFile(std::string(folder) + "/" + name + ".bmp",
                                       wxBITMAP_TYPE_BMP);
}

void Click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    // The handler runs synchronously. If it opens a modal window, Click returns only after that
    // window closes, so any WhenShown for that window must be queued before the click.
    button->GetEventHandler()->ProcessEvent(event);
}

class OfficeWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel runs apart. The trailing slash is needed because paths are
        // built by plain concatenation, as in home_ + "skins".
        home_ = (fs::temp_directory_path() / ("agendix_office_" + std::to_string(::getpid())))
                    .string() +
                "/";
        // Clears leftovers from an earlier run that had the same process id.
        fs::remove_all(home_);
        fs::create_directories(home_ + "skins");
        for (const char* name : {"default.agx", "midnight.agx"})
            fs::copy_file(std::string(AGENDIX_BINARY_DIR) + "/skins/" + name,
                          home_ + "skins/" + name);
        RecordingReporter reporter;
        ASSERT_TRUE(ProvisionFolders(home_, reporter));
        setup_ = std::make_unique<ProgramSkinSetup>(home_);
        // This fills templates_ from the active skin before OfficeWindows is built. OfficeWindows
        // keeps references to templates_, setup_, rubrica_, dialog_ and shell_.
        setup_->ActivateSkin(templates_);
        SetMexdlgProgramFolder(home_);
        rubrica_ = std::make_unique<TRubrica>(home_);
        office_ = std::make_unique<OfficeWindows>(home_, *rubrica_, *setup_, templates_, dialog_,
                                                  shell_, nullptr);
    }
    void TearDown() override {
        // The windows are destroyed while the program folder still exists, and only then is the
        // folder removed.
        office_.reset();
        fs::remove_all(home_);
    }

    class RecordingReporter : public StartupReporter {
      public:
        void ShowError(const std::string&) override {}
    };

    // Members are destroyed in reverse order, so office_ (declared last) goes before everything it
    // refers to.
    std::string home_;
    TemplateSet templates_;
    std::unique_ptr<ProgramSkinSetup> setup_;
    std::unique_ptr<TRubrica> rubrica_;
    SkinnedMexDialog dialog_;
    RecordingShell shell_;
    std::unique_ptr<OfficeWindows> office_;
};

TEST_F(OfficeWindowsTest, NewContactIsTypedRefusedWithoutSurnameThenStored) {
    bool refused = false;
    // Queued before new_rubrica, whose modal loop runs the poll. Everything in this body happens
    // while the contact window is modal.
    WhenShown<TRubricaWindow>([&](TRubricaWindow& window) {
        EXPECT_EQ(window.GetClientSize(), wxSize(496, 238));
        EXPECT_FALSE(window.BitBtn3->IsShown());
        EXPECT_FALSE(window.E_nascita->IsEnabled());
        window.E_nome->SetValue("Mario");
        // The surname check opens a message box. This closes it, so the Click on the next line can
        // return.
        WhenShown<TMexdlgForm>([&](TMexdlgForm& message) {
            refused = true;
            Click(message.BitBtn1);
        });
        Click(window.BitBtn1);  // no surname yet
        // Still modal after the refusal: the window did not close without a surname.
        EXPECT_TRUE(window.IsModal());
        window.E_cognome->SetValue("Rossi");
        window.E_telefono->SetValue("06 1234567");
        window.E_email->SetValue("mario.rossi@example.it");
        window.E_website->SetValue("www.example.it");
        window.CheckBox1->SetValue(true);
        // SetValue does not raise wxEVT_CHECKBOX, so the event is sent by hand with the checked
        // state. Only then does the birth date field become enabled.
        wxCommandEvent check(wxEVT_CHECKBOX, window.CheckBox1->GetId());
        check.SetInt(1);
        window.CheckBox1->GetEventHandler()->ProcessEvent(check);
        window.E_nascita->SetValue("3/4/45");
        EXPECT_TRUE(office_->ContactForm().Fields().CheckBox1);
        EXPECT_TRUE(office_->ContactForm().E_nascitaEnabled);
        EXPECT_TRUE(window.E_nascita->IsEnabled());
        EXPECT_TRUE(window.Label6->GetFont().GetUnderlined());
        EXPECT_TRUE(window.Label7->GetFont().GetUnderlined());
        window.E_note->SetValue("Amico di scuola");
        Pump(200);
        Shot(&window, "rubrica");
        Click(window.BitBtn1);
    });
    // A saved new contact ends the call with -1.
    EXPECT_EQ(office_->new_rubrica(), -1);
    EXPECT_TRUE(refused);

    std::string record;
    TFArchive(home_ + "rubrica/rubrica.agd").ReadEntryText("0", record);
    // "01_Rossi\r\n" and "02_Mario\r\n" are 10 characters each, hence the 20.
    EXPECT_EQ(record.substr(0, 20), "01_Rossi\r\n02_Mario\r\n");
    EXPECT_NE(record.find("08_mario.rossi@example.it\r\n"), std::string::npos);
    // The test expects "3/4/45" to be stored as 3 April 1945, written as the integer part of the
    // encoded date.
    EXPECT_NE(record.find("03_" + std::to_string(static_cast<int>(EncodeDate(1945, 4, 3)))),
              std::string::npos);
}

TEST_F(OfficeWindowsTest, EditingShowsTheContactAndDeletes) {
    {
        // The block closes the archive before the window reads it. Entry "4" is the one that
        // edit_rubrica(4) opens.
        TFArchive archive(home_ + "rubrica/rubrica.agd");
        archive.WriteEntryText("4", "01_Bianchi\r\n02_Anna\r\n03_0\r\n04_X\r\n10_1.2.3\r\n");
    }
    WhenShown<TRubricaWindow>([&](TRubricaWindow& window) {
        EXPECT_EQ(window.E_cognome->GetValue(), "Bianchi");
        EXPECT_TRUE(window.BitBtn3->IsShown());
        EXPECT_FALSE(window.Label7->GetFont().GetUnderlined());
        window.E_website->SetValue("1.2.3.4");
        EXPECT_TRUE(window.Label7->GetFont().GetUnderlined());
        Pump(100);
        Shot(&window, "rubrica-edit");
        // Clicks on the labels reach the window itself, at the label's place.
        for (wxStaticText* label : {window.Label7, window.Label10}) {
            // Only the left-button release is sent, placed at the centre of each label in the
            // window's own coordinates. Just Label7 is expected to reach the shell.
            wxMouseEvent up(wxEVT_LEFT_UP);
            const wxRect area = label->GetRect();
            up.SetPosition(wxPoint(area.GetLeft() + area.GetWidth() / 2,
                                   area.GetTop() + area.GetHeight() / 2));
            up.SetEventObject(&window);
            window.GetEventHandler()->ProcessEvent(up);
        }
        EXPECT_EQ(shell_.opened, (std::vector<std::string>{"http://1.2.3.4"}));
        EXPECT_TRUE(window.CheckBox1->GetValue());
        EXPECT_TRUE(office_->ContactForm().Fields().CheckBox1);
        EXPECT_TRUE(office_->ContactForm().E_nascitaEnabled);
        EXPECT_TRUE(window.E_nascita->IsEnabled());
        Click(window.BitBtn3);
    });
    // Deleting with BitBtn3 ends the call with -1 and removes the entry from the archive.
    EXPECT_EQ(office_->edit_rubrica(4), -1);
    EXPECT_FALSE(TFArchive(home_ + "rubrica/rubrica.agd").HasEntry("4"));
}

TEST_F(OfficeWindowsTest, SkinManagerListsMarksAndMakesASkinCurrent) {
    WhenShown<TFoptions>([&](TFoptions& window) {
        EXPECT_EQ(window.GetClientSize(), wxSize(588, 307));
        ASSERT_EQ(window.ListView1->GetItemCount(), 2);
        EXPECT_EQ(window.ListView1->GetColumnCount(), 7);
        // The active skin's row is bold, the other is not.
        int bold = 0, other = -1;
        // Of the two rows, exactly one must be bold. The other row's index is kept so it can be
        // selected and made current.
        for (long k = 0; k < 2; ++k) {
            if (window.ListView1->GetItemFont(k).GetWeight() == wxFONTWEIGHT_BOLD)
                ++bold;
            else
                other = static_cast<int>(k);
        }
        EXPECT_EQ(bold, 1);
        ASSERT_GE(other, 0);
        window.ListView1->SetItemState(other, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Pump(100);
        Shot(&window, "options");
        Click(window.Set_default);
    });
    // Read before ShowSkinManager, because the body above runs inside that call.
    const int32_t before = setup_->ActiveSkinInfo().SkinId;
    EXPECT_EQ(office_->ShowSkinManager(), -1);
    // The other package is now the current one, and the running program uses it.
    EXPECT_NE(setup_->ActiveSkinInfo().SkinId, before);
    // The newly current skin's templates have been reloaded into the running program's set.
    EXPECT_FALSE(templates_.ByName("week.htm")->empty());

    // Shown again and closed: nothing changed this time.
    WhenShown<TFoptions>([&](TFoptions& window) {
        Shot(&window, "options-after");
        window.Close();
    });
    // Closing without choosing a skin returns 0.
    EXPECT_EQ(office_->ShowSkinManager(), 0);
}

bool SameImage(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// A key as the keyboard gives it, to the control that has the focus.
void PressRealKey(int key, int modifiers = wxMOD_NONE) {
    // The simulator sends a real key press to the focused control. The pump lets it arrive and be
    // handled before the next check.
    wxUIActionSimulator().Char(key, modifiers);
    Pump(150);
}

// Without a mouse: as the window opens the keys go to the list, whose focused row is marked on
// the screen; the arrows move through the rows, Space selects the row under the focus without
// making its skin current (the list took Space for Enter), Enter does.
TEST_F(OfficeWindowsTest, SkinManagerByKeyboardSpaceSelectsEnterMakesCurrent) {
    const int32_t before = setup_->ActiveSkinInfo().SkinId;
    WhenShown<TFoptions>([&](TFoptions& window) {
        wxListCtrl* list = window.ListView1;
        ASSERT_EQ(list->GetItemCount(), 2);
        int active = -1;
        for (long k = 0; k < 2; ++k)
            if (list->GetItemFont(k).GetWeight() == wxFONTWEIGHT_BOLD) active = static_cast<int>(k);
        ASSERT_GE(active, 0);
        // This holds only because the list has exactly two rows, as asserted above.
        const int other = 1 - active;
        window.Raise();
        wxUIActionSimulator().MouseMove(window.GetScreenRect().GetPosition() + wxPoint(300, 200));
        Pump(200);
        EXPECT_EQ(wxWindow::FindFocus(), list);
        // The active skin's row has the focus, marked but not selected.
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), active);
        EXPECT_EQ(list->GetSelectedItemCount(), 0);
        const wxRect focusedRow = [&] {
            wxRect row;
            list->GetItemRect(active, row);
            row.SetPosition(list->ClientToScreen(row.GetPosition()));
            return row;
        }();
        // The row is grabbed with focus on the list and again with focus on add_skin. If the two
        // pictures differ, the focus mark is really drawn.
        const wxImage marked = testing::GrabScreen(focusedRow);
        window.add_skin->SetFocus();
        Pump(300);
        const wxImage unmarked = testing::GrabScreen(focusedRow);
        EXPECT_FALSE(SameImage(marked, unmarked)) << "the focused row looks the same without focus";
        list->SetFocus();
        Pump(200);
        Shot(&window, "keys-1-focus");

        // Moves from the active row to the other one. For example, active 1 and other 0 means Up.
        PressRealKey(other == 0 ? WXK_UP : WXK_DOWN);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), other);
        // Space must select the row but neither close the window nor change the current skin.
        PressRealKey(WXK_SPACE);
        Shot(&window, "keys-2-space");
        EXPECT_TRUE(window.IsModal());
        EXPECT_EQ(setup_->ActiveSkinInfo().SkinId, before);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), other);
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
        // Enter makes the selected skin current and ends the dialog, so ShowSkinManager returns
        // -1.
        PressRealKey(WXK_RETURN);
    });
    EXPECT_EQ(office_->ShowSkinManager(), -1);
    EXPECT_NE(setup_->ActiveSkinInfo().SkinId, before);
}

}  // namespace
}  // namespace agendix
