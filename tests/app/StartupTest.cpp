// Start-up before any window: the order of the steps, their messages and how the program ends.
#include "core/app/Startup.h"
#include "support/AppFakes.h"

#include <algorithm>

namespace agendix::testing {
namespace {

// Activates as told by its flags; with byPackage, by what current/current.agx holds instead:
// "too new", "broken" (not an archive), nothing (no template) or a usable skin whose day template
// names it.
class FakeSkins : public SkinSetup {
  public:
    FakeSkins(Log& log, std::string appDir) : log_(log), appDir_(std::move(appDir)) {}
    // Each override logs its step name, so tests can check the order of the steps. The public
    // flags below decide each step's outcome.
    bool TestOemPackage() override {
        log_.push_back("oem");
        return oem;
    }
    // On failure, fatalMessage is filled in; the provisioning test shows Startup putting it in an
    // error box and stopping there.
    bool ProvisionFolders(std::string& fatalMessage) override {
        log_.push_back("provision");
        if (provisionFails) fatalMessage = "Impossibile trovare almeno uno skin";
        return !provisionFails;
    }
    // In byPackage mode, the day template is cleared first, so an empty or missing package leaves
    // no template. "broken" throws after that clearing. Only "too new" reports the skin as unfit,
    // and its template is still loaded.
    bool ActivateSkin(TemplateSet& templates) override {
        log_.push_back("activate");
        if (byPackage) {
            const std::string package = ReadFile(appDir_ + "current/current.agx");
            templates.day.clear();
            if (package == "broken") throw std::runtime_error("current.agx: not an archive");
            if (!package.empty()) templates.day = {"<" + package + ">"};
            return package != "too new";
        }
        // The template is set before the throw, so an activation that throws still leaves a day
        // template behind.
        templates.day = {"<day>"};
        if (activateThrows) throw std::runtime_error("current.agx: intestazione non valida");
        return skinFits;
    }
    bool oem = true;
    bool provisionFails = false;
    bool skinFits = true;
    bool activateThrows = false;
    bool byPackage = false;

  private:
    Log& log_;
    std::string appDir_;
};

class StartupTest : public ::testing::Test {
  protected:
    // Each test gets a fresh folder with current/ already made, because the packages and the page
    // file go there.
    StartupTest() : appDir(MakeTempFolder()), skins(log, appDir), messages(log) {
        std::filesystem::create_directories(appDir + "current");
    }
    ~StartupTest() override { std::filesystem::remove_all(appDir); }
    std::string appDir;
    Log log;
    FakeSkins skins;
    FakeMessageBox messages;
};

TEST_F(StartupTest, RunsTheStepsInOrder) {
    Startup startup(appDir, skins, messages, false, "");
    EXPECT_EQ(startup.Run(), 0);
    // On success, only the three skin steps are logged, with no message box.
    EXPECT_EQ(log, (Log{"oem", "provision", "activate"}));
    EXPECT_EQ(startup.Templates().day, (LineList{"<day>"}));
    EXPECT_TRUE(startup.Templates().output.empty());
    EXPECT_EQ(startup.Page().Path(), appDir + "current/TMP.htm");
}

TEST_F(StartupTest, BadOemPackageIsReportedAndStartUpGoesOn) {
    skins.oem = false;
    Startup startup(appDir, skins, messages, false, "");
    EXPECT_EQ(startup.Run(), 0);
    // The OEM error box comes between the first two steps, and Run still returns 0.
    EXPECT_EQ(log, (Log{"oem", "box error Il file OEM.OEM è errato o mancante", "provision",
                        "activate"}));
}

TEST_F(StartupTest, ProvisioningFailureEndsTheProgramWithItsMessage) {
    skins.provisionFails = true;
    Startup startup(appDir, skins, messages, false, "");
    EXPECT_NE(startup.Run(), 0);
    // Activation is never reached once provisioning fails.
    EXPECT_EQ(log, (Log{"oem", "provision", "box error Impossibile trovare almeno uno skin"}));
}

// A skin that cannot be used gives way to a stand-in package, with one message; the stand-in is
// the current skin from then on, so the next start is quiet.
TEST_F(StartupTest, SkinThatCannotBeUsedGivesWayToTheDefaultPackage) {
    const struct {
        const char* name;
        const char* current;  // nullptr: no current package at all
        const char* message;  // the first line of the message
    } cases[] = {
        {"needs a newer program", "too new",
         "Per usare lo skin selezionato è necessario una versione di Agendix successiva. "
         "Impossibile continuare"},
        {"not an archive", "broken", "Impossibile attivare lo skin corrente:"},
        {"no template", "", "Lo skin corrente non contiene alcuna pagina."},
        {"no package", nullptr, "Lo skin corrente non contiene alcuna pagina."},
    };
    skins.byPackage = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Each case starts over, with a default package in skins/ and the current package replaced
        // or removed.
        std::filesystem::create_directories(appDir + "skins");
        WriteFile(appDir + "skins/default.agx", "the default");
        std::filesystem::remove(appDir + "current/current.agx");
        if (c.current) WriteFile(appDir + "current/current.agx", c.current);
        {
            Startup startup(appDir, skins, messages, false, "");
            EXPECT_EQ(startup.Run(), 0);
            EXPECT_EQ(startup.Templates().day, (LineList{"<the default>"}));
        }
        ASSERT_EQ(log.size(), 5u);
        // The message starts with the case's reason and a newline, followed by the line that names
        // default as the replacement.
        EXPECT_EQ(log[4].rfind(std::string("box error ") + c.message + "\n", 0), 0u) << log[4];
        EXPECT_NE(log[4].find("\nAgendix usa al suo posto lo skin \"default\"."), std::string::npos)
            << log[3];
        // The default package's bytes replace current/current.agx, which is why the next start
        // logs no message.
        EXPECT_EQ(ReadFile(appDir + "current/current.agx"), "the default");

        log.clear();
        Startup next(appDir, skins, messages, false, "");
        EXPECT_EQ(next.Run(), 0);
        EXPECT_EQ(log, (Log{"oem", "provision", "activate"}));
    }
}

TEST_F(StartupTest, StandInsAreTriedInOrderEachOnce) {
    skins.byPackage = true;
    const std::string installed = MakeTempFolder();
    WriteFile(appDir + "current/current.agx", "broken");
    std::filesystem::create_directories(appDir + "skins");
    WriteFile(appDir + "skins/default.agx", "broken");  // the same bytes: not tried again
    WriteFile(installed + "default.agx", "too new");    // tried, refused
    WriteFile(installed + "b.agx", "");                 // empty file: no package
    WriteFile(installed + "c.agx", "installed c");      // taken
    WriteFile(appDir + "skins/a.agx", "own a");         // next in line
    // The run makes three activations: the current package, the installed default.agx (refused)
    // and c.agx (taken). skins/default.agx is skipped because it has the current package's bytes.
    // The empty b.agx is passed over without an activation, and the program's own a.agx is left
    // for later.
    Startup startup(appDir, skins, messages, false, installed);
    EXPECT_EQ(startup.Run(), 0);
    EXPECT_EQ(startup.Templates().day, (LineList{"<installed c>"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "activate"), 3);
    EXPECT_NE(log.back().find("lo skin \"c\"."), std::string::npos) << log.back();

    // Asked again (its first page failed), the next one; then none is left.
    std::string skin;
    // Each later call goes on after the last candidate tried, stores the chosen name without .agx
    // in skin, and returns false once none is left.
    EXPECT_TRUE(startup.FallBackToBundledSkin(skin));
    EXPECT_EQ(skin, "a");
    EXPECT_EQ(startup.Templates().day, (LineList{"<own a>"}));
    EXPECT_FALSE(startup.FallBackToBundledSkin(skin));
    std::filesystem::remove_all(installed);
}

TEST_F(StartupTest, WithoutAUsableStandInTheProgramEndsAndKeepsThePackage) {
    skins.byPackage = true;
    WriteFile(appDir + "current/current.agx", "too new");
    Startup startup(appDir, skins, messages, false, "");
    EXPECT_NE(startup.Run(), 0);
    EXPECT_EQ(log, (Log{"oem", "provision", "activate",
                        "box error Per usare lo skin selezionato è necessario una versione di "
                        "Agendix successiva. Impossibile continuare\nNessun altro skin "
                        "installato può essere usato."}));
    EXPECT_EQ(ReadFile(appDir + "current/current.agx"), "too new");
}

TEST_F(StartupTest, UnreadableSkinWithoutStandInEndsTheProgramWithAMessage) {
    skins.activateThrows = true;
    Startup startup(appDir, skins, messages, false, "");
    EXPECT_NE(startup.Run(), 0);
    // The four entries are oem, provision, the throwing activate and the box, which carries the
    // exception's text.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3].rfind("box error ", 0), 0u);
    EXPECT_NE(log[3].find("intestazione non valida"), std::string::npos);
}

TEST_F(StartupTest, KeptPageFileExistsForTheRunOnly) {
    {
        // With the keep flag set, Run creates current/TMP.htm, and the file is gone once the
        // Startup object is destroyed.
        Startup startup(appDir, skins, messages, true, "");
        EXPECT_EQ(startup.Run(), 0);
        EXPECT_TRUE(std::filesystem::exists(appDir + "current/TMP.htm"));
    }
    EXPECT_FALSE(std::filesystem::exists(appDir + "current/TMP.htm"));
}

TEST_F(StartupTest, KeptPageFileThatCannotBeCreatedEndsTheProgram) {
    // Without the current folder, the page file cannot be created, so Run fails and that message
    // is the last log entry.
    std::filesystem::remove_all(appDir + "current");
    Startup startup(appDir, skins, messages, true, "");
    EXPECT_NE(startup.Run(), 0);
    EXPECT_EQ(log.back(), "box error Impossibile creare il file HTML temporaneo");
}

}  // namespace
}  // namespace agendix::testing
