/*
 * Checks the skinned frame's pure layout and text functions, with no window or canvas involved.
 * These functions place the title-bar buttons, pick glyph and bar pieces from the buttons bitmap,
 * and place the icon, caption, status strip and message lines from the corner and edge bitmap
 * sizes. The tests also split message text at line breaks, add a trailing separator to a skin
 * folder, and build the status bar text. A status text starting with & and at least one more
 * character is live; the last tests format dates with fixed Italian regional settings.
 */
#include "core/ui/SkinnedFrameLayout.h"

#include <gtest/gtest.h>

#include "core/platform/RegionalSettings.h"

namespace agendix {
namespace {

// Client width shared by these tests; positions near the right edge are checked as offsets from
// it.
constexpr int kWidth = 326;

TEST(FrameButtons, ThreeButtonsOfSixteenPixelsSitAgainstTheRightEdge) {
    // Minimise, close and help with 16-pixel glyphs: the help button starts 3 * 18 + 2 = 56
    // pixels left of the right edge, the close button ends 4 pixels from it.
    const FrameButtonLayout layout =
        LayoutFrameButtons(fbMinimize | fbClose | fbHelp, kWidth, 24, 16);
    ASSERT_TRUE(layout.HasBar);
    EXPECT_EQ(layout.Rects.Help.Left, kWidth - 56);
    EXPECT_EQ(layout.Rects.Close.Right, kWidth - 4);
    // Half the 8 spare pixels is 4, and one more gives 5, so the glyphs sit one pixel below the
    // centred position.
    const int y = (24 - 16) / 2 + 1;
    // The bar starts 3 pixels left of the first glyph and ends with the close glyph: 5 + 3 * (16 +
    // 2) = 59 pixels wide.
    EXPECT_EQ(layout.Bar, (Rect{kWidth - 59, y, kWidth - 4, y + 16}));
    EXPECT_EQ(layout.Rects.Help, (Rect{kWidth - 56, y, kWidth - 40, y + 16}));
    EXPECT_EQ(layout.Rects.Minimize, (Rect{kWidth - 38, y, kWidth - 22, y + 16}));
    EXPECT_EQ(layout.Rects.Close, (Rect{kWidth - 20, y, kWidth - 4, y + 16}));
    // Maximise was not asked for, so its rectangle stays empty and Shown holds only the requested
    // flags.
    EXPECT_TRUE(layout.Rects.Maximize.IsEmpty());
    EXPECT_EQ(layout.Shown, fbMinimize | fbClose | fbHelp);
}

TEST(FrameButtons, OrderIsHelpMinimiseMaximiseCloseWithTwoPixelGaps) {
    const FrameButtonLayout layout =
        LayoutFrameButtons(fbMinimize | fbMaximize | fbClose | fbHelp, 200, 20, 12);
    const FrameButtonRects& r = layout.Rects;
    EXPECT_EQ(r.Help.Right + 2, r.Minimize.Left);
    EXPECT_EQ(r.Minimize.Right + 2, r.Maximize.Left);
    EXPECT_EQ(r.Maximize.Right + 2, r.Close.Left);
    EXPECT_EQ(r.Close.Right, 200 - 4);
    // Four buttons of 12 plus a 2-pixel gap take 14 each, plus 5: the bar starts at 139, 3 pixels
    // left of help at 142.
    EXPECT_EQ(layout.Bar.Left, 200 - (5 + 4 * 14));
    for (const Rect& rect : {r.Help, r.Minimize, r.Maximize, r.Close}) {
        EXPECT_EQ(rect.Width(), 12);
        EXPECT_EQ(rect.Top, (20 - 12) / 2 + 1);
    }
}

TEST(FrameButtons, NoButtonsGiveNoBar) {
    const FrameButtonLayout layout = LayoutFrameButtons(0, kWidth, 24, 16);
    EXPECT_FALSE(layout.HasBar);
    EXPECT_EQ(layout.Rects, FrameButtonRects{});
}

// The halving truncates toward zero: (9 - 16) / 2 is -3, plus one gives -2, where rounding down
// would give -3.
TEST(FrameButtons, VerticalPlacementHalvesTowardZero) {
    struct Case {
        int topLeftHeight, glyph, top;
    } cases[] = {{24, 16, 5}, {23, 16, 4}, {16, 16, 1}, {10, 16, -2}, {9, 16, -2}};
    for (const Case& c : cases) {
        const FrameButtonLayout layout = LayoutFrameButtons(fbClose, 100, c.topLeftHeight, c.glyph);
        EXPECT_EQ(layout.Rects.Close.Top, c.top) << c.topLeftHeight;
        EXPECT_EQ(layout.Bar.Top, c.top);
    }
}

TEST(FrameButtons, GlyphsAndBarBackgroundInTheButtonsBitmap) {
    // Glyph i is the i-th square of the given size from the left; the bar background follows the
    // four glyphs at 64 and is 18 wide.
    EXPECT_EQ(ButtonGlyphSource(0, 16), (Rect{0, 0, 16, 16}));
    EXPECT_EQ(ButtonGlyphSource(3, 16), (Rect{48, 0, 64, 16}));
    EXPECT_EQ(ButtonBarSource(16), (Rect{64, 0, 82, 16}));  // 5 * 16 + 2 wide in all
}

// Offset = (corner - icon) / 2 + 1 on each axis, truncated toward zero: (10 - 15) / 2 is -2, plus
// one gives -1.
TEST(FrameLayout, IconCentredOnTheTopLeftCornerPlusOne) {
    EXPECT_EQ(IconPosition({24, 24}, {15, 15}), (Point{5, 5}));
    EXPECT_EQ(IconPosition({20, 21}, {15, 15}), (Point{3, 4}));
    EXPECT_EQ(IconPosition({10, 10}, {15, 15}), (Point{-1, -1}));
    EXPECT_EQ(IconPosition({0, 0}, {15, 15}), (Point{-6, -6}));
}

// The strip runs from the top-left corner's width to the client width less the top-right corner's
// width, and it is as high as the top bitmap. A 71-pixel caption sits at 24 + 201 / 2 = 124, and
// its top is (22 - 13) / 2 = 4.
TEST(FrameLayout, CaptionCentredInTheTitleStrip) {
    const Rect strip = TitleStripRect(kWidth, {24, 24}, {30, 24}, {1, 22});
    EXPECT_EQ(strip, (Rect{24, 0, kWidth - 30, 22}));
    EXPECT_EQ(CaptionPosition(strip, {71, 13}), (Point{24 + (272 - 71) / 2, 4}));
    // A caption wider than the strip starts left of it (the strip clips it).
    EXPECT_EQ(CaptionPosition({10, 0, 50, 20}, {61, 13}), (Point{10 - 10, 3}));
}

// The lower-left corner gives the strip's left edge and its top, 300 - 20 = 280; the lower-right
// corner's width gives the right edge. The text sits 2 pixels in from the left and is centred in
// height: 280 + 7 / 2 = 283.
TEST(FrameLayout, StatusRectBetweenTheLowerCorners) {
    EXPECT_EQ(ComputeStatusRect({kWidth, 300}, {10, 20}, {12, 18}),
              (Rect{10, 280, kWidth - 12, 300}));
    EXPECT_EQ(StatusTextPosition({kWidth, 300}, {10, 20}, {9, 13}), (Point{12, 283}));
}

// CR, LF and CR LF each end a line, with CR LF counted once; a trailing CR leaves an empty last
// line.
TEST(MessageText, SplitAtLineBreaks) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"Riga", {"Riga"}},
        {"Uno\rDue", {"Uno", "Due"}},
        {"Uno\r\nDue", {"Uno", "Due"}},
        {"Uno\nDue\rTre", {"Uno", "Due", "Tre"}},
        {"Uno\r\rTre", {"Uno", "", "Tre"}},
        {"Uno\r", {"Uno", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitMessageLines(c.text), c.lines) << c.text;
}

// The positions centre inside the body of 365 by 102 and do not add the edge or title widths. Two
// lines of 15 give a first top of (102 - 30) / 2 = 36; a single line gives 87 / 2 = 43.
TEST(MessageText, LinesCentredAsOneBlock) {
    // The message dialog's client area with 20-pixel title and status strips and 4-pixel edges.
    MessageMetrics metrics;
    metrics.Client = {373, 142};
    metrics.TopHeight = 20;
    metrics.LowHeight = 20;
    metrics.LeftWidth = 4;
    metrics.RightWidth = 4;
    metrics.LineHeight = 15;
    EXPECT_EQ(MessageLinePositions(metrics, {100, 80}),
              (std::vector<Point>{{(365 - 100) / 2, 36}, {(365 - 80) / 2, 51}}));
    EXPECT_EQ(MessageLinePositions(metrics, {100}), (std::vector<Point>{{132, 43}}));
}

// The given text gets a slash only when it does not already end with one; an empty folder stays
// empty.
TEST(SkinFolder, SeparatorAppendedOnlyWhenMissing) {
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        {"/opt/agendix/current", "/opt/agendix/current/"},
        {"/opt/agendix/current/", "/opt/agendix/current/"},
        {"/", "/"},
        {"", ""},
        {"folder:", "folder:/"},  // a colon is an ordinary character of a folder name here
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseSkinFolder(c.given), c.stored) << c.given;
}

// Fixes the regional settings and the moment, so every expected text below is exact.
class StatusText : public ::testing::Test {
  protected:
    FixedRegionalSettings italian;
    // Monday 3 June 2002, 14:05:09.
    DateTime now = EncodeDate(2002, 6, 3) + EncodeTime(14, 5, 9);
};

// The long form zero-pads the hour, giving 09:00.
TEST_F(StatusText, LiveClockShowsLongDateAndTime) {
    EXPECT_EQ(StatusBarText("&S", now, italian), "lunedì 3 giugno 2002, ore 14:05");
    EXPECT_EQ(StatusBarText("&S", EncodeDate(2026, 12, 12) + EncodeTime(9, 0, 0), italian),
              "sabato 12 dicembre 2026, ore 09:00");
}

// A & starts a live form only when more text follows. By these cases, &S gives the long clock text
// and &T takes the rest as a format whose last character is not shown: &Thh:nn| gives 14:05, while
// &T and &Tx give nothing.
TEST_F(StatusText, OtherTextsAndTheClockSwitch) {
    struct Case {
        const char* statusText;
        const char* shown;
        bool live;
    } cases[] = {
        {"", "", false},
        {"Pronto", "Pronto", false},
        {"&", "&", false},  // drawn literally, no clock
        {"S&", "S&", false},
        {"&X", "", true},  // unknown live form: nothing shown
        {"&s", "", true},
        {"&Thh:nn|", "14:05", true},
        {"&Tdd/mm/yyyy.", "03/06/2002", true},
        {"&T", "", true},
        {"&Tx", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusBarText(c.statusText, now, italian), c.shown) << c.statusText;
        EXPECT_EQ(IsLiveStatusText(c.statusText), c.live) << c.statusText;
    }
}

// Upper and lower case tokens read alike; m or mm right after an hour token means minutes, and
// quoted text is copied as is, with an unclosed quote running to the end.
TEST_F(StatusText, DateTimeFormatTokens) {
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"dd/mm/yyyy", "03/06/2002"},
        {"d/m/yy", "3/6/02"},
        {"ddd d mmm", "lun 3 giu"},
        {"DDDD D MMMM YYYY", "lunedì 3 giugno 2002"},
        {"hh:mm", "14:05"},  // m right after an hour is minutes
        {"h.nn.ss", "14.05.09"},
        {"hh 'dd' \"mm\"", "14 dd mm"},
        {"'open", "open"},
        {"[yyyy]", "[2002]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTimeText(c.format, now, italian), c.text) << c.format;
}

}  // namespace
}  // namespace agendix
