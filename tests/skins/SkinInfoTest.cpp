/*
 * Pins down how skin description text becomes a SkinInfo. Numbered "NNN=value" lines fill the
 * fields one by one, and a bad line leaves only its own field at the default. Colours fall back to
 * the frame's fixed defaults. The version formatting, the fit check and the language-name lookup
 * built on the parsed fields are checked here as well.
 */
#include <gtest/gtest.h>

#include "core/skins/SkinInfo.h"

namespace agendix {
namespace {

TEST(SkinInfo, EmptyTextGivesAClearedDescriptionThatFits) {
    // Empty input gives the default-constructed description, and a minimum version of zero still
    // fits the program.
    const SkinInfo info = ParseSkinInfo("");
    EXPECT_EQ(info.SkinId, 0);
    EXPECT_EQ(info.SkinName, "");
    EXPECT_EQ(info.Author, "");
    EXPECT_EQ(info.MinVersion, 0.0f);
    EXPECT_EQ(info.MaxVersion, 0.0f);
    EXPECT_EQ(info.SkinDate, 0.0);
    EXPECT_EQ(info.Languages, "");
    EXPECT_TRUE(SkinFitsProgram(info));
}

TEST(SkinInfo, EveryFieldFromItsKey) {
    const SkinInfo info = ParseSkinInfo(
        "000=4711\r\n001=Calm light\r\n002=Anna Rossi\r\n003=100\r\n004=150\r\n"
        "005=anna@example.org\r\n006=https://example.org\r\n007=12/03/2024\r\n"
        "008=16,9\r\n009=2\r\n");
    EXPECT_EQ(info.SkinId, 4711);
    EXPECT_EQ(info.SkinName, "Calm light");
    EXPECT_EQ(info.Author, "Anna Rossi");
    // Versions arrive as digit strings, so 100 reads as 1.0 and 150 as 1.5, and FormatSkinVersion
    // prints them back with two decimals.
    EXPECT_EQ(info.MinVersion, 1.0f);
    EXPECT_EQ(info.MaxVersion, 1.5f);
    EXPECT_EQ(info.EMail, "anna@example.org");
    EXPECT_EQ(info.Website, "https://example.org");
    // The date value is read day first, then month, then year.
    EXPECT_EQ(info.SkinDate, EncodeDate(2024, 3, 12));
    EXPECT_EQ(info.Languages, "16,9");
    // Key 009 reads like a version: "2" has a single digit, so it becomes 2.0.
    EXPECT_EQ(info.Version9, 2.0f);
    EXPECT_EQ(FormatSkinVersion(info.MinVersion), "1.00");
    EXPECT_EQ(FormatSkinVersion(info.MaxVersion), "1.50");
    EXPECT_TRUE(SkinFitsProgram(info));
}

TEST(SkinInfo, VersionsReadWithAPointAfterTheFirstDigit) {
    struct Case {
        const char* value;
        float version;
    };
    // The point goes after the first digit, so 125 gives 1.25 and 101 gives 1.01. Any non-digit,
    // whether a point, a letter or a sign, makes the whole value unreadable and leaves 0.
    const Case cases[] = {{"100", 1.0f},  {"125", 1.25f}, {"2", 2.0f},  {"0", 0.0f},
                          {"101", 1.01f}, {"1.5", 0.0f},  {"1a", 0.0f}, {"-1", 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseSkinInfo(std::string("003=") + c.value).MinVersion, c.version) << c.value;
    // A minimum of 1.01 is already too new for the program, while 1.00 fits.
    EXPECT_FALSE(SkinFitsProgram(ParseSkinInfo("003=101")));
    EXPECT_TRUE(SkinFitsProgram(ParseSkinInfo("003=100")));
}

TEST(SkinInfo, TheLineSortingLastWinsAmongOneKey) {
    // Lines are sorted before they are applied, and each later line overwrites the field, so
    // "Beta" wins whatever the input order. The three inputs also show that \r\n, \n and a lone \r
    // each end a line.
    EXPECT_EQ(ParseSkinInfo("001=Beta\r\n001=Alpha\r\n").SkinName, "Beta");
    EXPECT_EQ(ParseSkinInfo("001=Alpha\n001=Beta").SkinName, "Beta");
    EXPECT_EQ(ParseSkinInfo("001=alpha\r001=Beta").SkinName, "Beta");  // without regard to case
}

TEST(SkinInfo, MalformedAndShortLinesAreSkipped) {
    // Each line is judged on its own, so the unreadable ones leave their fields at the defaults
    // while the last line still sets the name from its fifth character on. Key 010 falls among the
    // colour keys, and "later" is not a colour, so it changes nothing.
    const SkinInfo info = ParseSkinInfo(
        "001\r\n"             // three characters: skipped whatever it holds
        "002=\r\n"            // four characters
        "abc=Name\r\n"        // key not a number
        "000=12x\r\n"         // unreadable id
        "007=31/02/2024\r\n"  // no such date
        "010=later\r\n"       // keys from 10 on are ignored
        "001:Sep\r\n");       // the separator is not examined
    EXPECT_EQ(info.SkinId, 0);
    EXPECT_EQ(info.SkinDate, 0.0);
    EXPECT_EQ(info.SkinName, "Sep");
    EXPECT_EQ(info.Author, "");
}

TEST(SkinInfo, IdsAreSignedAndDatesMayUseOtherSeparators) {
    EXPECT_EQ(ParseSkinInfo("000=-3").SkinId, -3);
    EXPECT_EQ(ParseSkinInfo("000=99999999999").SkinId, 0);  // out of range: skipped
    // Dashes and points separate the date parts just as slashes do, and a two-digit year is read
    // in the 2000s, so these two lines give the same day.
    EXPECT_EQ(ParseSkinInfo("007=01-02-2003").SkinDate, EncodeDate(2003, 2, 1));
    EXPECT_EQ(ParseSkinInfo("007=01.02.03").SkinDate, EncodeDate(2003, 2, 1));
}

TEST(SkinInfo, FrameColoursFromTheirKeysOrTheFramesOwn) {
    // Without the keys: the colours the frame always had.
    const FrameColours plain = ParseSkinInfo("001=Plain\r\n").Colours;
    EXPECT_EQ(plain.CaptionActive, (Rgb{34, 34, 34}));
    EXPECT_EQ(plain.CaptionInactive, (Rgb{136, 136, 136}));
    EXPECT_EQ(plain.CaptionBlink, (Rgb{255, 0, 0}));
    EXPECT_EQ(plain.Status, (Rgb{0, 0, 0}));
    EXPECT_EQ(plain.Message, (Rgb{0, 0, 0}));

    const FrameColours dark = ParseSkinInfo(
                                  "010=#E2E7EF\r\n011=#8d97a8\r\n012=#ff8080\r\n"
                                  "013=#c9d2e0\r\n014=#101820\r\n")
                                  .Colours;
    // Keys 010 to 014 map in order to the active caption, inactive caption, blink, status and
    // message colours, and hex digits are accepted in either case.
    EXPECT_EQ(dark.CaptionActive, (Rgb{0xE2, 0xE7, 0xEF}));
    EXPECT_EQ(dark.CaptionInactive, (Rgb{0x8D, 0x97, 0xA8}));
    EXPECT_EQ(dark.CaptionBlink, (Rgb{0xFF, 0x80, 0x80}));
    EXPECT_EQ(dark.Status, (Rgb{0xC9, 0xD2, 0xE0}));
    EXPECT_EQ(dark.Message, (Rgb{0x10, 0x18, 0x20}));

    // A value that is not "#rrggbb" leaves that colour as it was; the others still count.
    for (const char* bad : {"E2E7EF", "#E2E7E", "#E2E7EF0", "#G2E7EF", "rgb(1,2,3)", "#"}) {
        // The cases cover a missing '#', five and seven hex digits, a non-hex digit, another
        // notation and a bare '#'.
        const SkinInfo info = ParseSkinInfo(std::string("010=") + bad + "\r\n013=#ffffff");
        EXPECT_EQ(info.Colours.CaptionActive, (Rgb{34, 34, 34})) << bad;
        EXPECT_EQ(info.Colours.Status, (Rgb{255, 255, 255})) << bad;
    }
}

TEST(LanguageNames, ListedCodesAndGaps) {
    struct Case {
        int code;
        const char* name;
    };
    // Known codes fill in their names. The gap codes, a negative code and a large code return
    // false without touching the output string, so a caller's preset text survives.
    const Case named[] = {{0, "All"},        {9, "English"},           {11, "Finning"},
                          {16, "Italian"},   {26, "Serbian-Croatian"}, {34, "Ukranian"},
                          {54, "Afrikaans"}, {56, "Faeroese"}};
    for (const Case& c : named) {
        std::string name = "before";
        EXPECT_TRUE(LanguageName(c.code, name));
        EXPECT_EQ(name, c.name);
    }
    for (int code : {1, 12, 23, 32, 40, 43, 44, 46, 53, 55, 57, 1000, -1}) {
        std::string name = "before";
        EXPECT_FALSE(LanguageName(code, name)) << code;
        EXPECT_EQ(name, "before");
    }
    int count = 0;
    std::string name;
    // Sweeping a range well past the known codes counts every code that has a name: exactly 41.
    for (int code = -10; code <= 200; ++code) count += LanguageName(code, name);
    EXPECT_EQ(count, 41);
}

TEST(LanguageNames, TheSkinListShowsTheFirstCode) {
    // Only the code before the first comma is shown. A code without a name is shown as its digits,
    // and empty or non-numeric text gives an empty string.
    EXPECT_EQ(SkinLanguageText("16,9"), "Italian");
    EXPECT_EQ(SkinLanguageText("0"), "All");
    EXPECT_EQ(SkinLanguageText("12"), "12");  // no name: the code itself
    EXPECT_EQ(SkinLanguageText(""), "");
    EXPECT_EQ(SkinLanguageText("it"), "");
}

}  // namespace
}  // namespace agendix
