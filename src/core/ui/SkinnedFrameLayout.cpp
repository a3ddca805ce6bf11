/*
 * Geometry and text helpers for a skinned window frame. Each function takes the client size and
 * skin bitmap sizes and returns rectangles or points, keeping no state between calls. The frame
 * buttons come from a fixed order table. Each entry also gives the button's glyph column in the
 * button strip and, through a pointer to member, the FrameButtonRects field to fill. Message text
 * is split into lines and placed as one centred block. The status bar text is either shown as
 * given or rendered as a live clock through FormatDateTimeText, which reads format tokens against
 * regional names and separators.
 */
#include "core/ui/SkinnedFrameLayout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/platform/RegionalSettings.h"
#include "core/text/Translate.h"

namespace agendix {

namespace {

// Order in which the buttons sit, left to right, and their glyph in "buttons.bmp".
struct ButtonSlot {
    FrameButton button;
    int glyph;
    // A pointer to member, so one loop in LayoutFrameButtons writes whichever field belongs to the
    // button.
    Rect FrameButtonRects::*rect;
};
// Left-to-right order. The glyph numbers do not follow this order, so a button's column in the
// strip comes from this table and not from its position.
constexpr ButtonSlot kButtonOrder[] = {
    {fbHelp, 3, &FrameButtonRects::Help},
    {fbMinimize, 0, &FrameButtonRects::Minimize},
    {fbMaximize, 1, &FrameButtonRects::Maximize},
    {fbClose, 2, &FrameButtonRects::Close},
};

// Zero-padded to at least two digits: 5 gives "05", and 123 stays "123".
std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The cast to unsigned char keeps std::tolower defined for characters with the high bit set.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

FrameButtonLayout LayoutFrameButtons(FrameButtonSet buttons, int clientWidth, int topLeftHeight,
                                     int glyphSize) {
    FrameButtonLayout layout;
    int count = 0;
    for (const ButtonSlot& slot : kButtonOrder)
        if (buttons & slot.button) ++count;
    // With no button shown, the default layout comes back with HasBar false and no rectangle
    // written.
    if (count == 0) return layout;

    // Centred on the top-left corner bitmap's height, one pixel lower: a height of 24 with a glyph
    // of 16 gives y = 5.
    const int y = (topLeftHeight - glyphSize) / 2 + 1;
    // r is the distance from the right edge to the bar's left side: 5 pixels of padding plus one
    // glyph and a 2-pixel gap per button. Two 16-pixel buttons in a client 300 wide give r = 41
    // and a bar from 259 to 296.
    int r = 5 + count * (glyphSize + 2);
    layout.HasBar = true;
    layout.Bar = {clientWidth - r, y, clientWidth - 4, y + glyphSize};
    // Buttons start 3 pixels inside the bar, and each shrinks r by a glyph plus a gap, so the last
    // button ends at clientWidth - 4, the bar's right side. In the example the buttons span
    // 262..278 and 280..296.
    r -= 3;
    for (const ButtonSlot& slot : kButtonOrder) {
        if (!(buttons & slot.button)) continue;
        layout.Shown |= slot.button;
        layout.Rects.*slot.rect = {clientWidth - r, y, clientWidth - r + glyphSize, y + glyphSize};
        r -= glyphSize + 2;
    }
    return layout;
}

Rect ButtonGlyphSource(int glyph, int glyphSize) {
    // Glyphs lie side by side in one row: glyph 2 at size 16 spans x 32..48.
    return {glyph * glyphSize, 0, (glyph + 1) * glyphSize, glyphSize};
}

Rect ButtonBarSource(int glyphSize) {
    // The bar piece follows the four glyphs and is two pixels wider than one glyph: 64..82 at size
    // 16.
    return {4 * glyphSize, 0, 5 * glyphSize + 2, glyphSize};
}

Point IconPosition(Size topLeft, Size icon) {
    return {(topLeft.Width - icon.Width) / 2 + 1, (topLeft.Height - icon.Height) / 2 + 1};
}

Rect TitleStripRect(int clientWidth, Size topLeft, Size topRight, Size top) {
    // Of top only the height is used; topLeft and topRight supply only their widths as horizontal
    // insets.
    return {topLeft.Width, 0, clientWidth - topRight.Width, top.Height};
}

Point CaptionPosition(const Rect& titleStrip, Size text) {
    // A text wider or taller than the strip gets a negative offset and starts before the strip's
    // left or top edge.
    return {titleStrip.Left + (titleStrip.Width() - text.Width) / 2,
            titleStrip.Top + (titleStrip.Height() - text.Height) / 2};
}

Rect ComputeStatusRect(Size client, Size lowerLeft, Size lowerRight) {
    // lowerRight contributes only its width.
    return {lowerLeft.Width, client.Height - lowerLeft.Height, client.Width - lowerRight.Width,
            client.Height};
}

Point StatusTextPosition(Size client, Size lowerLeft, Size letterO) {
    // x sits 2 pixels right of ll.bmp, and y centres the height of an "O" within the bottom band
    // of ll.bmp's height.
    return {lowerLeft.Width + 2,
            (lowerLeft.Height - letterO.Height) / 2 + client.Height - lowerLeft.Height};
}

std::vector<std::string> SplitMessageLines(const std::string& text) {
    // Starts with one empty line. Empty text therefore gives one empty line, and a trailing break
    // gives a trailing empty line: "a\r\nb\n" yields "a", "b", "".
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Only CR followed by LF is merged; LF followed by CR counts as two breaks.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

std::vector<Point> MessageLinePositions(const MessageMetrics& metrics,
                                        const std::vector<int>& lineWidths) {
    const int count = static_cast<int>(lineWidths.size());
    // body is the height between the top and low bitmaps. The positions are measured from that
    // inner area's origin, since neither TopHeight nor LeftWidth is added.
    const int body = metrics.Client.Height - metrics.TopHeight - metrics.LowHeight;
    // Example: client 373x142, top and low 20, left and right 10, line height 16, line widths 100
    // and 60. Then body is 102, y is 35 and then 51, and x is 126 and then 146.
    int y = (body - count * metrics.LineHeight) / 2;
    std::vector<Point> positions;
    positions.reserve(lineWidths.size());
    for (int width : lineWidths) {
        positions.push_back(
            {(metrics.Client.Width - metrics.LeftWidth - metrics.RightWidth - width) / 2, y});
        y += metrics.LineHeight;
    }
    return positions;
}

std::string NormaliseSkinFolder(const std::string& path) {
    if (path.empty() || path.back() == '/') return path;
    return path + '/';
}

bool IsLiveStatusText(const std::string& statusText) {
    return statusText.size() > 1 && statusText[0] == '&';
}

std::string StatusBarText(const std::string& statusText, DateTime now,
                          const RegionalSettings& regional) {
    if (!IsLiveStatusText(statusText)) return statusText;
    if (statusText[1] == 'S')
        // TRANSLATORS: a long date and a time, "Saturday 12 December 2026" and "14:05".
        return FormatText(Tr("%s at %s"), FormatDateTimeText("dddd d mmmm yyyy", now, regional),
                          FormatDateTimeText("hh:nn", now, regional));
    // "&T<format>x": the format runs from the third character to before the last one.
    if (statusText[1] == 'T' && statusText.size() > 3)
        return FormatDateTimeText(statusText.substr(2, statusText.size() - 3), now, regional);
    // Any other "&" text gives an empty status, as does "&T" with nothing between the T and the
    // last character.
    return {};
}

std::string FormatDateTimeText(const std::string& format, DateTime value,
                               const RegionalSettings& regional) {
    // The date parts, time parts and weekday are decoded once, and each token below picks from
    // them.
    const DateParts date = DecodeDate(value);
    const TimeParts time = DecodeTime(value);
    const int weekday = DayOfWeekMonday(value);
    std::string out;
    bool afterHour = false;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // An unmatched quote copies the rest of the format and ends the loop.
        if (c == '"' || c == '\'') {
            const std::size_t end = format.find(c, i + 1);
            const std::size_t stop = end == std::string::npos ? format.size() : end;
            out += format.substr(i + 1, stop - i - 1);
            i = stop == format.size() ? stop : stop + 1;
            continue;
        }
        // Tokens match either case and are read as a run of the same letter. A run longer than the
        // token allows is cut, and the rest begins a new token: "ddddd" gives the long day name,
        // then the day number.
        const char token = Lower(c);
        std::size_t run = 1;
        while (i + run < format.size() && Lower(format[i + run]) == token) ++run;
        switch (token) {
            case 'd':
                run = std::min<std::size_t>(run, 4);
                if (run == 1) out += std::to_string(date.day);
                if (run == 2) out += TwoDigits(date.day);
                if (run == 3) out += regional.ShortDayName(weekday);
                if (run == 4) out += regional.LongDayName(weekday);
                afterHour = false;
                break;
            case 'm':
                // Only h tokens set afterHour; d, m, y, n and s clear it. Separators, spaces and
                // other text in between keep it, so "hh:mm" and "h mm" both give minutes, while
                // the mm in "hh:nn:ss mm" gives the month.
                run = std::min<std::size_t>(run, afterHour ? 2 : 4);
                if (afterHour) {
                    out += run == 1 ? std::to_string(time.minute) : TwoDigits(time.minute);
                } else {
                    if (run == 1) out += std::to_string(date.month);
                    if (run == 2) out += TwoDigits(date.month);
                    if (run == 3) out += regional.ShortMonthName(date.month);
                    if (run == 4) out += regional.LongMonthName(date.month);
                }
                afterHour = false;
                break;
            case 'y':
                // y runs are never cut: one or two letters give the last two digits of the year,
                // and any longer run gives the full year.
                out += run <= 2 ? TwoDigits(date.year % 100) : std::to_string(date.year);
                afterHour = false;
                break;
            case 'h':
                run = std::min<std::size_t>(run, 2);
                out += run == 1 ? std::to_string(time.hour) : TwoDigits(time.hour);
                afterHour = true;
                break;
            case 'n':
            case 's': {
                run = std::min<std::size_t>(run, 2);
                const int part = token == 'n' ? time.minute : time.second;
                out += run == 1 ? std::to_string(part) : TwoDigits(part);
                afterHour = false;
                break;
            }
            case '/':
                // Each separator is taken alone, so "//" gives two date separators.
                run = 1;
                out += regional.DateSeparator();
                break;
            case ':':
                run = 1;
                out += regional.TimeSeparator();
                break;
            default:
                run = 1;
                // The character is copied in its own case, and a run of it is copied one character
                // per pass.
                out += c;
                break;
        }
        i += run;
    }
    return out;
}

}  // namespace agendix
