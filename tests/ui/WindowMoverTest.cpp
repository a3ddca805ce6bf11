#include "core/ui/WindowMover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/SkinnedFrame.h"

namespace agendix {
namespace {

// A frame whose last paint drew minimise, maximise, close and help with 16-pixel glyphs on a
// window 326 wide: help 254-270, minimise 272-288, maximise 290-306, close 308-324 (at y 5-21).
class PaintedFrame : private SkinnedFrameView, private FrameCanvas {
  public:
    // The frame is given its buttons, invalidated and painted before any test reads it, so the
    // button layout described above already exists. The object serves as both the frame's view and
    // its canvas.
    explicit PaintedFrame(FrameButtonSet buttons = fbMinimize | fbMaximize | fbClose | fbHelp)
        : frame_(*this) {
        frame_.FrameButtons = buttons;
        frame_.InvalidateFrame();
        frame_.Paint();
    }
    const SkinnedFrame& Frame() const { return frame_; }

  private:
    // The 326 by 326 client area matches the window width used for the button positions above and
    // FakeOwner's default bounds.
    Size ClientSize() const override { return {326, 326}; }
    bool IsVisible() const override { return true; }
    bool IsMinimized() const override { return false; }
    FrameCanvas& SizeBackBuffer(Size) override { return *this; }
    FrameCanvas& BackBuffer() override { return *this; }
    void Present(const Rect&) override {}
    void RequestPaint() override {}
    bool LoadSkinBitmap(SkinBitmap, const std::string&) override { return true; }
    void ShowLoadError(const std::string&) override {}
    void SetTimerEnabled(FrameTimer, bool) override {}
    // Only these sizes and the text extent feed the layout. Every drawing call below does nothing.
    Size BitmapSize(SkinBitmap which) const override {
        if (which == SkinBitmap::Buttons) return {82, 16};
        return which == SkinBitmap::TopLeft ? Size{24, 24} : Size{4, 4};
    }
    void DrawBitmap(SkinBitmap, int, int) override {}
    void TileBitmap(SkinBitmap, const Rect&) override {}
    void StretchBitmapPart(SkinBitmap, const Rect&, const Rect&) override {}
    void CopyBitmapPart(SkinBitmap, const Rect&, int, int) override {}
    int IconCount() const override { return 0; }
    Size IconSize() const override { return {}; }
    void DrawIcon(int, int, int) override {}
    Size TextExtent(FrameFont, const std::string&) override { return {10, 10}; }
    void DrawText(FrameFont, Rgb, const std::string&, int, int, const Rect&) override {}

    // Declared as a member, this is constructed after both private bases, so *this is already a
    // complete view and canvas when passed in.
    SkinnedFrame frame_;
};

// Each point lies inside its button's rectangle from the class comment. For example, 298 falls in
// maximise's 290-306 and y 10 falls in 5-21. kBody is clear of every button.
constexpr Point kHelp{260, 10}, kMinimize{280, 10}, kMaximize{298, 10}, kClose{315, 10};
constexpr Point kBody{100, 150};

class FakeOwner : public WindowMoverOwner {
  public:
    // A 326 by 326 window at (300, 200), the same size as the painted frame.
    Rect bounds{300, 200, 300 + 326, 200 + 326};
    Rect workArea{0, 0, 1024, 740};  // a 28-pixel taskbar under a 1024 x 768 screen
    bool maximized = false;
    bool minimized = false;
    const SkinnedFrame* frame = nullptr;
    // The hint the tests expect whenever the pointer is not over minimise, close or help.
    std::string ownHint = "Agendix";
    // Every mutating or notifying call is appended here in order, so tests can compare exact
    // sequences.
    std::vector<std::string> calls;

    Rect Bounds() const override { return bounds; }
    Rect WorkArea() const override { return workArea; }
    bool IsMaximized() const override { return maximized; }
    bool IsMinimized() const override { return minimized; }
    const SkinnedFrame* Frame() const override { return frame; }
    void SetTop(int top) override {
        // Each setter keeps the window's size while moving one edge, as a real window move would.
        bounds = {bounds.Left, top, bounds.Right, top + bounds.Height()};
        calls.push_back("top " + std::to_string(top));
    }
    void SetLeft(int left) override {
        bounds = {left, bounds.Top, left + bounds.Width(), bounds.Bottom};
        calls.push_back("left " + std::to_string(left));
    }
    void SetSize(int width, int height) override {
        bounds = {bounds.Left, bounds.Top, bounds.Left + width, bounds.Top + height};
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void ShowArrowCursor() override {}
    std::string OwnHint() const override { return ownHint; }
    void ShowHint(const std::string& hint) override { calls.push_back("hint " + hint); }
    void CancelHint() override { calls.push_back("cancel hint"); }
    void MinimizeProgram() override { calls.push_back("minimize"); }
    void CloseWindow() override { calls.push_back("close"); }
    // ReleaseOnEachButton and the Alt+F10 key case expect the mover to follow maximising with a
    // size of 1030x746, two pixels less than this each way.
    Size MaximizedSize() const override { return {1032, 748}; }
    void ShowMaximized() override {
        maximized = true;
        calls.push_back("maximize");
    }
    void Restore() override {
        maximized = false;
        calls.push_back("restore");
    }
    // The resize test expects this as the last call after each resize step.
    void ProcessPendingMessages() override { calls.push_back("process"); }
    // Records the offered items so tests can compare them. It returns menuChoice, where 0 stands
    // for leaving the menu without a choice.
    FrameButtonSet ChooseFrameButton(const std::vector<FrameMenuItem>& items) override {
        menu = items;
        calls.push_back("menu");
        return menuChoice;
    }
    std::vector<FrameMenuItem> menu;
    FrameButtonSet menuChoice = 0;
};

class WindowMoverTest : public ::testing::Test {
  protected:
    // Members are declared painted, owner, mover, so the owner exists before the mover is bound to
    // it. Resizable starts false, so a corner press drags unless a test turns resizing on.
    WindowMoverTest() : mover(owner) {
        owner.frame = &painted.Frame();
        mover.Resizable = false;
        mover.OnMinimize = [this] { events.push_back("OnMinimize"); };
        mover.OnHelp = [this] { events.push_back("OnHelp"); };
        // A click is logged as the button's numeric value, the shift state, then x,y, for example
        // "click 0 0 100,150".
        mover.OnFormClick = [this](MouseButton button, ShiftState shift, int x, int y) {
            events.push_back("click " + std::to_string(static_cast<int>(button)) + " " +
                             std::to_string(shift) + " " + std::to_string(x) + "," +
                             std::to_string(y));
        };
    }

    // Presses at grab and moves so that the window's top-left would land at (left, top).
    void DragTo(Point grab, int left, int top) {
        // The move is offset by the target minus the current position. With left 300, grab x 100
        // and target 400, the pointer moves to x 200.
        mover.MouseDown(MouseButton::mbLeft, ssLeft, grab.X, grab.Y);
        mover.MouseMove(ssLeft, grab.X + left - owner.bounds.Left, grab.Y + top - owner.bounds.Top);
    }

    // The release carries shift 0, so a reported click shows the release's shift rather than the
    // press's.
    void Click(Point down, Point up) {
        mover.MouseDown(MouseButton::mbLeft, ssLeft, down.X, down.Y);
        mover.MouseUp(MouseButton::mbLeft, 0, up.X, up.Y);
    }

    PaintedFrame painted;
    FakeOwner owner;
    WindowMover mover;
    std::vector<std::string> events;
};

// Traced cases: a top of 19 or -19 docks to 0, but 20 stays put. With a 326-pixel window the
// bottom docks at 740 - 326 = 414 from 433 or 395, not from 434. A left of 688 docks right to 698.
TEST_F(WindowMoverTest, DragMovesAndDocksMagnetically) {
    struct Case {
        Rect workArea;
        int left, top;  // where the drag would put the window
        int dockedLeft, dockedTop;
        DockEdges edges;
    } cases[] = {
        {{0, 0, 1024, 740}, 300, 300, 300, 300, 0},
        {{0, 0, 1024, 740}, 300, 19, 300, 0, deTop},
        {{0, 0, 1024, 740}, 300, 20, 300, 20, 0},
        {{0, 0, 1024, 740}, 300, -19, 300, 0, deTop},
        {{0, 0, 1024, 740}, 12, 300, 0, 300, deLeft},
        {{0, 0, 1024, 740}, 5, 5, 0, 0, deLeft | deTop},
        // The window's bottom within 20 pixels of the taskbar: just above it.
        {{0, 0, 1024, 740}, 300, 740 - 326 + 19, 300, 740 - 326, deBottom},
        {{0, 0, 1024, 740}, 300, 740 - 326 - 19, 300, 740 - 326, deBottom},
        {{0, 0, 1024, 740}, 300, 740 - 326 + 20, 300, 740 - 326 + 20, 0},
        {{0, 0, 1024, 740}, 1024 - 326 - 10, 300, 1024 - 326, 300, deRight},
        // A panel on top and a second monitor: docking is measured from their own edges.
        {{0, 30, 1024, 768}, 300, 45, 300, 30, deTop},
        {{0, 30, 1024, 768}, 300, 5, 300, 5, 0},
        {{1024, 0, 2048, 768}, 1030, 300, 1024, 300, deLeft},
        {{1024, 0, 2048, 768}, 1500, 300, 1500, 300, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the same bounds, because the previous case moved the window.
        owner.bounds = {300, 200, 626, 526};
        owner.workArea = c.workArea;
        DragTo(kBody, c.left, c.top);
        EXPECT_EQ(owner.bounds.Left, c.dockedLeft) << c.left << "," << c.top;
        EXPECT_EQ(owner.bounds.Top, c.dockedTop) << c.left << "," << c.top;
        EXPECT_EQ(mover.DockedEdges, c.edges) << c.left << "," << c.top;
        // Releasing ends the drag so the next DragTo starts a new one.
        mover.MouseUp(MouseButton::mbLeft, 0, kBody.X, kBody.Y);
    }
}

TEST_F(WindowMoverTest, WithoutMagnetismNothingDocks) {
    // With Magnetic off, a window 3 pixels from the corner is left exactly where it was dragged.
    mover.Magnetic = false;
    DragTo(kBody, 3, 3);
    EXPECT_EQ(owner.bounds.Left, 3);
    EXPECT_EQ(owner.bounds.Top, 3);
    EXPECT_EQ(mover.DockedEdges, 0u);
}

TEST_F(WindowMoverTest, DragSetsTopThenLeft) {
    DragTo(kBody, 400, 300);
    const std::vector<std::string> expected{"top 300", "left 400"};
    // Only the last two calls are compared. The exact order matters: top first, then left.
    EXPECT_EQ(std::vector<std::string>(owner.calls.end() - 2, owner.calls.end()), expected);
}

TEST_F(WindowMoverTest, RedockKeepsABottomDockedWindowAgainstTheBottom) {
    // A top of 419 is within 20 pixels of 414, so the drag docks it to the bottom at 414.
    DragTo(kBody, 300, 740 - 326 + 5);
    mover.MouseUp(MouseButton::mbLeft, 0, kBody.X, kBody.Y);
    ASSERT_EQ(mover.DockedEdges, deBottom);
    // SetSize keeps the top at 414, so the bottom moves to 614 and no longer touches 740.
    owner.SetSize(326, 200);  // the page shrank the window
    // Redock puts the bottom back on the work area's edge: the top becomes 740 - 200 = 540.
    mover.Redock();
    EXPECT_EQ(owner.bounds.Bottom, 740);
    EXPECT_EQ(owner.bounds.Top, 540);

    // With both top and right set, the window goes to top 0 and right 1024.
    mover.DockedEdges = deTop | deRight;
    mover.Redock();
    EXPECT_EQ(owner.bounds.Top, 0);
    EXPECT_EQ(owner.bounds.Right, 1024);

    // A new drag clears the record.
    DragTo(kBody, 400, 300);
    EXPECT_EQ(mover.DockedEdges, 0u);
}

TEST_F(WindowMoverTest, MaximisedWindowIsNotDragged) {
    owner.maximized = true;
    DragTo(kBody, 400, 300);
    // A maximised window ignores the drag and keeps its left edge at 300.
    EXPECT_FALSE(mover.Dragging());
    EXPECT_EQ(owner.bounds.Left, 300);
}

TEST_F(WindowMoverTest, ResizeFromTheCornerInStepsOfTwentyNeverBelowOneHundred) {
    mover.Resizable = true;
    owner.bounds = {100, 100, 300, 300};  // 200 x 200
    // This is a client point 10 and 5 pixels in from the 200 by 200 window's bottom-right corner,
    // which starts a resize instead of a drag.
    mover.MouseDown(MouseButton::mbLeft, ssLeft, 190, 195);
    ASSERT_TRUE(mover.Resizing());
    ASSERT_FALSE(mover.Dragging());

    // Snapped to (220, 200): width 200 + 220 - 190, height 200 + 200 - 195.
    mover.MouseMove(ssLeft, 215, 181);
    EXPECT_EQ(owner.bounds.Width(), 230);
    EXPECT_EQ(owner.bounds.Height(), 205);
    EXPECT_EQ(mover.GrabPoint(), (Point{220, 200}));
    EXPECT_EQ(owner.calls.back(), "process");

    // From here every change is a multiple of 20.
    mover.MouseMove(ssLeft, 259, 221);
    // The grab point snaps to (260, 240): width 230 + 260 - 220 = 270, height 205 + 240 - 200 =
    // 245.
    EXPECT_EQ(owner.bounds.Width(), 270);
    EXPECT_EQ(owner.bounds.Height(), 245);

    // Far up and left: both raised to 100 and the grab point stays.
    mover.MouseMove(ssLeft, -300, -300);
    EXPECT_EQ(owner.bounds.Width(), 100);
    EXPECT_EQ(owner.bounds.Height(), 100);
    // Both sides are clamped at 100, and the grab point stays where the last real step left it.
    EXPECT_EQ(mover.GrabPoint(), (Point{260, 240}));
    mover.MouseUp(MouseButton::mbLeft, 0, 0, 0);
    EXPECT_FALSE(mover.Resizing());
}

TEST_F(WindowMoverTest, CornerPressDragsWhenNotResizable) {
    // (320, 320) is the same corner region of the 326-pixel window, but with Resizable false it
    // drags.
    mover.MouseDown(MouseButton::mbLeft, ssLeft, 320, 320);
    EXPECT_TRUE(mover.Dragging());
    EXPECT_FALSE(mover.Resizing());
}

TEST_F(WindowMoverTest, CloseActsOnReleaseOnly) {
    // Pressed on close and released on the body, the release is reported as a plain click at the
    // release point.
    Click(kClose, kBody);
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "close"), 0);
    EXPECT_EQ(events, std::vector<std::string>{"click 0 0 100,150"});

    owner.calls.clear();
    Click(kBody, kClose);
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "close"), 1);
}

TEST_F(WindowMoverTest, PressOnAButtonDoesNotStartADragExceptOnHelp) {
    for (Point button : {kMinimize, kMaximize, kClose}) {
        mover.MouseDown(MouseButton::mbLeft, ssLeft, button.X, button.Y);
        EXPECT_FALSE(mover.Dragging()) << button.X;
        // Releasing on the body ends each press before the next one.
        mover.MouseUp(MouseButton::mbLeft, 0, kBody.X, kBody.Y);
    }
    mover.MouseDown(MouseButton::mbLeft, ssLeft, kHelp.X, kHelp.Y);
    EXPECT_TRUE(mover.Dragging());
}

TEST_F(WindowMoverTest, ReleaseOnEachButton) {
    // The owner's minimize call comes before OnMinimize is raised.
    Click(kMinimize, kMinimize);
    EXPECT_EQ(owner.calls.back(), "minimize");
    EXPECT_EQ(events, std::vector<std::string>{"OnMinimize"});  // after the program minimised

    events.clear();
    Click(kHelp, kHelp);
    EXPECT_EQ(events, std::vector<std::string>{"OnHelp"});

    owner.calls.clear();
    Click(kMaximize, kMaximize);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"maximize", "size 1030x746"}));
    owner.calls.clear();
    // The fake's ShowMaximized set maximized, so the second click restores instead of maximising
    // again.
    Click(kMaximize, kMaximize);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"restore"});
}

TEST_F(WindowMoverTest, ClickElsewhereIsReportedWithButtonShiftAndPoint) {
    mover.MouseDown(MouseButton::mbRight, ssRight, 12, 310);
    mover.MouseUp(MouseButton::mbRight, ssShift, 12, 310);
    // The reported button is the right one, and the shift shown is the one given on release.
    EXPECT_EQ(events, std::vector<std::string>{"click 1 1 12,310"});
}

TEST_F(WindowMoverTest, OwnerWithoutFrameHasNoButtons) {
    owner.frame = nullptr;
    // With no frame there are no buttons to hit, so the press and release on close give one
    // ordinary click.
    Click(kClose, kClose);
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "close"), 0);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(WindowMoverTest, HintsFollowThePointerAndChangeOnlyWhenNeeded) {
    mover.HelpHint = "Credits";
    const struct {
        Point at;
        const char* hint;
    } path[] = {{kBody, "Agendix"}, {kMinimize, "Minimize"}, {kClose, "Close"},
                {kHelp, "Credits"}, {kMaximize, "Agendix"},  {kBody, "Agendix"}};
    // The first move also logs a cancel before any hint has been shown. Moving from maximise back
    // to the body changes nothing, because both show the owner's hint.
    for (const auto& step : path) {
        mover.MouseMove(0, step.at.X, step.at.Y);
        EXPECT_EQ(mover.CurrentHint(), step.hint);
    }
    // Each change cancels the hint shown before; the last two moves kept it.
    EXPECT_EQ(owner.calls,
              (std::vector<std::string>{"cancel hint", "hint Agendix", "cancel hint",
                                        "hint Minimize", "cancel hint", "hint Close", "cancel hint",
                                        "hint Credits", "cancel hint", "hint Agendix"}));
}

TEST_F(WindowMoverTest, NoHintChangesWhileDragging) {
    mover.MouseMove(0, kBody.X, kBody.Y);
    mover.MouseDown(MouseButton::mbLeft, ssLeft, kBody.X, kBody.Y);
    owner.calls.clear();
    mover.MouseMove(ssLeft, kClose.X, kClose.Y);
    // While a drag is in progress, passing over close neither cancels nor shows a hint.
    for (const std::string& call : owner.calls) EXPECT_EQ(call.find("hint"), std::string::npos);
}

// ---- Keys ----

using Calls = std::vector<std::string>;

// taken is KeyDown's expected result. calls and events are the owner calls and mover callbacks the
// key must produce.
struct KeyCase {
    const char* name;
    MoverKey key;
    ShiftState shift;
    bool taken;
    Calls calls;   // of the owner
    Calls events;  // of the mover
};

// Only the exact modifier combination counts: Alt+F4 works but Ctrl+Alt+F4 does not. A held mouse
// button bit is ignored.
const KeyCase kKeys[] = {
    {"F1 asks for help", MoverKey::F1, 0, true, {}, {"OnHelp"}},
    {"Alt+F4 closes", MoverKey::F4, ssAlt, true, {"close"}, {}},
    {"Alt+F9 minimises", MoverKey::F9, ssAlt, true, {"minimize"}, {"OnMinimize"}},
    {"Alt+F10 maximises", MoverKey::F10, ssAlt, true, {"maximize", "size 1030x746"}, {}},
    {"F4 alone is the controls'", MoverKey::F4, 0, false, {}, {}},
    {"Ctrl+Alt+F4 is not Alt+F4", MoverKey::F4, ssAlt | ssCtrl, false, {}, {}},
    {"Shift+F1 is the controls'", MoverKey::F1, ssShift, false, {}, {}},
    {"Alt+F1 is the controls'", MoverKey::F1, ssAlt, false, {}, {}},
    {"Space alone is the controls'", MoverKey::Space, 0, false, {}, {}},
    {"Ctrl+Space is the controls'", MoverKey::Space, ssCtrl, false, {}, {}},
    {"other keys", MoverKey::Other, ssAlt, false, {}, {}},
    // A mouse button held down does not change the key.
    {"Alt+F4 with a button down", MoverKey::F4, ssAlt | ssLeft, true, {"close"}, {}},
};

TEST_F(WindowMoverTest, KeysReachTheFrameButtons) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        owner.calls.clear();
        events.clear();
        // A false result leaves the key to the window's controls.
        EXPECT_EQ(mover.KeyDown(c.key, c.shift), c.taken);
        EXPECT_EQ(owner.calls, c.calls);
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(WindowMoverTest, OnlyTheButtonsTheFrameShowsAnswerTheirKeys) {
    // This frame shows only close, so help, minimise and maximise keys are refused.
    PaintedFrame closeOnly(fbClose);
    owner.frame = &closeOnly.Frame();
    EXPECT_FALSE(mover.KeyDown(MoverKey::F1, 0));
    EXPECT_FALSE(mover.KeyDown(MoverKey::F9, ssAlt));
    EXPECT_FALSE(mover.KeyDown(MoverKey::F10, ssAlt));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(mover.KeyDown(MoverKey::F4, ssAlt));
    EXPECT_EQ(owner.calls, Calls{"close"});

    // With no buttons shown, or no frame at all, even Alt+F4 and Alt+Space are refused.
    PaintedFrame none(0);
    owner.frame = &none.Frame();
    owner.calls.clear();
    EXPECT_FALSE(mover.KeyDown(MoverKey::F4, ssAlt));
    EXPECT_FALSE(mover.KeyDown(MoverKey::Space, ssAlt));
    owner.frame = nullptr;
    EXPECT_FALSE(mover.KeyDown(MoverKey::F4, ssAlt));
    EXPECT_FALSE(mover.KeyDown(MoverKey::Space, ssAlt));
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(WindowMoverTest, AltSpaceOffersTheShownButtonsInTheirOrderOnTheFrame) {
    mover.HelpHint = "Credits";
    owner.menuChoice = fbMinimize;
    EXPECT_TRUE(mover.KeyDown(MoverKey::Space, ssAlt));
    // The entries follow the buttons' left-to-right order on the frame, from help at 254 to close
    // at 308. Help is labelled with HelpHint.
    EXPECT_EQ(owner.menu, (std::vector<FrameMenuItem>{{fbHelp, "Credits", "F1"},
                                                      {fbMinimize, "Minimize", "Alt+F9"},
                                                      {fbMaximize, "Maximize", "Alt+F10"},
                                                      {fbClose, "Close", "Alt+F4"}}));
    // The chosen entry acts like a click on that button, with the same owner call and callback.
    EXPECT_EQ(owner.calls, (Calls{"menu", "minimize"}));
    EXPECT_EQ(events, Calls{"OnMinimize"});

    // Maximised, the entry restores; the menu left without a choice does nothing.
    owner.maximized = true;
    owner.menuChoice = 0;
    owner.calls.clear();
    events.clear();
    EXPECT_TRUE(mover.KeyDown(MoverKey::Space, ssAlt));
    // Index 2 is the maximise entry, relabelled while the window is maximised.
    EXPECT_EQ(owner.menu[2], (FrameMenuItem{fbMaximize, "Restore", "Alt+F10"}));
    EXPECT_EQ(owner.calls, Calls{"menu"});
    EXPECT_TRUE(events.empty());

    // Without a help hint of its own the entry says what the button is.
    mover.HelpHint.clear();
    PaintedFrame helpAndClose(fbHelp | fbClose);
    owner.frame = &helpAndClose.Frame();
    owner.menuChoice = fbClose;
    owner.calls.clear();
    mover.KeyDown(MoverKey::Space, ssAlt);
    EXPECT_EQ(owner.menu,
              (std::vector<FrameMenuItem>{{fbHelp, "Help", "F1"}, {fbClose, "Close", "Alt+F4"}}));
    EXPECT_EQ(owner.calls, (Calls{"menu", "close"}));
}

TEST_F(WindowMoverTest, AMenuChoiceOfAButtonNotShownDoesNothing) {
    PaintedFrame closeOnly(fbClose);
    owner.frame = &closeOnly.Frame();
    // A choice naming two buttons matches no single entry and is ignored.
    owner.menuChoice = fbMinimize | fbClose;  // not one button
    EXPECT_TRUE(mover.KeyDown(MoverKey::Space, ssAlt));
    EXPECT_EQ(owner.calls, Calls{"menu"});
    // A single button that the frame does not show is ignored as well.
    owner.menuChoice = fbMinimize;
    owner.calls.clear();
    EXPECT_TRUE(mover.KeyDown(MoverKey::Space, ssAlt));
    EXPECT_EQ(owner.calls, Calls{"menu"});
}

TEST_F(WindowMoverTest, AltSpaceEndsADragInProgress) {
    mover.MouseDown(MouseButton::mbLeft, ssLeft, kBody.X, kBody.Y);
    ASSERT_TRUE(mover.Dragging());
    // Opening the menu cancels the drag started by the press.
    mover.KeyDown(MoverKey::Space, ssAlt);
    EXPECT_FALSE(mover.Dragging());
}

}  // namespace
}  // namespace agendix
