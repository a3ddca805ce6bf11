/*
 * Turns the owner's mouse and key events into window moves, resizes and frame-button actions.
 * MouseDown picks a drag or a corner resize and records the grab point. MouseMove carries the
 * gesture out through Drag or Resize and refreshes the hint. MouseUp ends the gesture and either
 * presses the button under the pointer or reports a plain click. buttons_ is a copy of the frame's
 * button rectangles, refreshed on press and move, and hit tests read it. KeyDown reaches the same
 * PressButton through shortcuts or through the menu built by FrameMenu.
 */
#include "core/ui/WindowMover.h"

#include <cstdlib>

#include "core/text/Translate.h"
#include "core/ui/SkinnedFrame.h"

namespace agendix {

void WindowMover::CopyButtonRects() {
    // Without a skinned frame, buttons_ keeps its previous rectangles.
    if (const SkinnedFrame* frame = owner_.Frame()) buttons_ = frame->ButtonRects();
}

void WindowMover::MouseDown(MouseButton, ShiftState, int x, int y) {
    CopyButtonRects();
    const Rect bounds = owner_.Bounds();
    // The resize zone is the last 20 pixels of both width and height. It is checked before the
    // maximised test, so a maximised window can still be resized.
    if (Resizable && x >= bounds.Width() - kResizeGrip && y >= bounds.Height() - kResizeGrip) {
        resizing_ = true;
        dragging_ = false;
        grabPoint_ = {x, y};
    } else if (!owner_.IsMaximized()) {
        dragging_ = true;
        resizing_ = false;
        grabPoint_ = {x, y};
    }
    // A press on the help button still drags; the other buttons act on release only.
    if (buttons_.Minimize.Contains(x, y) || buttons_.Close.Contains(x, y) ||
        buttons_.Maximize.Contains(x, y)) {
        dragging_ = false;
        resizing_ = false;
    }
}

void WindowMover::UpdateHint(int x, int y) {
    std::string wanted;
    // The maximise button has no entry here, so over it the owner's own hint shows.
    if (buttons_.Minimize.Contains(x, y))
        wanted = Tr(kMinimizeHint);
    else if (buttons_.Close.Contains(x, y))
        wanted = Tr(kCloseHint);
    else if (buttons_.Help.Contains(x, y))
        wanted = HelpHint;
    else
        wanted = owner_.OwnHint();
    // hintKnown_ makes the first call show a hint even when it equals the empty initial hint_.
    // Later calls leave the owner alone when the hint has not changed.
    if (hintKnown_ && wanted == hint_) return;
    owner_.CancelHint();
    owner_.ShowHint(wanted);
    hint_ = wanted;
    hintKnown_ = true;
}

void WindowMover::Drag(int x, int y) {
    const Rect bounds = owner_.Bounds();
    const int width = bounds.Width();
    const int height = bounds.Height();
    // The new position keeps the pointer at its grab offset, so grabPoint_ is not moved.
    int top = bounds.Top + y - grabPoint_.Y;
    int left = bounds.Left + x - grabPoint_.X;
    // Cleared on every drag, so without Magnetic no edge stays marked as docked.
    DockedEdges = 0;
    if (Magnetic) {
        // Distances to the edges, so that a work area away from the screen's origin (a panel on
        // top, a second monitor) docks only near its own edges.
        const Rect area = owner_.WorkArea();
        if (std::abs(top - area.Top) < kDockDistance) {
            DockedEdges |= deTop;
            top = area.Top;
        }
        if (std::abs(left - area.Left) < kDockDistance) {
            DockedEdges |= deLeft;
            left = area.Left;
        }
        // Bottom and right are tested after top and left, and they win when both apply. With a
        // work area of 0..1000 and a height of 990, a top of 3 docks to 0. Bottom is then 10 away,
        // so top ends at 10 with both flags set.
        if (std::abs(top + height - area.Bottom) < kDockDistance) {
            DockedEdges |= deBottom;
            top = area.Bottom - height;
        }
        if (std::abs(left + width - area.Right) < kDockDistance) {
            DockedEdges |= deRight;
            left = area.Right - width;
        }
    }
    owner_.SetTop(top);
    owner_.SetLeft(left);
}

void WindowMover::Resize(int x, int y) {
    const Rect bounds = owner_.Bounds();
    // The pointer is rounded up to the next multiple of 20 above it: x 390 gives 400, and x 405
    // gives 420.
    const int gridX = (x / kResizeGrip + 1) * kResizeGrip;
    const int gridY = (y / kResizeGrip + 1) * kResizeGrip;
    // Example: a window 400 wide, pressed at x 385. A move to 390 gives width 415 and grab 400; a
    // move to 405 then gives 435. After the first move, steps are whole grid cells.
    int width = bounds.Width() + gridX - grabPoint_.X;
    int height = bounds.Height() + gridY - grabPoint_.Y;
    const bool widthRaised = width < kMinimumResize;
    const bool heightRaised = height < kMinimumResize;
    if (widthRaised) width = kMinimumResize;
    if (heightRaised) height = kMinimumResize;
    owner_.SetSize(width, height);
    // When the size is clamped to 100, the grab point stays where it was. The pointer must then
    // come back past it before the size grows again.
    if (!widthRaised) grabPoint_.X = gridX;
    if (!heightRaised) grabPoint_.Y = gridY;
    owner_.ProcessPendingMessages();
}

void WindowMover::MouseMove(ShiftState, int x, int y) {
    owner_.ShowArrowCursor();
    CopyButtonRects();
    // The hint also follows the pointer during a resize; only a drag skips it.
    if (!dragging_) UpdateHint(x, y);
    if (dragging_)
        Drag(x, y);
    else if (resizing_)
        Resize(x, y);
}

void WindowMover::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    dragging_ = false;
    resizing_ = false;
    // Only the minimise and close rectangles are read afresh here. Help and maximise use the copy
    // taken at the last press or move.
    if (const SkinnedFrame* frame = owner_.Frame()) {
        buttons_.Minimize = frame->MinimizeRect();
        buttons_.Close = frame->CloseRect();
    }
    // Tested in this order, so where rectangles overlap, minimise wins, then close, help and
    // maximise. OnFormClick hears only releases that fall on none of them.
    if (buttons_.Minimize.Contains(x, y))
        PressButton(fbMinimize);
    else if (buttons_.Close.Contains(x, y))
        PressButton(fbClose);
    else if (buttons_.Help.Contains(x, y))
        PressButton(fbHelp);
    else if (buttons_.Maximize.Contains(x, y))
        PressButton(fbMaximize);
    else if (OnFormClick)
        OnFormClick(button, shift, x, y);
}

void WindowMover::PressButton(FrameButton which) {
    switch (which) {
        case fbMinimize:
            owner_.MinimizeProgram();
            if (OnMinimize) OnMinimize();
            break;
        case fbClose:
            owner_.CloseWindow();
            break;
        case fbHelp:
            if (OnHelp) OnHelp();
            break;
        case fbMaximize:
            // A window that is neither maximised nor minimised is maximised, then sized 2 pixels
            // smaller than the maximised size each way. Any other window is restored.
            if (!owner_.IsMaximized() && !owner_.IsMinimized()) {
                owner_.ShowMaximized();
                const Size size = owner_.MaximizedSize();
                owner_.SetSize(size.Width - 2, size.Height - 2);
            } else {
                owner_.Restore();
            }
            break;
    }
}

FrameButtonSet WindowMover::ShownButtons() const {
    const SkinnedFrame* frame = owner_.Frame();
    // With no frame no button counts as shown, so KeyDown answers nothing and FrameMenu is empty.
    return frame ? frame->FrameButtons : 0;
}

std::vector<FrameMenuItem> WindowMover::FrameMenu() const {
    const FrameButtonSet shown = ShownButtons();
    std::vector<FrameMenuItem> items;
    // Same order as on the frame: help, minimise, maximise, close. The help entry uses HelpHint
    // when it has one.
    if (shown & fbHelp)
        items.push_back({fbHelp, HelpHint.empty() ? std::string(Tr(kHelpLabel)) : HelpHint, "F1"});
    if (shown & fbMinimize) items.push_back({fbMinimize, Tr(kMinimizeHint), "Alt+F9"});
    // The label follows the window's state: Restore while maximised, Maximize otherwise.
    if (shown & fbMaximize)
        items.push_back(
            {fbMaximize, Tr(owner_.IsMaximized() ? kRestoreLabel : kMaximizeLabel), "Alt+F10"});
    if (shown & fbClose) items.push_back({fbClose, Tr(kCloseHint), "Alt+F4"});
    return items;
}

bool WindowMover::KeyDown(MoverKey key, ShiftState shift) {
    // Mouse-button and double-click flags are ignored; only Shift, Alt and Ctrl count.
    const ShiftState modifiers = shift & (ssShift | ssAlt | ssCtrl);
    FrameButtonSet wanted = 0;
    // F1 answers only with no modifier, and every other key needs Alt alone. An Alt key that is
    // none of the four leaves wanted at 0 and returns false below.
    if (key == MoverKey::F1 && modifiers == 0)
        wanted = fbHelp;
    else if (modifiers != ssAlt)
        return false;
    else if (key == MoverKey::F4)
        wanted = fbClose;
    else if (key == MoverKey::F9)
        wanted = fbMinimize;
    else if (key == MoverKey::F10)
        wanted = fbMaximize;
    else if (key == MoverKey::Space)
        wanted = ~0u;
    const FrameButtonSet shown = ShownButtons();
    // A shortcut for a button the frame does not show returns false, and the key goes on to the
    // controls.
    if (!(wanted & shown)) return false;
    if (key == MoverKey::Space) {
        // A drag or resize in progress ends: the menu takes the pointer.
        CancelGesture();
        wanted = owner_.ChooseFrameButton(FrameMenu());
        // One shown button; anything else leaves the window as it is.
        const bool oneButton =
            wanted == fbHelp || wanted == fbMinimize || wanted == fbMaximize || wanted == fbClose;
        // The key counts as handled even when the menu was left without a choice.
        if (!oneButton || !(wanted & shown)) return true;
    }
    PressButton(static_cast<FrameButton>(wanted));
    return true;
}

void WindowMover::CancelGesture() {
    dragging_ = false;
    resizing_ = false;
}

void WindowMover::Redock() {
    const Rect area = owner_.WorkArea();
    const Rect bounds = owner_.Bounds();
    // Bounds are read once before any move. Right is applied after left and bottom after top, so
    // those win, as in Drag.
    if (DockedEdges & deTop) owner_.SetTop(area.Top);
    if (DockedEdges & deLeft) owner_.SetLeft(area.Left);
    if (DockedEdges & deRight) owner_.SetLeft(area.Right - bounds.Width());
    if (DockedEdges & deBottom) owner_.SetTop(area.Bottom - bounds.Height());
}

}  // namespace agendix
