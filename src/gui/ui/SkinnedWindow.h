#pragma once
// The skinned base window: a borderless top-level window whose whole frame is painted,
// double-buffered, from the frame bitmaps of the current skin. SkinnedFrameWindow is the base of
// the main window, SkinnedDialog of the modal windows.
//
//   class MainWindow : public SkinnedFrameWindow {
//   public:
//       MainWindow() : SkinnedFrameWindow(nullptr, " Agendix ", wxSize(326, 326), wxMINIMIZE_BOX) {
//           SetFrameButtons(fbMinimize | fbClose | fbHelp);
//           SetSkinFolder(appDir + "current/");
//       }
//       MoverBinding mover{this};
//   };
#include <functional>
#include <memory>
#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "core/ui/SkinnedFrame.h"

namespace agendix {

// Bitmaps, back buffer, fonts and timers of one skinned window; it binds the window's paint,
// size, activation and timer events and passes them to the frame form.
class SkinnedFramePainter final : public SkinnedFrameView, private FrameCanvas {
  public:
    explicit SkinnedFramePainter(wxTopLevelWindow* window);
    ~SkinnedFramePainter() override;
    SkinnedFramePainter(const SkinnedFramePainter&) = delete;
    SkinnedFramePainter& operator=(const SkinnedFramePainter&) = delete;

    SkinnedFrame& Form() { return form_; }
    const SkinnedFrame& Form() const { return form_; }

    // The frames of the animated icon (not owned; nullptr for none).
    void SetAnimatedIcons(wxImageList* icons);
    wxImageList* AnimatedIcons() const { return icons_; }

    // Without a colour the status text keeps the skin's.
    void SetStatusFont(const wxFont& font, const wxColour& colour = wxNullColour);
    const wxFont& StatusFont() const { return statusFont_; }

    // Replaces the message box shown when a skin's bitmaps cannot be read (tests).
    void SetLoadErrorHandler(std::function<void(const std::string&)> handler);

    // The extent of a text in one of the frame's fonts, as a paint would draw it.
    Size MeasureText(FrameFont font, const std::string& text) { return TextExtent(font, text); }

    // Draws the whole frame as the next paint would show it.
    wxBitmap RenderFrame();

    // A hidden window draws its frame now, so that showing it again only copies the drawing to the
    // screen.
    void PaintAhead();

    // Called after each paint of the window, once its frame is drawn.
    std::function<void()> Painted;
    // The bitmap in use for a frame part (a plain stand-in while the skin has none).
    const wxBitmap& PartBitmap(SkinBitmap which) const;
    // True when the skin supplied this part.
    bool HasSkinBitmap(SkinBitmap which) const;
    bool TimerEnabled(FrameTimer timer) const;

    // SkinnedFrameView
    Size ClientSize() const override;
    bool IsVisible() const override;
    bool IsMinimized() const override;
    FrameCanvas& SizeBackBuffer(Size size) override;
    FrameCanvas& BackBuffer() override;
    void Present(const Rect& area) override;
    void RequestPaint() override;
    bool LoadSkinBitmap(SkinBitmap which, const std::string& file) override;
    void ShowLoadError(const std::string& text) override;
    void SetTimerEnabled(FrameTimer timer, bool enabled) override;

  private:
    // The form draws the whole frame into the back buffer.
    void PaintWholeFrame();

    // FrameCanvas, drawing into the back buffer
    Size BitmapSize(SkinBitmap which) const override;
    void DrawBitmap(SkinBitmap which, int x, int y) override;
    void TileBitmap(SkinBitmap which, const Rect& target) override;
    void StretchBitmapPart(SkinBitmap which, const Rect& source, const Rect& target) override;
    void CopyBitmapPart(SkinBitmap which, const Rect& source, int x, int y) override;
    int IconCount() const override;
    Size IconSize() const override;
    void DrawIcon(int index, int x, int y) override;
    Size TextExtent(FrameFont font, const std::string& text) override;
    void DrawText(FrameFont font, Rgb colour, const std::string& text, int x, int y,
                  const Rect& clip) override;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnActivate(wxActivateEvent& event);
    wxFont FontFor(FrameFont font) const;
    // The back buffer selected for drawing (made on first use).
    wxMemoryDC& BufferDC();

    wxTopLevelWindow* window_;
    SkinnedFrame form_;
    wxBitmap skin_[kSkinBitmapCount];
    wxBitmap fallback_[kSkinBitmapCount];
    wxBitmap backBuffer_;
    std::unique_ptr<wxMemoryDC> bufferDC_;
    wxBitmap strip_;  // scratch for tiled strips
    wxImageList* icons_ = nullptr;
    wxFont statusFont_;
    std::unique_ptr<wxTimer> blinkTimer_;
    std::unique_ptr<wxTimer> animationTimer_;
    std::unique_ptr<wxTimer> clockTimer_;
    std::function<void(const std::string&)> loadErrorHandler_;
    bool inPaint_ = false;           // inside the paint handler: it copies the buffer itself
    bool presentOnly_ = false;       // the pending paint only copies the buffer
    bool fullPaintPending_ = false;  // a full paint was asked for
    bool bufferValid_ = false;       // the buffer holds a frame of its current size
};

// What the mover asks of a skinned window.
class SkinnedFrameHost {
  public:
    virtual ~SkinnedFrameHost() = default;
    virtual SkinnedFrame& Frame() = 0;
};

// A borderless top-level window of class TopLevel (wxFrame or wxDialog) with a skinned frame.
template <class TopLevel>
class SkinnedWindow : public TopLevel, public SkinnedFrameHost {
  public:
    // clientSize is the size of the whole window (it has no border); style is added to
    // wxBORDER_NONE.
    SkinnedWindow(wxWindow* parent, const std::string& caption, const wxSize& clientSize,
                  long style = 0);
    ~SkinnedWindow() override;

    SkinnedFrame& Frame() override { return painter_->Form(); }
    const SkinnedFrame& Frame() const { return painter_->Form(); }
    SkinnedFramePainter& Painter() { return *painter_; }

    // The frame's properties.
    void SetCaption(const std::string& caption);
    void SetSkinFolder(const std::string& path) { Frame().SetSkinFolder(path); }
    // The old name, until the contact window moves to SetSkinFolder.
    void SetBlink(bool on) { Frame().SetBlink(on); }
    void SetAnimated(bool on) { Frame().SetAnimated(on); }
    void SetAnimatedIcons(wxImageList* icons) { painter_->SetAnimatedIcons(icons); }
    void SetFrameButtons(FrameButtonSet buttons) { Frame().FrameButtons = buttons; }
    void SetMessageText(const std::string& text) { Frame().MessageText = text; }
    void SetStatusFont(const wxFont& font);
    const Rect& StatusRect() const { return Frame().StatusRect(); }

    // The window text is the caption.
    void SetTitle(const wxString& title) override;

  private:
    std::unique_ptr<SkinnedFramePainter> painter_;
};

extern template class SkinnedWindow<wxFrame>;
extern template class SkinnedWindow<wxDialog>;

using SkinnedFrameWindow = SkinnedWindow<wxFrame>;  // the main window
using SkinnedDialog = SkinnedWindow<wxDialog>;      // the windows shown modally

}  // namespace agendix
