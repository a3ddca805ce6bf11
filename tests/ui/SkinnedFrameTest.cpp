/*
 * Drives a SkinnedFrame through a fake view and canvas that record bitmap loads, errors, timer
 * switches, drawing operations as text, drawn texts and presented areas. The fixture gives every
 * skin bitmap a size and calls Create, so positions in the tests follow from those sizes. Skin
 * folders are real temporary folders, because loading depends on which files exist in them, while
 * the fake view never reads them. The tests cover loading and its once-only error report, the
 * timers switched by status text, blinking and animation, full and partial paints, and the colours
 * each skin brings.
 */
#include "core/ui/SkinnedFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;

// Text metrics of the fake canvas: 7 pixels a byte, 13 pixels high.
Size FakeExtent(const std::string& text) {
    // Counts bytes rather than characters, so " Agendix " measures 9 * 7 = 63 pixels.
    return {7 * static_cast<int>(text.size()), 13};
}

struct TextDrawn {
    FrameFont font;
    Rgb colour;
    std::string text;
    Point at;
    Rect clip;
};

class FakeCanvas : public FrameCanvas {
  public:
    // A bitmap with no entry reports an empty size; clearing the map makes every bitmap
    // zero-sized.
    std::map<SkinBitmap, Size> sizes;
    int iconCount = 0;
    Size iconSize{15, 15};
    // Each entry names the bitmap by its file name from kSkinBitmapFiles, so tests match whole
    // strings such as "tl.bmp@0,0".
    std::vector<std::string> ops;  // drawing operations in order, as text
    std::vector<TextDrawn> texts;
    std::vector<std::pair<int, Point>> icons;

    Size BitmapSize(SkinBitmap which) const override {
        auto it = sizes.find(which);
        return it == sizes.end() ? Size{} : it->second;
    }
    void DrawBitmap(SkinBitmap which, int x, int y) override {
        ops.push_back(Name(which) + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    void TileBitmap(SkinBitmap which, const Rect& t) override {
        ops.push_back("tile " + Name(which) + " " + Text(t));
    }
    void StretchBitmapPart(SkinBitmap which, const Rect& s, const Rect& t) override {
        ops.push_back("stretch " + Name(which) + " " + Text(s) + " -> " + Text(t));
    }
    void CopyBitmapPart(SkinBitmap which, const Rect& s, int x, int y) override {
        ops.push_back("copy " + Name(which) + " " + Text(s) + " -> " + std::to_string(x) + "," +
                      std::to_string(y));
    }
    int IconCount() const override { return iconCount; }
    Size IconSize() const override { return iconSize; }
    void DrawIcon(int index, int x, int y) override {
        icons.push_back({index, {x, y}});
        ops.push_back("icon " + std::to_string(index));
    }
    Size TextExtent(FrameFont, const std::string& text) override { return FakeExtent(text); }
    void DrawText(FrameFont font, Rgb colour, const std::string& text, int x, int y,
                  const Rect& clip) override {
        texts.push_back({font, colour, text, {x, y}, clip});
        ops.push_back("text " + text);
    }

    bool Has(const std::string& op) const {
        return std::find(ops.begin(), ops.end(), op) != ops.end();
    }
    static std::string Name(SkinBitmap which) { return kSkinBitmapFiles[static_cast<int>(which)]; }
    static std::string Text(const Rect& r) {
        return std::to_string(r.Left) + "," + std::to_string(r.Top) + "-" +
               std::to_string(r.Right) + "," + std::to_string(r.Bottom);
    }
};

class FakeView : public SkinnedFrameView {
  public:
    FakeCanvas canvas;
    Size client{326, 300};
    bool visible = true;
    bool minimized = false;
    std::vector<std::string> loaded;   // files, in order
    std::set<std::string> unreadable;  // file names that fail to load
    std::vector<std::string> errors;
    std::map<FrameTimer, bool> timers;
    std::vector<std::pair<FrameTimer, bool>> timerCalls;
    std::vector<Rect> presented;
    int paintRequests = 0;

    Size ClientSize() const override { return client; }
    bool IsVisible() const override { return visible; }
    bool IsMinimized() const override { return minimized; }
    // Both buffers are the same canvas, so full paints and partial redraws record into one list.
    FrameCanvas& SizeBackBuffer(Size) override { return canvas; }
    FrameCanvas& BackBuffer() override { return canvas; }
    void Present(const Rect& area) override { presented.push_back(area); }
    void RequestPaint() override { ++paintRequests; }
    // Failure is keyed on the bare file name, while a successful load records the full path it was
    // given.
    bool LoadSkinBitmap(SkinBitmap which, const std::string& file) override {
        if (unreadable.count(kSkinBitmapFiles[static_cast<int>(which)])) return false;
        loaded.push_back(file);
        return true;
    }
    void ShowLoadError(const std::string& text) override { errors.push_back(text); }
    // timers keeps only the latest state of each timer; timerCalls keeps every call, so a
    // redundant switch shows up.
    void SetTimerEnabled(FrameTimer timer, bool enabled) override {
        timers[timer] = enabled;
        timerCalls.push_back({timer, enabled});
    }
};

// A skin folder holding files of the given names.
class SkinFolder {
  public:
    // The object's address names the folder, so two folders alive at once get different paths;
    // each file holds one byte, since only its existence matters here.
    explicit SkinFolder(const std::vector<std::string>& files) {
        path_ = fs::temp_directory_path() /
                ("agendix_iform_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(path_);
        for (const std::string& name : files) std::ofstream(path_ / name) << "x";
    }
    // Deletes the folder and its files when the object goes out of scope.
    ~SkinFolder() { fs::remove_all(path_); }
    std::string Path() const { return path_.string(); }

  private:
    fs::path path_;
};

std::vector<std::string> AllSkinFiles() {
    return std::vector<std::string>(kSkinBitmapFiles.begin(), kSkinBitmapFiles.end());
}

class SkinnedFrameTest : public ::testing::Test {
  protected:
    // The clock starts at 14:05 on the fixed date; the frame receives the view, clock and settings
    // by reference.
    SkinnedFrameTest()
        : clock(EncodeDate(2002, 6, 3) + EncodeTime(14, 5, 0)), frame(view, clock, italian) {
        // These sizes fix every derived position: the top-right corner at 326 - 30 = 296, for
        // example, and the lower-right at 326 - 12 = 314.
        view.canvas.sizes = {
            {SkinBitmap::TopLeft, {24, 24}},    {SkinBitmap::Top, {1, 22}},
            {SkinBitmap::TopRight, {30, 24}},   {SkinBitmap::Left, {4, 1}},
            {SkinBitmap::Center, {8, 8}},       {SkinBitmap::Right, {5, 1}},
            {SkinBitmap::LowerLeft, {10, 20}},  {SkinBitmap::Low, {1, 18}},
            {SkinBitmap::LowerRight, {12, 20}}, {SkinBitmap::Buttons, {82, 16}},
        };
        // Create runs after the sizes are set, and the first test checks its effects.
        frame.Create();
    }

    // A full paint with a frame due, the recorded operations cleared first.
    void FullPaint() {
        // The invalidation comes before the clearing, so only the operations of the following
        // Paint stay recorded.
        frame.InvalidateFrame();
        view.canvas.ops.clear();
        view.canvas.texts.clear();
        view.presented.clear();
        frame.Paint();
    }

    const TextDrawn* FindText(const std::string& text) const {
        for (const TextDrawn& drawn : view.canvas.texts)
            if (drawn.text == text) return &drawn;
        return nullptr;
    }

    // The frame is declared last, so the view, clock and settings it refers to are built before it
    // and outlive it.
    FakeView view;
    FixedClock clock;
    FixedRegionalSettings italian;
    SkinnedFrame frame;
};

// After Create, blinking is off while animation and the clock timer are on.
TEST_F(SkinnedFrameTest, CreationSetsTimersAndDefaults) {
    EXPECT_FALSE(view.timers[FrameTimer::Blink]);
    EXPECT_TRUE(view.timers[FrameTimer::Animation]);
    EXPECT_TRUE(view.timers[FrameTimer::Clock]);
    EXPECT_EQ(frame.CaptioncolorA(), (Rgb{34, 34, 34}));
    EXPECT_EQ(frame.CaptioncolorD(), (Rgb{136, 136, 136}));
    EXPECT_EQ(frame.CaptioncolorB(), (Rgb{255, 0, 0}));
    EXPECT_EQ(frame.FrameIndex(), 0);
    // A fresh frame does not yet need rebuilding; the later Paint test shows that a plain Paint
    // sets this.
    EXPECT_FALSE(frame.NeedsFrame());
    EXPECT_EQ(frame.ButtonRects(), FrameButtonRects{});
    EXPECT_TRUE(view.loaded.empty());  // no skin path yet
}

// With the top-left file missing, nothing loads and nothing is reported. The folder is still
// stored with a slash added, and one paint is requested.
TEST_F(SkinnedFrameTest, SkinFolderWithoutTopLeftLoadsNothingAndSaysNothing) {
    std::vector<std::string> files = AllSkinFiles();
    files.erase(files.begin());
    SkinFolder folder(files);
    frame.SetSkinFolder(folder.Path());
    EXPECT_TRUE(view.loaded.empty());
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(frame.SkinFolder(), folder.Path() + "/");
    EXPECT_TRUE(frame.NeedsFrame());
    EXPECT_EQ(view.paintRequests, 1);
}

TEST_F(SkinnedFrameTest, CompleteSkinLoadsTheTenBitmapsInOrder) {
    SkinFolder folder(AllSkinFiles());
    frame.SetSkinFolder(folder.Path() + "/");
    ASSERT_EQ(view.loaded.size(), 10u);
    for (int i = 0; i < kSkinBitmapCount; ++i)
        EXPECT_EQ(view.loaded[i], folder.Path() + "/" + kSkinBitmapFiles[i]);
    EXPECT_TRUE(view.errors.empty());
}

// Loading goes in file order and stops at the first failure: buttons, the tenth, fails after nine
// loads.
TEST_F(SkinnedFrameTest, UnreadableBitmapStopsLoadingWithOneMessagePerPathChange) {
    SkinFolder folder(AllSkinFiles());
    view.unreadable = {"buttons.bmp"};
    frame.SetSkinFolder(folder.Path());
    EXPECT_EQ(view.loaded.size(), 9u);
    EXPECT_EQ(view.errors, std::vector<std::string>{"Problema nel caricare la grafica!"});

    view.loaded.clear();
    view.unreadable = {"left.bmp"};
    frame.SetSkinFolder(folder.Path());
    // With no shared report record, a second failing load of the same folder reports again.
    EXPECT_EQ(view.loaded.size(), 3u);  // tl, top, tr; the rest keep their images
    EXPECT_EQ(view.errors.size(), 2u);
}

// Every activation sets the path again and every window loads the same folder: a bad skin is
// reported once, until other files are put in its place.
TEST_F(SkinnedFrameTest, BadSkinIsReportedOnceAcrossWindowsAndActivations) {
    // One report record is shared by both frames, so once the folder has been reported, neither
    // frame reports it again.
    SkinLoadReports reports;
    SkinFolder folder(AllSkinFiles());
    FakeView otherView;
    SkinnedFrame other(otherView, clock, italian);
    frame.SetLoadReports(reports);
    other.SetLoadReports(reports);
    view.unreadable = otherView.unreadable = {"buttons.bmp"};

    for (int activation = 0; activation < 5; ++activation) frame.SetSkinFolder(folder.Path());
    other.SetSkinFolder(folder.Path());
    EXPECT_EQ(view.errors, std::vector<std::string>{"Problema nel caricare la grafica!"});
    EXPECT_TRUE(otherView.errors.empty());
    // Loading is retried on every path change, even after the report, so five changes give 45
    // loads.
    EXPECT_EQ(view.loaded.size(), 5u * 9u);  // each time the nine that load are loaded again

    // Another skin made current writes its files anew.
    std::filesystem::remove(folder.Path() + "/buttons.bmp");
    // After the folder's files change, the record treats it as new: only the first frame to load
    // it reports, and the second stays at its single earlier message.
    other.SetSkinFolder(folder.Path());
    frame.SetSkinFolder(folder.Path());
    EXPECT_EQ(otherView.errors.size(), 1u);
    EXPECT_EQ(view.errors.size(), 1u);
}

// An empty path keeps the previous folder and asks for no paint.
TEST_F(SkinnedFrameTest, EmptySkinPathIsIgnored) {
    frame.SetSkinFolder("/somewhere");
    view.paintRequests = 0;
    frame.SetSkinFolder("");
    EXPECT_EQ(frame.SkinFolder(), "/somewhere/");
    EXPECT_EQ(view.paintRequests, 0);
}

// Each live status form switches the clock timer on, and each other text switches it off.
TEST_F(SkinnedFrameTest, StatusTextSwitchesTheClock) {
    struct Case {
        const char* text;
        bool clock;
    } cases[] = {{"&S", true}, {"&", false}, {"Pronto", false}, {"&T%x", true}, {"", false}};
    for (const Case& c : cases) {
        frame.SetStatusText(c.text);
        EXPECT_EQ(view.timers[FrameTimer::Clock], c.clock) << c.text;
    }
}

// With no invalidation, Paint draws nothing and only presents the whole client area.
TEST_F(SkinnedFrameTest, PaintWithoutFrameDueOnlyCopiesTheBuffer) {
    frame.Paint();
    EXPECT_TRUE(view.canvas.ops.empty());
    EXPECT_EQ(view.presented, std::vector<Rect>{(Rect{0, 0, 326, 300})});
    // After this plain Paint, every later Paint rebuilds the frame.
    EXPECT_TRUE(frame.NeedsFrame());  // every later paint rebuilds
}

// The edges tile between the corners: top from 24 to 296 at height 22, low from 300 - 18 = 282,
// left from 24 to the lower-left top at 280, and right from 326 - 5 = 321.
TEST_F(SkinnedFrameTest, FullPaintDrawsEveryPartInPlace) {
    frame.SetCaption(" Agendix ");
    frame.FrameButtons = fbMinimize | fbClose | fbHelp;
    FullPaint();
    const FakeCanvas& c = view.canvas;
    // The centre bitmap is tiled over the whole client first, so every other part is drawn over
    // it.
    EXPECT_EQ(c.ops.front(), "tile center.bmp 0,0-326,300");
    EXPECT_TRUE(c.Has("tl.bmp@0,0"));
    EXPECT_TRUE(c.Has("tr.bmp@296,0"));
    EXPECT_TRUE(c.Has("tile top.bmp 24,0-296,22"));
    EXPECT_TRUE(c.Has("tile low.bmp 0,282-326,300"));
    EXPECT_TRUE(c.Has("ll.bmp@0,280"));
    EXPECT_TRUE(c.Has("lr.bmp@314,280"));
    EXPECT_TRUE(c.Has("tile left.bmp 0,24-4,280"));
    EXPECT_TRUE(c.Has("tile right.bmp 321,24-326,280"));
    // Buttons: B = 16, Y = (24 - 16) / 2 + 1 = 5.
    EXPECT_TRUE(c.Has("stretch buttons.bmp 64,0-82,16 -> 267,5-322,21"));
    EXPECT_TRUE(c.Has("copy buttons.bmp 48,0-64,16 -> 270,5"));  // help
    EXPECT_TRUE(c.Has("copy buttons.bmp 0,0-16,16 -> 288,5"));   // minimise
    EXPECT_TRUE(c.Has("copy buttons.bmp 32,0-48,16 -> 306,5"));  // close
    // Close uses glyph 2 (32 to 48), so glyph 1 never lands at close's place.
    EXPECT_FALSE(c.Has("copy buttons.bmp 16,0-32,16 -> 306,5"));
    EXPECT_EQ(frame.HelpRect(), (Rect{270, 5, 286, 21}));
    EXPECT_EQ(frame.MinimizeRect(), (Rect{288, 5, 304, 21}));
    EXPECT_EQ(frame.CloseRect(), (Rect{306, 5, 322, 21}));
    EXPECT_EQ(frame.MaximizeRect(), Rect{});
    EXPECT_EQ(frame.StatusRect(), (Rect{10, 280, 314, 300}));

    const TextDrawn* caption = FindText(" Agendix ");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->font, FrameFont::Caption);
    // 63 pixels of caption in the 272-pixel strip give x = 24 + 104 = 128 and y = 4.
    EXPECT_EQ(caption->at, (Point{24 + (272 - 63) / 2, (22 - 13) / 2}));
    EXPECT_EQ(caption->clip, (Rect{24, 0, 296, 22}));
    // The frame was never activated, so the caption takes the inactive colour.
    EXPECT_EQ(caption->colour, frame.CaptioncolorD());  // not active
    EXPECT_EQ(view.presented.back(), (Rect{0, 0, 326, 300}));
}

TEST_F(SkinnedFrameTest, CornersAreDrawnBeforeTheEdgesAndButtonsLast) {
    frame.FrameButtons = fbClose;
    FullPaint();
    const auto& ops = view.canvas.ops;
    auto at = [&](const std::string& op) {
        return std::find(ops.begin(), ops.end(), op) - ops.begin();
    };
    // A missing operation would be found at ops.size(), which would make these comparisons fail.
    EXPECT_LT(at("tl.bmp@0,0"), at("tile top.bmp 24,0-296,22"));
    EXPECT_LT(at("ll.bmp@0,280"), at("tile left.bmp 0,24-4,280"));
    EXPECT_LT(at("tile right.bmp 321,24-326,280"),
              at("stretch buttons.bmp 64,0-82,16 -> 303,5-322,21"));
}

TEST_F(SkinnedFrameTest, WithoutButtonsNoBarIsDrawnAndRectanglesStay) {
    frame.FrameButtons = fbClose;
    FullPaint();
    const Rect close = frame.CloseRect();
    frame.FrameButtons = 0;
    FullPaint();
    for (const std::string& op : view.canvas.ops)
        EXPECT_EQ(op.find("buttons.bmp"), std::string::npos) << op;
    EXPECT_EQ(frame.CloseRect(), close);
}

TEST_F(SkinnedFrameTest, MessageLinesAreCentredAsABlock) {
    // Body 300 - 22 - 18 = 260 high, 326 - 4 - 5 = 317 wide; lines 13 high, 7 pixels a byte.
    frame.MessageText = "Sei sicuro?\rDavvero";
    FullPaint();
    const TextDrawn* first = FindText("Sei sicuro?");
    const TextDrawn* second = FindText("Davvero");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->font, FrameFont::Message);
    EXPECT_EQ(first->colour, (Rgb{0, 0, 0}));
    // Two lines of 13 make a 26-pixel block starting at 117, and the 11-byte first line is 77
    // wide.
    EXPECT_EQ(first->at, (Point{(317 - 77) / 2, (260 - 26) / 2}));
    EXPECT_EQ(second->at, (Point{(317 - 49) / 2, (260 - 26) / 2 + 13}));

    frame.MessageText = "Sei sicuro?";
    FullPaint();
    EXPECT_EQ(FindText("Sei sicuro?")->at, (Point{(317 - 77) / 2, (260 - 13) / 2}));
}

TEST_F(SkinnedFrameTest, StatusBarShowsTheLiveClock) {
    frame.SetStatusText("&S");
    FullPaint();
    const TextDrawn* status = FindText("lunedì 3 giugno 2002, ore 14:05");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->font, FrameFont::Status);
    // The text sits 2 pixels right of the lower-left width of 10, and is centred in the 20-pixel
    // strip at 280.
    EXPECT_EQ(status->at, (Point{12, (20 - 13) / 2 + 280}));
}

// A clock tick redraws only when the minute differs from the one drawn, and not while the window
// is minimised; it then presents just the status strip rows.
TEST_F(SkinnedFrameTest, ClockRedrawsOnlyOnANewMinuteAndOnlyOnScreen) {
    frame.SetStatusText("&S");
    FullPaint();
    view.presented.clear();
    frame.OnClockTimer();  // same minute
    EXPECT_TRUE(view.presented.empty());

    clock.Set(EncodeDate(2002, 6, 3) + EncodeTime(14, 6, 0));
    view.minimized = true;
    // The minimised tick does not take the new minute as drawn, so the next tick still draws
    // 14:06.
    frame.OnClockTimer();
    EXPECT_TRUE(view.presented.empty());
    view.minimized = false;
    view.canvas.texts.clear();
    frame.OnClockTimer();
    EXPECT_EQ(view.presented, std::vector<Rect>{(Rect{0, 280, 326, 300})});
    EXPECT_NE(FindText("lunedì 3 giugno 2002, ore 14:06"), nullptr);
}

// A font change follows the same rule as a clock tick: it presents the strip only once the minute
// has changed.
TEST_F(SkinnedFrameTest, NewStatusFontShowsAtOnceOnlyAfterANewMinute) {
    frame.SetStatusText("&S");
    FullPaint();
    view.presented.clear();
    frame.StatusFontChanged();
    EXPECT_TRUE(view.presented.empty());
    clock.Set(EncodeDate(2002, 6, 3) + EncodeTime(14, 7, 0));
    frame.StatusFontChanged();
    EXPECT_EQ(view.presented.size(), 1u);
}

TEST_F(SkinnedFrameTest, ActivationRecoloursTheCaption) {
    frame.SetCaption(" Agendix ");
    FullPaint();
    view.canvas.texts.clear();
    view.presented.clear();
    frame.Activate(true);
    EXPECT_TRUE(frame.IsActive());
    EXPECT_TRUE(frame.NeedsFrame());
    ASSERT_NE(FindText(" Agendix "), nullptr);
    EXPECT_EQ(FindText(" Agendix ")->colour, frame.CaptioncolorA());
    // Activation presents only the title rows, which are the top-left corner's 24 pixels high, and
    // leaves a full rebuild due.
    EXPECT_EQ(view.presented, std::vector<Rect>{(Rect{0, 0, 326, 24})});  // the title rows

    view.canvas.texts.clear();
    frame.Activate(false);
    EXPECT_EQ(FindText(" Agendix ")->colour, frame.CaptioncolorD());
}

TEST_F(SkinnedFrameTest, TheSkinsColoursComeWithItsFolder) {
    SkinFolder dark(AllSkinFiles());
    FrameColours colours;
    colours.CaptionActive = {226, 231, 239};
    colours.CaptionInactive = {141, 151, 168};
    colours.CaptionBlink = {255, 128, 128};
    colours.Status = {201, 210, 224};
    colours.Message = {16, 24, 32};
    // Colours are registered for a folder path and taken up when a frame is set to that folder.
    SetSkinFrameColours(dark.Path(), colours);

    frame.SetSkinFolder(dark.Path());
    EXPECT_EQ(frame.CaptioncolorA(), colours.CaptionActive);
    EXPECT_EQ(frame.CaptioncolorD(), colours.CaptionInactive);
    EXPECT_EQ(frame.CaptioncolorB(), colours.CaptionBlink);
    EXPECT_EQ(frame.StatusColour(), colours.Status);
    frame.SetStatusText("Pronto");
    frame.MessageText = "Testo";
    FullPaint();
    ASSERT_NE(FindText("Pronto"), nullptr);
    EXPECT_EQ(FindText("Pronto")->colour, colours.Status);
    ASSERT_NE(FindText("Testo"), nullptr);
    EXPECT_EQ(FindText("Testo")->colour, colours.Message);

    // A folder no skin was activated in: the frame's own colours.
    SkinFolder other(AllSkinFiles());
    // With nothing registered for this folder, the frame goes back to its default colours.
    frame.SetSkinFolder(other.Path());
    EXPECT_EQ(frame.CaptioncolorA(), kDefaultCaptioncolorA);
    EXPECT_EQ(frame.StatusColour(), (Rgb{0, 0, 0}));
    // Puts the dark folder's registration back to default colours.
    SetSkinFrameColours(dark.Path(), FrameColours{});
}

TEST_F(SkinnedFrameTest, BlinkingFlipsTheCaptionColourWhileVisible) {
    frame.SetCaption(" Warning ");
    frame.Activate(true);
    view.timerCalls.clear();
    frame.SetBlink(true);
    // SetBlink switches the timer only when the blink state changes, so only one timer call is
    // recorded.
    frame.SetBlink(true);  // unchanged: the timer is left alone
    EXPECT_EQ(view.timerCalls,
              (std::vector<std::pair<FrameTimer, bool>>{{FrameTimer::Blink, true}}));

    std::vector<Rgb> colours;
    // Each tick flips the phase and redraws the caption, starting with the blink colour and then
    // the active colour.
    for (int tick = 0; tick < 3; ++tick) {
        view.canvas.texts.clear();
        frame.OnBlinkTimer();
        colours.push_back(FindText(" Warning ")->colour);
    }
    EXPECT_EQ(colours, (std::vector<Rgb>{frame.CaptioncolorB(), frame.CaptioncolorA(),
                                         frame.CaptioncolorB()}));

    // While the view is hidden, a tick leaves the phase unchanged.
    view.visible = false;
    const bool phase = frame.BlinkPhase();
    frame.OnBlinkTimer();
    EXPECT_EQ(frame.BlinkPhase(), phase);

    // Stopping the blink turns its timer off and takes the caption out of the blink colour.
    frame.SetBlink(false);
    EXPECT_FALSE(view.timers[FrameTimer::Blink]);
    EXPECT_NE(frame.CurrentCaptionColour(), frame.CaptioncolorB());
}

TEST_F(SkinnedFrameTest, IconAnimatesOnlyInTheActiveWindowAndWraps) {
    view.canvas.iconCount = 3;
    frame.SetAnimated(true);
    // Ticks before activation leave the frame index at 0.
    frame.OnAnimationTimer();  // not active yet
    EXPECT_EQ(frame.FrameIndex(), 0);

    frame.Activate(true);
    std::vector<int> shown;
    for (int tick = 0; tick < 4; ++tick) {
        view.canvas.icons.clear();
        view.canvas.ops.clear();
        frame.OnAnimationTimer();
        ASSERT_EQ(view.canvas.icons.size(), 1u);
        shown.push_back(view.canvas.icons[0].first);
        EXPECT_EQ(view.canvas.ops.front(), "tl.bmp@0,0");  // the corner goes under each frame
        EXPECT_EQ(view.canvas.icons[0].second, (Point{5, 5}));
    }
    // With three frames the index starts at 0 and wraps: the first tick shows 1, then 2, 0 and 1;
    // each icon sits at (24 - 15) / 2 + 1 = 5.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));

    frame.SetAnimated(false);
    EXPECT_FALSE(view.timers[FrameTimer::Animation]);
    frame.SetAnimated(true);
    // Switching animation off stops its timer; switching it on again starts from frame 0.
    EXPECT_EQ(frame.FrameIndex(), 0);  // switching on starts again at the first frame
}

// A full paint draws the icon's current frame, which is 0 before any animation tick.
TEST_F(SkinnedFrameTest, FullPaintDrawsTheCurrentIconFrame) {
    view.canvas.iconCount = 4;
    FullPaint();
    ASSERT_EQ(view.canvas.icons.size(), 1u);
    EXPECT_EQ(view.canvas.icons[0], (std::pair<int, Point>{0, {5, 5}}));
}

// With every bitmap zero-sized, painting runs through, and the button glyphs have no area to
// click.
TEST_F(SkinnedFrameTest, EmptyBitmapsDrawNothingAndDoNotFail) {
    view.canvas.sizes.clear();
    frame.SetCaption(" Agendix ");
    frame.FrameButtons = fbMinimize | fbClose;
    frame.MessageText = "Testo";
    FullPaint();
    EXPECT_TRUE(frame.CloseRect().IsEmpty());  // zero-sized glyphs: nothing to click
    // Zero-height lower corners put the status strip at the bottom edge with no height.
    EXPECT_EQ(frame.StatusRect(), (Rect{0, 300, 326, 300}));
}

}  // namespace
}  // namespace agendix
