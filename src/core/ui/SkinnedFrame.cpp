/*
 * Paints a skinned window frame into the FrameCanvas back buffer that a SkinnedFrameView hands
 * out. Property setters store a value, then request a repaint or switch a timer. Paint rebuilds
 * the whole buffer when needsFrame_ is set and presents all of it. RedrawCaption, DrawStatusBar
 * and OnAnimationTimer each redraw and present only the title band, the bottom band or the
 * top-left corner. Create must run once the view is ready, and bitmap load failures go through a
 * shared SkinLoadReports, keyed by a stamp of the skin folder's files, so the same failure is
 * shown once.
 */
#include "core/ui/SkinnedFrame.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/text/Translate.h"

namespace agendix {

// Indexed by the SkinBitmap enumerators, so this order must match that enum: LoadSkinBitmaps casts
// each index to a SkinBitmap.
const std::array<const char*, kSkinBitmapCount> kSkinBitmapFiles = {
    "tl.bmp",    "top.bmp", "tr.bmp",  "left.bmp", "center.bmp",
    "right.bmp", "ll.bmp",  "low.bmp", "lr.bmp",   "buttons.bmp",
};

const char* const kSkinLoadErrorText = TrNoop("The skin's pictures cannot be loaded.");

namespace {

// The ten files of a skin folder as they stand (size and time written, or missing), and the one
// that failed: a skin put in place anew (another skin made current) gives another stamp.
std::string FailureStamp(const std::string& folder, SkinBitmap which) {
    namespace fs = std::filesystem;
    // The stamp starts with the folder and the failing bitmap's index, then adds one field per
    // skin file: "|size@ticks" when it can be read, "|-" otherwise.
    std::string stamp = folder + "|" + std::to_string(static_cast<int>(which));
    for (const char* name : kSkinBitmapFiles) {
        std::error_code ec;
        const fs::path file = folder + name;
        const auto size = fs::file_size(file, ec);
        // The write time is read only when the size was read, and the same ec then records either
        // failure, so a file whose time cannot be read also stamps as "|-".
        const auto written = ec ? fs::file_time_type{} : fs::last_write_time(file, ec);
        stamp += ec ? std::string("|-")
                    : "|" + std::to_string(size) + "@" +
                          std::to_string(written.time_since_epoch().count());
    }
    return stamp;
}

}  // namespace

bool SkinLoadReports::FirstReport(const std::string& folder, SkinBitmap which) {
    std::string stamp = FailureStamp(folder, which);
    // Whole stamps are compared by linear search; a replaced or edited skin changes some size or
    // time and so gets a new stamp and a new report.
    if (std::find(reported_.begin(), reported_.end(), stamp) != reported_.end()) return false;
    reported_.push_back(std::move(stamp));
    return true;
}

SkinLoadReports& ProgramSkinLoadReports() {
    // Built on the first call and shared by every frame whose reports_ was not redirected with
    // SetLoadReports.
    static SkinLoadReports reports;
    return reports;
}

SkinnedFrame::SkinnedFrame(SkinnedFrameView& view) : view_(view) {}

SkinnedFrame::SkinnedFrame(SkinnedFrameView& view, const Clock& clock,
                           const RegionalSettings& regional)
    : view_(view), clock_(&clock), regional_(&regional) {}

const Clock& SkinnedFrame::clock() const {
    // The one-argument constructor leaves clock_ null, so the program's default clock is used.
    return clock_ ? *clock_ : DefaultClock();
}

const RegionalSettings& SkinnedFrame::regional() const {
    return regional_ ? *regional_ : DefaultRegional();
}

void SkinnedFrame::Create() {
    // Blink starts off until SetBlink turns it on; the animation timer starts on, but
    // OnAnimationTimer does nothing while animated_ is false.
    view_.SetTimerEnabled(FrameTimer::Blink, false);
    view_.SetTimerEnabled(FrameTimer::Animation, true);
    view_.SetTimerEnabled(FrameTimer::Clock, true);
    LoadSkinBitmaps();
    // Reset after the load so the animation starts from the first icon.
    frameIndex_ = 0;
}

void SkinnedFrame::SetCaption(const std::string& caption) {
    caption_ = caption;
    // The caption is drawn only by the full paint's title strip, so a full frame is marked due
    // before asking for the repaint.
    needsFrame_ = true;
    view_.RequestPaint();
}

void SkinnedFrame::SetStatusText(const std::string& text) {
    statusText_ = text;
    // The clock timer runs only while IsLiveStatusText accepts the text.
    view_.SetTimerEnabled(FrameTimer::Clock, IsLiveStatusText(text));
    view_.RequestPaint();
}

void SkinnedFrame::SetSyncStatus(const std::string& text) {
    syncStatus_ = text;
    view_.RequestPaint();
}

void SkinnedFrame::StatusFontChanged() {
    DrawStatusBar(true, true);
}

void SkinnedFrame::SetSkinFolder(const std::string& path) {
    // An empty path leaves the folder, colours and bitmaps as they were.
    if (path.empty()) return;
    skinFolder_ = NormaliseSkinFolder(path);
    // The skin's colours replace any set through the colour setters, the three caption colours
    // included.
    const FrameColours colours = SkinFrameColours(skinFolder_);
    captioncolorA_ = colours.CaptionActive;
    captioncolorD_ = colours.CaptionInactive;
    captioncolorB_ = colours.CaptionBlink;
    statusColour_ = colours.Status;
    messageColour_ = colours.Message;
    LoadSkinBitmaps();
    needsFrame_ = true;
    view_.RequestPaint();
}

void SkinnedFrame::SetBlink(bool on) {
    // The timer is toggled only on a change; blinkPhase_ is left as it is, and
    // CurrentCaptionColour ignores it while blink_ is false.
    if (on != blink_) view_.SetTimerEnabled(FrameTimer::Blink, on);
    blink_ = on;
}

void SkinnedFrame::SetAnimated(bool on) {
    if (on == animated_) return;
    animated_ = on;
    view_.SetTimerEnabled(FrameTimer::Animation, on);
    // Turning animation on restarts at icon 0; turning it off leaves frameIndex_ on the last icon
    // shown.
    if (on) frameIndex_ = 0;
}

void SkinnedFrame::LoadSkinBitmaps() {
    if (skinFolder_.empty()) return;
    std::error_code ec;
    // A folder without tl.bmp counts as holding no skin: nothing is loaded or reported, and the
    // current bitmaps stay.
    if (!std::filesystem::exists(skinFolder_ + kSkinBitmapFiles[0], ec)) return;
    for (int i = 0; i < kSkinBitmapCount; ++i) {
        const SkinBitmap which = static_cast<SkinBitmap>(i);
        if (!view_.LoadSkinBitmap(which, skinFolder_ + kSkinBitmapFiles[i])) {
            // Every activation sets the path again, and closing the message activates: a skin
            // that fails the same way is reported once, its missing parts drawn plain.
            if (reports_->FirstReport(skinFolder_, which))
                view_.ShowLoadError(Tr(kSkinLoadErrorText));
            // Loading stops at the first failure, so later bitmaps keep their previous images
            // whether or not the error was shown.
            return;
        }
    }
}

Rgb SkinnedFrame::CurrentCaptionColour() const {
    // During the on phase of blinking, the blink colour wins over both the active and the inactive
    // colour.
    if (blink_ && blinkPhase_) return captioncolorB_;
    return isActive_ ? captioncolorA_ : captioncolorD_;
}

void SkinnedFrame::DrawIconFrame(FrameCanvas& canvas) {
    const int count = canvas.IconCount();
    // An index outside the icon list draws nothing.
    if (count <= 0 || frameIndex_ < 0 || frameIndex_ >= count) return;
    const Point at = IconPosition(canvas.BitmapSize(SkinBitmap::TopLeft), canvas.IconSize());
    canvas.DrawIcon(frameIndex_, at.X, at.Y);
}

void SkinnedFrame::DrawTitleStrip(FrameCanvas& canvas, Size client) {
    const Rect strip =
        TitleStripRect(client.Width, canvas.BitmapSize(SkinBitmap::TopLeft),
                       canvas.BitmapSize(SkinBitmap::TopRight), canvas.BitmapSize(SkinBitmap::Top));
    // An empty strip draws neither the background nor the caption.
    if (strip.IsEmpty()) return;
    canvas.TileBitmap(SkinBitmap::Top, strip);
    if (caption_.empty()) return;
    const Point at = CaptionPosition(strip, canvas.TextExtent(FrameFont::Caption, caption_));
    canvas.DrawText(FrameFont::Caption, CurrentCaptionColour(), caption_, at.X, at.Y, strip);
}

void SkinnedFrame::Paint() {
    const Size client = view_.ClientSize();
    // With no frame due, the back buffer is presented as it stands.
    if (needsFrame_) {
        FrameCanvas& canvas = view_.SizeBackBuffer(client);
        const int w = client.Width;
        const int h = client.Height;
        const Size tl = canvas.BitmapSize(SkinBitmap::TopLeft);
        const Size tr = canvas.BitmapSize(SkinBitmap::TopRight);
        // The centre tile covers the whole client first; the corners, icon, title, status bar and
        // edges are then drawn over it.
        canvas.TileBitmap(SkinBitmap::Center, {0, 0, w, h});
        canvas.DrawBitmap(SkinBitmap::TopLeft, 0, 0);
        DrawIconFrame(canvas);
        canvas.DrawBitmap(SkinBitmap::TopRight, w - tr.Width, 0);
        DrawTitleStrip(canvas, client);
        // With show false the bar only reaches the buffer and goes out with the single Present
        // below; onlyOnNewMinute false forces the redraw and updates lastMinute_.
        DrawStatusBar(false, false);

        // The side edges run from the bottom of the top corners to the top of the lower ones.
        const Size left = canvas.BitmapSize(SkinBitmap::Left);
        const Size right = canvas.BitmapSize(SkinBitmap::Right);
        const Size ll = canvas.BitmapSize(SkinBitmap::LowerLeft);
        const Size lr = canvas.BitmapSize(SkinBitmap::LowerRight);
        canvas.TileBitmap(SkinBitmap::Left, {0, tl.Height, left.Width, h - ll.Height});
        canvas.TileBitmap(SkinBitmap::Right, {w - right.Width, tr.Height, w, h - lr.Height});

        if (FrameButtons & (fbMinimize | fbMaximize | fbClose | fbHelp)) {
            // The buttons bitmap's height serves as the glyph size for both the layout and the
            // glyph source rectangles.
            const int glyph = canvas.BitmapSize(SkinBitmap::Buttons).Height;
            const FrameButtonLayout layout = LayoutFrameButtons(FrameButtons, w, tl.Height, glyph);
            canvas.StretchBitmapPart(SkinBitmap::Buttons, ButtonBarSource(glyph), layout.Bar);
            buttonRects_ = layout.Rects;
            // Glyph numbers 0 to 3 pick each button's image in buttons.bmp; the rects refer to
            // buttonRects_, just assigned, so glyphs are drawn where ButtonRects reports them.
            const struct {
                FrameButton button;
                int glyph;
                const Rect& rect;
            } drawn[] = {{fbMinimize, 0, buttonRects_.Minimize},
                         {fbMaximize, 1, buttonRects_.Maximize},
                         {fbClose, 2, buttonRects_.Close},
                         {fbHelp, 3, buttonRects_.Help}};
            for (const auto& button : drawn)
                if (layout.Shown & button.button)
                    canvas.CopyBitmapPart(SkinBitmap::Buttons,
                                          ButtonGlyphSource(button.glyph, glyph), button.rect.Left,
                                          button.rect.Top);
        }

        if (!MessageText.empty()) {
            const std::vector<std::string> lines = SplitMessageLines(MessageText);
            MessageMetrics metrics;
            metrics.Client = client;
            metrics.TopHeight = canvas.BitmapSize(SkinBitmap::Top).Height;
            metrics.LowHeight = canvas.BitmapSize(SkinBitmap::Low).Height;
            metrics.LeftWidth = left.Width;
            metrics.RightWidth = right.Width;
            // The line height comes from the extent of "O" in the message font, the same probe the
            // status bar uses for its font.
            metrics.LineHeight = canvas.TextExtent(FrameFont::Message, "O").Height;
            std::vector<int> widths;
            for (const std::string& line : lines)
                widths.push_back(canvas.TextExtent(FrameFont::Message, line).Width);
            // The drawing loop indexes at by the lines' count, relying on one position per width
            // passed.
            const std::vector<Point> at = MessageLinePositions(metrics, widths);
            for (std::size_t i = 0; i < lines.size(); ++i)
                canvas.DrawText(FrameFont::Message, messageColour_, lines[i], at[i].X, at[i].Y,
                                {0, 0, w, h});
        }
    }
    // The whole client area is presented on every call, whether or not the frame was rebuilt.
    view_.Present({0, 0, client.Width, client.Height});
    needsFrame_ = true;
}

void SkinnedFrame::RedrawCaption(bool show) {
    const Size client = view_.ClientSize();
    FrameCanvas& canvas = view_.SizeBackBuffer(client);
    // The strip's background goes under the caption again: smoothed text drawn over itself in
    // another colour leaves a fringe.
    DrawTitleStrip(canvas, client);
    if (show) {
        // The rows presented cover the taller of the top-left corner and the title tile, so the
        // whole caption band reaches the window.
        const int rows = std::max(canvas.BitmapSize(SkinBitmap::TopLeft).Height,
                                  canvas.BitmapSize(SkinBitmap::Top).Height);
        view_.Present({0, 0, client.Width, rows});
    }
}

void SkinnedFrame::DrawStatusBar(bool show, bool onlyOnNewMinute) {
    const DateTime now = clock().Now();
    const int minute = DecodeTime(now).minute;
    // The time is read before this check, and every call that gets past it records the minute,
    // full paints included.
    if (onlyOnNewMinute && minute == lastMinute_) return;
    lastMinute_ = minute;

    const Size client = view_.ClientSize();
    FrameCanvas& canvas = view_.SizeBackBuffer(client);
    const int w = client.Width;
    const int h = client.Height;
    const Size ll = canvas.BitmapSize(SkinBitmap::LowerLeft);
    const Size lr = canvas.BitmapSize(SkinBitmap::LowerRight);
    const Size low = canvas.BitmapSize(SkinBitmap::Low);
    // Recomputed on each draw so it follows the current client size.
    statusRect_ = ComputeStatusRect(client, ll, lr);
    canvas.TileBitmap(SkinBitmap::Low, {0, h - low.Height, w, h});
    canvas.DrawBitmap(SkinBitmap::LowerLeft, 0, h - ll.Height);
    canvas.DrawBitmap(SkinBitmap::LowerRight, w - lr.Width, h - lr.Height);

    std::string text = StatusBarText(statusText_, now, regional());
    // The sync status follows the status text after three blanks, or stands alone when the status
    // text is empty.
    if (!syncStatus_.empty()) text += (text.empty() ? "" : "   ") + syncStatus_;
    if (!text.empty()) {
        const Point at = StatusTextPosition(client, ll, canvas.TextExtent(FrameFont::Status, "O"));
        canvas.DrawText(FrameFont::Status, statusColour_, text, at.X, at.Y, {0, 0, w, h});
    }
    // Only the band from the top of the lower-left corner down is copied to the window.
    if (show) view_.Present({0, h - ll.Height, w, h});
}

void SkinnedFrame::Activate(bool active) {
    isActive_ = active;
    // The caption shows the new colour at once; needsFrame_ makes the next Paint rebuild the rest.
    RedrawCaption(true);
    needsFrame_ = true;
}

void SkinnedFrame::OnBlinkTimer() {
    // A hidden window, or one with blinking off, keeps its phase.
    if (!view_.IsVisible() || !blink_) return;
    blinkPhase_ = !blinkPhase_;
    RedrawCaption(true);
}

void SkinnedFrame::OnAnimationTimer() {
    // Inactive windows do not animate, even with animated_ on.
    if (!view_.IsVisible() || !isActive_ || !animated_) return;
    FrameCanvas& canvas = view_.SizeBackBuffer(view_.ClientSize());
    const int count = canvas.IconCount();
    if (count <= 0) return;
    // The corner is redrawn first to erase the previous icon; the index wraps to 0 after the last
    // one.
    canvas.DrawBitmap(SkinBitmap::TopLeft, 0, 0);
    ++frameIndex_;
    if (frameIndex_ >= count) frameIndex_ = 0;
    DrawIconFrame(canvas);
    const Size tl = canvas.BitmapSize(SkinBitmap::TopLeft);
    view_.Present({0, 0, tl.Width, tl.Height});
}

void SkinnedFrame::OnClockTimer() {
    // Hidden or minimised windows skip the minute check, so lastMinute_ falls behind and the first
    // tick after restoring redraws the bar.
    if (!view_.IsVisible() || view_.IsMinimized()) return;
    DrawStatusBar(true, true);
}

}  // namespace agendix
