// Start-up before any window: the order of the steps, their messages and how the program ends.
#include "AppFakes.h"
#include "app/Startup.h"

namespace agendix::testing {
namespace {

class FakeSkins : public SkinSetup {
  public:
    explicit FakeSkins(Log& log) : log_(log) {}
    bool TestOemPackage() override {
        log_.push_back("oem");
        return oem;
    }
    bool ProvisionFolders(std::string& fatalMessage) override {
        log_.push_back("provision");
        if (provisionFails) fatalMessage = "Impossibile trovare almeno uno skin";
        return !provisionFails;
    }
    bool ActivateSkin(TemplateSet& templates) override {
        log_.push_back("activate");
        templates.day = {"<day>"};
        if (activateThrows) throw std::runtime_error("current.agx: intestazione non valida");
        return skinFits;
    }
    bool oem = true;
    bool provisionFails = false;
    bool skinFits = true;
    bool activateThrows = false;

  private:
    Log& log_;
};

class StartupTest : public ::testing::Test {
  protected:
    StartupTest() : appDir(MakeTempFolder()), skins(log), messages(log) {
        std::filesystem::create_directories(appDir + "current");
    }
    ~StartupTest() override { std::filesystem::remove_all(appDir); }
    std::string appDir;
    Log log;
    FakeSkins skins;
    FakeMessageBox messages;
};

TEST_F(StartupTest, RunsTheStepsInOrder) {
    UnitStartup startup(appDir, skins, messages, false, "");
    EXPECT_EQ(startup.Run(), 0);
    EXPECT_EQ(log, (Log{"oem", "provision", "activate"}));
    EXPECT_EQ(startup.Templates().day, (LineList{"<day>"}));
    EXPECT_TRUE(startup.Templates().output.empty());
    EXPECT_EQ(startup.Page().Path(), appDir + "current/TMP.htm");
}

TEST_F(StartupTest, BadOemPackageIsReportedAndStartUpGoesOn) {
    skins.oem = false;
    UnitStartup startup(appDir, skins, messages, false, "");
    EXPECT_EQ(startup.Run(), 0);
    EXPECT_EQ(log, (Log{"oem", "box error Il file OEM.OEM è errato o mancante", "provision",
                        "activate"}));
}

TEST_F(StartupTest, ProvisioningFailureEndsTheProgramWithItsMessage) {
    skins.provisionFails = true;
    UnitStartup startup(appDir, skins, messages, false, "");
    EXPECT_NE(startup.Run(), 0);
    EXPECT_EQ(log, (Log{"oem", "provision", "box error Impossibile trovare almeno uno skin"}));
}

TEST_F(StartupTest, SkinForANewerProgramIsDroppedAndTheProgramEnds) {
    WriteFile(appDir + "current/current.agx", "package");
    skins.skinFits = false;
    UnitStartup startup(appDir, skins, messages, false, "");
    EXPECT_NE(startup.Run(), 0);
    EXPECT_EQ(log, (Log{"oem", "provision", "activate",
                        "box error Per usare lo skin selezionato è necessario una versione di "
                        "Agendix successiva. Impossibile continuare",
                        "provision"}));
    EXPECT_FALSE(std::filesystem::exists(appDir + "current/current.agx"));
}

TEST_F(StartupTest, UnreadableSkinEndsTheProgramWithAMessage) {
    skins.activateThrows = true;
    UnitStartup startup(appDir, skins, messages, false, "");
    EXPECT_NE(startup.Run(), 0);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3].rfind("box error ", 0), 0u);
    EXPECT_NE(log[3].find("intestazione non valida"), std::string::npos);
}

TEST_F(StartupTest, KeptPageFileExistsForTheRunOnly) {
    {
        UnitStartup startup(appDir, skins, messages, true, "");
        EXPECT_EQ(startup.Run(), 0);
        EXPECT_TRUE(std::filesystem::exists(appDir + "current/TMP.htm"));
    }
    EXPECT_FALSE(std::filesystem::exists(appDir + "current/TMP.htm"));
}

TEST_F(StartupTest, KeptPageFileThatCannotBeCreatedEndsTheProgram) {
    std::filesystem::remove_all(appDir + "current");
    UnitStartup startup(appDir, skins, messages, true, "");
    EXPECT_NE(startup.Run(), 0);
    EXPECT_EQ(log.back(), "box error Impossibile creare il file HTML temporaneo");
}

}  // namespace
}  // namespace agendix::testing
