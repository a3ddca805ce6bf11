// The skinned windows on a virtual display: the frame on the screen against the skin's bitmaps,
// the plain frame without a skin, the load message, the mover on a real window and the message
// dialog's buttons and results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <memory>

#include <wx/display.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "WxTestSupport.h"
#include "core/agenda/DayStore.h"
#include "core/skins/SkinManagerForm.h"
#include "gui/ui/MessageDialog.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::GrabClientArea;
using testing::Pump;
using testing::PumpUntil;

// One bitmap part of the test skin: the file it is saved as, its size in pixels and a red value of
// its own. With the green and blue that PartImage adds, every pixel tells both the part it came
// from and its place in that part.
struct PartSpec {
    SkinBitmap part;
    int width, height;
    unsigned char red;  // each part its own red; green and blue follow x and y
};
// Small, odd sizes so that tiling, corners and edges are told apart.
constexpr PartSpec kParts[] = {
    {SkinBitmap::TopLeft, 24, 24, 10},     {SkinBitmap::Top, 3, 22, 30},
    {SkinBitmap::TopRight, 30, 24, 50},    {SkinBitmap::Left, 4, 5, 70},
    {SkinBitmap::Center, 8, 7, 90},        {SkinBitmap::Right, 5, 3, 110},
    {SkinBitmap::LowerLeft, 10, 20, 130},  {SkinBitmap::Low, 2, 18, 150},
    {SkinBitmap::LowerRight, 12, 20, 170}, {SkinBitmap::Buttons, 82, 16, 190},
};

// Green is 40 + 2x and blue is 40 + 5y, so pixel (1, 10) of the 3 × 22 Top part is (30, 42, 90).
// The widest part is 82 pixels, which gives green at most 202, and the tallest is 24, which gives
// blue at most 155, so both fit in a byte. Green is never below 40, so no skin pixel passes the
// dark-pixel checks further down.
wxImage PartImage(const PartSpec& spec) {
    wxImage image(spec.width, spec.height);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            image.SetRGB(x, y, spec.red, static_cast<unsigned char>(40 + x * 2),
                         static_cast<unsigned char>(40 + y * 5));
    return image;
}

// A program folder whose current/ holds a test skin.
class TestSkin {
  public:
    // The process id together with counter_ names the root, so two skins made in one test get
    // separate folders. One test makes a second, damaged skin while the first still exists. Each
    // part is saved as a BMP under current/ and also kept in memory, so the probes can compare
    // against it.
    TestSkin() {
        root_ = fs::temp_directory_path() / ("agendix_gui_skin_" + std::to_string(::getpid()) +
                                             "_" + std::to_string(counter_++));
        fs::create_directories(Folder());
        for (const PartSpec& spec : kParts) {
            images_[spec.part] = PartImage(spec);
            images_[spec.part].SaveFile(Path(spec.part), wxBITMAP_TYPE_BMP);
        }
    }
    // Removes the whole temporary program folder, including any part that Remove or Damage
    // changed.
    ~TestSkin() { fs::remove_all(root_); }

    // Both folder strings end in a slash, because paths are built by plain concatenation, for
    // example Folder() + a file name.
    std::string AppDir() const { return root_.string() + "/"; }
    std::string Folder() const { return (root_ / "current").string() + "/"; }
    std::string Path(SkinBitmap part) const {
        // Indexes kSkinBitmapFiles with the enum's integer value, so the enum's order must match
        // the order of that table.
        return Folder() + kSkinBitmapFiles[static_cast<int>(part)];
    }
    // Uses at(), so asking for a part not listed in kParts throws. Remove and Damage only touch
    // the file on disk, so this still returns the image as it was first made.
    const wxImage& Image(SkinBitmap part) const { return images_.at(part); }
    void Remove(SkinBitmap part) const { fs::remove(Path(part)); }
    // Overwrites the file with a few bytes that begin with the BMP signature. The file therefore
    // exists and starts like a bitmap, but it cannot be decoded.
    void Damage(SkinBitmap part) const {
        std::ofstream(Path(part), std::ios::trunc) << "BMnot a bitmap";
    }

  private:
    // Counts every TestSkin made in the process and is never reset, so folder names stay unique
    // across tests.
    static inline int counter_ = 0;
    fs::path root_;
    std::map<SkinBitmap, wxImage> images_;
};

// The defaulted == and the stream operator let gtest compare pixels and print both colours when a
// probe fails.
struct Pixel {
    int r, g, b;
    friend bool operator==(const Pixel&, const Pixel&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Pixel& p) {
        return out << "(" << p.r << "," << p.g << "," << p.b << ")";
    }
};

// Does no bounds check, so x and y must lie inside the image.
Pixel At(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// The client size the test windows ask for. The first test checks that the window really gets it,
// and the close-button and corner probes are all measured from these numbers.
constexpr int kWidth = 326;
constexpr int kHeight = 200;

class SkinnedWindowTest : public ::testing::Test {
  protected:
    // Destroys the windows the test still owns. A test whose window was destroyed by its own close
    // pops it from the list first, so it is not destroyed twice. The short pump lets the pending
    // destruction run before the next test starts.
    void TearDown() override {
        for (wxWindow* window : windows_) window->Destroy();
        Pump(50);
    }

    // The load-error handler must be set before SetSkinFolder, because the bitmaps are loaded
    // there. Set later, the messages of this first load would be lost.
    SkinnedFrameWindow* Open(const std::string& skinFolder, FrameButtonSet buttons,
                             std::vector<std::string>* errors = nullptr) {
        auto* window = new SkinnedFrameWindow(nullptr, " Prova ", wxSize(kWidth, kHeight));
        windows_.push_back(window);
        if (errors)
            window->Painter().SetLoadErrorHandler(
                [errors](const std::string& text) { errors->push_back(text); });
        window->SetFrameButtons(buttons);
        window->SetSkinFolder(skinFolder);
        window->Move(100, 120);
        window->Show();
        // Waits until the window is really mapped. Without this wait, the screen grab could read
        // pixels from before the window appeared.
        EXPECT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
        Pump(300);
        // Refresh followed by Update forces a paint right away, so the grab sees the finished
        // frame and not a half-drawn one.
        window->Refresh();
        window->Update();
        Pump(100);
        return window;
    }

    std::vector<wxWindow*> windows_;
};

// Checks each probe on both the frame bitmap and the screen grab, so a failure shows which of the
// two differs from the skin's source image.
TEST_F(SkinnedWindowTest, ScreenShowsTheSkinsCornersEdgesAndTitleStrip) {
    TestSkin skin;
    SkinnedFrameWindow* window = Open(skin.Folder(), fbMinimize | fbClose | fbHelp);
    ASSERT_EQ(window->GetClientSize(), wxSize(kWidth, kHeight));
    const wxImage screen = GrabClientArea(window);
    const wxImage rendered = window->Painter().RenderFrame().ConvertToImage();

    const wxImage& tl = skin.Image(SkinBitmap::TopLeft);
    const wxImage& top = skin.Image(SkinBitmap::Top);
    const wxImage& tr = skin.Image(SkinBitmap::TopRight);
    const wxImage& left = skin.Image(SkinBitmap::Left);
    const wxImage& center = skin.Image(SkinBitmap::Center);
    const wxImage& ll = skin.Image(SkinBitmap::LowerLeft);
    const wxImage& low = skin.Image(SkinBitmap::Low);
    const wxImage& lr = skin.Image(SkinBitmap::LowerRight);
    const wxImage& buttons = skin.Image(SkinBitmap::Buttons);
    const Rect close = window->Frame().CloseRect();
    // The close box is 16 × 16, starting 20 pixels from the right edge and 5 from the top. With
    // kWidth 326 that is (306, 5)–(322, 21).
    ASSERT_EQ(close, (Rect{kWidth - 20, 5, kWidth - 4, 21}));

    struct Probe {
        const char* what;
        int x, y;
        Pixel expected;
    } probes[] = {
        {"top-left corner", 0, 0, At(tl, 0, 0)},
        {"top-left corner, far end", 23, 23, At(tl, 23, 23)},
        {"top-right corner", kWidth - 30, 0, At(tr, 0, 0)},
        {"top-right corner, far end", kWidth - 1, 23, At(tr, 29, 23)},
        {"title strip start", 24, 0, At(top, 0, 0)},
        {"title strip tiled", 28, 10, At(top, 1, 10)},
        {"title strip, last row", 30, 21, At(top, 0, 21)},
        {"left edge", 1, 24 + 7, At(left, 1, 2)},
        {"background", 100, 60, At(center, 100 % 8, 60 % 7)},
        {"lower-left corner", 0, kHeight - 20, At(ll, 0, 0)},
        {"lower-left corner, far end", 9, kHeight - 1, At(ll, 9, 19)},
        {"status bar", 200, kHeight - 1, At(low, 0, 17)},
        {"lower-right corner", kWidth - 1, kHeight - 1, At(lr, 11, 19)},
        {"close glyph", close.Left + 1, close.Top + 1, At(buttons, 2 * 16 + 1, 1)},
        {"bar background", kWidth - 59, 5, At(buttons, 64, 0)},
    };
    // For example, "title strip tiled" at x = 28 lies 4 pixels into a strip that starts at 24. Top
    // is 3 wide, so 4 mod 3 gives column 1. "background" at (100, 60) reads tile pixel (4, 4),
    // because the centre tiles from the client origin.
    for (const Probe& p : probes) {
        EXPECT_EQ(At(rendered, p.x, p.y), p.expected) << "rendered " << p.what;
        EXPECT_EQ(At(screen, p.x, p.y), p.expected) << "on screen " << p.what;
    }
}

TEST_F(SkinnedWindowTest, AnimatedIconSitsInTheTopLeftCorner) {
    TestSkin skin;
    SkinnedFrameWindow* window = Open(skin.Folder(), 0);
    window->SetAnimatedIcons(ProgramAnimations());
    ASSERT_GE(ProgramAnimations()->GetImageCount(), 2);
    const wxImage frame0 = ProgramAnimations()->GetBitmap(0).ConvertToImage();
    const wxImage shown = window->Painter().RenderFrame().ConvertToImage();
    // The icon's centre pixel is opaque; (24 - 15) / 2 + 1 = 5 places it.
    EXPECT_EQ(At(shown, 5 + 7, 5 + 7), At(frame0, 7, 7));
    // The corner's first pixel still belongs to the skin, so the icon starts inside the corner and
    // does not cover its edge.
    EXPECT_EQ(At(shown, 0, 0), At(skin.Image(SkinBitmap::TopLeft), 0, 0));
}

// With the top-left bitmap gone, none of the parts is taken, even those still on disk, and no load
// message is given.
TEST_F(SkinnedWindowTest, SkinWithoutTopLeftGivesThePlainFrameAndNoMessage) {
    TestSkin skin;
    skin.Remove(SkinBitmap::TopLeft);
    std::vector<std::string> errors;
    SkinnedFrameWindow* window = Open(skin.Folder(), fbClose, &errors);
    EXPECT_TRUE(errors.empty());
    for (int i = 0; i < kSkinBitmapCount; ++i)
        EXPECT_FALSE(window->Painter().HasSkinBitmap(static_cast<SkinBitmap>(i)));
    // The plain frame still draws a close button that works.
    EXPECT_FALSE(window->Frame().CloseRect().IsEmpty());
    const wxImage plainTopLeft = window->Painter().PartBitmap(SkinBitmap::TopLeft).ConvertToImage();
    // What reaches the screen at the origin is the plain frame's own top-left bitmap.
    EXPECT_EQ(At(GrabClientArea(window), 0, 0), At(plainTopLeft, 0, 0));
}

// A missing Buttons bitmap gives exactly one message. The parts that did load stay in use.
TEST_F(SkinnedWindowTest, MissingOrDamagedBitmapGivesOneMessageAndKeepsTheOthers) {
    TestSkin skin;
    skin.Remove(SkinBitmap::Buttons);
    std::vector<std::string> errors;
    SkinnedFrameWindow* window = Open(skin.Folder(), fbClose, &errors);
    EXPECT_EQ(errors, std::vector<std::string>{"Problema nel caricare la grafica!"});
    EXPECT_TRUE(window->Painter().HasSkinBitmap(SkinBitmap::LowerRight));
    EXPECT_FALSE(window->Painter().HasSkinBitmap(SkinBitmap::Buttons));
    EXPECT_FALSE(window->Frame().CloseRect().IsEmpty());  // the plain glyphs stand in

    // A damaged bitmap later in a new skin path: one more message, the earlier images stay.
    TestSkin damaged;
    damaged.Damage(SkinBitmap::Center);
    // The second folder's Center file is damaged. This adds one message to the same handler, so
    // the count becomes 2.
    window->SetSkinFolder(damaged.Folder());
    Pump(50);
    EXPECT_EQ(errors.size(), 2u);
    const wxImage shown = window->Painter().RenderFrame().ConvertToImage();
    // The background still shows the centre pattern, at tile pixel (4, 4), after the failed load.
    EXPECT_EQ(At(shown, 100, 60), At(skin.Image(SkinBitmap::Center), 100 % 8, 60 % 7));
}

// Turning blinking on starts the blink timer. The phase must flip within 2 seconds, and turning
// blinking off stops the timer again.
TEST_F(SkinnedWindowTest, BlinkingCaptionAlternatesItsColour) {
    TestSkin skin;
    SkinnedFrameWindow* window = Open(skin.Folder(), 0);
    window->SetBlink(true);
    EXPECT_TRUE(window->Painter().TimerEnabled(FrameTimer::Blink));
    const bool phase = window->Frame().BlinkPhase();
    EXPECT_TRUE(PumpUntil([&] { return window->Frame().BlinkPhase() != phase; }, 2000));
    window->SetBlink(false);
    EXPECT_FALSE(window->Painter().TimerEnabled(FrameTimer::Blink));
}

// The status text "&S" starts the clock timer, and "&" alone leaves it stopped.
TEST_F(SkinnedWindowTest, LiveClockRunsOnlyForAClockText) {
    TestSkin skin;
    SkinnedFrameWindow* window = Open(skin.Folder(), 0);
    window->Frame().SetStatusText("&S");
    EXPECT_TRUE(window->Painter().TimerEnabled(FrameTimer::Clock));
    window->Frame().SetStatusText("&");
    EXPECT_FALSE(window->Painter().TimerEnabled(FrameTimer::Clock));
}

// Mouse events as the toolkit delivers them to the window.
void SendMouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown) {
    // Sent straight to the window's handler rather than through the X server, so each call is
    // handled before it returns. m_leftDown marks motion events as drags.
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetPosition(wxPoint(x, y));
    event.m_leftDown = leftDown;
    window->GetEventHandler()->ProcessEvent(event);
}

// Sets the caller's flag when the window is asked to close, then skips the event, so the normal
// close still runs and destroys the window.
class MoverWindow : public SkinnedFrameWindow {
  public:
    explicit MoverWindow(bool* closed)
        : SkinnedFrameWindow(nullptr, " WindowMover ", wxSize(kWidth, kHeight)), closed_(closed) {
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            *closed_ = true;
            event.Skip();
        });
    }
    // Declared after the base class, so the window is fully built when the binding attaches to it.
    MoverBinding mover{this};

  private:
    bool* closed_;
};

// Starting at y = 300, a drag of -(300 - top - 12) would put the window 12 pixels below the work
// area's top. For example, with top 0 the motion goes to y = -188. The window snaps to the top
// edge instead and is marked as docked there.
TEST_F(SkinnedWindowTest, MoverDragsDocksAndClosesARealWindow) {
    TestSkin skin;
    bool closed = false;
    auto* window = new MoverWindow(&closed);
    windows_.push_back(window);
    window->SetSkinFolder(skin.Folder());
    window->SetFrameButtons(fbClose);
    window->Move(300, 300);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
    window->Painter().RenderFrame();

    // Drag the top to 12 pixels under the work area's top: it docks there.
    const wxRect area = wxDisplay(0u).GetClientArea();
    SendMouse(window, wxEVT_LEFT_DOWN, 100, 100, true);
    SendMouse(window, wxEVT_MOTION, 100, 100 - (300 - area.GetTop() - 12), true);
    EXPECT_EQ(window->GetPosition().y, area.GetTop());
    EXPECT_EQ(window->mover.DockedEdges, deTop);
    // Releasing the button must also release the mouse capture taken on the press.
    SendMouse(window, wxEVT_LEFT_UP, 100, 100, false);
    EXPECT_FALSE(window->HasCapture());
    EXPECT_FALSE(closed);

    // Press on close, release elsewhere: stays; press elsewhere, release on close: closes.
    const Rect close = window->Frame().CloseRect();
    // A click counts on close only when both the press and the release fall inside the close box.
    // Each half alone leaves the window open.
    SendMouse(window, wxEVT_LEFT_DOWN, close.Left + 2, close.Top + 2, true);
    SendMouse(window, wxEVT_LEFT_UP, 100, 100, false);
    EXPECT_FALSE(closed);
    SendMouse(window, wxEVT_LEFT_DOWN, 100, 100, true);
    SendMouse(window, wxEVT_LEFT_UP, close.Left + 2, close.Top + 2, false);
    EXPECT_TRUE(closed);
    // Removes the window from windows_ so that TearDown does not destroy it a second time.
    windows_.pop_back();  // the close destroyed it
}

// A key as the keyboard gives it, to the window that has the focus.
void PressRealKey(int key, int modifiers = wxMOD_NONE) {
    // Goes through the X server to whatever window holds the keyboard focus. The pump then lets
    // the key be delivered.
    wxUIActionSimulator keyboard;
    keyboard.Char(key, modifiers);
    Pump(150);
}

// Gives the window and its control the keyboard, the pointer resting over it.
void FocusOn(wxTopLevelWindow* window, wxWindow* control) {
    // Raise stands in for a window manager in moving the keyboard. The ASSERT waits until focus is
    // really on the control, and a failure returns only from this helper.
    window->Raise();
    wxUIActionSimulator mouse;
    mouse.MouseMove(window->GetScreenRect().GetPosition() + wxPoint(60, 60));
    Pump(100);
    control->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == control; }));
}

// The frame buttons without a mouse, with the keyboard's focus in a field of the window: F1
// asks for help, Alt+F9 minimises, Alt+Space opens a menu of the buttons whose "Close" closes,
// Alt+F4 closes; the field still gets its ordinary keys, space included.
TEST_F(SkinnedWindowTest, FrameButtonsAnswerRealKeys) {
    TestSkin skin;
    bool closed = false;
    auto* window = new MoverWindow(&closed);
    windows_.push_back(window);
    auto* field = new wxTextCtrl(window, wxID_ANY, "", wxPoint(40, 60), wxSize(200, 26));
    int helped = 0, minimised = 0;
    window->mover.HelpHint = "Credits";
    window->mover.OnHelp = [&] { ++helped; };
    window->mover.OnMinimize = [&] { ++minimised; };
    window->SetSkinFolder(skin.Folder());
    window->SetFrameButtons(fbMinimize | fbClose | fbHelp);
    window->Move(300, 300);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
    window->Painter().RenderFrame();
    FocusOn(window, field);

    // A plain space typed into the field reaches the field, so the frame does not claim the space
    // key on its own.
    PressRealKey('a');
    PressRealKey(WXK_SPACE);
    PressRealKey('b');
    EXPECT_EQ(field->GetValue(), "a b");
    PressRealKey(WXK_F1);
    EXPECT_EQ(helped, 1);
    EXPECT_FALSE(closed);

    // Minimised (the virtual display has no window manager to take it away).
    PressRealKey(WXK_F9, wxMOD_ALT);
    EXPECT_EQ(minimised, 1);
    // Restores the window and gives the field the focus again, because the minimise moved it.
    window->Iconize(false);
    FocusOn(window, field);

    // The menu lists help, minimise and close; the keyboard walks to the third and takes it.
    wxString valueAtClose;
    // A second close handler, which records the field's text at the very moment the window closes.
    window->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        valueAtClose = field->GetValue();
        event.Skip();
    });
    wxTimer menuKeys;
    int step = 0;
    // Steps 1 and 2 leave about 200 ms for the menu to open. The menu's own loop runs inside
    // PressRealKey while this timer keeps firing. Three Down presses and then Return pick the
    // entry. After step 40, about 4 seconds, Escape closes a menu that is still open, so the test
    // cannot hang.
    menuKeys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // A simulator is made only to press: making one handles the input waiting, and a menu
        // opened from there would hold back the timer.
        ++step;
        if (step >= 3 && step <= 5) wxUIActionSimulator().Char(WXK_DOWN);
        if (step == 6) wxUIActionSimulator().Char(WXK_RETURN);
        if (step > 40) wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    menuKeys.Start(100);
    PressRealKey(WXK_SPACE, wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([&] { return closed; }));
    menuKeys.Stop();
    EXPECT_EQ(valueAtClose, "a b");  // the space of Alt+Space was not typed
    EXPECT_EQ(helped, 1);
    EXPECT_EQ(minimised, 1);
    windows_.pop_back();  // the close destroyed it

    // A window that has only a close button. F1 must do nothing on it, while Alt+F4 still closes
    // it.
    bool closedByKey = false;
    auto* other = new MoverWindow(&closedByKey);
    windows_.push_back(other);
    auto* otherField = new wxTextCtrl(other, wxID_ANY, "", wxPoint(40, 60), wxSize(200, 26));
    other->SetSkinFolder(skin.Folder());
    other->SetFrameButtons(fbClose);
    other->Move(300, 300);
    other->Show();
    ASSERT_TRUE(PumpUntil([&] { return other->IsShownOnScreen(); }));
    FocusOn(other, otherField);
    PressRealKey(WXK_F1);  // no help button on this one
    EXPECT_FALSE(closedByKey);
    PressRealKey(WXK_F4, wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([&] { return closedByKey; }));
    // Removes the second window from windows_ because its close destroyed it.
    windows_.pop_back();
}

// Answers the dialog once it is shown.
void AnswerDialog(const std::function<void(MessageDialog&)>& answer,
                  std::vector<std::string>* labels = nullptr, bool* secondShown = nullptr,
                  bool shortMessage = true) {
    // The function sits behind a shared_ptr that each posted lambda holds by value. This lets it
    // post itself again on every run until the modal loop of the later Ask shows a MessageDialog.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<MessageDialog*>(window);
            if (dialog && dialog->IsModal()) {
                if (labels)
                    *labels = {dialog->firstButton->GetLabel().utf8_string(),
                               dialog->secondButton->GetLabel().utf8_string()};
                if (secondShown) *secondShown = dialog->secondButton->IsShown();
                // A short message keeps the classic size; the first button is at the right.
                if (shortMessage) {
                    // With a right edge of 354 the first button ends 18 pixels short of the
                    // 373-pixel client width.
                    EXPECT_EQ(dialog->GetClientSize(), wxSize(373, 142));
                    EXPECT_EQ(dialog->firstButton->GetRect().GetRight() + 1, 355);
                }
                EXPECT_LT(dialog->secondButton->GetRect().GetRight(),
                          dialog->firstButton->GetPosition().x);
                EXPECT_TRUE(dialog->Frame().Blink());
                answer(*dialog);
                return;
            }
        }
        // No modal dialog was found yet, so it tries again on the next pass of the event loop.
        wxTheApp->CallAfter([poll] { (*poll)(); });
    };
    // Posted before the caller runs Ask. The dialog's modal loop then serves the poll.
    wxTheApp->CallAfter([poll] { (*poll)(); });
}

void Click(wxButton* button) {
    // A synthetic button event handled directly, so it works without any mouse or focus.
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

void PressKey(wxWindow* window, int key) {
    // A char-hook event reaches the dialog before any of its controls. Escape and Return are sent
    // this way.
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

class MessageDialogTest : public ::testing::Test {
  protected:
    // Points the message dialogs at this test's program folder before each test. The skin member
    // is already built by then.
    void SetUp() override { SetMessageDialogProgramFolder(skin.AppDir()); }
    TestSkin skin;
};

TEST_F(MessageDialogTest, YesAndNoGiveOneAndTwo) {
    std::vector<std::string> labels;
    bool secondShown = false;
    AnswerDialog([](MessageDialog& d) { Click(d.firstButton); }, &labels, &secondShown);
    // The first button answers 1. Later calls show that the second button and Escape answer 2, and
    // Return answers 1.
    EXPECT_EQ(Ask("Sei sicuro di voler cancellare le note?", "Sì", "No"), 1);
    EXPECT_EQ(labels, (std::vector<std::string>{"Sì", "No"}));
    EXPECT_TRUE(secondShown);

    AnswerDialog([](MessageDialog& d) { Click(d.secondButton); });
    EXPECT_EQ(Ask("Sei sicuro?", "SÌ", "NO"), 2);
    AnswerDialog([](MessageDialog& d) { PressKey(&d, WXK_ESCAPE); });
    EXPECT_EQ(Ask("Sei sicuro?", "Sì", "No"), 2);
    AnswerDialog([](MessageDialog& d) { PressKey(&d, WXK_RETURN); });
    EXPECT_EQ(Ask("Sei sicuro?", "Sì", "No"), 1);
}

TEST_F(MessageDialogTest, WarningWithoutCaptionsHasOneOkButton) {
    std::vector<std::string> labels;
    bool secondShown = true;
    AnswerDialog([](MessageDialog& d) { PressKey(&d, WXK_ESCAPE); }, &labels, &secondShown);
    // With no captions there is one "Ok" button, and Escape still answers 2.
    EXPECT_EQ(Ask("Il comando eseguito è errato o supportato\r solo da una versione "
                  "successiva di Agendix"),
              2);
    EXPECT_EQ(labels[0], "Ok");
    EXPECT_FALSE(secondShown);

    // Closing the dialog without pressing a button also answers 2.
    AnswerDialog([](MessageDialog& d) { d.Close(); });
    EXPECT_EQ(Ask("Testo"), 2);
    AnswerDialog([](MessageDialog& d) { Click(d.firstButton); }, &labels, &secondShown);
    // An empty first caption and a second caption of "chiudi" give one button, labelled "Chiudi"
    // with a capital letter, which answers 1.
    EXPECT_EQ(Ask("Testo", "", "chiudi"), 1);
    EXPECT_EQ(labels[0], "Chiudi");
    EXPECT_FALSE(secondShown);
}

TEST_F(MessageDialogTest, MessageLinesAreDrawnInTheBody) {
    const MessageDialogForm form("Prima riga\rSeconda riga", "", "");
    // Renders the frame without showing the dialog.
    MessageDialog dialog(nullptr, form, skin.Folder());
    const wxImage shown = dialog.Painter().RenderFrame().ConvertToImage();
    // Somewhere on the rows of the two-line block the text's black shows over the background.
    int dark = 0;
    // Counts the pixels whose three channels are all below 40. Skin pixels never count, because
    // their green is at least 40.
    for (int y = 0; y < shown.GetHeight(); ++y)
        for (int x = 0; x < shown.GetWidth(); ++x)
            if (shown.GetRed(x, y) < 40 && shown.GetGreen(x, y) < 40 && shown.GetBlue(x, y) < 40)
                ++dark;
    EXPECT_GT(dark, 50);
}

// The words of a text, blanks and line breaks aside.
std::string Words(const std::string& text) {
    std::string words;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\r' || c == '\n';
        if (!blank)
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    }
    if (!words.empty() && words.back() == ' ') words.pop_back();
    return words;
}

TEST_F(MessageDialogTest, LongMessagesAreShownWholeInsideTheFrame) {
    // The four messages mix \n, \r and blank lines, and one has a long path with no spaces. Any of
    // them could overflow a fixed box.
    const std::string messages[] = {
        "Un giorno non può contenere più di 60 eventi: l'evento non è stato memorizzato.",
        "Uno o più files selezionati non sono Agendix Skin validi.\n\nPotrebbero anche essere "
        "Skin Agendix danneggiati,\ne quindi inutilizzabili.",
        "Alcuni file non si possono leggere e non sono stati modificati:\r"
        "day/01-02-2026.day: in uso da un altro programma.\rday/02-02-2026.day: file "
        "danneggiato.\rrubrica/rubrica.agd: in uso da un altro programma.\rE altri 4.",
        "Impossibile aprire /home/utente/.local/share/agendix/rubrica/rubrica.agd: it is in use "
        "by another program",
    };
    for (const std::string& message : messages) {
        bool checked = false;
        auto check = [&](MessageDialog& d) {
            checked = true;
            const wxSize client = d.GetClientSize();
            // All of the message is shown: wrapped, never cut.
            EXPECT_EQ(Words(d.Frame().MessageText), Words(message));
            // Every pixel of its text lies inside the edges, below the title, above the buttons
            // (the caption, drawn light here, aside).
            const Rgb light{250, 250, 250};
            d.Frame().SetCaptioncolorA(light);
            d.Frame().SetCaptioncolorD(light);
            d.Frame().SetCaptioncolorB(light);
            const wxImage shown = d.Painter().RenderFrame().ConvertToImage();
            // The text box lies inside the Left edge's 4 pixels, the Right edge's 5 pixels and the
            // Top strip's 22 pixels, and above the buttons.
            const int left = skin.Image(SkinBitmap::Left).GetWidth();
            const int right = client.GetWidth() - skin.Image(SkinBitmap::Right).GetWidth();
            const int top = skin.Image(SkinBitmap::Top).GetHeight();
            const int bottom = d.firstButton->GetPosition().y;
            const wxSize corner = skin.Image(SkinBitmap::TopLeft).GetSize();  // the icon's place
            int text = 0, outside = 0;
            for (int y = 0; y < shown.GetHeight(); ++y)
                for (int x = 0; x < shown.GetWidth(); ++x) {
                    // Skips the top-left corner, where the icon may draw dark pixels.
                    if (x < corner.GetWidth() && y < corner.GetHeight()) continue;
                    if (shown.GetRed(x, y) >= 40 || shown.GetGreen(x, y) >= 40 ||
                        shown.GetBlue(x, y) >= 40)
                        continue;
                    ++text;
                    if (x < left || x >= right || y < top || y >= bottom) ++outside;
                }
            // At least 100 dark pixels prove that some text was drawn, so the zero count of
            // outside pixels is not met by an empty body.
            EXPECT_GT(text, 100) << message;
            EXPECT_EQ(outside, 0) << message;
            EXPECT_LE(client.GetWidth(), MessageDialogForm::kMaxClientSize.Width);
            // The buttons show their glyph and whole caption, inside the dialog, side by side.
            for (wxButton* button : {d.firstButton, d.secondButton}) {
                // Each button is no smaller than its best size, so its glyph and whole caption
                // fit.
                EXPECT_GE(button->GetSize().GetWidth(), button->GetBestSize().GetWidth());
                EXPECT_GE(button->GetSize().GetHeight(), button->GetBestSize().GetHeight());
                EXPECT_TRUE(wxRect(client).Contains(button->GetRect()));
            }
            EXPECT_LT(d.secondButton->GetRect().GetRight(), d.firstButton->GetPosition().x);
            Click(d.firstButton);
        };
        // Passes false for shortMessage so the classic-size checks are skipped, because a long
        // message may make the dialog larger.
        AnswerDialog(check, nullptr, nullptr, false);
        EXPECT_EQ(Ask(message, "Ok", "Annulla"), 1);
        EXPECT_TRUE(checked);
    }
}

}  // namespace
}  // namespace agendix
