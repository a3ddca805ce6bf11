// Start-up of a fresh per-user program folder from the installed skin packages.
#include <cstdio>

#include "core/app/Defaults.h"
#include "core/app/Startup.h"
#include "core/archive/Archive.h"
#include "core/platform/AppDir.h"
#include "core/skins/SkinInfo.h"
#include "support/AppFakes.h"

namespace agendix::testing {
namespace {

const std::string kBuiltSkins = std::string(AGENDIX_BINARY_DIR) + "/skins";

// Where a new program folder takes its skins from, found from the executable's folder: packages
// beside it (a portable copy, the build folder), else the installed data of the same prefix.
TEST(InstalledSkinsDir, BesideTheProgramElseTheDataOfItsOwnPrefix) {
    const std::string root = MakeTempFolder();
    const std::string prefix = root + "prefix/";
    std::filesystem::create_directories(prefix + "bin");
    EXPECT_EQ(InstalledSkinsDir(prefix + "bin"), "");
    std::filesystem::create_directories(prefix + "share/agendix/skins");
    EXPECT_EQ(InstalledSkinsDir(prefix + "bin"), prefix + "share/agendix/skins/");
    EXPECT_EQ(InstalledSkinsDir(prefix + "bin/"), prefix + "share/agendix/skins/");
    // A skins/ folder beside the program counts once it holds a package.
    std::filesystem::create_directories(prefix + "bin/skins");
    EXPECT_EQ(InstalledSkinsDir(prefix + "bin"), prefix + "share/agendix/skins/");
    WriteFile(prefix + "bin/skins/default.agx", "package");
    EXPECT_EQ(InstalledSkinsDir(prefix + "bin"), prefix + "bin/skins/");
    EXPECT_EQ(InstalledSkinsDir(""), "");
    // The build folder is laid out like a portable copy.
    EXPECT_EQ(InstalledSkinsDir(AGENDIX_BINARY_DIR), kBuiltSkins + "/");
    std::filesystem::remove_all(root);
}

// The language code of a package's description (key 008).
std::string SkinLanguages(const std::string& package) {
    Archive archive(package, false, ArchiveAccess::ReadOnly);
    std::string text;
    archive.ReadEntryText("_skin.ini", text, false);
    return ParseSkinInfo(text).Languages;
}

// A new folder's default skin is the bundled skin of the user's language, English otherwise.
TEST(CopyInstalledSkins, TheDefaultSkinSpeaksTheUsersLanguage) {
    const struct {
        const char* language;
        const char* defaultLanguages;
        const char* englishBeside;  // the English Daylight under another name, or none
    } cases[] = {{"it", "16", "default-en.agx"}, {"en", "9", nullptr}, {"fr", "9", nullptr}};
    for (const auto& c : cases) {
        const std::string appDir = MakeTempFolder();
        EXPECT_EQ(CopyInstalledSkins(appDir, kBuiltSkins, c.language), 4) << c.language;
        EXPECT_EQ(SkinLanguages(appDir + "skins/default.agx"), c.defaultLanguages) << c.language;
        if (c.englishBeside) {
            EXPECT_EQ(SkinLanguages(appDir + "skins/" + c.englishBeside), "9");
            EXPECT_FALSE(std::filesystem::exists(appDir + "skins/default-it.agx"));
        } else {
            EXPECT_EQ(SkinLanguages(appDir + "skins/default-it.agx"), "16") << c.language;
        }
        EXPECT_EQ(SkinLanguages(appDir + "skins/midnight-it.agx"), "16") << c.language;
        std::filesystem::remove_all(appDir);
    }
}

TEST(CopyInstalledSkins, OnlyIntoAFolderWithoutAnyPackage) {
    const std::string appDir = MakeTempFolder();
    EXPECT_EQ(CopyInstalledSkins(appDir, kBuiltSkins), 4);
    EXPECT_TRUE(std::filesystem::exists(appDir + "skins/default.agx"));
    EXPECT_TRUE(std::filesystem::exists(appDir + "skins/midnight.agx"));
    EXPECT_EQ(std::filesystem::file_size(appDir + "oem.oem"), 28u);  // an empty archive
    std::filesystem::remove(appDir + "skins/midnight.agx");
    EXPECT_EQ(CopyInstalledSkins(appDir, kBuiltSkins), 0);  // it has one already
    const std::string empty = MakeTempFolder();
    EXPECT_EQ(CopyInstalledSkins(empty, appDir + "no-such-folder"), 0);
    EXPECT_EQ(CopyInstalledSkins(empty, ""), 0);
    std::filesystem::remove_all(empty);
    std::filesystem::remove_all(appDir);
}

TEST(Startup, EmptyFolderStartsQuietlyFromTheInstalledSkins) {
    const std::string appDir = MakeTempFolder();
    Log log;
    FakeMessageBox messages(log);
    ProgramSkinSetup skins(appDir);
    Startup startup(appDir, skins, messages, false, kBuiltSkins);
    ASSERT_EQ(startup.Run(), 0);
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(std::filesystem::exists(appDir + "current/current.agx"));
    EXPECT_FALSE(startup.Templates().week.empty());
    EXPECT_FALSE(skins.ActiveSkinInfo().SkinName.empty());
    std::filesystem::remove_all(appDir);
}

TEST(Startup, ADamagedExtraPackageIsStillReported) {
    const std::string appDir = MakeTempFolder();
    ASSERT_GT(CopyInstalledSkins(appDir, kBuiltSkins), 0);
    {
        std::FILE* f = std::fopen((appDir + "oem.oem").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);
        std::fputs("not an entry", f);  // runs past the end: damage kind 3
        std::fclose(f);
    }
    Log log;
    FakeMessageBox messages(log);
    ProgramSkinSetup skins(appDir);
    Startup startup(appDir, skins, messages, false, kBuiltSkins);
    ASSERT_EQ(startup.Run(), 0);
    EXPECT_EQ(log, (Log{"box error Il file OEM.OEM è errato o mancante"}));
    std::filesystem::remove_all(appDir);
}

TEST(Startup, EmptyFolderWithoutInstalledSkinsEndsWithTheProvisioningMessage) {
    const std::string appDir = MakeTempFolder();
    Log log;
    FakeMessageBox messages(log);
    ProgramSkinSetup skins(appDir);
    Startup startup(appDir, skins, messages, false, appDir + "nothing-installed");
    EXPECT_NE(startup.Run(), 0);
    ASSERT_EQ(log.size(), 1u);  // the missing extra package is no news
    EXPECT_EQ(log[0],
              "box error Mancano le cartelle \"Skins\" e \"Current\". Impossibile continuare");
    std::filesystem::remove_all(appDir);
}

// The installed packages in a program folder whose current package was then spoilt.
struct SpoiltSkin {
    const char* name;
    void (*spoil)(const std::string& package);
    const char* message;  // how the message begins
};

const SpoiltSkin kSpoiltSkins[] = {
    {"needs a newer program",
     [](const std::string& package) {
         Archive archive(package);
         archive.WriteEntryText("_skin.ini", "000=77\r\n001=Futuro\r\n003=9999\r\n");
     },
     "Per usare lo skin selezionato"},
    {"not an archive", [](const std::string& package) { WriteFile(package, "no archive"); },
     "Impossibile attivare lo skin corrente:"},
    {"missing", [](const std::string& package) { std::filesystem::remove(package); },
     "Lo skin corrente non contiene alcuna pagina."},
    {"left empty",
     [](const std::string& package) {
         std::filesystem::remove(package);
         Archive made(package);
     },
     "Lo skin corrente non contiene alcuna pagina."},
};

TEST(Startup, SpoiltCurrentSkinGivesWayToTheDefaultOnceAndForAll) {
    for (const SpoiltSkin& c : kSpoiltSkins) {
        SCOPED_TRACE(c.name);
        const std::string appDir = MakeTempFolder();
        ASSERT_GT(CopyInstalledSkins(appDir, kBuiltSkins), 0);
        std::filesystem::create_directories(appDir + "current");
        std::filesystem::copy_file(appDir + "skins/default.agx", appDir + "current/current.agx");
        c.spoil(appDir + "current/current.agx");

        Log log;
        FakeMessageBox messages(log);
        {
            ProgramSkinSetup skins(appDir);
            Startup startup(appDir, skins, messages, false, kBuiltSkins);
            ASSERT_EQ(startup.Run(), 0);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].rfind(std::string("box error ") + c.message, 0), 0u) << log[0];
            EXPECT_NE(log[0].find("\nAgendix usa al suo posto lo skin \"Daylight\"."),
                      std::string::npos)
                << log[0];
            EXPECT_FALSE(startup.Templates().week.empty());
            EXPECT_TRUE(std::filesystem::exists(appDir + "current/tl.bmp"));
        }
        // The next start finds the stand-in in place: no message, a skin with pages.
        log.clear();
        ProgramSkinSetup skins(appDir);
        Startup startup(appDir, skins, messages, false, kBuiltSkins);
        ASSERT_EQ(startup.Run(), 0);
        EXPECT_EQ(log, Log{});
        EXPECT_FALSE(startup.Templates().week.empty());
        std::filesystem::remove_all(appDir);
    }
}

}  // namespace
}  // namespace agendix::testing
