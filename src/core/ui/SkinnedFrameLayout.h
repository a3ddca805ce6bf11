#pragma once
// The arithmetic of the skinned frame: where the icon, the caption, the frame buttons, the status
// text and the message lines go for a given client size and given skin bitmap sizes.
#include <string>
#include <vector>

#include "core/platform/DateTime.h"
#include "core/ui/Geometry.h"

namespace agendix {

class RegionalSettings;

// Frame buttons, a set of flags.
enum FrameButton : unsigned {
    fbMinimize = 1,
    fbMaximize = 2,
    fbClose = 4,
    fbHelp = 8,
};
using FrameButtonSet = unsigned;

// Where each button was drawn; an all-zero rectangle for a button not shown.
struct FrameButtonRects {
    Rect Minimize;
    Rect Maximize;
    Rect Close;
    Rect Help;
    friend bool operator==(const FrameButtonRects&, const FrameButtonRects&) = default;
};

struct FrameButtonLayout {
    bool HasBar = false;  // false when no button is shown: nothing is drawn, no rectangle changes
    Rect Bar;             // where the bar background piece is stretched
    FrameButtonSet Shown = 0;
    FrameButtonRects Rects;  // only the shown buttons' rectangles are meaningful
};

// Buttons right-aligned in the title row: glyphs of glyphSize (the height of "buttons.bmp"),
// 2 pixels apart, the last ending 4 pixels from the right edge; order help, minimise, maximise,
// close.
FrameButtonLayout LayoutFrameButtons(FrameButtonSet buttons, int clientWidth, int topLeftHeight,
                                     int glyphSize);

// Source rectangle of glyph k (0 minimise, 1 maximise, 2 close, 3 help) and of the bar background
// in "buttons.bmp" of height glyphSize.
Rect ButtonGlyphSource(int glyph, int glyphSize);
Rect ButtonBarSource(int glyphSize);

// The animated icon, centred on the top-left corner bitmap (plus one pixel).
Point IconPosition(Size topLeft, Size icon);

// The caption, centred in the title strip between the top corners.
Rect TitleStripRect(int clientWidth, Size topLeft, Size topRight, Size top);
Point CaptionPosition(const Rect& titleStrip, Size text);

// The status text area: from the right edge of "ll.bmp" to the left edge of "lr.bmp", over the
// height of "ll.bmp" at the bottom.
Rect ComputeStatusRect(Size client, Size lowerLeft, Size lowerRight);
// Top-left of the status text; letterO is the extent of the text "O" in the status font.
Point StatusTextPosition(Size client, Size lowerLeft, Size letterO);

// A message text split into lines at line breaks (CR, LF or CR LF each count as one break).
std::vector<std::string> SplitMessageLines(const std::string& text);

// Top-left of each message line, the lines centred as one block of lineHeight-high lines.
struct MessageMetrics {
    Size Client;
    int TopHeight = 0;   // "top.bmp"
    int LowHeight = 0;   // "low.bmp"
    int LeftWidth = 0;   // "left.bmp"
    int RightWidth = 0;  // "right.bmp"
    int LineHeight = 0;
};
std::vector<Point> MessageLinePositions(const MessageMetrics& metrics,
                                        const std::vector<int>& lineWidths);

// A skin folder as stored: "/" appended unless it already ends in one; empty stays empty.
std::string NormaliseSkinFolder(const std::string& path);

// The status bar text for a status text: "&S" gives the live date and time, "&T<format>x" the
// current time in <format>, any other text after "&" nothing; a text not beginning with "&" (or
// the single character "&") is shown as it is.
std::string StatusBarText(const std::string& statusText, DateTime now,
                          const RegionalSettings& regional);
// True when the status text is a live clock (longer than one character and beginning with "&").
bool IsLiveStatusText(const std::string& statusText);

// Formats a date-time with the tokens d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss (m or mm
// right after an hour token means minutes), "/" and ":" as the regional separators, and text in
// single or double quotes as it stands; every other character is copied.
std::string FormatDateTimeText(const std::string& format, DateTime value,
                               const RegionalSettings& regional);

}  // namespace agendix
