#include "core/ui/MessageDialogForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace agendix {
namespace {

// A font of fixed width: px pixels a character (a multi-byte character counts once).
std::function<int(std::string_view)> FixedWidth(int px) {
    return [px](std::string_view text) {
        int characters = 0;
        for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return characters * px;
    };
}

// The bundled skins' frame: 20-pixel title and status bar, 6-pixel edges.
MessageDialogMeasures Measures() {
    MessageDialogMeasures m;
    m.TextWidth = FixedWidth(7);
    m.LineHeight = 15;
    m.FirstButton = {60, 25};
    m.SecondButton = {60, 25};
    m.TopHeight = 20;
    m.LowHeight = 20;
    m.LeftWidth = 6;
    m.RightWidth = 6;
    return m;
}

std::string Repeat(const std::string& word, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += (i ? " " : "") + word;
    return text;
}

TEST(MessageDialogForm, CaptionsNormalised) {
    struct Case {
        const char* first;
        const char* second;
        MessageDialogCaptions shown;
    } cases[] = {
        {"Sì", "No", {"Sì", "No"}},
        {"YES", "no", {"Yes", "No"}},
        {"ok", "ANNULLA", {"Ok", "Annulla"}},
        {"&annulla", "", {"&Annulla", ""}},  // the accelerator mark stays
        {"&OK", "&no", {"&Ok", "&No"}},
        {"&", "", {"&", ""}},
        {"", "", {"Ok", ""}},
        {"", "ANNULLA", {"Annulla", ""}},  // a lone second caption becomes the only button
        {"ÈCCO", "", {"Ècco", ""}},        // only the letters a to z change case
        {"1 giorno", "", {"1 giorno", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseDialogCaptions(c.first, c.second), c.shown)
            << c.first << " / " << c.second;
}

TEST(MessageDialogForm, SecondButtonShowsOnlyWithASecondCaption) {
    const MessageDialogForm question("Sei sicuro di voler cancellare le note?", "Sì", "No");
    EXPECT_EQ(question.FirstCaption(), "Sì");
    EXPECT_EQ(question.SecondCaption(), "No");
    EXPECT_TRUE(question.SecondVisible());
    EXPECT_EQ(question.MessageText(), "Sei sicuro di voler cancellare le note?");

    const MessageDialogForm warning("Il comando eseguito è errato\r solo più tardi", "", "");
    EXPECT_EQ(warning.FirstCaption(), "Ok");
    EXPECT_FALSE(warning.SecondVisible());

    const MessageDialogForm onlySecond("Testo", "", "chiudi");
    EXPECT_EQ(onlySecond.FirstCaption(), "Chiudi");
    EXPECT_FALSE(onlySecond.SecondVisible());
}

}  // namespace
}  // namespace agendix

namespace agendix {
namespace {

TEST(MessageDialogWrap, BlanksBreakLinesAndLongWordsBreakBetweenCharacters) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"uno due tre quattro", {"uno", "due", "tre", "quatt", "ro"}},
        {"ab cd", {"ab cd"}},                                         // fits: unchanged
        {"a\r\rb", {"a", "", "b"}},                                   // an empty line stays
        {"abc\r\n solo", {"abc", " solo"}},                           // a leading blank stays
        {"\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8",  // seven "è"
         {"\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8", "\xC3\xA8\xC3\xA8"}},
        {"ab  cd ef", {"ab ", "cd ef"}},  // of two blanks, the one at the break goes
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapMessageText(c.text, 50, FixedWidth(10)), c.lines) << c.text;
}

TEST(MessageDialogLayout, AShortMessageKeepsTheClassicDialog) {
    const MessageDialogLayout layout =
        MessageDialogForm("Sei sicuro di voler cancellare le note?", "Sì", "No").Layout(Measures());
    EXPECT_EQ(layout.Client, MessageDialogForm::kClientSize);
    EXPECT_EQ(layout.FirstButton, MessageDialogForm::kFirstButtonRect);
    EXPECT_EQ(layout.SecondButton, MessageDialogForm::kSecondButtonRect);
    EXPECT_EQ(layout.Text, "Sei sicuro di voler cancellare le note?");

    // The caller's own line breaks stay as they were.
    EXPECT_EQ(MessageDialogForm("Prima\nseconda\r\nterza\rquarta", "", "").Layout(Measures()).Text,
              "Prima\nseconda\r\nterza\rquarta");
    // A wrapped line breaks at a CR; the break after it is still the caller's.
    EXPECT_EQ(MessageDialogForm(Repeat("parola", 11) + "\nfine", "", "").Layout(Measures()).Text,
              Repeat("parola", 10) + "\rparola\nfine");
}

TEST(MessageDialogLayout, ALongMessageIsWrappedAndTheDialogGrowsToHoldIt) {
    // 279 characters: ten words (69 characters, 483 pixels) to a line, four lines.
    const std::string text = Repeat("parola", 40);
    const MessageDialogLayout layout = MessageDialogForm(text, "", "").Layout(Measures());
    EXPECT_EQ(layout.Text, Repeat("parola", 10) + "\r" + Repeat("parola", 10) + "\r" +
                               Repeat("parola", 10) + "\r" + Repeat("parola", 10));
    EXPECT_EQ(layout.Client, (Size{523, 152}));
    EXPECT_EQ(layout.FirstButton, (Rect{430, 106, 505, 131}));
}

TEST(MessageDialogLayout, ButtonsAreAsWideAsTheirGlyphAndCaptionNeed) {
    MessageDialogMeasures m = Measures();
    m.FirstButton = {96, 30};
    m.SecondButton = {90, 28};
    const MessageDialogLayout layout = MessageDialogForm("Testo", "Sì", "Annulla").Layout(m);
    EXPECT_EQ(layout.Client, MessageDialogForm::kClientSize);
    EXPECT_EQ(layout.FirstButton, (Rect{259, 91, 355, 121}));
    EXPECT_EQ(layout.SecondButton, (Rect{148, 91, 238, 121}));

    // Two very wide buttons widen the dialog instead of leaving its edge.
    m.FirstButton = {200, 25};
    m.SecondButton = {200, 25};
    const MessageDialogLayout wide = MessageDialogForm("Testo", "Sì", "Annulla").Layout(m);
    EXPECT_EQ(wide.Client.Width, 18 + 200 + 21 + 200 + 18);
    EXPECT_EQ(wide.SecondButton.Left, 18);
}

// A question with a way out: its cancel button stands left of the second, and the dialog widens
// for the three of them.
TEST(MessageDialogLayout, ACancelButtonStandsLeftOfTheSecond) {
    MessageDialogMeasures m = Measures();
    m.FirstButton = {110, 25};
    m.SecondButton = {120, 25};
    m.CancelButton = {80, 25};
    const MessageDialogLayout layout =
        MessageDialogForm(Question{"Testo", "Solo questo", "Tutti", "Annulla"}).Layout(m);
    EXPECT_EQ(layout.Client, (Size{388, 142}));
    EXPECT_EQ(layout.FirstButton, (Rect{260, 96, 370, 121}));
    EXPECT_EQ(layout.SecondButton, (Rect{119, 96, 239, 121}));
    EXPECT_EQ(layout.CancelButton, (Rect{18, 96, 98, 121}));
}

// Which answer Enter (no button focused) and Escape give: a cancel takes Escape; Enter goes where
// the caller said when that button shows, else to the first.
TEST(MessageDialogForm, EnterAndEscapeAnswers) {
    const struct {
        Question question;
        int enter;
        int escape;
        bool cancelShown;
    } cases[] = {
        {{"Eliminare?", "Sì", "No", "", kSecondButton}, kSecondButton, kSecondButton, false},
        {{"Eliminare?", "Sì", "No", "", kFirstButton}, kFirstButton, kSecondButton, false},
        {{"Quali?", "Questo", "Tutti", "Annulla", kCancelled}, kCancelled, kCancelled, true},
        {{"Quali?", "Questo", "Tutti", "annulla", kFirstButton}, kFirstButton, kCancelled, true},
        {{"Quali?", "Questo", "Tutti", "", kCancelled}, kFirstButton, kSecondButton, false},
        {{"Avviso", "", "", "", kSecondButton}, kFirstButton, kSecondButton, false},
        {{"Avviso", "Ok", "", "Annulla", kCancelled}, kFirstButton, kSecondButton, false},
    };
    for (const auto& c : cases) {
        const MessageDialogForm form(c.question);
        EXPECT_EQ(form.EnterResult(), c.enter) << c.question.text << c.question.cancel;
        EXPECT_EQ(form.EscapeResult(), c.escape) << c.question.text << c.question.cancel;
        EXPECT_EQ(form.CancelVisible(), c.cancelShown) << c.question.text << c.question.cancel;
    }
    EXPECT_EQ(MessageDialogForm(Question{"Quali?", "Questo", "Tutti", "annulla"}).CancelCaption(),
              "Annulla");
}

TEST(MessageDialogLayout, AMessageTooLongForTheLargestDialogEndsMarkedCut) {
    std::string text = "riga";
    for (int i = 1; i < 200; ++i) text += "\rriga";
    const MessageDialogLayout layout = MessageDialogForm(text, "", "").Layout(Measures());
    EXPECT_EQ(layout.Client.Height, MessageDialogForm::kMaxClientSize.Height);
    // 21 lines of 15 pixels fit between the title and the buttons of a 420-pixel dialog.
    std::string shown = "riga";
    for (int i = 1; i < 20; ++i) shown += "\rriga";
    EXPECT_EQ(layout.Text, shown + "\rriga\xE2\x80\xA6");

    // A smaller screen gives a smaller largest dialog, never one below the classic size.
    MessageDialogMeasures m = Measures();
    m.Screen = {300, 100};
    const MessageDialogLayout small = MessageDialogForm(text, "", "").Layout(m);
    EXPECT_EQ(small.Client, MessageDialogForm::kClientSize);
    EXPECT_EQ(small.Text, "riga\rriga\rriga\xE2\x80\xA6");
}

}  // namespace
}  // namespace agendix
