#pragma once
// The behaviour of a title bar for the borderless windows: dragging with magnetic docking to the
// work-area edges, resizing from the bottom-right corner in steps of 20 pixels, the frame buttons'
// hints and clicks. The window that carries the mover supplies WindowMoverOwner.
#include <functional>
#include <string>
#include <vector>

#include "core/text/Translate.h"
#include "core/ui/Geometry.h"
#include "core/ui/SkinnedFrameLayout.h"

namespace agendix {

class SkinnedFrame;

enum class MouseButton { mbLeft, mbRight, mbMiddle };

enum ShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using ShiftState = unsigned;

// Parts a window may declare movable; stored, consulted by nothing.
enum MoverParts : unsigned { mappbar = 1, mform = 2, mstatbar = 4 };
using MoverPartSet = unsigned;

enum DockEdge : unsigned { deLeft = 1, deTop = 2, deRight = 4, deBottom = 8 };
using DockEdges = unsigned;

inline constexpr int kDockDistance = 20;  // magnetic docking reach
inline constexpr int kResizeGrip = 20;    // bottom-right resize zone, and the resize step
inline constexpr int kMinimumResize = 100;

inline constexpr const char* kMinimizeHint = TrNoop("Minimize");
inline constexpr const char* kCloseHint = TrNoop("Close");
inline constexpr const char* kMaximizeLabel = TrNoop("Maximize");
inline constexpr const char* kRestoreLabel = TrNoop("Restore");
inline constexpr const char* kHelpLabel =
    TrNoop("Help");  // the help button without a hint of its own

// The keys that reach the frame buttons without a mouse: F1 help, Alt+F9 minimise, Alt+F10
// maximise or restore, Alt+F4 close, and Alt+Space a menu of the buttons the frame shows.
enum class MoverKey { F1, F4, F9, F10, Space, Other };

// One entry of the frame buttons' menu.
struct FrameMenuItem {
    FrameButton button;
    std::string label;
    std::string keys;  // the button's own shortcut, as a menu shows it
    friend bool operator==(const FrameMenuItem&, const FrameMenuItem&) = default;
};

// The window that the mover moves. Left, top, width and height are the window's on the screen;
// the mover covers the window's client area, so its coordinates are client coordinates.
class WindowMoverOwner {
  public:
    virtual ~WindowMoverOwner() = default;
    virtual Rect Bounds() const = 0;    // left, top, right, bottom on the screen
    virtual Rect WorkArea() const = 0;  // the desktop less its docked bars, read at each call
    virtual bool IsMaximized() const = 0;
    virtual bool IsMinimized() const = 0;
    // The owner's skinned frame, or nullptr when the owner is not a skinned window.
    virtual const SkinnedFrame* Frame() const = 0;
    virtual void SetTop(int top) = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void ShowArrowCursor() = 0;
    virtual std::string OwnHint() const = 0;
    virtual void ShowHint(const std::string& hint) = 0;
    virtual void CancelHint() = 0;
    virtual void MinimizeProgram() = 0;
    virtual void CloseWindow() = 0;
    virtual Size MaximizedSize() const = 0;  // the size of a maximised window on this desktop
    virtual void ShowMaximized() = 0;
    virtual void Restore() = 0;
    // Lets the window repaint while it is being resized.
    virtual void ProcessPendingMessages() = 0;
    // Shows the menu of the frame buttons under the window's title; the button chosen, or 0
    // when the menu was left without a choice.
    virtual FrameButtonSet ChooseFrameButton(const std::vector<FrameMenuItem>& items) = 0;
};

class WindowMover {
  public:
    // The owner must outlive the mover (not owned).
    explicit WindowMover(WindowMoverOwner& owner) : owner_(owner) {}

    // Published properties.
    bool Magnetic = true;
    bool Resizable = true;
    MoverPartSet MovableParts = 0;
    std::string PathMask;
    std::string HelpHint;
    std::function<void(MouseButton button, ShiftState shift, int x, int y)> OnFormClick;
    std::function<void()> OnMinimize;
    std::function<void()> OnHelp;

    DockEdges DockedEdges = 0;

    void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    void MouseMove(ShiftState shift, int x, int y);
    void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    // The pointer capture was taken away in the middle of a gesture.
    void CancelGesture();
    // A key pressed anywhere in the owner, before its controls see it; true when it was a frame
    // button's key (the controls do not get it then). Only buttons the frame shows answer.
    bool KeyDown(MoverKey key, ShiftState shift);
    // The menu the window's Alt+Space shows: the frame's buttons in their order on the frame.
    std::vector<FrameMenuItem> FrameMenu() const;

    // Moves the owner back against each docked edge of the work area.
    void Redock();

    bool Dragging() const { return dragging_; }
    bool Resizing() const { return resizing_; }
    Point GrabPoint() const { return grabPoint_; }
    const FrameButtonRects& ButtonRects() const { return buttons_; }
    const std::string& CurrentHint() const { return hint_; }

  private:
    void CopyButtonRects();
    void UpdateHint(int x, int y);
    void Drag(int x, int y);
    void Resize(int x, int y);
    // What a release on the button does.
    void PressButton(FrameButton button);
    FrameButtonSet ShownButtons() const;

    WindowMoverOwner& owner_;
    FrameButtonRects buttons_;
    Point grabPoint_;
    bool dragging_ = false;
    bool resizing_ = false;
    std::string hint_;
    bool hintKnown_ = false;
};

}  // namespace agendix
