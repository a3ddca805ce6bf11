#pragma once
// The program as one object: unit start-up, the single-instance guard, the stores and windows, and
// their teardown in reverse. The toolkit must be running; the application object (App.h) and the
// GUI tests both drive it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/app/Defaults.h"
#include "core/app/MainForm.h"
#include "core/app/Startup.h"
#include "core/platform/InstanceGuard.h"
#include "core/platform/Settings.h"
#include "core/platform/Shell.h"
#include "gui/app/MessageBoxes.h"
#include "gui/ui/MessageDialog.h"

namespace agendix {

class MainWindow;
class ReturnToMainHook;
class AgendaWindows;
class AddressBookWindows;
class CreditsWindow;
class ReminderWindow;
class InstanceSocketWatch;
class DesktopNotifications;
class ProgramEditors;
class ProgramSync;

struct ProgramOptions {
    std::string argv0;                   // the program's path as started
    std::vector<std::string> arguments;  // the command line without the program's name
    // Whether the desktop shows tray icons (an X11 tray icon when true); unset: a StatusNotifier
    // item when a watcher runs on the session bus, else an X11 tray icon when the toolkit finds a
    // tray.
    std::optional<bool> trayAvailable;
    // Ends the program; unset: leave the toolkit's main loop.
    std::function<void()> quit;
};

class AgendixProgram {
  public:
    explicit AgendixProgram(ProgramOptions options);
    ~AgendixProgram();
    AgendixProgram(const AgendixProgram&) = delete;
    AgendixProgram& operator=(const AgendixProgram&) = delete;

    // Runs everything up to the first page. True when the main window is up; false when the
    // program is to end at once with ExitStatus() (a fatal start-up message was shown, or another
    // copy runs and was asked to come forward).
    bool Start();
    int ExitStatus() const { return exitStatus_; }

    const std::string& AppDir() const { return appDir_; }
    // nullptr before Start() or when it returned false.
    MainWindow* Window() const { return window_; }
    MainForm* Form() const { return form_.get(); }
    InstanceGuard* Guard() const { return guard_.get(); }
    DayStore* Days() const { return days_.get(); }
    // The repeating events the pages show; reminders and the event editor are to use it too.
    RepeatStore* Repeats() const { return repeats_.get(); }
    AddressBook* Contacts() const { return addressBook_.get(); }
    AgendaWindows* Agenda() const { return agenda_.get(); }
    AddressBookWindows* AddressWindows() const { return addressWindows_.get(); }
    CreditsWindow* Credits() const { return credits_.get(); }
    ReminderWindow* Reminders() const { return reminders_.get(); }
    DesktopNotifications* Notifications() const { return notifications_.get(); }

    // Imports .ics and .vcf files into the program's stores (anything else is ignored), shows
    // the page again and says what came in, in the message dialog.
    void ImportFiles(const std::vector<std::string>& paths);

  private:
    void ReturnedFromOwnWindow();
    void OfferStartAtLogin();
    void SwitchStartAtLogin(bool on);
    void PollInstanceSocket();
    void FollowTraceLinks(const std::string& loadedUrl);
    void SyncFinished(const std::string& status, bool changedHere);
    // The sync account window (from the tray menu and the skin manager).
    void ShowAccountSettings();
    // The views read the stores again (after a sync brought changes).
    void ReloadViews();
    void QueueImport(const std::vector<std::string>& paths);

    ProgramOptions options_;
    std::string appDir_;
    int exitStatus_ = 0;

    PlainMessageBox messageBox_;
    std::unique_ptr<ProgramSkinSetup> skinSetup_;
    std::unique_ptr<Startup> startup_;
    std::unique_ptr<InstanceGuard> guard_;

    std::unique_ptr<DayStore> days_;
    std::unique_ptr<RepeatStore> repeats_;
    std::unique_ptr<AddressBook> addressBook_;
    std::unique_ptr<ProgramPageGenerators> generators_;
    SkinnedMessageDialog dialog_;
    XdgShell shell_;
    std::unique_ptr<Settings> settings_;

    MainWindow* window_ = nullptr;  // the toolkit owns it; destroyed by the destructor
    std::unique_ptr<AgendaWindows> agenda_;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::unique_ptr<ReminderWindow> reminders_;
    std::unique_ptr<AddressBookWindows> addressWindows_;
    std::unique_ptr<CreditsWindow> credits_;
    std::unique_ptr<Editors> editors_;
    std::unique_ptr<MainForm> form_;
    std::unique_ptr<ReturnToMainHook> modalHook_;
    std::unique_ptr<InstanceSocketWatch> instanceWatch_;
    std::unique_ptr<ProgramSync> sync_;
    ProgramEditors* programEditors_ = nullptr;  // editors_, as the program made it
    bool reloadPending_ = false;                // a sync brought changes while an editor was open

    std::vector<std::string> traceLinks_;  // AGENDIX_TRACE_LINKS, followed one per loaded page
    size_t nextTraceLink_ = 0;
    wxTimer traceTimer_;
    std::vector<std::string> pendingImports_;  // files to import at the next turn of the loop
    wxTimer importTimer_;
};

}  // namespace agendix
