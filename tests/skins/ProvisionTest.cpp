/*
 * These tests cover FindFiles and ProvisionFolders. ProvisionFolders makes rubrica/ and day/, then
 * fills in current/current.agx and skins/default.agx by copying a package that FindFiles locates.
 * It prefers skins/ and otherwise searches the whole program folder, where each folder's own
 * matches come before its subfolders. A fatal condition is sent to the reporter and makes it
 * return false, and the tests pass packages whose bytes differ so each copy can be traced to its
 * source.
 */
#include <gtest/gtest.h>

#include "SkinTestSupport.h"
#include "core/platform/FindFiles.h"
#include "core/skins/SkinActivation.h"

namespace agendix {
namespace {

using testing::RecordingReporter;
using testing::TempProgramFolder;

// Provisioning only copies package files; their contents are told apart by these bytes.
const std::string kPackageA = "package A";
const std::string kPackageB = "package B";

TEST(FindFiles, NameOrderOwnMatchesFirstThenSubfolders) {
    TempProgramFolder folder;
    folder.Write("b.agx", "");
    folder.Write("A.AGX", "");  // the mask is matched without regard to case
    folder.Write("notes.txt", "");
    folder.Write("z/deep/x.agx", "");
    folder.Write("m/y.agx", "");
    folder.Write("m/q/w.agx", "");
    std::filesystem::create_directories(folder.Path("folder.agx"));  // folders are not listed

    std::vector<std::string> found{"kept"};
    FindFiles(folder.Dir(), "*.agx", true, found);
    const std::vector<std::string> expected = {"kept",
                                               folder.Path("A.AGX"),
                                               folder.Path("b.agx"),
                                               folder.Path("m/y.agx"),
                                               folder.Path("m/q/w.agx"),
                                               folder.Path("z/deep/x.agx")};
    EXPECT_EQ(found, expected);

    std::vector<std::string> flat;
    FindFiles(folder.Dir(), "*.agx", false, flat);
    EXPECT_EQ(flat.size(), 2u);
}

// The link pointing back to sub is not walked into, so a.agx appears once and the search ends.
TEST(FindFiles, LinkLoopsDoNotRecurseForever) {
    TempProgramFolder folder;
    folder.Write("sub/a.agx", "");
    std::filesystem::create_directory_symlink(folder.Path("sub"), folder.Path("sub/loop"));
    std::vector<std::string> found;
    FindFiles(folder.Dir(), "*.agx", true, found);
    EXPECT_EQ(found, std::vector<std::string>{folder.Path("sub/a.agx")});
}

TEST(Provisioning, APackageInSkinsBecomesCurrentAndDefault) {
    TempProgramFolder folder;
    folder.Write("skins/one.agx", kPackageA);
    RecordingReporter reporter;
    ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("rubrica")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("day")));
    EXPECT_EQ(folder.Read("current/current.agx"), kPackageA);
    EXPECT_EQ(folder.Read("skins/default.agx"), kPackageA);
}

TEST(Provisioning, ACurrentPackageWithoutSkinsBecomesTheDefault) {
    TempProgramFolder folder;
    folder.Write("current/current.agx", kPackageA);
    RecordingReporter reporter;
    ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
    EXPECT_EQ(folder.Read("skins/default.agx"), kPackageA);
}

// a.agx sits directly in downloads/ and b.agx is deeper, so a.agx is found first and is copied to
// both places.
TEST(Provisioning, APackageAnywhereFillsBothFoldersWhenNeitherExists) {
    TempProgramFolder folder;
    folder.Write("downloads/old/b.agx", kPackageB);
    folder.Write("downloads/a.agx", kPackageA);  // found first: the folder's own files come first
    RecordingReporter reporter;
    ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
    EXPECT_EQ(folder.Read("current/current.agx"), kPackageA);
    EXPECT_EQ(folder.Read("skins/default.agx"), kPackageA);
}

// Existing packages are left alone even when their contents differ from each other.
TEST(Provisioning, NothingChangesWhenEverythingIsInPlace) {
    TempProgramFolder folder;
    folder.Write("skins/default.agx", kPackageA);
    folder.Write("current/current.agx", kPackageB);
    std::filesystem::create_directories(folder.Path("rubrica"));
    std::filesystem::create_directories(folder.Path("day"));
    RecordingReporter reporter;
    ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
    EXPECT_EQ(folder.Read("skins/default.agx"), kPackageA);
    EXPECT_EQ(folder.Read("current/current.agx"), kPackageB);
}

// The cases run in order: default.agx wins over other skins, then with no default the first by
// name (a.agx, even though b.agx was written first), then a package found anywhere when skins/ is
// empty.
TEST(Provisioning, MissingCurrentIsRefilled) {
    {
        TempProgramFolder folder;  // from the default package
        folder.Write("skins/default.agx", kPackageA);
        folder.Write("skins/b.agx", kPackageB);
        RecordingReporter reporter;
        ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
        EXPECT_EQ(folder.Read("current/current.agx"), kPackageA);
    }
    {
        TempProgramFolder folder;  // from the first installed package, which becomes the default
        folder.Write("skins/b.agx", kPackageB);
        folder.Write("skins/a.agx", kPackageA);
        RecordingReporter reporter;
        ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
        EXPECT_EQ(folder.Read("current/current.agx"), kPackageA);
        EXPECT_EQ(folder.Read("skins/default.agx"), kPackageA);
    }
    {
        TempProgramFolder folder;  // from anywhere when skins holds none
        std::filesystem::create_directories(folder.Path("skins"));
        folder.Write("backup/x.agx", kPackageB);
        RecordingReporter reporter;
        ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
        EXPECT_EQ(folder.Read("current/current.agx"), kPackageB);
        EXPECT_EQ(folder.Read("skins/default.agx"), kPackageB);
    }
}

TEST(Provisioning, AnEmptyCurrentFolderWithoutSkinsTakesAnyPackage) {
    TempProgramFolder folder;
    std::filesystem::create_directories(folder.Path("current"));
    folder.Write("elsewhere/x.agx", kPackageB);
    RecordingReporter reporter;
    ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
    EXPECT_EQ(folder.Read("skins/default.agx"), kPackageB);
    EXPECT_EQ(folder.Read("current/current.agx"), kPackageB);
}

// In each failing case ProvisionFolders returns false with exactly one message, and in the first
// case it creates neither folder.
TEST(Provisioning, FatalConditionsAreReportedNotExited) {
    {
        TempProgramFolder folder;  // an empty program folder
        RecordingReporter reporter;
        EXPECT_FALSE(ProvisionFolders(folder.Dir(), reporter));
        EXPECT_EQ(reporter.errors,
                  std::vector<std::string>{
                      "Mancano le cartelle \"Skins\" e \"Current\". Impossibile continuare"});
        EXPECT_FALSE(folder.Exists("skins"));
        EXPECT_FALSE(folder.Exists("current"));
    }
    {
        TempProgramFolder folder;  // current/ lost, nothing to refill it from
        std::filesystem::create_directories(folder.Path("skins"));
        RecordingReporter reporter;
        EXPECT_FALSE(ProvisionFolders(folder.Dir(), reporter));
        EXPECT_EQ(reporter.errors, std::vector<std::string>{"Impossibile trovare almeno uno skin"});
    }
    {
        TempProgramFolder folder;  // skins/ lost and current/ holds no package
        std::filesystem::create_directories(folder.Path("current"));
        RecordingReporter reporter;
        EXPECT_FALSE(ProvisionFolders(folder.Dir(), reporter));
        EXPECT_EQ(reporter.errors, std::vector<std::string>{"Impossibile trovare almeno uno skin"});
    }
}

// current/ exists but is empty while skins/ exists, so nothing is copied. A refill happens only
// when current/ itself is missing, as in MissingCurrentIsRefilled.
TEST(Provisioning, ARefusedCurrentPackageIsNotRestoredWhileTheFoldersExist) {
    TempProgramFolder folder;
    folder.Write("skins/default.agx", kPackageA);
    std::filesystem::create_directories(folder.Path("current"));
    RecordingReporter reporter;
    ASSERT_TRUE(ProvisionFolders(folder.Dir(), reporter));
    EXPECT_FALSE(folder.Exists("current/current.agx"));
}

}  // namespace
}  // namespace agendix
