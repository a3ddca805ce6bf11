/*
 * Connects a toolkit top-level window to the core WindowMover. The binding is both the mover and
 * its owner: its constructor hands itself to WindowMover as the WindowMoverOwner, and binds mouse
 * presses, releases, motion, capture loss and the char hook on the window. Each event is converted
 * into the mover's button, shift-state and key values. The mover calls back through the owner
 * methods to read the window's bounds and work area, to move, size, minimise, maximise or close
 * it, to show hints and to pop the frame-button menu. The destructor unbinds every handler and
 * releases a capture still held.
 */
#include "gui/ui/MoverBinding.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "gui/ui/SkinnedWindow.h"
#include "gui/ui/TextConversion.h"

namespace agendix {

namespace {

// Any button other than right or middle, including auxiliary buttons, is reported as left.
MouseButton ButtonOf(const wxMouseEvent& event) {
    switch (event.GetButton()) {
        case wxMOUSE_BTN_RIGHT:
            return MouseButton::mbRight;
        case wxMOUSE_BTN_MIDDLE:
            return MouseButton::mbMiddle;
        default:
            return MouseButton::mbLeft;
    }
}

// The modifier keys, the buttons held and a double click are folded into one set, which is the
// form the mover reads.
ShiftState ShiftOf(const wxMouseEvent& event) {
    ShiftState shift = 0;
    if (event.ShiftDown()) shift |= ssShift;
    if (event.AltDown()) shift |= ssAlt;
    if (event.ControlDown()) shift |= ssCtrl;
    if (event.LeftIsDown()) shift |= ssLeft;
    if (event.RightIsDown()) shift |= ssRight;
    if (event.MiddleIsDown()) shift |= ssMiddle;
    if (event.ButtonDClick()) shift |= ssDouble;
    return shift;
}

// Double clicks go to the same handler as presses; ShiftOf marks them with ssDouble.
const wxEventTypeTag<wxMouseEvent> kPressEvents[] = {
    wxEVT_LEFT_DOWN,   wxEVT_RIGHT_DOWN,   wxEVT_MIDDLE_DOWN,
    wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DCLICK,
};
const wxEventTypeTag<wxMouseEvent> kReleaseEvents[] = {wxEVT_LEFT_UP, wxEVT_RIGHT_UP,
                                                       wxEVT_MIDDLE_UP};

// Only these keys mean anything to the mover; every other key is reported as Other and passed on
// untouched.
MoverKey KeyOf(const wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_F1:
            return MoverKey::F1;
        case WXK_F4:
            return MoverKey::F4;
        case WXK_F9:
            return MoverKey::F9;
        case WXK_F10:
            return MoverKey::F10;
        case WXK_SPACE:
            return MoverKey::Space;
        default:
            return MoverKey::Other;
    }
}

// Menu identifiers of the frame buttons.
constexpr int kFirstFrameButtonId = wxID_HIGHEST + 700;

}  // namespace

// WindowMover is built first, from a reference to this object's own private owner base, and owner_
// is set only after it.
MoverBinding::MoverBinding(wxTopLevelWindow* owner)
    : WindowMover(static_cast<WindowMoverOwner&>(*this)), owner_(owner) {
    for (const auto& type : kPressEvents) owner_->Bind(type, &MoverBinding::OnMouseDown, this);
    for (const auto& type : kReleaseEvents) owner_->Bind(type, &MoverBinding::OnMouseUp, this);
    owner_->Bind(wxEVT_MOTION, &MoverBinding::OnMouseMove, this);
    owner_->Bind(wxEVT_MOUSE_CAPTURE_LOST, &MoverBinding::OnCaptureLost, this);
    // Keys of every control of the window come here first.
    owner_->Bind(wxEVT_CHAR_HOOK, &MoverBinding::OnKey, this);
}

MoverBinding::~MoverBinding() {
    for (const auto& type : kPressEvents) owner_->Unbind(type, &MoverBinding::OnMouseDown, this);
    for (const auto& type : kReleaseEvents) owner_->Unbind(type, &MoverBinding::OnMouseUp, this);
    owner_->Unbind(wxEVT_MOTION, &MoverBinding::OnMouseMove, this);
    owner_->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &MoverBinding::OnCaptureLost, this);
    owner_->Unbind(wxEVT_CHAR_HOOK, &MoverBinding::OnKey, this);
    if (owner_->HasCapture()) owner_->ReleaseMouse();
}

void MoverBinding::OnMouseDown(wxMouseEvent& event) {
    MouseDown(ButtonOf(event), ShiftOf(event), event.GetX(), event.GetY());
    // Moving the window under the pointer must not lose the gesture's events.
    if ((Dragging() || Resizing()) && !owner_->HasCapture()) owner_->CaptureMouse();
    event.Skip();
}

void MoverBinding::OnMouseUp(wxMouseEvent& event) {
    if (owner_->HasCapture()) owner_->ReleaseMouse();
    MouseUp(ButtonOf(event), ShiftOf(event), event.GetX(), event.GetY());
    event.Skip();
}

void MoverBinding::OnMouseMove(wxMouseEvent& event) {
    MouseMove(ShiftOf(event), event.GetX(), event.GetY());
    event.Skip();
}

// When capture is taken away, no release event will arrive, so the gesture is cancelled at once.
void MoverBinding::OnCaptureLost(wxMouseCaptureLostEvent&) {
    CancelGesture();
}

void MoverBinding::OnKey(wxKeyEvent& event) {
    ShiftState shift = 0;
    if (event.ShiftDown()) shift |= ssShift;
    if (event.AltDown()) shift |= ssAlt;
    if (event.ControlDown()) shift |= ssCtrl;
    const MoverKey key = KeyOf(event);
    // KeyDown is asked only for keys the mover knows. A key it handles is consumed; any other key
    // goes on to the window's controls.
    if (key == MoverKey::Other || !KeyDown(key, shift)) event.Skip();
}

// WindowMoverOwner

Rect MoverBinding::Bounds() const {
    // Rect holds edges, not a size. Example: a window at 100,50 sized 300 by 200 gives Left 100,
    // Top 50, Right 400, Bottom 250.
    const wxRect r = owner_->GetRect();
    return {r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

Rect MoverBinding::WorkArea() const {
    // A window on no known display is given the first display's work area.
    const int index = wxDisplay::GetFromWindow(owner_);
    const wxRect r =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    return {r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

bool MoverBinding::IsMaximized() const {
    return owner_->IsMaximized();
}

bool MoverBinding::IsMinimized() const {
    return owner_->IsIconized();
}

const SkinnedFrame* MoverBinding::Frame() const {
    // Only a skinned owner has a frame; any other top-level window yields null.
    auto* host = dynamic_cast<SkinnedFrameHost*>(owner_);
    return host ? &host->Frame() : nullptr;
}

void MoverBinding::SetTop(int top) {
    owner_->Move(owner_->GetPosition().x, top);
}

void MoverBinding::SetLeft(int left) {
    owner_->Move(left, owner_->GetPosition().y);
}

void MoverBinding::SetSize(int width, int height) {
    owner_->SetSize(width, height);
}

void MoverBinding::ShowArrowCursor() {
    // arrowShown_ is never reset in this class, so the cursor is set on the first call only.
    if (!arrowShown_) owner_->SetCursor(wxCursor(wxCURSOR_ARROW));
    arrowShown_ = true;
}

std::string MoverBinding::OwnHint() const {
    return Hint;
}

void MoverBinding::ShowHint(const std::string& hint) {
    if (hint.empty())
        owner_->UnsetToolTip();
    else
        owner_->SetToolTip(ToWx(hint));
}

void MoverBinding::CancelHint() {
    owner_->UnsetToolTip();
}

void MoverBinding::MinimizeProgram() {
    // Every shown top-level window of the program is iconized, not just the owner.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window);
        if (topLevel && topLevel->IsShown()) topLevel->Iconize(true);
    }
}

void MoverBinding::CloseWindow() {
    owner_->Close();
}

Size MoverBinding::MaximizedSize() const {
    const Rect area = WorkArea();
    return {area.Width(), area.Height()};
}

void MoverBinding::ShowMaximized() {
    owner_->Maximize(true);
}

void MoverBinding::Restore() {
    // An iconized window is brought back first, then taken out of the maximized state.
    if (owner_->IsIconized()) owner_->Iconize(false);
    owner_->Maximize(false);
}

FrameButtonSet MoverBinding::ChooseFrameButton(const std::vector<FrameMenuItem>& items) {
    if (items.empty()) return 0;
    wxMenu menu;
    for (const FrameMenuItem& item : items)
        menu.Append(kFirstFrameButtonId + static_cast<int>(item.button),
                    ToWx(item.label + "\t" + item.keys));
    // Under the frame buttons, as a window menu would open under its title bar.
    wxPoint at(0, 0);
    if (const SkinnedFrame* frame = Frame()) {
        const FrameButtonRects& rects = frame->ButtonRects();
        int left = owner_->GetClientSize().GetWidth();
        int bottom = 0;
        // The menu opens 80 pixels left of the leftmost frame button shown, clamped at 0, under
        // the lowest one. Example: buttons from x 300 down to y 20 put it at 220,20.
        for (const Rect& rect : {rects.Help, rects.Minimize, rects.Maximize, rects.Close}) {
            if (rect.IsEmpty()) continue;
            left = std::min(left, rect.Left);
            bottom = std::max(bottom, rect.Bottom);
        }
        at = wxPoint(std::max(0, left - 80), bottom);
    }
    const int chosen = owner_->GetPopupMenuSelectionFromUser(menu, at);
    // A dismissed menu returns wxID_NONE and yields an empty set.
    if (chosen == wxID_NONE || chosen < kFirstFrameButtonId) return 0;
    return static_cast<FrameButtonSet>(chosen - kFirstFrameButtonId);
}

void MoverBinding::ProcessPendingMessages() {
    // Only the repaint: handling every pending event here would re-enter the mouse handler.
    owner_->Update();
}

}  // namespace agendix
