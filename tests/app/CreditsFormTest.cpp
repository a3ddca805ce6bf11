/*
 * Tests the credits form and the helpers it uses. Pure functions turn a file version, a kernel
 * release and os-release text into the lines shown. The form fills those lines and resets its
 * caption and pictures on each OnActivate, and it watches key presses for a lower-case hidden
 * word. Typing the word changes the caption and shows the dog picture in place of the centred logo
 * until the next activation, while a partly typed word carries over across activations.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app/CreditsForm.h"

namespace agendix {
namespace {

TEST(CreditsVersion, DotsJoinAndBuild) {
    struct Case {
        const char* fileVersion;
        const char* line;
    };
    const Case cases[] = {
        {"2.1.3.40", "Version:2.13 Build 40"},
        {"1.0.0", "Version:1.00"},
        {"3.2", "Version:3.2"},
        {"7", "Version:7"},
        {"", "Version:"},
        {"1.2.3.4.5", "Version:1.23 Build 4.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionLine(c.fileVersion), c.line) << c.fileVersion;
}

TEST(CreditsSystem, SystemAndDistributionLines) {
    struct Case {
        SystemInfo system;
        const char* systemLine;
        const char* distributionLine;
    };
    // The release splits into two numbers and a build. "6.1.0-13-amd64" gives 6.1 and
    // "0-13-amd64", "6.8-rc1" gives 6.8 and "rc1", and empty fields give Unknown, 0.0 and 0. A
    // distribution that is only blanks counts as None.
    const Case cases[] = {
        {{"Linux", "6.1.0-13-amd64", "Debian GNU/Linux 12 (bookworm)"},
         "Linux System 6.1 Build: 0-13-amd64",
         "Distribution installed: Debian GNU/Linux 12 (bookworm)"},
        {{"Linux", "5.15.0", " \t "}, "Linux System 5.15 Build: 0", "Distribution installed: None"},
        {{"Linux", "6.8-rc1", ""}, "Linux System 6.8 Build: rc1", "Distribution installed: None"},
        {{"", "", ""}, "Unknown System 0.0 Build: 0", "Distribution installed: None"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemLine(c.system), c.systemLine) << c.system.Release;
        EXPECT_EQ(DistributionLine(c.system), c.distributionLine) << c.system.Release;
    }
}

TEST(CreditsSystem, OsReleaseNames) {
    // PRETTY_NAME is used when present and NAME otherwise. Single quotes are stripped without
    // undoubling inner ones, backslash escapes inside double quotes are undone, and text with no
    // key gives an empty name.
    EXPECT_EQ(OsReleasePrettyName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                                  "(bookworm)\"\nID=debian\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OsReleasePrettyName("NAME=Fedora\n"), "Fedora");
    EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME='It''s'\n"), "It''s");
    EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME=\"Say \\\"hi\\\"\"\n"), "Say \"hi\"");
    EXPECT_EQ(OsReleasePrettyName("garbage without equals\n\n"), "");
}

TEST(CreditsSystem, MissingOsReleaseFileGivesNone) {
    // An unreadable os-release file empties only the distribution; the system fields are still
    // filled.
    const SystemInfo system = ReadSystemInfo("/nonexistent/os-release");
    EXPECT_EQ(system.Distribution, "");
    EXPECT_EQ(DistributionLine(system), "Distribution installed: None");
    EXPECT_FALSE(system.Name.empty());  // uname always answers on Linux
}

TEST(CreditsSystem, BuiltVersionIsTheProjectVersion) {
    EXPECT_EQ(BuiltProgramVersion().FileVersion, AGENDIX_VERSION);
}

class CreditsFormTest : public ::testing::Test {
  protected:
    void Type(const std::string& keys) {
        for (char k : keys) form_.OnKeyPress(k);
    }
    CreditsForm form_{{"2.1.3.40", "(C) test"}, {"Linux", "6.1.0-13-amd64", ""}};
};

TEST_F(CreditsFormTest, ActivationFillsTheLinesAndTheCaption) {
    form_.OnActivate();
    EXPECT_EQ(form_.Caption(), " Credits ");
    EXPECT_EQ(form_.VersionText(), "Version:2.13 Build 40");
    EXPECT_EQ(form_.SystemText(), "Linux System 6.1 Build: 0-13-amd64");
    EXPECT_EQ(form_.DistributionText(), "Distribution installed: None");
    EXPECT_TRUE(form_.LogoCentred());
    EXPECT_FALSE(form_.DogVisible());
}

TEST_F(CreditsFormTest, HiddenWordShowsTheDogUntilTheNextActivation) {
    form_.OnActivate();
    Type("tobby");
    EXPECT_EQ(form_.Caption(), " Our dog Tobby ");
    EXPECT_TRUE(form_.DogVisible());
    EXPECT_FALSE(form_.LogoCentred());

    form_.OnActivate();
    EXPECT_EQ(form_.Caption(), " Credits ");
    EXPECT_FALSE(form_.DogVisible());
    EXPECT_TRUE(form_.LogoCentred());
}

TEST_F(CreditsFormTest, WrongCharacterStartsOverAndCapitalsDoNothing) {
    struct Case {
        const char* typed;
        bool found;
    };
    // A wrong character restarts the match, so "toXtobby" still finds the word after the X, while
    // capitals and the incomplete "tobb" never do.
    const Case cases[] = {
        {"tobby", true},  {"xyztobby", true}, {"toXbby", false}, {"toXtobby", true},
        {"TOBBY", false}, {"Tobby", false},   {"tobb", false},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh form, because typed progress survives OnActivate and would leak
        // from one case into the next.
        CreditsForm form{{"1.0.0", ""}, {}};
        form.OnActivate();
        for (const char* k = c.typed; *k; ++k) form.OnKeyPress(*k);
        EXPECT_EQ(form.DogVisible(), c.found) << c.typed;
    }
}

TEST_F(CreditsFormTest, TypedPartSurvivesClosingAndReopening) {
    form_.OnActivate();
    Type("tob");
    form_.OnActivate();  // closed and opened again
    Type("by");
    // "tob" typed before reactivating plus "by" after completes the word.
    EXPECT_EQ(form_.Caption(), " Our dog Tobby ");
}

}  // namespace
}  // namespace agendix
