#pragma once
// The mover: every skinned window carries one, named move1, over its whole client area.
//
//   Tmove move1{this};
//   move1.Helphint = "Credits";
//   move1.OnHelp = [this] { move1Help(); };
#include <string>

#include <wx/event.h>
#include <wx/toplevel.h>

#include "ui/moveformMover.h"

namespace agendix {

class Tmove final : private MoveOwner, public Mover {
  public:
    // The owner must outlive the mover. When it is a skinned window (TIform, TIformDialog) the
    // frame buttons' rectangles come from its frame.
    explicit Tmove(wxTopLevelWindow* owner);
    ~Tmove() override;
    Tmove(const Tmove&) = delete;
    Tmove& operator=(const Tmove&) = delete;

    // The window's own hint, shown away from the frame buttons.
    std::string Hint;

  private:
    // MoveOwner
    TRect Bounds() const override;
    TRect WorkArea() const override;
    bool IsMaximized() const override;
    bool IsMinimized() const override;
    const IformFrame* Frame() const override;
    void SetTop(int top) override;
    void SetLeft(int left) override;
    void SetSize(int width, int height) override;
    void ShowArrowCursor() override;
    std::string OwnHint() const override;
    void ShowHint(const std::string& hint) override;
    void CancelHint() override;
    void MinimizeProgram() override;
    void CloseWindow() override;
    TSize MaximizedSize() const override;
    void ShowMaximized() override;
    void Restore() override;
    void ProcessPendingMessages() override;
    TFrameButtons ChooseFrameButton(const std::vector<FrameMenuItem>& items) override;

    void OnKey(wxKeyEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxTopLevelWindow* owner_;
    bool arrowShown_ = false;
};

}  // namespace agendix
