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
#include "core/archive/Archive.h"
#include "core/skins/SkinActivation.h"
#include "gui/addressbook/AddressBookWindows.h"
#include "gui/skins/SkinManagerDialog.h"
#include "gui/ui/MessageDialog.h"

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
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* shown = dynamic_cast<W*>(window);
            if (shown && shown->IsModal() && shown->IsShownOnScreen()) {
                Pump(150);  // let it paint
                fn(*shown);
                return;
            }
        }
        wxTheApp->CallAfter([poll] { (*poll)(); });
    };
    wxTheApp->CallAfter([poll] { (*poll)(); });
}

void Shot(wxWindow* window, const std::string& name) {
    const char* folder = std::getenv("AGENDIX_SHOTS");
    if (!folder) return;
    const wxRect area(window->GetScreenPosition(), window->GetSize());
    testing::GrabScreen(area).SaveFile(std::string(folder) + "/" + name + ".bmp",
                                       wxBITMAP_TYPE_BMP);
}

void Click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// A real click in the middle of a control, given to whatever the toolkit finds there.
void ClickOn(wxWindow* control) {
    wxUIActionSimulator mouse;
    const wxRect area = control->GetScreenRect();
    mouse.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2);
    Pump(50);
    mouse.MouseClick();
    Pump(150);
}

// A real key given to the window, as a user who sees it shown presses it.
void PressRealKey(wxTopLevelWindow* window, int key) {
    window->Raise();
    Pump(200);
    wxUIActionSimulator keyboard;
    keyboard.Char(key);
    Pump(200);
}

// The darkest colour on the screen inside the control: a label's ink.
wxColour Ink(wxWindow* control) {
    const wxImage shown = testing::GrabScreen(control->GetScreenRect());
    wxColour darkest(255, 255, 255);
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x) {
            const int sum = shown.GetRed(x, y) + shown.GetGreen(x, y) + shown.GetBlue(x, y);
            if (sum < darkest.Red() + darkest.Green() + darkest.Blue())
                darkest.Set(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y));
        }
    return darkest;
}

wxStaticText* LabelCalled(wxWindow* window, const char* caption) {
    for (wxWindow* child : window->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child); label && label->GetLabel() == caption)
            return label;
    return nullptr;
}

class AddressBookWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = (fs::temp_directory_path() / ("agendix_addressbook_" + std::to_string(::getpid())))
                    .string() +
                "/";
        fs::remove_all(home_);
        fs::create_directories(home_ + "skins");
        for (const char* name : {"default.agx", "midnight.agx"})
            fs::copy_file(std::string(AGENDIX_BINARY_DIR) + "/skins/" + name,
                          home_ + "skins/" + name);
        RecordingReporter reporter;
        ASSERT_TRUE(ProvisionFolders(home_, reporter));
        setup_ = std::make_unique<ProgramSkinSetup>(home_);
        setup_->ActivateSkin(templates_);
        SetMessageDialogProgramFolder(home_);
        addressBook_ = std::make_unique<AddressBook>(home_);
        addressWindows_ = std::make_unique<AddressBookWindows>(
            home_, *addressBook_, *setup_, templates_, dialog_, shell_, nullptr);
    }
    void TearDown() override {
        addressWindows_.reset();
        fs::remove_all(home_);
    }

    class RecordingReporter : public StartupReporter {
      public:
        void ShowError(const std::string&) override {}
    };

    std::string home_;
    TemplateSet templates_;
    std::unique_ptr<ProgramSkinSetup> setup_;
    std::unique_ptr<AddressBook> addressBook_;
    SkinnedMessageDialog dialog_;
    RecordingShell shell_;
    std::unique_ptr<AddressBookWindows> addressWindows_;
};

TEST_F(AddressBookWindowsTest, NewContactIsTypedRefusedWithoutSurnameThenStored) {
    bool refused = false;
    WhenShown<ContactDialog>([&](ContactDialog& window) {
        // As tall as ever; wider only as far as the last row needs.
        EXPECT_EQ(window.GetClientSize().GetHeight(), 238);
        EXPECT_GE(window.GetClientSize().GetWidth(), 496);
        EXPECT_LE(window.GetClientSize().GetWidth(), 560);
        EXPECT_FALSE(window.deleteButton_->IsShown());
        EXPECT_FALSE(window.birthDateEdit_->IsEnabled());
        window.givenNameEdit_->SetValue("Mario");
        WhenShown<MessageDialog>([&](MessageDialog& message) {
            refused = true;
            Click(message.firstButton);
        });
        Click(window.okButton_);  // no surname yet
        EXPECT_TRUE(window.IsModal());
        window.surnameEdit_->SetValue("Rossi");
        window.telephoneEdit_->SetValue("06 1234567");
        window.emailEdit_->SetValue("mario.rossi@example.it");
        window.websiteEdit_->SetValue("www.example.it");
        window.birthdayNoticeBox_->SetValue(true);
        wxCommandEvent check(wxEVT_CHECKBOX, window.birthdayNoticeBox_->GetId());
        check.SetInt(1);
        window.birthdayNoticeBox_->GetEventHandler()->ProcessEvent(check);
        window.birthDateEdit_->SetValue("3/4/45");
        EXPECT_TRUE(addressWindows_->ContactWindowForm().fields.birthdayNotice);
        EXPECT_TRUE(addressWindows_->ContactWindowForm().birthDateEnabled);
        EXPECT_TRUE(window.birthDateEdit_->IsEnabled());
        EXPECT_TRUE(window.emailLabel_->GetFont().GetUnderlined());
        EXPECT_TRUE(window.webSiteLabel_->GetFont().GetUnderlined());
        window.noteEdit_->SetValue("Amico di scuola");
        Pump(200);
        Shot(&window, "contact");
        Click(window.okButton_);
    });
    EXPECT_EQ(addressWindows_->NewContact(), -1);
    EXPECT_TRUE(refused);

    std::string record;
    Archive(home_ + "rubrica/rubrica.agd").ReadEntryText("0", record);
    EXPECT_EQ(record.substr(0, 20), "01_Rossi\r\n02_Mario\r\n");
    EXPECT_NE(record.find("08_mario.rossi@example.it\r\n"), std::string::npos);
    EXPECT_NE(record.find("03_" + std::to_string(static_cast<int>(EncodeDate(1945, 4, 3)))),
              std::string::npos);
}

TEST_F(AddressBookWindowsTest, EditingShowsTheContactAndDeletes) {
    {
        Archive archive(home_ + "rubrica/rubrica.agd");
        archive.WriteEntryText("4", "01_Bianchi\r\n02_Anna\r\n03_0\r\n04_X\r\n10_1.2.3\r\n");
    }
    WhenShown<ContactDialog>([&](ContactDialog& window) {
        EXPECT_EQ(window.surnameEdit_->GetValue(), "Bianchi");
        EXPECT_TRUE(window.deleteButton_->IsShown());
        EXPECT_FALSE(window.webSiteLabel_->GetFont().GetUnderlined());
        window.websiteEdit_->SetValue("1.2.3.4");
        EXPECT_TRUE(window.webSiteLabel_->GetFont().GetUnderlined());
        Pump(100);
        Shot(&window, "contact-edit");
        // Real clicks on the labels.
        ClickOn(window.webSiteLabel_);
        ClickOn(window.birthdayNoticeLabel_);
        EXPECT_EQ(shell_.opened, (std::vector<std::string>{"http://1.2.3.4"}));
        EXPECT_TRUE(window.birthdayNoticeBox_->GetValue());
        EXPECT_TRUE(addressWindows_->ContactWindowForm().fields.birthdayNotice);
        EXPECT_TRUE(addressWindows_->ContactWindowForm().birthDateEnabled);
        EXPECT_TRUE(window.birthDateEdit_->IsEnabled());
        ClickOn(window.birthdayNoticeLabel_);  // and off again
        EXPECT_FALSE(window.birthdayNoticeBox_->GetValue());
        EXPECT_FALSE(window.birthDateEdit_->IsEnabled());
        window.emailEdit_->SetValue("anna@example.it");
        ClickOn(window.emailLabel_);
        EXPECT_EQ(shell_.opened,
                  (std::vector<std::string>{"http://1.2.3.4", "mailto:anna@example.it"}));
        // "Delete" asks first; Enter there is "No", and the window stays with the contact.
        bool asked = false;
        WhenShown<MessageDialog>([&](MessageDialog& message) {
            asked = true;
            EXPECT_EQ(message.firstButton->GetLabel().utf8_string(), "Sì");
            EXPECT_EQ(message.secondButton->GetLabel().utf8_string(), "No");
            PressRealKey(&message, WXK_RETURN);
        });
        Click(window.deleteButton_);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(window.IsModal());
        WhenShown<MessageDialog>([&](MessageDialog& message) { Click(message.firstButton); });
        Click(window.deleteButton_);
    });
    EXPECT_EQ(addressWindows_->EditContact(4), -1);
    EXPECT_FALSE(Archive(home_ + "rubrica/rubrica.agd").HasEntry("4"));
}

// A contact written in Latin-1 by an older program, or partly so, shows its text as the other
// windows show it, in place of empty fields.
TEST_F(AddressBookWindowsTest, AContactOfAnOlderEncodingShowsItsText) {
    const std::string stored =
        "01_Caff\xE8\r\n02_Ren\xC3\xA9"
        "e \xE8\r\n03_0\r\n04_X\r\n";
    {
        Archive archive(home_ + "rubrica/rubrica.agd");
        archive.WriteEntryText("4", stored);
    }
    WhenShown<ContactDialog>([&](ContactDialog& window) {
        EXPECT_EQ(window.surnameEdit_->GetValue().utf8_string(), "Caff\xC3\xA8");
        EXPECT_EQ(window.givenNameEdit_->GetValue().utf8_string(),
                  "Ren\xC3\xA9"
                  "e \xC3\xA8");
        Click(window.cancelButton_);
    });
    addressWindows_->EditContact(4);
    std::string kept;
    Archive(home_ + "rubrica/rubrica.agd").ReadEntryText("4", kept);
    EXPECT_EQ(kept, stored);
}

TEST_F(AddressBookWindowsTest, BirthDateShowsWholeAndPlainLabelsLookLikeTheOthers) {
    {
        Archive archive(home_ + "rubrica/rubrica.agd");
        archive.WriteEntryText("7", "01_Verdi\r\n02_Rosa\r\n03_" +
                                        std::to_string(static_cast<int>(EncodeDate(1980, 12, 10))) +
                                        "\r\n04_N\r\n");
    }
    WhenShown<ContactDialog>([&](ContactDialog& window) {
        ASSERT_EQ(window.birthDateEdit_->GetValue(), "10/12/1980");
        EXPECT_LE(window.birthDateEdit_
                      ->GetSizeFromTextSize(window.birthDateEdit_->GetTextExtent("10/12/1980"))
                      .GetWidth(),
                  window.birthDateEdit_->GetSize().GetWidth());
        // The last row's controls side by side inside the window, the buttons' captions whole.
        const wxWindow* row[] = {window.birthDateEdit_,       window.birthdayNoticeBox_,
                                 window.birthdayNoticeLabel_, window.deleteButton_,
                                 window.cancelButton_,        window.okButton_};
        for (std::size_t k = 0; k + 1 < std::size(row); ++k)
            EXPECT_LT(row[k]->GetRect().GetRight(), row[k + 1]->GetRect().GetLeft()) << k;
        EXPECT_LT(window.okButton_->GetRect().GetRight(), window.GetClientSize().GetWidth());
        for (wxButton* button : {window.okButton_, window.cancelButton_, window.deleteButton_})
            EXPECT_GE(button->GetSize().GetWidth(), button->GetBestSize().GetWidth());

        // Without an address, "E-Mail" and "Web Site" are plain labels like "Nome".
        EXPECT_FALSE(window.emailLabel_->GetFont().GetUnderlined());
        wxStaticText* givenNameLabel = LabelCalled(&window, "Nome");
        ASSERT_NE(givenNameLabel, nullptr);
        Pump(200);
        Shot(&window, "contact-birth");
        const wxColour ink = Ink(givenNameLabel);
        for (wxStaticText* plain : {window.emailLabel_, window.webSiteLabel_}) {
            const wxColour other = Ink(plain);
            EXPECT_NEAR(other.Red(), ink.Red(), 8) << plain->GetLabel();
            EXPECT_NEAR(other.Green(), ink.Green(), 8) << plain->GetLabel();
            EXPECT_NEAR(other.Blue(), ink.Blue(), 8) << plain->GetLabel();
        }
        // A link is blue; back to plain, the label has the others' colour again.
        window.emailEdit_->SetValue("rosa@example.it");
        Pump(100);
        EXPECT_GT(Ink(window.emailLabel_).Blue(), Ink(window.emailLabel_).Red() + 60);
        window.emailEdit_->SetValue("rosa");
        Pump(100);
        EXPECT_NEAR(Ink(window.emailLabel_).Blue(), ink.Blue(), 8);
        window.Close();
    });
    EXPECT_EQ(addressWindows_->EditContact(7), 0);
}

// The share of the pixels in the rows top to bottom (excluded) darker than a middle grey, and
// the brightest pixel's brightness there.
std::pair<double, int> Darkness(const wxImage& image, int top, int bottom) {
    int dark = 0, all = 0, brightest = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int light = (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3;
            dark += light < 80;
            brightest = std::max(brightest, light);
            ++all;
        }
    return {all ? static_cast<double>(dark) / all : 0.0, brightest};
}

TEST_F(AddressBookWindowsTest, TheDarkSkinHasADarkFrameWithLightTexts) {
    fs::copy_file(home_ + "skins/midnight.agx", home_ + "current/current.agx",
                  fs::copy_options::overwrite_existing);
    setup_->ActivateSkin(templates_);
    ASSERT_EQ(setup_->ActiveSkinInfo().SkinName, "Midnight");
    WhenShown<ContactDialog>([&](ContactDialog& window) {
        Pump(200);
        Shot(&window, "contact-midnight");
        const wxImage shown = testing::GrabClientArea(&window);
        const int height = shown.GetHeight();
        const auto [titleDark, caption] = Darkness(shown, 0, 20);
        EXPECT_GT(titleDark, 0.8);  // the title strip, the caption aside
        EXPECT_GT(caption, 120);    // the caption is drawn light on it
        EXPECT_GT(Darkness(shown, height - 20, height).first, 0.8);  // the status bar
        window.Close();
    });
    EXPECT_EQ(addressWindows_->NewContact(), 0);

    // The light skin again: its pale frame and dark caption.
    fs::copy_file(home_ + "skins/default.agx", home_ + "current/current.agx",
                  fs::copy_options::overwrite_existing);
    setup_->ActivateSkin(templates_);
    WhenShown<ContactDialog>([&](ContactDialog& window) {
        Pump(200);
        EXPECT_LT(Darkness(testing::GrabClientArea(&window), 2, 18).first, 0.2);
        window.Close();
    });
    EXPECT_EQ(addressWindows_->NewContact(), 0);
}

TEST_F(AddressBookWindowsTest, SkinManagerListsMarksAndMakesASkinCurrent) {
    WhenShown<SkinManagerDialog>([&](SkinManagerDialog& window) {
        EXPECT_EQ(window.GetClientSize(), wxSize(588, 307));
        ASSERT_EQ(window.skinList->GetItemCount(), 2);
        EXPECT_EQ(window.skinList->GetColumnCount(), 7);
        // The active skin's row is bold, the other is not.
        int bold = 0, other = -1;
        for (long k = 0; k < 2; ++k) {
            if (window.skinList->GetItemFont(k).GetWeight() == wxFONTWEIGHT_BOLD)
                ++bold;
            else
                other = static_cast<int>(k);
        }
        EXPECT_EQ(bold, 1);
        ASSERT_GE(other, 0);
        window.skinList->SetItemState(other, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Pump(100);
        Shot(&window, "options");
        Click(window.setDefaultButton);
    });
    const int32_t before = setup_->ActiveSkinInfo().SkinId;
    EXPECT_EQ(addressWindows_->ShowSkinManager(), -1);
    // The other package is now the current one, and the running program uses it.
    EXPECT_NE(setup_->ActiveSkinInfo().SkinId, before);
    EXPECT_FALSE(templates_.ByName("week.htm")->empty());

    // Shown again and closed: nothing changed this time.
    WhenShown<SkinManagerDialog>([&](SkinManagerDialog& window) {
        Shot(&window, "options-after");
        window.Close();
    });
    EXPECT_EQ(addressWindows_->ShowSkinManager(), 0);
}

bool SameImage(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// A key as the keyboard gives it, to the control that has the focus.
void PressRealKey(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator().Char(key, modifiers);
    Pump(150);
}

// Without a mouse: as the window opens the keys go to the list, whose focused row is marked on
// the screen; the arrows move through the rows, Space selects the row under the focus without
// making its skin current (the list took Space for Enter), Enter does.
TEST_F(AddressBookWindowsTest, SkinManagerByKeyboardSpaceSelectsEnterMakesCurrent) {
    const int32_t before = setup_->ActiveSkinInfo().SkinId;
    WhenShown<SkinManagerDialog>([&](SkinManagerDialog& window) {
        wxListCtrl* list = window.skinList;
        ASSERT_EQ(list->GetItemCount(), 2);
        int active = -1;
        for (long k = 0; k < 2; ++k)
            if (list->GetItemFont(k).GetWeight() == wxFONTWEIGHT_BOLD) active = static_cast<int>(k);
        ASSERT_GE(active, 0);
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
        const wxImage marked = testing::GrabScreen(focusedRow);
        window.addButton->SetFocus();
        Pump(300);
        const wxImage unmarked = testing::GrabScreen(focusedRow);
        EXPECT_FALSE(SameImage(marked, unmarked)) << "the focused row looks the same without focus";
        list->SetFocus();
        Pump(200);
        Shot(&window, "keys-1-focus");

        PressRealKey(other == 0 ? WXK_UP : WXK_DOWN);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), other);
        PressRealKey(WXK_SPACE);
        Shot(&window, "keys-2-space");
        EXPECT_TRUE(window.IsModal());
        EXPECT_EQ(setup_->ActiveSkinInfo().SkinId, before);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), other);
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
        PressRealKey(WXK_RETURN);
    });
    EXPECT_EQ(addressWindows_->ShowSkinManager(), -1);
    EXPECT_NE(setup_->ActiveSkinInfo().SkinId, before);
}

}  // namespace
}  // namespace agendix
