#pragma once
// The mover: every skinned window carries one, named mover, over its whole client area.
//
//   MoverBinding mover{this};
//   mover.HelpHint = "Credits";
//   mover.OnHelp = [this] { ShowHelp(); };
#include <string>

#include <wx/event.h>
#include <wx/toplevel.h>

#include "core/ui/WindowMover.h"

namespace agendix {

class MoverBinding final : private WindowMoverOwner, public WindowMover {
  public:
    // The owner must outlive the mover. When it is a skinned window (SkinnedFrameWindow,
    // SkinnedDialog) the frame buttons' rectangles come from its frame.
    explicit MoverBinding(wxTopLevelWindow* owner);
    ~MoverBinding() override;
    MoverBinding(const MoverBinding&) = delete;
    MoverBinding& operator=(const MoverBinding&) = delete;

    // The window's own hint, shown away from the frame buttons.
    std::string Hint;

  private:
    // WindowMoverOwner
    Rect Bounds() const override;
    Rect WorkArea() const override;
    bool IsMaximized() const override;
    bool IsMinimized() const override;
    const SkinnedFrame* Frame() const override;
    void SetTop(int top) override;
    void SetLeft(int left) override;
    void SetSize(int width, int height) override;
    void ShowArrowCursor() override;
    std::string OwnHint() const override;
    void ShowHint(const std::string& hint) override;
    void CancelHint() override;
    void MinimizeProgram() override;
    void CloseWindow() override;
    Size MaximizedSize() const override;
    void ShowMaximized() override;
    void Restore() override;
    void ProcessPendingMessages() override;
    FrameButtonSet ChooseFrameButton(const std::vector<FrameMenuItem>& items) override;

    void OnKey(wxKeyEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxTopLevelWindow* owner_;
    bool arrowShown_ = false;
};

}  // namespace agendix
