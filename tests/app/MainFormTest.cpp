// The main window's form: creation, activation, the command line, tray and frame reactions, debug
// messages, the alert request and the running copy coming forward.
#include <algorithm>

#include "core/agenda/DayStore.h"
#include "core/app/Defaults.h"
#include "support/AppFixture.h"

namespace agendix::testing {
namespace {

class MainFormTest : public AppFixture {};

TEST_F(MainFormTest, CreationDocksToTheTopAndClearsLastPage) {
    PageSize size;
    Pages().ShowDayPage(7, 3, 2002, size);
    form->OnCreate();
    EXPECT_EQ(window.log, (Log{"dock top"}));
    EXPECT_EQ(Pages().LastPage(), LastPageState{});
    EXPECT_EQ(form->DayDir(), appDir + "day/");
}

TEST_F(MainFormTest, ActivationSetsTheFrameShowsTheStartPageAndAddsTheTrayIcon) {
    form->Activated(Activation::FirstShow);
    EXPECT_EQ(window.frame.skinPath, appDir + "current/");
    EXPECT_FALSE(window.frame.captionBlink);
    EXPECT_TRUE(window.frame.minimizeButton && window.frame.closeButton && window.frame.helpButton);
    EXPECT_FALSE(window.frame.maximizeButton);
    EXPECT_TRUE(window.frame.animated);
    EXPECT_EQ(window.frame.statusText, "&S");
    EXPECT_EQ(log, (Log{"week 52 2003 T:week.htm T:bd-week.htm T:week_event.htm",
                        "load current/TMP.htm"}));
    EXPECT_EQ(window.log.front(), "frame");
    EXPECT_EQ(window.log.back(), "tray on");
}

TEST_F(MainFormTest, ActivationRepeatsOnlyOnReturnFromAnotherWindowOfTheProgram) {
    form->Activated(Activation::FirstShow);
    window.log.clear();
    form->Activated(Activation::FromOtherProgram);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_TRUE(window.log.empty());
    // Back from an editor: the frame and the tray icon again, the page stays.
    form->Activated(Activation::FromOwnWindow);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(window.log, (Log{"frame", "tray on"}));
}

// Every window of the program activates the main window as it closes, before the command that
// opened it goes on: the user comes back to the page they were on, shown again when the window
// changed data, never to the start page (this week).
struct ReturnCase {
    const char* name;
    const char* page;     // the link that shows the page the user is on
    const char* command;  // the link that opens a window from it
    std::vector<int> answers;
    int result;  // what the window returns: -1 or true when data changed
    bool shownAgain;
};

const ReturnCase kReturns[] = {
    {"event editor, OK", "$C_DAY,07-03-2002,x", "$EVENT,0307-03-2002", {}, -1, true},
    {"event editor, Annulla", "$C_DAY,07-03-2002,x", "$EVENT,0307-03-2002", {}, 0, false},
    {"event of the week page, Annulla", "$C_WEEK,9,2002,x", "$EVENT,0307-03-2002", {}, 0, false},
    {"note editor, OK", "$C_DAY,07-03-2002,x", "$C_NOTE_MOD,FF07-03-2002", {}, 1, true},
    {"note editor, Annulla", "$C_DAY,07-03-2002,x", "$C_NOTE_MOD,FF07-03-2002", {}, 0, false},
    {"new contact, OK", "$ADDRESS$", "$C_ADD_ADDRESS$", {}, -1, true},
    {"new contact, Annulla", "$ADDRESS$", "$C_ADD_ADDRESS$", {}, 0, false},
    {"contact, OK", "$ADDRESS$", "$C_EDIT_ADDR,12", {}, -1, true},
    {"contact, Annulla", "$ADDRESS$", "$C_EDIT_ADDR,12", {}, 0, false},
    {"delete all, Sì", "$C_DAY,07-03-2002,x", "$C_EVENT_DELALL,x,07-03-2002", {1}, 0, true},
    {"delete all, No", "$C_DAY,07-03-2002,x", "$C_EVENT_DELALL,x,07-03-2002", {2}, 0, false},
    {"month page, unknown command", "$C_MONTH,3,2002,x", "$NO_SUCH_COMMAND$", {}, 0, false},
};

TEST_F(MainFormTest, ClosingAWindowReturnsToThePageTheUserWasOn) {
    form->Activated(Activation::FirstShow);
    log.clear();
    editors.onClose = [&] { form->Activated(Activation::FromOwnWindow); };
    dialog.onShow = editors.onClose;
    for (const ReturnCase& c : kReturns) {
        SCOPED_TRACE(c.name);
        Navigate(Link(c.page));
        ASSERT_EQ(log.size(), 2u) << log.front();
        const std::string pageRender = log[0];
        const LastPageState before = Pages().LastPage();
        log.clear();
        dialog.answers.assign(c.answers.begin(), c.answers.end());
        editors.eventResult = editors.contactResult = c.result;
        editors.notesResult = c.result != 0;

        Navigate(Link(c.command));
        EXPECT_EQ(Pages().LastPage(), before);
        const size_t renders = std::count(log.begin(), log.end(), "load current/TMP.htm");
        EXPECT_EQ(renders, c.shownAgain ? 1u : 0u) << ::testing::PrintToString(log);
        if (c.shownAgain) {
            EXPECT_EQ(log[log.size() - 2], pageRender);
        }
        log.clear();
    }
}

TEST_F(MainFormTest, ClosingTheCreditsLeavesThePage) {
    form->Activated(Activation::FirstShow);
    editors.onClose = [&] { form->Activated(Activation::FromOwnWindow); };
    Navigate(Link("$C_YEAR,2002,x"));
    log.clear();
    form->OnHelpButton();
    EXPECT_EQ(log, (Log{"ShowCredits"}));
    EXPECT_EQ(Pages().LastPage().kind, PageKind::Year);
}

// "Apri" opens the program on its start page; the tray click and a later copy's start bring
// the window back on the page it showed.
TEST_F(MainFormTest, OpenShowsTheStartPageTrayAndSecondStartKeepThePage) {
    form->Activated(Activation::FirstShow);
    Navigate(Link("$C_DAY,07-03-2002,x"));
    log.clear();
    form->TrayMessage(TrayMouse::LeftUp);
    form->TrayMessage(TrayMouse::LeftUp);
    form->TrayMessage(TrayMouse::LeftUp);
    form->InstanceMessage();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Pages().LastPage().kind, PageKind::Day);
    window.log.clear();
    form->OnTrayOpen();
    // The start page goes to the browser before the window shows.
    EXPECT_EQ(window.log.back(), "front");
    EXPECT_EQ(window.log[window.log.size() - 2], "restore");
    EXPECT_EQ(log, (Log{"week 52 2003 T:week.htm T:bd-week.htm T:week_event.htm",
                        "load current/TMP.htm"}));
    EXPECT_EQ(Pages().LastPage().kind, PageKind::Week);
}

// Hidden in the tray over midnight, the window comes back with its view made again for the new
// day, given to the browser before the window shows; the same day it shows the page kept.
TEST_F(MainFormTest, BackFromTheTrayAfterMidnightMakesThePageForTheNewDayFirst) {
    form->Activated(Activation::FirstShow);
    Navigate(Link("$C_MONTH,3,2002,x"));
    clock.Set(EncodeDate(2004, 1, 2) + 0.99);
    form->TrayMessage(TrayMouse::LeftUp);  // to the tray
    log.clear();
    window.log.clear();
    clock.Set(EncodeDate(2004, 1, 2) + 0.995);
    form->TrayMessage(TrayMouse::LeftUp);  // back the same day
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(window.log, (Log{"restore", "front"}));

    form->TrayMessage(TrayMouse::LeftUp);  // to the tray again, before midnight
    clock.Set(EncodeDate(2004, 1, 3) + 0.01);
    log.clear();
    window.log.clear();
    form->InstanceMessage();  // a later copy's start brings it back
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back(), "load current/TMP.htm");
    EXPECT_EQ(Pages().LastPage().kind, PageKind::Month);
    EXPECT_EQ(window.log.back(), "front");
    EXPECT_EQ(window.log[window.log.size() - 2], "restore");
}

struct CommandLineCase {
    std::vector<std::string> arguments;
    bool minimized;
    bool debug;
};

TEST_F(MainFormTest, CommandLineCountsOnlyAsTheOneArgument) {
    const CommandLineCase cases[] = {
        {{}, false, false},
        {{"/minimize"}, true, false},
        {{"/MiNiMiZe"}, true, false},
        {{"/debug"}, false, true},
        {{"/DEBUG"}, false, true},
        {{"/minimize", "/debug"}, false, false},
        {{"/debug", "/debug"}, false, false},
        {{"minimize"}, false, false},
    };
    for (const CommandLineCase& c : cases) {
        UseArguments(c.arguments);
        window.log.clear();
        form->Activated(Activation::FirstShow);
        const bool minimized =
            std::find(window.log.begin(), window.log.end(), "minimize to tray") != window.log.end();
        const std::string line = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(minimized, c.minimized) << line << " of " << c.arguments.size();
        EXPECT_EQ(form->DebugMode(), c.debug) << line << " of " << c.arguments.size();
    }
}

TEST_F(MainFormTest, MinimizeSwitchHidesAgainOnEveryReturnFromAnotherWindow) {
    UseArguments({"/minimize"});
    form->Activated(Activation::FirstShow);
    form->TrayMessage(TrayMouse::LeftUp);  // back from the tray
    EXPECT_TRUE(window.shown);
    form->Activated(Activation::FromOwnWindow);  // an editor closed
    EXPECT_FALSE(window.shown);
}

TEST_F(MainFormTest, DebugMessagesOnlyInDebugMode) {
    form->Activated(Activation::FirstShow);
    log.clear();
    form->ShowDebugMessage("Event Id: 0307-03-2003");
    EXPECT_TRUE(log.empty());
    UseArguments({"/debug"});
    form->Activated(Activation::FirstShow);
    log.clear();
    form->ShowDebugMessage("Event Id: 0307-03-2003");
    EXPECT_EQ(log, (Log{"box info DeBug Message:\nEvent Id: 0307-03-2003"}));
}

TEST_F(MainFormTest, TrayLeftClickHidesAndBringsBack) {
    form->TrayMessage(TrayMouse::LeftUp);
    EXPECT_EQ(window.log, (Log{"minimize to tray"}));
    form->TrayMessage(TrayMouse::LeftUp);
    EXPECT_EQ(window.log, (Log{"minimize to tray", "restore", "front"}));
    form->TrayMessage(TrayMouse::Other);
    EXPECT_EQ(window.log.size(), 3u);
}

TEST_F(MainFormTest, FrameButtonsAndMenu) {
    form->OnMinimizeButton();
    form->OnHelpButton();
    form->OnTrayOpen();
    form->OnTrayClose();
    form->OnClose();
    form->OnDestroy();
    EXPECT_EQ(window.log,
              (Log{"hide taskbar", "dock", "restore", "front", "quit", "quit", "tray off"}));
    EXPECT_EQ(log, (Log{"ShowCredits", "week 52 2003 T:week.htm T:bd-week.htm T:week_event.htm",
                        "load current/TMP.htm"}));
}

// With a tray, closing the window leaves the program running there, said once in a notification
// (also to a later run); the tray's "Quit" ends it.
TEST_F(MainFormTest, CloseGoesToTheTrayAndSaysSoTheFirstTime) {
    window.hasTray = true;
    form->OnClose();
    form->TrayMessage(TrayMouse::LeftUp);
    form->OnClose();
    EXPECT_EQ(window.log, (Log{"minimize to tray",
                               "notice Agendix è ancora attivo nell'area di notifica; per "
                               "terminarlo scegli Chiudi nel suo menu.",
                               "restore", "front", "minimize to tray"}));
    window.log.clear();
    Settings again(settings.Path());
    EXPECT_EQ(again.Get("Told_Close_Keeps_Running"), "yes");
    form->OnTrayClose();
    EXPECT_EQ(window.log, (Log{"quit"}));
}

TEST_F(MainFormTest, ClickOnTheStatusClockShowsToday) {
    form->OnWindowClick(false);
    EXPECT_TRUE(log.empty());
    form->OnWindowClick(true);
    EXPECT_EQ(log,
              (Log{"day 2 1 2004 T:bd-day.htm T:day_event.htm T:day.htm", "load current/TMP.htm"}));
}

TEST_F(MainFormTest, InstanceMessageRestoresAMinimizedWindowAndBringsItForward) {
    form->InstanceMessage();
    EXPECT_EQ(window.log, (Log{"front"}));
    window.log.clear();
    window.MinimizeToTray();
    form->InstanceMessage();
    EXPECT_EQ(window.log, (Log{"minimize to tray", "restore", "front"}));
}

TEST_F(MainFormTest, AlertRequestShowsTheDayAndOpensTheEventFromTheAlert) {
    generators.sizes["day"] = {400, 300};
    form->AlertRequest(7, 3, 2003, "0307-03-2003");
    const std::string day = "day 7 3 2003 T:bd-day.htm T:day_event.htm T:day.htm";
    EXPECT_EQ(log, (Log{day, "load current/TMP.htm", "EditEvent 0307-03-2003 alert", day,
                        "load current/TMP.htm"}));
    EXPECT_EQ(Pages().WindowClientSize(), (ClientSize{420, 348}));
}

TEST_F(MainFormTest, BrokenStartPageIsReportedOnceNotOnEveryReactivation) {
    generators.failing = "week";
    int shown = 0;
    // Closing the message dialog activates the main window again, as the real dialog does.
    dialog.onShow = [&] {
        ++shown;
        if (shown < 5) form->Activated(Activation::FromOwnWindow);
    };
    form->Activated(Activation::FirstShow);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(window.log.back(), "tray on");
    // Once the page can be made again, a new failure is reported again.
    generators.failing.clear();
    form->OnTrayOpen();
    generators.failing = "week";
    form->OnTrayOpen();
    EXPECT_EQ(shown, 2);
}

// A skin whose templates break before any page was shown would break every start: bundled skins
// take its place in turn until one shows its page, and one message says so.
TEST_F(MainFormTest, StartPageBrokenByTheSkinGivesWayToABundledSkin) {
    generators.failing = "week";
    std::vector<std::string> standIns = {"Rotto", "Daylight"};
    int asked = 0;
    UseFallBack([&](std::string& skin) {
        ++asked;
        if (standIns.empty()) return false;
        skin = standIns.front();
        standIns.erase(standIns.begin());
        if (skin == "Daylight") generators.failing.clear();
        return true;
    });
    form->Activated(Activation::FirstShow);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "frame"), 3);
    EXPECT_EQ(Pages().LastPage().kind, PageKind::Week);
    const Log asks = [&] {
        Log found;
        for (const std::string& line : log)
            if (line.rfind("ask ", 0) == 0) found.push_back(line);
        return found;
    }();
    EXPECT_EQ(asks, (Log{"ask Impossibile creare la pagina: il modello dello skin è errato.\n"
                         "week.htm, riga 3: manca la cifra della colonna\n"
                         "Agendix usa al suo posto lo skin \"Daylight\".||"}));
    EXPECT_EQ(log.back(), asks.back());
    EXPECT_NE(std::find(log.begin(), log.end(), "load current/TMP.htm"), log.end());

    // Once a page was shown, a later breakage is only reported.
    generators.failing = "week";
    log.clear();
    form->OnTrayOpen();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(log.back(),
              "ask Impossibile creare la pagina: il modello dello skin è errato.\n"
              "week.htm, riga 3: manca la cifra della colonna||");
}

TEST_F(MainFormTest, StartPageBrokenWithoutStandInIsReportedAsItIs) {
    generators.failing = "week";
    UseFallBack([](std::string&) { return false; });
    form->Activated(Activation::FirstShow);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "ask Impossibile creare la pagina: il modello dello skin è errato.\n"
              "week.htm, riga 3: manca la cifra della colonna||");
}

// Deleting all events of a day works through the day store itself.
TEST_F(MainFormTest, DeleteAllEventsRemovesTheDayArchive) {
    DayStore days(appDir);
    EventRecord record;
    record.Id.assign("0107-03-2002");
    record.Start = EncodeDate(2002, 3, 7) + 0.5;
    record.Title.assign("Dentista");
    days.DayEvents = {record};
    ASSERT_EQ(days.SaveDayEvents("07-03-2002"), 0);
    const std::string archive = appDir + "day/07-03-2002.day";
    ASSERT_TRUE(std::filesystem::exists(archive));

    // The editors delete a day's events through the day store, as the program's own do.
    struct DayStoreEditors : FakeEditors {
        DayStoreEditors(Log& log, DayStore& days) : FakeEditors(log), days_(days) {}
        int DeleteDayEvents(const EventRef& ref) override { return days_.DeleteDayEvents(ref); }
        DayStore& days_;
    } pending(log, days);
    UseArguments({});
    form = std::make_unique<MainForm>(MainFormParts{appDir, arguments, templates, pageFile,
                                                    generators, browser, window, dialog, messageBox,
                                                    pending, shell, settings, clock, regional});
    dialog.answers = {2, 1};
    EXPECT_TRUE(Navigate(Link("$C_EVENT_DELALL,x,07-03-2002")));
    EXPECT_TRUE(std::filesystem::exists(archive));  // answered "No"
    EXPECT_TRUE(Navigate(Link("$C_EVENT_DELALL,x,07-03-2002")));
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_EQ(days.LoadDay("07-03-2002", false, false), 0);
    form.reset();
}

}  // namespace
}  // namespace agendix::testing
