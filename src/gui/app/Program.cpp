#include "gui/app/Program.h"

#include <cstdlib>
#include <utility>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/modalhook.h>
#include <wx/stdpaths.h>
#include <wx/taskbar.h>

#include "core/app/AlwaysRunning.h"
#include "core/app/Autostart.h"
#include "core/app/DesktopSession.h"
#include "core/interchange/FileImport.h"
#include "core/platform/AppDir.h"
#include "core/platform/RegionalSettings.h"
#include "core/text/Translate.h"
#include "gui/addressbook/AddressBookWindows.h"
#include "gui/agenda/AgendaWindows.h"
#include "gui/agenda/ReminderWindow.h"
#include "gui/app/CreditsWindow.h"
#include "gui/app/DesktopNotifications.h"
#include "gui/app/MainWindow.h"
#include "gui/app/ProgramEditors.h"
#include "gui/app/ProgramSync.h"
#include "gui/app/Trace.h"
#include "gui/sync/AccountDialog.h"
#include "gui/ui/TextConversion.h"

namespace agendix {
namespace {

// A user reads a page before clicking; the engine finishes its own work on a first page meanwhile.
constexpr int kTraceLinkDelayMilliseconds = 1000;

std::vector<std::string> SplitLinks(const char* text) {
    std::vector<std::string> links;
    std::string link;
    for (const char* c = text; *c; ++c) {
        if (*c == '|') {
            if (!link.empty()) links.push_back(link);
            link.clear();
        } else {
            link += *c;
        }
    }
    if (!link.empty()) links.push_back(link);
    return links;
}

// A text as a JavaScript string literal.
std::string ScriptString(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        if (c == '\n' || c == '\r') continue;
        quoted += c;
    }
    return quoted + "'";
}

}  // namespace

// The main window becomes the active window again whenever a modal window of the program closes
// (an editor, the message dialog, a plain message box); the form's activation handler runs then,
// before the code that opened the window goes on.
class ReturnToMainHook final : public wxModalDialogHook {
  public:
    explicit ReturnToMainHook(std::function<void()> returned) : returned_(std::move(returned)) {}

  protected:
    int Enter(wxDialog*) override { return wxID_NONE; }
    void Exit(wxDialog* closing) override {
        // Closing a window opened from another modal window returns there, not to the main one.
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog && dialog != closing && dialog->IsModal()) return;
        }
        returned_();
    }

  private:
    std::function<void()> returned_;
};

// Runs ready whenever the instance socket's descriptor is readable, in every event loop of the
// program (modal ones too), so that a second start is answered as soon as it connects.
class InstanceSocketWatch final : public wxEventLoopSourceHandler {
  public:
    InstanceSocketWatch(int fd, std::function<void()> ready) : ready_(std::move(ready)) {
        source_.reset(wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT));
    }
    void OnReadWaiting() override { ready_(); }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

  private:
    std::function<void()> ready_;
    std::unique_ptr<wxEventLoopSource> source_;  // removes the watch when it goes
};

AgendixProgram::AgendixProgram(ProgramOptions options) : options_(std::move(options)) {}

AgendixProgram::~AgendixProgram() {
    // The sync thread ends before the stores and windows it reports to.
    sync_.reset();
    traceTimer_.Stop();
    importTimer_.Stop();
    instanceWatch_.reset();
    if (modalHook_) modalHook_->Unregister();
    if (window_) {
        if (form_) form_->OnDestroy();
        window_->Attach(nullptr);
        window_->OnQuit = nullptr;
        window_->OnPageLoaded = nullptr;
    }
    // The other windows go before the main one, which is their parent.
    if (reminders_) reminders_->SetNoticeService(nullptr);
    reminders_.reset();
    notifications_.reset();
    addressWindows_.reset();
    agenda_.reset();
    credits_.reset();
    if (window_) {
        window_->Destroy();
        window_ = nullptr;
    }
    form_.reset();
}

bool AgendixProgram::Start() {
    TraceMark("start");
    appDir_ = ResolveAppDir(options_.argv0);

    skinSetup_ = std::make_unique<ProgramSkinSetup>(appDir_);
    startup_ = std::make_unique<Startup>(appDir_, *skinSetup_, messageBox_);
    if (const int status = startup_->Run(); status != 0) {
        exitStatus_ = status;
        return false;
    }

    TraceMark("startup checked");
    guard_ = std::make_unique<InstanceGuard>(InstanceFolder(), appDir_);
    if (!guard_->Acquire()) {
        // Another copy runs on this program folder: it comes forward, this one ends without a
        // window.
        // Files it was started on are imported by the running copy.
        guard_->NotifyRunningCopy(FileArguments(options_.arguments));
        exitStatus_ = 0;
        return false;
    }

    if (wxTheApp) wxTheApp->SetAppDisplayName("Agendix");
    SetMessageDialogProgramFolder(appDir_);
    days_ = std::make_unique<DayStore>(appDir_);
    repeats_ = std::make_unique<RepeatStore>(appDir_);
    try {
        // Series that cannot be read are left out of the views and stay in the file as they are.
        repeats_->Load();
    } catch (const ArchiveError&) {
        // The whole file unreadable: the views show the stored events alone.
    }
    try {
        // Imported events with a zone of their own move with a change of the machine's zone.
        Interchange followZone(appDir_, *days_, *repeats_);
    } catch (const std::exception&) {
        // They stay where they are until the next start.
    }
    addressBook_ = std::make_unique<AddressBook>(appDir_);
    generators_ = std::make_unique<ProgramPageGenerators>(DefaultRegional(), days_.get(),
                                                          addressBook_.get(), repeats_.get());
    settings_ = std::make_unique<Settings>(SettingsPath(appDir_));

    // The windows in their order: the main window, the event editor, the reminder window, the
    // note editor, the contact window, the credits, the skin manager.
    const TrayKind trayKind =
        options_.trayAvailable
            ? (*options_.trayAvailable ? TrayKind::XEmbed : TrayKind::None)
            : ChooseTray(StatusNotifierWatcherPresent(), wxTaskBarIcon::IsAvailable());
    TraceMark("stores");
    window_ = new MainWindow(trayKind != TrayKind::None);
    // A copy on another program folder opens beside the ones running, not on their very spot.
    if (const int others = guard_->OtherCopies(); others > 0)
        window_->Move(window_->GetPosition() + wxPoint(others * 40, others * 40));
    window_->UseStatusNotifier(trayKind == TrayKind::StatusNotifier);
    window_->SetProgramFolder(appDir_);
    window_->IsStartAtLoginOn = [] { return IsAutostartOn(AutostartEntryPath()); };
    window_->SetStartAtLogin = [this](bool on) { SwitchStartAtLogin(on); };
    TraceMark("main window");
    window_->OnQuit = options_.quit ? options_.quit : [] {
        if (wxTheApp) wxTheApp->ExitMainLoop();
    };
    window_->OnAccountSettings = [this] { ShowAccountSettings(); };
    agenda_ = std::make_unique<AgendaWindows>(appDir_, *days_, dialog_, window_);
    agenda_->UseRepeats(repeats_.get());
    agenda_->EventForm().UseSettings(settings_.get());
    reminders_ = std::make_unique<ReminderWindow>(
        appDir_, *days_, window_, [this](const AlertTarget& target) {
            if (!form_) return;
            form_->InstanceMessage();
            form_->AlertRequest(target.Day, target.Month, target.Year, target.Ref);
        });
    reminders_->Form().UseRepeats(repeats_.get());
    reminders_->RefreshAlerts();
    agenda_->RefreshAlerts = [this] { reminders_->RefreshAlerts(); };
    notifications_ = std::make_unique<DesktopNotifications>(
        [this](const std::string& event, const std::string& action) {
            if (reminders_) reminders_->NoticeActed(event, action);
        });
    reminders_->SetNoticeService(notifications_.get());
    window_->ShowDesktopNotice = [this](const std::string& text) {
        notifications_->ShowMessage(text);
    };
    agenda_->ShowDebugMessage = [this](const std::string& text) {
        if (form_) form_->ShowDebugMessage(text);
    };
    addressWindows_ = std::make_unique<AddressBookWindows>(
        appDir_, *addressBook_, *skinSetup_, startup_->Templates(), dialog_, shell_, window_);
    // An item brought back from the trash was written by the trash window: read it in.
    addressWindows_->SkinForm().AfterRestore = [this] { ReloadViews(); };
    credits_ = std::make_unique<CreditsWindow>(appDir_, shell_);
    auto editors = std::make_unique<ProgramEditors>(*agenda_, *addressWindows_, *credits_);
    programEditors_ = editors.get();
    editors_ = std::move(editors);

    MainFormParts parts{appDir_,
                        options_.arguments,
                        startup_->Templates(),
                        startup_->Page(),
                        *generators_,
                        window_->BrowserSide(),
                        window_->WindowSide(),
                        dialog_,
                        messageBox_,
                        *editors_,
                        shell_,
                        *settings_};
    parts.fallBackSkin = [this](std::string& skinName) {
        return startup_->FallBackToBundledSkin(skinName);
    };
    TraceMark("windows");
    form_ = std::make_unique<MainForm>(std::move(parts));
    window_->Attach(form_.get());
    form_->OnCreate();

    if (TraceEnabled()) {
        if (const char* links = std::getenv("AGENDIX_TRACE_LINKS")) traceLinks_ = SplitLinks(links);
        window_->OnPageLoaded = [this](const std::string& url) { FollowTraceLinks(url); };
        traceTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            PageView* page = window_ ? window_->Page() : nullptr;
            if (!page || nextTraceLink_ >= traceLinks_.size()) return;
            const std::string link = traceLinks_[nextTraceLink_++];
            TraceMark("link", link);
            page->RunScriptAsync("var a=document.createElement('a');a.href=" + ScriptString(link) +
                                 ";document.body.appendChild(a);a.click();");
        });
    }

    TraceMark("first page made");
    if (wxTheApp) wxTheApp->SetTopWindow(window_);
    window_->Show();
    TraceMark("shown");
    form_->Activated(Activation::FirstShow);
    if (ShouldOfferStartAtLogin(*settings_, IsSoleArgument(options_.arguments, "/minimize")))
        window_->OnFirstPageLive = [this] { OfferStartAtLogin(); };

    modalHook_ = std::make_unique<ReturnToMainHook>([this] { ReturnedFromOwnWindow(); });
    modalHook_->Register();

    if (guard_->IsListening())
        instanceWatch_ = std::make_unique<InstanceSocketWatch>(guard_->EventFd(),
                                                               [this] { PollInstanceSocket(); });

    sync_ = std::make_unique<ProgramSync>(
        appDir_,
        [this](const std::string& status, bool changedHere) { SyncFinished(status, changedHere); });
    programEditors_->LocalChanged = [this] {
        if (sync_) sync_->LocalChanged();
    };
    programEditors_->EditorsClosed = [this] {
        if (reloadPending_) ReloadViews();
    };
    sync_->Start();
    TraceMark("sync started");
    // Imports wait for the event loop: a drop is over and a poll has returned before they ask.
    importTimer_.Bind(wxEVT_TIMER,
                      [this](wxTimerEvent&) { ImportFiles(std::exchange(pendingImports_, {})); });
    window_->AcceptDroppedFiles(
        [this](const std::vector<std::string>& paths) { QueueImport(paths); });
    // Started on files ("Open with"): imported once the first page is up.
    QueueImport(FileArguments(options_.arguments));
    return true;
}

void AgendixProgram::QueueImport(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    pendingImports_.insert(pendingImports_.end(), paths.begin(), paths.end());
    importTimer_.StartOnce(1);
}

void AgendixProgram::ImportFiles(const std::vector<std::string>& paths) {
    if (!days_ || !repeats_ || paths.empty()) return;
    std::string text;
    try {
        Interchange interchange(appDir_, *days_, *repeats_);
        text = agendix::ImportFiles(interchange, paths);
    } catch (const std::exception& error) {
        text = std::string(Tr("Nothing was imported:")) + "\n" + error.what();
    }
    if (addressBook_) addressBook_->ListLoaded = false;
    if (reminders_) reminders_->RefreshAlerts();
    if (form_) form_->ShowLastPageAgain();
    if (!text.empty()) dialog_.Ask(text);
}

void AgendixProgram::ShowAccountSettings() {
    if (ShowAccountDialog(window_, appDir_) && sync_) sync_->SyncNow();
}

void AgendixProgram::SyncFinished(const std::string& status, bool changedHere) {
    if (window_) window_->Frame().SetSyncStatus(status);
    if (!changedHere) return;
    if (programEditors_ && programEditors_->EditorOpen())
        reloadPending_ = true;
    else
        ReloadViews();
}

void AgendixProgram::ReloadViews() {
    reloadPending_ = false;
    if (addressBook_) addressBook_->ListLoaded = false;
    try {
        if (repeats_) repeats_->Load();
    } catch (const ArchiveError&) {
        // The whole file unreadable: the views show the stored events alone.
    }
    if (reminders_) reminders_->RefreshAlerts();
    if (!form_) return;
    try {
        PageSize size;
        form_->Pages().ShowLastPage(size);
    } catch (const std::exception&) {
        // The page stays as it was; the next view shows the changes.
    }
}

void AgendixProgram::OfferStartAtLogin() {
    // Asked once, whatever the answer; the tray menu switches it later.
    RememberStartAtLoginAsked(*settings_);
    if (dialog_.Ask(Tr(kStartAtLoginQuestion), Tr(kStartAtLoginYes), Tr(kStartAtLoginNo)) ==
        kFirstButton)
        SwitchStartAtLogin(true);
}

void AgendixProgram::SwitchStartAtLogin(bool on) {
    std::string error;
    const std::string program = FromWx(wxStandardPaths::Get().GetExecutablePath());
    // A copy on a folder of its own starts at login on that folder.
    const std::string folder = appDir_ == PerUserAppDir() ? std::string() : appDir_;
    if (!SetAutostart(AutostartEntryPath(), on, program, error, folder))
        dialog_.Ask(Tr("Start at login could not be changed:") + std::string(kLineBreak) + error);
}

void AgendixProgram::ReturnedFromOwnWindow() {
    if (window_ && form_ && window_->OnScreen()) form_->Activated(Activation::FromOwnWindow);
}

void AgendixProgram::PollInstanceSocket() {
    if (guard_ && guard_->Poll() > 0 && form_) form_->InstanceMessage();
    // Files a later copy was started on.
    if (guard_) QueueImport(guard_->TakeImportRequests());
}

void AgendixProgram::FollowTraceLinks(const std::string&) {
    if (nextTraceLink_ < traceLinks_.size()) traceTimer_.StartOnce(kTraceLinkDelayMilliseconds);
}

}  // namespace agendix
