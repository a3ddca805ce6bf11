#pragma once
// The form behind every skinned window: the frame's properties, its full paint, the caption
// redraw for activation and blinking, the status bar clock and the icon animation. The window that
// shows it supplies the bitmaps, the back buffer and the timers through SkinnedFrameView and
// FrameCanvas.
#include <array>
#include <string>
#include <vector>

#include "core/ui/FrameColours.h"
#include "core/ui/Geometry.h"
#include "core/ui/SkinnedFrameLayout.h"

namespace agendix {

class Clock;
class RegionalSettings;

// The ten frame bitmaps of a skin, in the order they are loaded.
enum class SkinBitmap {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    LowerLeft,
    Low,
    LowerRight,
    Buttons,
};
inline constexpr int kSkinBitmapCount = 10;
// File names in a skin folder, indexed by SkinBitmap: "tl.bmp" ... "buttons.bmp".
extern const std::array<const char*, kSkinBitmapCount> kSkinBitmapFiles;

enum class FrameTimer { Blink, Animation, Clock };
inline constexpr int kBlinkIntervalMs = 300;
inline constexpr int kAnimationIntervalMs = 120;
inline constexpr int kClockIntervalMs = 1000;

inline constexpr Rgb kDefaultCaptioncolorA = FrameColours{}.CaptionActive;
inline constexpr Rgb kDefaultCaptioncolorD = FrameColours{}.CaptionInactive;
inline constexpr Rgb kDefaultCaptioncolorB = FrameColours{}.CaptionBlink;

extern const char* const kSkinLoadErrorText;  // "Problema nel caricare la grafica!"

// The skins whose bitmaps could not be read and were reported: a bad skin is reported once in a
// run, not by every window that loads it nor at every activation that sets the path again.
class SkinLoadReports {
  public:
    // True the first time a failure of the skin in folder (ending in "/") at bitmap which is
    // reported: the same files failing the same way again are not.
    bool FirstReport(const std::string& folder, SkinBitmap which);

  private:
    std::vector<std::string> reported_;  // the stamps of the failures reported
};

// The reports of the whole program, shared by all its windows.
SkinLoadReports& ProgramSkinLoadReports();

// Which font a text is drawn in: the caption in the window font made bold, the status text in the
// status font, the message text in the status font made bold.
enum class FrameFont { Caption, Status, Message };

// The window's back buffer, with the skin bitmaps and animated icons it draws from.
class FrameCanvas {
  public:
    virtual ~FrameCanvas() = default;
    // {0, 0} when the bitmap is empty; drawing an empty bitmap draws nothing.
    virtual Size BitmapSize(SkinBitmap which) const = 0;
    virtual void DrawBitmap(SkinBitmap which, int x, int y) = 0;
    // Repeats the bitmap from the target's top-left corner over the target, clipped to it.
    virtual void TileBitmap(SkinBitmap which, const Rect& target) = 0;
    virtual void StretchBitmapPart(SkinBitmap which, const Rect& source, const Rect& target) = 0;
    virtual void CopyBitmapPart(SkinBitmap which, const Rect& source, int x, int y) = 0;
    // 0 when the window has no animated icons.
    virtual int IconCount() const = 0;
    virtual Size IconSize() const = 0;
    virtual void DrawIcon(int index, int x, int y) = 0;
    virtual Size TextExtent(FrameFont font, const std::string& text) = 0;
    // Transparent background, clipped to clip.
    virtual void DrawText(FrameFont font, Rgb colour, const std::string& text, int x, int y,
                          const Rect& clip) = 0;
};

// What the frame needs from the window that shows it.
class SkinnedFrameView {
  public:
    virtual ~SkinnedFrameView() = default;
    virtual Size ClientSize() const = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsMinimized() const = 0;
    // The back buffer sized to the given client size (its content kept where it fits).
    virtual FrameCanvas& SizeBackBuffer(Size size) = 0;
    // The back buffer as it is.
    virtual FrameCanvas& BackBuffer() = 0;
    // Copies that part of the back buffer to the window.
    virtual void Present(const Rect& area) = 0;
    // Asks for a full paint of the window as soon as possible.
    virtual void RequestPaint() = 0;
    // Loads one bitmap file; false when it cannot be read (the previous image is kept).
    virtual bool LoadSkinBitmap(SkinBitmap which, const std::string& file) = 0;
    virtual void ShowLoadError(const std::string& text) = 0;
    virtual void SetTimerEnabled(FrameTimer timer, bool enabled) = 0;
};

class SkinnedFrame {
  public:
    // The view, clock and regional settings must outlive the frame (not owned); without a clock
    // and settings the program's defaults are used.
    explicit SkinnedFrame(SkinnedFrameView& view);
    SkinnedFrame(SkinnedFrameView& view, const Clock& clock, const RegionalSettings& regional);

    // Where failed loads are remembered (not owned); the program's own by default.
    void SetLoadReports(SkinLoadReports& reports) { reports_ = &reports; }

    // The construction steps that reach the window: the timers' first states and the first
    // bitmap load. Call once the view is ready.
    void Create();

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    Rgb CaptioncolorA() const { return captioncolorA_; }
    Rgb CaptioncolorD() const { return captioncolorD_; }
    Rgb CaptioncolorB() const { return captioncolorB_; }
    void SetCaptioncolorA(Rgb colour) { captioncolorA_ = colour; }
    void SetCaptioncolorD(Rgb colour) { captioncolorD_ = colour; }
    void SetCaptioncolorB(Rgb colour) { captioncolorB_ = colour; }
    const std::string& StatusText() const { return statusText_; }
    void SetStatusText(const std::string& text);
    // A short line shown after the status text (the last sync), "" for none.
    const std::string& SyncStatus() const { return syncStatus_; }
    void SetSyncStatus(const std::string& text);
    // The window changed the status font: redraw the status bar if the minute changed.
    void StatusFontChanged();
    Rgb StatusColour() const { return statusColour_; }
    void SetStatusColour(Rgb colour) { statusColour_ = colour; }
    Rgb MessageColour() const { return messageColour_; }
    void SetMessageColour(Rgb colour) { messageColour_ = colour; }
    const std::string& SkinFolder() const { return skinFolder_; }
    // Also takes the text colours the skin in that folder chose (SkinFrameColours).
    void SetSkinFolder(const std::string& path);
    bool Blink() const { return blink_; }
    void SetBlink(bool on);
    bool Animated() const { return animated_; }
    void SetAnimated(bool on);

    // Plain assignments; they show at the next full paint.
    FrameButtonSet FrameButtons = 0;
    std::string MessageText;

    // Where the last full paint drew the buttons (all zero until then or when not shown).
    const FrameButtonRects& ButtonRects() const { return buttonRects_; }
    const Rect& MinimizeRect() const { return buttonRects_.Minimize; }
    const Rect& MaximizeRect() const { return buttonRects_.Maximize; }
    const Rect& CloseRect() const { return buttonRects_.Close; }
    const Rect& HelpRect() const { return buttonRects_.Help; }
    const Rect& StatusRect() const { return statusRect_; }
    bool IsActive() const { return isActive_; }
    bool BlinkPhase() const { return blinkPhase_; }
    int FrameIndex() const { return frameIndex_; }
    int LastMinute() const { return lastMinute_; }
    bool NeedsFrame() const { return needsFrame_; }
    // The window changed size or lost its back buffer: the next paint rebuilds the frame.
    void InvalidateFrame() { needsFrame_ = true; }

    // Rebuilds the back buffer when a frame is due and copies it all to the window.
    void Paint();
    void RedrawCaption(bool show);
    void DrawStatusBar(bool show, bool onlyOnNewMinute);
    void LoadSkinBitmaps();

    // The window became active (true) or inactive (false).
    void Activate(bool active);

    void OnBlinkTimer();
    void OnAnimationTimer();
    void OnClockTimer();

    // The colour the caption is drawn in now.
    Rgb CurrentCaptionColour() const;

  private:
    const Clock& clock() const;
    const RegionalSettings& regional() const;
    void DrawTitleStrip(FrameCanvas& canvas, Size client);
    void DrawIconFrame(FrameCanvas& canvas);

    SkinnedFrameView& view_;
    const Clock* clock_ = nullptr;
    const RegionalSettings* regional_ = nullptr;
    SkinLoadReports* reports_ = &ProgramSkinLoadReports();
    std::string caption_;
    Rgb captioncolorA_ = kDefaultCaptioncolorA;
    Rgb captioncolorD_ = kDefaultCaptioncolorD;
    Rgb captioncolorB_ = kDefaultCaptioncolorB;
    Rgb statusColour_ = FrameColours{}.Status;
    Rgb messageColour_ = FrameColours{}.Message;
    std::string statusText_;
    std::string syncStatus_;
    std::string skinFolder_;
    bool blink_ = false;
    bool animated_ = false;
    FrameButtonRects buttonRects_;
    Rect statusRect_;
    bool isActive_ = false;
    bool blinkPhase_ = false;
    int frameIndex_ = 0;
    int lastMinute_ = -1;
    bool needsFrame_ = false;
};

}  // namespace agendix
