/*
 * Draws the skinned frame of top-level windows. SkinnedFramePainter is the toolkit side of a core
 * frame form: the form decides what to draw and calls back through the view and canvas methods.
 * Those methods draw into a back-buffer bitmap through one cached memory DC, and OnPaint copies
 * that buffer to the window. Skin parts are loaded from BMP files, and a plain generated bitmap
 * stands in for each part the skin lacks. Three callback timers drive blinking, animation and a
 * clock by calling into the form. SkinnedWindow wraps a wxFrame or wxDialog with a borderless,
 * resizable style and owns its painter.
 */
#include "gui/ui/SkinnedWindow.h"
#include "gui/ui/TextConversion.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

namespace agendix {

namespace {

// A timer that calls back (no event routing through the window).
class CallbackTimer final : public wxTimer {
  public:
    std::function<void()> callback;
    // The timer calls its callback directly; a timer with no callback does nothing when it fires.
    void Notify() override {
        if (callback) callback();
    }
};

wxColour ToColour(Rgb c) {
    return wxColour(c.Red, c.Green, c.Blue);
}
Rgb ToRgb(const wxColour& c) {
    return {c.Red(), c.Green(), c.Blue()};
}

// The part of source that lies inside a bitmap of the given size.
Rect ClampTo(const Rect& source, const wxSize& size) {
    // Example: source Left -2, Top 0, Right 20, Bottom 10 on a 16 by 16 bitmap gives 0, 0, 16, 10.
    // A source wholly outside the bitmap comes out empty.
    return {std::max(source.Left, 0), std::max(source.Top, 0),
            std::min(source.Right, size.GetWidth()), std::min(source.Bottom, size.GetHeight())};
}

// A BMP whose header promises an absurd size is refused before the decoder allocates for it.
bool PlausibleBmpHeader(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // The 26 bytes cover the 14-byte file header and the DIB header's size, width and height
    // fields; a shorter file is refused.
    unsigned char header[26] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    if (header[0] != 'B' || header[1] != 'M') return false;
    auto int32At = [&](int at) {
        // The fields are little-endian. The top byte is widened to unsigned before its shift, so a
        // byte of 128 or more is not shifted into the sign bit of an int.
        return static_cast<std::int32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                         static_cast<std::uint32_t>(header[at + 3]) << 24);
    };
    const std::uint32_t dibSize = static_cast<std::uint32_t>(int32At(14));
    if (dibSize < 40) return true;  // old OS/2 header, 16-bit sizes
    // In a 40-byte or larger header, width sits at offset 18 and height at offset 22. A negative
    // height means rows stored top-down.
    const std::int64_t width = int32At(18);
    const std::int64_t height = int32At(22);
    constexpr std::int64_t kLimit = 8192;
    // Example: 100 by -50 passes, while a width of 0 or of 10000 is refused.
    return width > 0 && width <= kLimit && height != 0 && height >= -kLimit && height <= kLimit;
}

// Plain stand-ins for the frame parts a skin does not supply, so that a window without skin
// graphics still has a title, edges, a status bar and working buttons.
constexpr int kPlainTitle = 24;
constexpr int kPlainStatus = 20;
constexpr int kPlainGlyph = 16;
const wxColour kPlainBorder(96, 106, 120);
const wxColour kPlainTitleFill(214, 220, 228);
const wxColour kPlainFace(242, 243, 245);
const wxColour kPlainStatusFill(226, 229, 233);
const wxColour kPlainGlyphInk(50, 56, 64);

wxBitmap PlainBitmap(int width, int height, const std::function<void(wxDC&)>& paint) {
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    paint(dc);
    // The bitmap is deselected before it is returned, so the DC no longer holds it.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void Fill(wxDC& dc, const wxColour& colour, int x, int y, int w, int h) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(x, y, w, h);
}

// The corners are 24 pixels square, and the top and low strips are 1 pixel wide for tiling. The
// side edges are 3 by 1, and the lower corners are 3 wide by 20 high. The Buttons strip is 5 times
// 16 plus 2, so 82 pixels wide, holding four 16-pixel boxes: minimise, maximise, close and help.
wxBitmap PlainPart(SkinBitmap which) {
    switch (which) {
        case SkinBitmap::TopLeft:
        case SkinBitmap::TopRight:
            return PlainBitmap(kPlainTitle, kPlainTitle, [&](wxDC& dc) {
                Fill(dc, kPlainTitleFill, 0, 0, kPlainTitle, kPlainTitle);
                Fill(dc, kPlainBorder, 0, 0, kPlainTitle, 1);
                // The vertical border goes on the outer side: column 0 for the left corner, column
                // 23 for the right one.
                Fill(dc, kPlainBorder, which == SkinBitmap::TopLeft ? 0 : kPlainTitle - 1, 0, 1,
                     kPlainTitle);
            });
        case SkinBitmap::Top:
            return PlainBitmap(1, kPlainTitle, [](wxDC& dc) {
                Fill(dc, kPlainTitleFill, 0, 0, 1, kPlainTitle);
                Fill(dc, kPlainBorder, 0, 0, 1, 1);
            });
        case SkinBitmap::Left:
        case SkinBitmap::Right:
            return PlainBitmap(3, 1, [&](wxDC& dc) {
                Fill(dc, kPlainFace, 0, 0, 3, 1);
                Fill(dc, kPlainBorder, which == SkinBitmap::Left ? 0 : 2, 0, 1, 1);
            });
        case SkinBitmap::Center:
            return PlainBitmap(8, 8, [](wxDC& dc) { Fill(dc, kPlainFace, 0, 0, 8, 8); });
        case SkinBitmap::LowerLeft:
        case SkinBitmap::LowerRight:
            return PlainBitmap(3, kPlainStatus, [&](wxDC& dc) {
                Fill(dc, kPlainStatusFill, 0, 0, 3, kPlainStatus);
                Fill(dc, kPlainBorder, 0, kPlainStatus - 1, 3, 1);
                Fill(dc, kPlainBorder, which == SkinBitmap::LowerLeft ? 0 : 2, 0, 1, kPlainStatus);
            });
        case SkinBitmap::Low:
            return PlainBitmap(1, kPlainStatus, [](wxDC& dc) {
                Fill(dc, kPlainStatusFill, 0, 0, 1, kPlainStatus);
                Fill(dc, kPlainBorder, 0, kPlainStatus - 1, 1, 1);
            });
        case SkinBitmap::Buttons:
            return PlainBitmap(5 * kPlainGlyph + 2, kPlainGlyph, [](wxDC& dc) {
                const int b = kPlainGlyph;
                Fill(dc, kPlainTitleFill, 0, 0, 5 * b + 2, b);
                for (int k = 0; k < 4; ++k) {
                    dc.SetPen(wxPen(kPlainBorder));
                    dc.SetBrush(wxBrush(kPlainFace));
                    dc.DrawRectangle(k * b, 0, b, b);
                }
                dc.SetPen(wxPen(kPlainGlyphInk, 2));
                dc.DrawLine(4, 11, 12, 11);  // minimise
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.DrawRectangle(b + 4, 4, 8, 8);           // maximise
                dc.DrawLine(2 * b + 4, 4, 2 * b + 12, 12);  // close
                dc.DrawLine(2 * b + 12, 4, 2 * b + 4, 12);
                dc.SetFont(wxFont(wxFontInfo(9).Bold()));
                dc.SetTextForeground(kPlainGlyphInk);
                const wxSize q = dc.GetTextExtent("?");
                dc.DrawText("?", 3 * b + (b - q.GetWidth()) / 2, (b - q.GetHeight()) / 2);  // help
            });
    }
    // An enumerator not listed above gets an invalid bitmap; the drawing methods test IsOk and
    // skip it.
    return wxBitmap();
}

}  // namespace

SkinnedFramePainter::SkinnedFramePainter(wxTopLevelWindow* window)
    : window_(window),
      form_(*this),
      statusFont_(window->GetFont().IsOk() ? window->GetFont() : *wxNORMAL_FONT),
      blinkTimer_(std::make_unique<CallbackTimer>()),
      animationTimer_(std::make_unique<CallbackTimer>()),
      clockTimer_(std::make_unique<CallbackTimer>()) {
    // The plain parts are made before the form's Create, so anything the form measures or draws
    // there finds a bitmap for each listed part.
    for (int i = 0; i < kSkinBitmapCount; ++i) fallback_[i] = PlainPart(static_cast<SkinBitmap>(i));
    static_cast<CallbackTimer&>(*blinkTimer_).callback = [this] { form_.OnBlinkTimer(); };
    static_cast<CallbackTimer&>(*animationTimer_).callback = [this] { form_.OnAnimationTimer(); };
    static_cast<CallbackTimer&>(*clockTimer_).callback = [this] { form_.OnClockTimer(); };
    // With this style the toolkit does not erase the background before OnPaint, which covers the
    // whole client area from the buffer anyway.
    window_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    window_->Bind(wxEVT_PAINT, &SkinnedFramePainter::OnPaint, this);
    window_->Bind(wxEVT_SIZE, &SkinnedFramePainter::OnSize, this);
    window_->Bind(wxEVT_ACTIVATE, &SkinnedFramePainter::OnActivate, this);
    form_.Create();
}

SkinnedFramePainter::~SkinnedFramePainter() {
    // Timers stop first so no callback reaches the form while the painter is torn down; resetting
    // bufferDC_ deselects the back buffer.
    blinkTimer_->Stop();
    animationTimer_->Stop();
    clockTimer_->Stop();
    window_->Unbind(wxEVT_PAINT, &SkinnedFramePainter::OnPaint, this);
    window_->Unbind(wxEVT_SIZE, &SkinnedFramePainter::OnSize, this);
    window_->Unbind(wxEVT_ACTIVATE, &SkinnedFramePainter::OnActivate, this);
    bufferDC_.reset();
}

void SkinnedFramePainter::SetAnimatedIcons(wxImageList* icons) {
    icons_ = icons;
}

void SkinnedFramePainter::SetStatusFont(const wxFont& font, const wxColour& colour) {
    if (font.IsOk()) statusFont_ = font;
    if (colour.IsOk()) form_.SetStatusColour(ToRgb(colour));
    form_.StatusFontChanged();
}

void SkinnedFramePainter::SetLoadErrorHandler(std::function<void(const std::string&)> handler) {
    loadErrorHandler_ = std::move(handler);
}

const wxBitmap& SkinnedFramePainter::PartBitmap(SkinBitmap which) const {
    const int i = static_cast<int>(which);
    return skin_[i].IsOk() ? skin_[i] : fallback_[i];
}

bool SkinnedFramePainter::HasSkinBitmap(SkinBitmap which) const {
    return skin_[static_cast<int>(which)].IsOk();
}

void SkinnedFramePainter::PaintWholeFrame() {
    form_.InvalidateFrame();
    // inPaint_ makes Present ignore the refreshes the form asks for while it draws into the
    // buffer.
    inPaint_ = true;
    form_.Paint();
    inPaint_ = false;
    bufferValid_ = true;
}

wxBitmap SkinnedFramePainter::RenderFrame() {
    PaintWholeFrame();
    // The back buffer stays selected into the cached DC, so the copy is taken by blitting from
    // that DC into a separate bitmap.
    const wxSize size = backBuffer_.GetSize();
    wxBitmap copy(size.GetWidth(), size.GetHeight(), 24);
    wxMemoryDC dc(copy);
    dc.Blit(0, 0, size.GetWidth(), size.GetHeight(), &BufferDC(), 0, 0);
    dc.SelectObject(wxNullBitmap);
    return copy;
}

void SkinnedFramePainter::PaintAhead() {
    SizeBackBuffer(ClientSize());
    PaintWholeFrame();
    fullPaintPending_ = false;
    // With the buffer painted ahead, the next OnPaint only copies it to the window, unless a later
    // change asks for more.
    presentOnly_ = true;  // a change made later asks for its own paint
}

// SkinnedFrameView

Size SkinnedFramePainter::ClientSize() const {
    const wxSize size = window_->GetClientSize();
    return {size.GetWidth(), size.GetHeight()};
}

bool SkinnedFramePainter::IsVisible() const {
    return window_->IsShown();
}

bool SkinnedFramePainter::IsMinimized() const {
    return window_->IsIconized();
}

FrameCanvas& SkinnedFramePainter::SizeBackBuffer(Size size) {
    // A client size of 0 still gives a 1 by 1 buffer.
    const wxSize wanted(std::max(size.Width, 1), std::max(size.Height, 1));
    // A resize keeps the old picture in the top-left corner and fills the rest with the plain
    // face. Example: going from 300 by 200 to 400 by 200 copies 300 columns and fills the last
    // 100.
    if (!backBuffer_.IsOk() || backBuffer_.GetSize() != wanted) {
        wxBitmap resized(wanted.GetWidth(), wanted.GetHeight(), 24);
        wxMemoryDC dc(resized);
        dc.SetBackground(wxBrush(kPlainFace));
        dc.Clear();
        if (backBuffer_.IsOk()) {
            const wxSize old = backBuffer_.GetSize();
            dc.Blit(0, 0, std::min(old.GetWidth(), wanted.GetWidth()),
                    std::min(old.GetHeight(), wanted.GetHeight()), &BufferDC(), 0, 0);
        }
        dc.SelectObject(wxNullBitmap);
        // The cached DC still holds the old bitmap, so it is dropped before the buffer is
        // replaced. bufferValid_ false then forces a full redraw on the next paint.
        bufferDC_.reset();
        backBuffer_ = resized;
        bufferValid_ = false;
    }
    return *this;
}

FrameCanvas& SkinnedFramePainter::BackBuffer() {
    return SizeBackBuffer(ClientSize());
}

wxMemoryDC& SkinnedFramePainter::BufferDC() {
    if (!backBuffer_.IsOk()) SizeBackBuffer(ClientSize());
    // The DC is created on first use and kept until the buffer is replaced.
    if (!bufferDC_) bufferDC_ = std::make_unique<wxMemoryDC>(backBuffer_);
    return *bufferDC_;
}

void SkinnedFramePainter::Present(const Rect& area) {
    if (inPaint_ || area.IsEmpty()) return;
    presentOnly_ = true;
    // Passing false to RefreshRect skips erasing, and presentOnly_ lets OnPaint blit the buffer
    // without asking the form to paint again.
    window_->RefreshRect(wxRect(area.Left, area.Top, area.Width(), area.Height()), false);
}

void SkinnedFramePainter::RequestPaint() {
    // fullPaintPending_ makes the next OnPaint run the form's Paint even when a Present call has
    // set presentOnly_.
    fullPaintPending_ = true;
    window_->Refresh(false);
}

bool SkinnedFramePainter::LoadSkinBitmap(SkinBitmap which, const std::string& file) {
    // The header is checked before LoadFile, so the decoder never sees a file with absurd
    // dimensions. On any failure the part loaded earlier stays in place.
    if (!PlausibleBmpHeader(file)) return false;
    wxLogNull quiet;  // a bad file is reported once, by the frame, not by the toolkit's log
    wxBitmap bitmap;
    if (!bitmap.LoadFile(ToWx(file), wxBITMAP_TYPE_BMP) || !bitmap.IsOk() ||
        bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0)
        return false;
    skin_[static_cast<int>(which)] = bitmap;
    return true;
}

void SkinnedFramePainter::ShowLoadError(const std::string& text) {
    // A handler set by the owner replaces the message box.
    if (loadErrorHandler_) {
        loadErrorHandler_(text);
        return;
    }
    wxMessageBox(ToWx(text), "Agendix", wxOK | wxICON_ERROR);
}

void SkinnedFramePainter::SetTimerEnabled(FrameTimer timer, bool enabled) {
    wxTimer* t = nullptr;
    int interval = 0;
    switch (timer) {
        case FrameTimer::Blink:
            t = blinkTimer_.get();
            interval = kBlinkIntervalMs;
            break;
        case FrameTimer::Animation:
            t = animationTimer_.get();
            interval = kAnimationIntervalMs;
            break;
        case FrameTimer::Clock:
            t = clockTimer_.get();
            interval = kClockIntervalMs;
            break;
    }
    // A running timer is not started again, so enabling it twice does not restart its interval.
    if (enabled && !t->IsRunning())
        t->Start(interval);
    else if (!enabled && t->IsRunning())
        t->Stop();
}

bool SkinnedFramePainter::TimerEnabled(FrameTimer timer) const {
    switch (timer) {
        case FrameTimer::Blink:
            return blinkTimer_->IsRunning();
        case FrameTimer::Animation:
            return animationTimer_->IsRunning();
        case FrameTimer::Clock:
            return clockTimer_->IsRunning();
    }
    return false;
}

// FrameCanvas

Size SkinnedFramePainter::BitmapSize(SkinBitmap which) const {
    const wxBitmap& bitmap = PartBitmap(which);
    if (!bitmap.IsOk()) return {};
    return {bitmap.GetWidth(), bitmap.GetHeight()};
}

void SkinnedFramePainter::DrawBitmap(SkinBitmap which, int x, int y) {
    const wxBitmap& bitmap = PartBitmap(which);
    if (!bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return;
    BufferDC().DrawBitmap(bitmap, x, y, false);
}

void SkinnedFramePainter::TileBitmap(SkinBitmap which, const Rect& target) {
    const wxBitmap& source = PartBitmap(which);
    if (!source.IsOk() || target.IsEmpty()) return;
    const int sw = source.GetWidth();
    const int sh = source.GetHeight();
    if (sw <= 0 || sh <= 0) return;
    // One row of tiles in the strip, then the strip repeated down the target.
    const int width = target.Width();
    const int rowHeight = std::min(sh, target.Height());
    // The cached strip only grows; a smaller target uses its top-left corner.
    if (!strip_.IsOk() || strip_.GetWidth() < width || strip_.GetHeight() < rowHeight)
        strip_ = wxBitmap(std::max(width, strip_.IsOk() ? strip_.GetWidth() : 1),
                          std::max(rowHeight, strip_.IsOk() ? strip_.GetHeight() : 1), 24);
    wxMemoryDC stripDC(strip_);
    for (int x = 0; x < width; x += sw) stripDC.DrawBitmap(source, x, 0, false);
    wxMemoryDC& dc = BufferDC();
    for (int y = 0; y < target.Height(); y += sh)
        dc.Blit(target.Left, target.Top + y, width, std::min(sh, target.Height() - y), &stripDC, 0,
                0);
    stripDC.SelectObject(wxNullBitmap);
}

void SkinnedFramePainter::StretchBitmapPart(SkinBitmap which, const Rect& source,
                                            const Rect& target) {
    const wxBitmap& bitmap = PartBitmap(which);
    if (!bitmap.IsOk() || target.IsEmpty()) return;
    // Only the clamped part of the source is stretched, and it fills the whole target.
    const Rect part = ClampTo(source, bitmap.GetSize());
    if (part.IsEmpty()) return;
    wxMemoryDC sourceDC;
    sourceDC.SelectObjectAsSource(bitmap);
    BufferDC().StretchBlit(target.Left, target.Top, target.Width(), target.Height(), &sourceDC,
                           part.Left, part.Top, part.Width(), part.Height());
}

void SkinnedFramePainter::CopyBitmapPart(SkinBitmap which, const Rect& source, int x, int y) {
    const wxBitmap& bitmap = PartBitmap(which);
    if (!bitmap.IsOk()) return;
    const Rect part = ClampTo(source, bitmap.GetSize());
    if (part.IsEmpty()) return;
    wxMemoryDC sourceDC;
    sourceDC.SelectObjectAsSource(bitmap);
    // The destination moves by whatever the clamp cut away. Example: a source Left of -4 becomes
    // 0, and the part is drawn at x + 4, where the unclamped copy would have put those pixels.
    BufferDC().Blit(x + part.Left - source.Left, y + part.Top - source.Top, part.Width(),
                    part.Height(), &sourceDC, part.Left, part.Top);
}

int SkinnedFramePainter::IconCount() const {
    return icons_ ? icons_->GetImageCount() : 0;
}

Size SkinnedFramePainter::IconSize() const {
    int width = 0;
    int height = 0;
    // The size is read from the first image; an empty or missing list gives 0 by 0.
    if (icons_ && icons_->GetImageCount() > 0) icons_->GetSize(0, width, height);
    return {width, height};
}

void SkinnedFramePainter::DrawIcon(int index, int x, int y) {
    if (!icons_ || index < 0 || index >= icons_->GetImageCount()) return;
    icons_->Draw(index, BufferDC(), x, y, wxIMAGELIST_DRAW_TRANSPARENT);
}

// The caption uses the window's font in bold, and the message uses the status font in bold.
wxFont SkinnedFramePainter::FontFor(FrameFont font) const {
    switch (font) {
        case FrameFont::Caption: {
            const wxFont base = window_->GetFont().IsOk() ? window_->GetFont() : *wxNORMAL_FONT;
            return base.Bold();
        }
        case FrameFont::Status:
            return statusFont_;
        case FrameFont::Message:
            return statusFont_.Bold();
    }
    return statusFont_;
}

Size SkinnedFramePainter::TextExtent(FrameFont font, const std::string& text) {
    // Measuring goes through the buffer DC, so the first measure can create a buffer sized to the
    // client area.
    wxMemoryDC& dc = BufferDC();
    dc.SetFont(FontFor(font));
    const wxSize size = dc.GetTextExtent(ToWx(text));
    return {size.GetWidth(), size.GetHeight()};
}

void SkinnedFramePainter::DrawText(FrameFont font, Rgb colour, const std::string& text, int x,
                                   int y, const Rect& clip) {
    if (clip.IsEmpty()) return;
    wxMemoryDC& dc = BufferDC();
    // wxDCClipper lifts the clip when it leaves scope; the transparent mode leaves the frame
    // behind the text visible.
    wxDCClipper clipper(dc, wxRect(clip.Left, clip.Top, clip.Width(), clip.Height()));
    dc.SetFont(FontFor(font));
    dc.SetTextForeground(ToColour(colour));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(ToWx(text), x, y);
}

// Window events

void SkinnedFramePainter::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(window_);
    const Size client = ClientSize();
    const bool sized = backBuffer_.IsOk() && backBuffer_.GetWidth() == std::max(client.Width, 1) &&
                       backBuffer_.GetHeight() == std::max(client.Height, 1);
    // The form paints again unless this paint only presents the buffer. InvalidateFrame is called
    // only when the buffer is stale or sized wrongly, so a requested paint keeps the form's own
    // record of what changed.
    if (!presentOnly_ || fullPaintPending_ || !bufferValid_ || !sized) {
        if (!bufferValid_ || !sized) form_.InvalidateFrame();
        inPaint_ = true;
        form_.Paint();
        inPaint_ = false;
        bufferValid_ = true;
    }
    presentOnly_ = false;
    fullPaintPending_ = false;
    dc.Blit(0, 0, client.Width, client.Height, &BufferDC(), 0, 0);
    if (Painted) Painted();
}

void SkinnedFramePainter::OnSize(wxSizeEvent& event) {
    event.Skip();
    // A window shown again reports its size unchanged: the frame drawn before is still good, and
    // drawing it anew would hold back the window's return from the tray.
    const Size client = ClientSize();
    if (bufferValid_ && backBuffer_.IsOk() && backBuffer_.GetWidth() == std::max(client.Width, 1) &&
        backBuffer_.GetHeight() == std::max(client.Height, 1))
        return;
    // A new size invalidates the whole frame and asks for a full repaint without erasing.
    form_.InvalidateFrame();
    fullPaintPending_ = true;
    window_->Refresh(false);
}

void SkinnedFramePainter::OnActivate(wxActivateEvent& event) {
    // The form is told of activation, and Skip lets the toolkit's default handling run as well.
    form_.Activate(event.GetActive());
    event.Skip();
}

// The window classes

template <class TopLevel>
SkinnedWindow<TopLevel>::SkinnedWindow(wxWindow* parent, const std::string& caption,
                                       const wxSize& clientSize, long style)
    : TopLevel(parent, wxID_ANY, ToWx(caption), wxDefaultPosition, clientSize,
               style | wxBORDER_NONE | wxRESIZE_BORDER) {
    // The size given to the toolkit's constructor is the outer size, so the client size is set
    // again here.
    this->SetClientSize(clientSize);
    painter_ = std::make_unique<SkinnedFramePainter>(this);
    painter_->Form().SetCaption(caption);
}

template <class TopLevel>
SkinnedWindow<TopLevel>::~SkinnedWindow() {
    painter_.reset();
}

template <class TopLevel>
void SkinnedWindow<TopLevel>::SetCaption(const std::string& caption) {
    TopLevel::SetTitle(ToWx(caption));
    Frame().SetCaption(caption);
}

template <class TopLevel>
void SkinnedWindow<TopLevel>::SetTitle(const wxString& title) {
    TopLevel::SetTitle(title);
    // painter_ is null until the constructor body creates it; a title set before then reaches only
    // the toolkit.
    if (painter_) Frame().SetCaption(FromWx(title));
}

template <class TopLevel>
void SkinnedWindow<TopLevel>::SetStatusFont(const wxFont& font) {
    painter_->SetStatusFont(font);
}

// The template's members are defined in this file only, so the two window kinds are instantiated
// here.
template class SkinnedWindow<wxFrame>;
template class SkinnedWindow<wxDialog>;

}  // namespace agendix
