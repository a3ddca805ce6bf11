/*
 * ActivateSkin reads current/current.agx from a program folder. Its .htm entries become
 * TemplateSet line lists and _skin.ini fills SkinInfo and the frame colours. Its other entries are
 * unpacked into current/ with lower-case names, except the ones starting with '_'. Afterwards
 * every entry of oem.oem is laid over them, and oem.oem is created empty when it is missing.
 * MakePackage builds each package through Archive, and the fixture gives each test a temporary
 * program folder that already has current/.
 */
#include <gtest/gtest.h>

#include <utility>

#include "SkinTestSupport.h"
#include "core/archive/Archive.h"
#include "core/skins/SkinActivation.h"

namespace agendix {
namespace {

using testing::TempProgramFolder;

using Entries = std::vector<std::pair<std::string, std::string>>;

// An ASSERT in a void helper ends only this helper on failure; the calling test carries on.
void MakePackage(const std::string& path, const Entries& entries) {
    Archive archive(path);
    for (const auto& [name, text] : entries) ASSERT_TRUE(archive.WriteEntryText(name, text));
}

class Activation : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(folder.Path("current")); }

    // The same templates and info are passed on every call, so a test can see what an activation
    // clears and what it leaves alone.
    bool Activate() { return ActivateSkin(folder.Dir(), templates, info); }

    TempProgramFolder folder;
    TemplateSet templates;
    SkinInfo info;
};

TEST_F(Activation, TemplatesAreLoadedOtherFilesUnpackedInLowerCase) {
    MakePackage(folder.Path("current/current.agx"),
                {{"month.htm", "<p>$MONTH$</p>\r\n<p>end</p>\r\n"},
                 {"Week_Event.htm", "<li>$TIME$</li>"},
                 {"Logo.GIF", "GIF89a"},
                 {"style.css", "body{}"},
                 {"_notes.txt", "for the author"},
                 {"_skin.ini", "000=7\r\n001=Light\r\n003=100\r\n"}});
    // Both are filled in beforehand. day must come back empty because the package has no day.htm,
    // while output is not loaded from the package and keeps its value.
    templates.day = {"left over from an earlier skin"};
    templates.output = {"untouched"};

    EXPECT_TRUE(Activate());
    // CRLF line ends are split into separate lines with no trailing '\r'.
    EXPECT_EQ(templates.month, (LineList{"<p>$MONTH$</p>", "<p>end</p>"}));
    EXPECT_EQ(templates.week_event, LineList{"<li>$TIME$</li>"});
    EXPECT_TRUE(templates.day.empty());  // missing from the package
    EXPECT_EQ(templates.output, LineList{"untouched"});
    EXPECT_EQ(folder.Read("current/logo.gif"), "GIF89a");
    EXPECT_EQ(folder.Read("current/style.css"), "body{}");
    EXPECT_FALSE(folder.Exists("current/_notes.txt"));
    EXPECT_FALSE(folder.Exists("current/_skin.ini"));
    EXPECT_FALSE(folder.Exists("current/month.htm"));
    EXPECT_FALSE(folder.Exists("current/week_event.htm"));
    // Key 000 gives SkinId and key 001 gives SkinName.
    EXPECT_EQ(info.SkinId, 7);
    EXPECT_EQ(info.SkinName, "Light");
}

// Keys 010 and 013 give CaptionActive and Status as #rrggbb, and any colour not named keeps the
// FrameColours default. SkinFrameColours finds the same colours whether or not the folder ends in
// a slash.
TEST_F(Activation, TheSkinsFrameColoursGoToTheWindowsOfItsFolder) {
    const std::string current = folder.Path("current") + "/";
    MakePackage(folder.Path("current/current.agx"),
                {{"_skin.ini", "001=Dark\r\n010=#e2e7ef\r\n013=#c9d2e0\r\n"}});
    EXPECT_TRUE(Activate());
    EXPECT_EQ(SkinFrameColours(current).CaptionActive, (Rgb{0xE2, 0xE7, 0xEF}));
    EXPECT_EQ(SkinFrameColours(folder.Path("current")).Status, (Rgb{0xC9, 0xD2, 0xE0}));
    EXPECT_EQ(SkinFrameColours(current).CaptionInactive, FrameColours{}.CaptionInactive);

    // Another skin made current brings its own, or the frame's own when it names none.
    MakePackage(folder.Path("current/current.agx"), {{"_skin.ini", "001=Light\r\n"}});
    EXPECT_TRUE(Activate());
    EXPECT_EQ(SkinFrameColours(current), FrameColours{});
}

// 003=101 is read as hundredths, giving MinVersion 1.01, and the test expects Activate to refuse a
// skin needing that version.
TEST_F(Activation, VersionVerdict) {
    MakePackage(folder.Path("current/current.agx"), {{"_skin.ini", "003=101\r\n"}});
    EXPECT_FALSE(Activate());
    EXPECT_FLOAT_EQ(info.MinVersion, 1.01f);

    std::filesystem::remove(folder.Path("current/current.agx"));
    MakePackage(folder.Path("current/current.agx"), {{"year.htm", "$YEAR$"}});
    // With no _skin.ini, SkinInfo is cleared, including its name, and the cleared version passes
    // the check.
    EXPECT_TRUE(Activate());  // no description: a cleared one, which fits
    EXPECT_EQ(info.SkinName, "");
}

// When oem.oem is missing it is created empty. Once it holds entries, they replace skin files of
// the same name regardless of case, so LOGO.gif overwrites logo.gif while other.gif is kept.
TEST_F(Activation, TheExtraPackageOverridesSkinFilesAndIsCreatedWhenMissing) {
    MakePackage(folder.Path("current/current.agx"),
                {{"logo.gif", "skin logo"}, {"other.gif", "skin other"}});
    EXPECT_TRUE(Activate());
    EXPECT_EQ(folder.Read("current/logo.gif"), "skin logo");
    EXPECT_TRUE(folder.Exists("oem.oem"));  // created empty
    EXPECT_TRUE(TestOemPackage(folder.Dir()));

    std::filesystem::remove(folder.Path("oem.oem"));
    MakePackage(folder.Path("oem.oem"), {{"LOGO.gif", "oem logo"}, {"_brand.txt", "oem"}});
    EXPECT_TRUE(Activate());
    EXPECT_EQ(folder.Read("current/logo.gif"), "oem logo");
    EXPECT_EQ(folder.Read("current/other.gif"), "skin other");
    EXPECT_EQ(folder.Read("current/_brand.txt"), "oem");  // every entry of the extra package
}

// Activation does not empty current/ before unpacking, so files of an earlier skin remain beside
// the new ones.
TEST_F(Activation, FilesOfAnEarlierSkinStay) {
    folder.Write("current/old.gif", "old");
    MakePackage(folder.Path("current/current.agx"), {{"new.gif", "new"}});
    Activate();
    EXPECT_EQ(folder.Read("current/old.gif"), "old");
    EXPECT_EQ(folder.Read("current/new.gif"), "new");
}

// A missing oem.oem is created and then passes the check. 200 bytes of 'x' are not a readable
// archive and fail, while an archive with a real entry passes.
TEST(OemPackage, MissingIsMadeEmptyDamagedFails) {
    TempProgramFolder folder;
    EXPECT_TRUE(TestOemPackage(folder.Dir()));
    EXPECT_EQ(std::filesystem::file_size(folder.Path("oem.oem")), 28u);  // an empty archive
    EXPECT_TRUE(TestOemPackage(folder.Dir()));
    std::filesystem::remove(folder.Path("oem.oem"));
    folder.Write("oem.oem", std::string(200, 'x'));
    EXPECT_FALSE(TestOemPackage(folder.Dir()));
    std::filesystem::remove(folder.Path("oem.oem"));
    MakePackage(folder.Path("oem.oem"), {{"a.gif", std::string(1000, 'a')}});
    EXPECT_TRUE(TestOemPackage(folder.Dir()));
}

// ProvisionFolders copies skins/calm.agx to current/current.agx and skins/default.agx, and that
// copy is what ActivateSkin then loads.
TEST(Startup, APackageInSkinsIsProvisionedAndActivated) {
    TempProgramFolder folder;
    std::filesystem::create_directories(folder.Path("skins"));
    MakePackage(folder.Path("skins/calm.agx"),
                {{"day.htm", "<p>$DAY$</p>"}, {"event.gif", "gif"}, {"_skin.ini", "001=Calm"}});
    testing::RecordingReporter reporter;
    ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
    TemplateSet templates;
    SkinInfo info;
    EXPECT_TRUE(ActivateSkin(folder.Dir(), templates, info));
    EXPECT_EQ(templates.day, LineList{"<p>$DAY$</p>"});
    EXPECT_EQ(folder.Read("current/event.gif"), "gif");
    EXPECT_EQ(info.SkinName, "Calm");
    EXPECT_TRUE(folder.Exists("skins/default.agx"));
}

}  // namespace
}  // namespace agendix
