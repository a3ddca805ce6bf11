#pragma once
// The main window's form: start-up handlers, pages, link commands, tray and frame reactions, the
// debug messages and the alert request. The desktop window forwards its events here and
// implements the views.
#include <functional>
#include <string>
#include <vector>

#include "core/app/CommandDispatcher.h"
#include "core/app/MainViews.h"
#include "core/app/PageController.h"
#include "core/app/PageFile.h"
#include "core/pages/TemplateSet.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/platform/Settings.h"
#include "core/platform/Shell.h"

namespace agendix {

struct MainFormParts {
    std::string appDir;                  // ends in "/"
    std::vector<std::string> arguments;  // the command line without the program's name
    TemplateSet& templates;
    PageFile& pageFile;
    PageGenerators& generators;
    BrowserView& browser;
    MainWindowView& window;
    MessageDialogView& dialog;
    MessageBoxView& messageBox;
    Editors& editors;
    Shell& shell;
    Settings& settings;
    const Clock& clock = DefaultClock();
    const RegionalSettings& regional = DefaultRegional();
    // Puts a bundled skin in place of the current one, whose first page cannot be made; false
    // when none is left. skinName receives the name of the skin taken. Unset: no stand-in.
    std::function<bool(std::string& skinName)> fallBackSkin = {};
};

// Why the main window became the active window.
enum class Activation {
    FirstShow,         // the window is shown for the first time
    FromOwnWindow,     // another window of the program (editor, dialog, credits) was active
    FromOtherProgram,  // the user came back from another program: nothing to do
};

inline constexpr const char* kStillRunningNotice =
    TrNoop("Agendix is still running in the tray; choose Quit in its menu to end it.");

// Which mouse action on the tray icon.
enum class TrayMouse { LeftUp, Other };

class MainForm {
  public:
    explicit MainForm(MainFormParts parts);

    // Creation: docks to the top, clears LastPage, sets the day folder.
    void OnCreate();
    // The first show runs OnActivate; a return from another window of the program runs it
    // without the start page, so the page the user was on stays.
    void Activated(Activation how);
    // Activation: frame set-up, command line, start page, tray icon.
    void OnActivate();

    // Navigation of the browser; cancel set for commands. A link that cannot be read, a template
    // that breaks a rule or a damaged file is shown in the message dialog; the program goes on.
    void FollowLink(const std::string& url, bool& cancel, Initiator initiator);

    // The reminder window's request: show the day of the alerted event and open the event.
    void AlertRequest(int day, int month, int year, const EventRef& eventRef);
    // The running copy was asked to come forward by a later copy.
    void InstanceMessage();
    // The page shown is made again from the stores (after an import changed them).
    void ShowLastPageAgain();

    // In debug mode, the plain information box with "DeBug Message:" and text.
    void ShowDebugMessage(const std::string& text);
    bool DebugMode() const { return debugMode_; }

    void TrayMessage(TrayMouse mouse);
    void OnMinimizeButton();
    void OnHelpButton();
    // A click on the window; insideStatusRect: on the status bar's date and time.
    void OnWindowClick(bool insideStatusRect);
    // "Apri": the window comes back on the start page. The tray click and a later copy's start
    // bring it back on the page it showed.
    void OnTrayOpen();
    // The tray menu's "Quit": ends the program.
    void OnTrayClose();
    // The window's close button or Alt+F4: with a tray the program goes there (the first time
    // a notification says so); without one it ends.
    void OnClose();
    void OnDestroy();

    PageController& Pages() { return pages_; }
    CommandDispatcher& Commands() { return commands_; }
    const std::string& DayDir() const { return dayDir_; }
    const std::string& AppDir() const { return parts_.appDir; }

  private:
    // Runs action; a bad link, a broken template or a damaged file ends in one message.
    template <typename Action>
    void Guarded(Action&& action);
    void ShowError(const std::string& text);
    // One message for what the renders since the last report could not read or write. After an
    // activation (which follows the close of every window, this message's too) the message
    // shown last is not repeated.
    void ReportPageProblems(bool activation);
    void ConfigureFrame();
    void Activate(bool showStartPage);
    void ShowStartPage();
    // To the tray, and back with the page made first when the day changed meanwhile.
    void HideToTray();
    void BringBack(bool startPageAsked);

    MainFormParts parts_;
    PageController pages_;
    CommandDispatcher commands_;
    std::string dayDir_;
    bool debugMode_ = false;
    std::string lastStartPageError_;
    std::string lastPageProblems_;
    bool startPageShown_ = false;  // a start page was shown with the skin in use
    DateTime hiddenOn_ = 0;        // when the window last went to the tray
};

}  // namespace agendix
