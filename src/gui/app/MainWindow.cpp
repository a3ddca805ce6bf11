#include "gui/app/MainWindow.h"

#include <fstream>
#include <iterator>

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "core/app/AlwaysRunning.h"
#include "core/app/PageController.h"
#include "core/text/Translate.h"
#include "gui/app/FileDropTarget.h"
#include "gui/app/PageViewLoader.h"
#include "gui/app/ProgramIcon.h"
#include "gui/app/Trace.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {
namespace {

enum { kOpenCommand = wxID_HIGHEST + 1, kCloseCommand, kAccountCommand, kStartAtLoginCommand };

// A page given while the window was in the tray shows when loaded, or after this at the latest.
constexpr int kShowAtLatestMilliseconds = 1000;
// The engine starts once the window's first frame is on the screen, or after this at the latest.
constexpr int kEngineAtLatestMilliseconds = 300;
// A window back from the tray that did not paint by then gets its view back anyway.
constexpr int kViewBackAtLatestMilliseconds = 100;

constexpr const char* kNoBrowserMessage =
    TrNoop("Cannot start the built-in browser (WebKitGTK): Agendix cannot show its pages.");

wxString FileUrl(const std::string& path) {
    return wxFileName::FileNameToURL(wxFileName(ToWx(path)));
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TrayIcon::TrayIcon(MainWindow& window) : window_(window) {
    Bind(wxEVT_TASKBAR_LEFT_UP,
         [this](wxTaskBarIconEvent&) { window_.TrayMessage(TrayMouse::LeftUp); });
#ifdef __WXGTK__
    // GTK reports a finished left click on the icon only as a button press.
    Bind(wxEVT_TASKBAR_LEFT_DOWN,
         [this](wxTaskBarIconEvent&) { window_.TrayMessage(TrayMouse::LeftUp); });
#endif
    Bind(wxEVT_TASKBAR_LEFT_DCLICK,
         [this](wxTaskBarIconEvent&) { window_.TrayMessage(TrayMouse::Other); });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { window_.OnTrayOpen(); }, kOpenCommand);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { window_.OnTrayClose(); }, kCloseCommand);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            if (window_.OnAccountSettings) window_.OnAccountSettings();
        },
        kAccountCommand);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            if (window_.SetStartAtLogin) window_.SetStartAtLogin(event.IsChecked());
        },
        kStartAtLoginCommand);
}

wxMenu* TrayIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    menu->Append(kOpenCommand, ToWx(Tr("Open")));
    if (window_.OnAccountSettings) menu->Append(kAccountCommand, ToWx(Tr("Sync account...")));
    if (window_.IsStartAtLoginOn && window_.SetStartAtLogin) {
        menu->AppendCheckItem(kStartAtLoginCommand, ToWx(Tr(kStartAtLoginItem)));
        menu->Check(kStartAtLoginCommand, window_.IsStartAtLoginOn());
    }
    menu->AppendSeparator();
    menu->Append(kCloseCommand, ToWx(Tr("Quit")));
    return menu;
}

MainWindow::MainWindow(bool trayAvailable)
    : SkinnedFrameWindow(nullptr, " Agendix ",
                         wxSize(kInitialClientSize.width, kInitialClientSize.height),
                         wxMINIMIZE_BOX),
      browserBounds_(kInitialBrowserBounds.left, kInitialBrowserBounds.top,
                     kInitialBrowserBounds.width, kInitialBrowserBounds.height),
      trayAvailable_(trayAvailable) {
    SetIcons(ProgramIcons());
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    mover.Magnetic = true;
    mover.Resizable = false;
    mover.HelpHint = Tr("Credits");
    mover.OnFormClick = [this](MouseButton, ShiftState, int x, int y) {
        if (form_) form_->OnWindowClick(StatusRect().Contains(x, y));
    };
    mover.OnMinimize = [this] {
        if (form_) form_->OnMinimizeButton();
    };
    mover.OnHelp = [this] {
        if (form_) form_->OnHelpButton();
    };

    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnClose, this);
    showTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowNow(); });
    // Timers rather than queued calls: they run in every loop, a modal one or a test's too.
    pictureTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (loadCount_ == 0) picture_.ShowIfMatching(requestedPage_, browserBounds_);
    });
    liveTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (OnFirstPageLive) OnFirstPageLive();
    });
    engineTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { StartEngine(); });
    viewBackTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ViewBack(); });
    Painter().Painted = [this] {
        if (viewBackTimer_.IsRunning()) viewBackTimer_.StartOnce(1);
        if (painted_) return;
        painted_ = true;
        if (engineTimer_.IsRunning()) engineTimer_.StartOnce(1);
    };
    Centre(wxBOTH);
}

MainWindow::~MainWindow() {
    if (tray_) tray_->Destroy();
    // The view goes with the window's children, after this window's own parts.
    if (page_) {
        page_->Navigating = nullptr;
        page_->Loaded = nullptr;
    }
}

void MainWindow::OnInternalIdle() {
    SkinnedFrameWindow::OnInternalIdle();
    // The toolkit marks the window shown when the display reports the mapping of an earlier
    // show, even when it was hidden since; it stays in the tray.
    if (inTray_ && wxFrame::IsShown()) Hide();
}

void MainWindow::HideToTray() {
    inTray_ = true;
    Hide();
    Painter().PaintAhead();
}

bool MainWindow::OnScreen() const {
    return wxFrame::IsShown() && !IsIconized();
}

void MainWindow::AcceptDroppedFiles(std::function<void(const std::vector<std::string>&)> dropped) {
    filesDropped_ = std::move(dropped);
    SetDropTarget(new FileDropTarget(filesDropped_));
    if (page_) page_->Window()->SetDropTarget(new FileDropTarget(filesDropped_));
}

void MainWindow::CreateBrowser(const wxString& url) {
    std::string problem;
    page_ = MakePageView(this, browserBounds_, url, problem);
    if (!page_) {
        // Nothing can be shown without it: say so once and end.
        browserFailed_ = true;
        wxMessageBox(ToWx(std::string(Tr(kNoBrowserMessage)) + "\n\n" + problem), "Agendix",
                     wxOK | wxICON_ERROR);
        if (OnQuit) OnQuit();
        return;
    }
    picture_.KeepOnTop();
    if (filesDropped_) page_->Window()->SetDropTarget(new FileDropTarget(filesDropped_));
    page_->Navigating = [this](const std::string& url, bool user) {
        return OnNavigating(url, user ? Initiator::User : Initiator::Page);
    };
    page_->Loaded = [this](const std::string& url) { OnLoaded(url); };
}

void MainWindow::StartEngine() {
    engineTimer_.Stop();
    if (!page_ && !browserFailed_) CreateBrowser(ToWx(requestedUrl_));
}

void MainWindow::StartEngineWhenPainted() {
    if (page_ || browserFailed_ || engineTimer_.IsRunning()) return;
    // Starting the engine holds the event loop for a while: the window and the first page's
    // picture reach the screen before it. A window in the tray has nothing to show first.
    if (OnScreen() && !painted_)
        engineTimer_.StartOnce(kEngineAtLatestMilliseconds);
    else
        StartEngine();
}

bool MainWindow::OnNavigating(const std::string& url, Initiator initiator) {
    if (!form_) return false;
    if (url.find('$') != std::string::npos)
        TraceMark(initiator == Initiator::User ? "command" : "page command", url);
    bool cancel = false;
    form_->FollowLink(url, cancel, initiator);
    return cancel;
}

void MainWindow::OnLoaded(const std::string& url) {
    // A page the engine finished before the first one asked for is none of the program's pages.
    if (!pageRequested_ || (loadCount_ == 0 && url != requestedUrl_)) return;
    loadedUrl_ = url;
    if (loadedUrl_ == requestedUrl_) {
        loadPending_ = false;
        loadedPage_ = requestedPage_;
    }
    if (++loadCount_ == 1) {
        if (!page_->Window()->IsShown()) page_->Window()->Show();
        if (TraceEnabled()) {
            // Where the screen watchers of the tests and benchmarks look for the page.
            const wxRect area = page_->Window()->GetScreenRect();
            TraceMark("page area", FromWx(wxString::Format("%d %d %d %d", area.x, area.y,
                                                           area.width, area.height)));
        }
        picture_.LiveViewReady(*page_);
        liveTimer_.StartOnce(1);
    }
    if (showWhenLoaded_ && !loadPending_) ShowNow();
    if (!wxFrame::IsShown()) Painter().PaintAhead();
    TraceMark("loaded", loadedUrl_);
    if (loadedUrl_ == requestedUrl_) picture_.Capture(*page_, requestedPage_);
    if (OnPageLoaded) OnPageLoaded(loadedUrl_);
}

void MainWindow::OnClose(wxCloseEvent& event) {
    // The window stays until the program shuts down: closing it hides it to the tray or ends
    // the program, as the form decides.
    if (form_) form_->OnClose();
    if (event.CanVeto()) event.Veto();
}

void MainWindow::TrayMessage(TrayMouse mouse) {
    if (form_) form_->TrayMessage(mouse);
}

void MainWindow::OnTrayOpen() {
    if (form_) form_->OnTrayOpen();
}

void MainWindow::OnTrayClose() {
    if (form_) form_->OnTrayClose();
}

// The browser side.

void MainWindow::BrowserSideImpl::LoadFile(const std::string& path) {
    TraceMark("load", path);
    const wxString url = FileUrl(path);
    window_.requestedUrl_ = FromWx(url);
    window_.loadPending_ = true;
    window_.requestedPage_ = FileBytes(path);
    if (window_.loadCount_ == 0) {
        if (!window_.pageRequested_) {
            // The first page: its picture, when one is kept, is drawn once the page has its size.
            window_.pictureTimer_.StartOnce(1);
        } else {
            // Another page before the first is live: the picture would be of the wrong one.
            window_.picture_.Drop();
        }
    } else if (window_.picture_.Shown()) {
        // The picture shown on a return from the tray is of the page before this one.
        window_.picture_.Drop();
        if (window_.viewBackTimer_.IsRunning()) window_.ViewBack();
    }
    window_.pageRequested_ = true;
    if (window_.page_)
        window_.page_->LoadUrl(url);
    else
        window_.StartEngineWhenPainted();
}

bool MainWindow::BrowserSideImpl::CanPrint() {
    return window_.page_ != nullptr;
}

void MainWindow::BrowserSideImpl::Print(bool printBackgrounds) {
    if (window_.page_) window_.page_->Print(printBackgrounds);
}

void MainWindow::BrowserSideImpl::SetBounds(const Bounds& bounds) {
    window_.browserBounds_ = wxRect(bounds.left, bounds.top, bounds.width, bounds.height);
    if (window_.page_) window_.page_->Window()->SetSize(window_.browserBounds_);
}

// The window side.

void MainWindow::WindowSideImpl::SetClientSize(const ClientSize& size) {
    window_.wxFrame::SetClientSize(size.width, size.height);
}

ClientSize MainWindow::WindowSideImpl::WorkArea() {
    // The display the window is on, as the mover docks to it.
    const int index = wxDisplay::GetFromWindow(&window_);
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    return {area.GetWidth(), area.GetHeight()};
}

void MainWindow::WindowSideImpl::DockToTop() {
    window_.mover.DockedEdges = deTop;
    window_.mover.Redock();
}

void MainWindow::WindowSideImpl::Dock() {
    window_.mover.Redock();
}

void MainWindow::WindowSideImpl::ConfigureFrame(const MainFrameSettings& settings) {
    window_.SetBlink(settings.captionBlink);
    FrameButtonSet buttons = 0;
    if (settings.minimizeButton) buttons |= fbMinimize;
    if (settings.maximizeButton) buttons |= fbMaximize;
    if (settings.closeButton) buttons |= fbClose;
    if (settings.helpButton) buttons |= fbHelp;
    window_.SetFrameButtons(buttons);
    window_.SetAnimatedIcons(ProgramAnimations());
    window_.SetAnimated(settings.animated);
    wxFont plain = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    plain.SetWeight(wxFONTWEIGHT_NORMAL);
    plain.SetStyle(wxFONTSTYLE_NORMAL);
    plain.SetUnderlined(false);
    plain.SetStrikethrough(false);
    window_.SetStatusFont(plain);
    window_.Frame().SetStatusText(settings.statusText);
    window_.SetSkinFolder(settings.skinPath);
}

bool MainWindow::WindowSideImpl::IsShown() {
    return window_.OnScreen();
}

bool MainWindow::WindowSideImpl::IsMinimized() {
    return window_.IsIconized();
}

void MainWindow::WindowSideImpl::MinimizeToTray() {
    if (window_.trayAvailable_)
        window_.HideToTray();
    else
        window_.Iconize(true);
}

void MainWindow::WindowSideImpl::HideTaskbarEntry() {
    // Without a tray the taskbar entry is the only way back.
    if (window_.trayAvailable_) window_.HideToTray();
}

void MainWindow::WindowSideImpl::Restore() {
    window_.inTray_ = false;
    TraceMark("restore");
    if (!window_.wxFrame::IsShown() && window_.loadPending_ && window_.loadCount_ > 0 &&
        (window_.requestedPage_ != window_.loadedPage_ ||
         window_.requestedUrl_ != window_.loadedUrl_)) {
        // A different page made for the return is on its way: the window shows with it.
        window_.showWhenLoaded_ = true;
        window_.showTimer_.StartOnce(kShowAtLatestMilliseconds);
        return;
    }
    window_.ShowNow();
}

void MainWindow::ShowNow() {
    showWhenLoaded_ = false;
    showTimer_.Stop();
    if (inTray_) return;
    const bool back = !wxFrame::IsShown() || IsIconized();
    // Back from the tray the engine draws only after a round trip to its own process, and the
    // window's whole first paint waits for it. When the picture of the page was kept, the
    // window paints with the picture and without the view, which comes back right after.
    if (back && page_ && loadCount_ > 0 && !loadPending_ && loadedUrl_ == requestedUrl_ &&
        picture_.ShowIfMatching(loadedPage_, browserBounds_)) {
        page_->Window()->Hide();
        viewBackTimer_.StartOnce(kViewBackAtLatestMilliseconds);
    }
    if (!wxFrame::IsShown()) Show();
    if (IsIconized()) Iconize(false);
}

void MainWindow::ViewBack() {
    viewBackTimer_.Stop();
    if (!page_) return;
    page_->Window()->Show();
    picture_.LiveViewReady(*page_, PagePicture::Moment::Restore);
}

void MainWindow::WindowSideImpl::BringToFront() {
    window_.Raise();
    window_.SetFocus();
}

void MainWindow::WindowSideImpl::SetTrayIcon(bool show) {
    if (window_.useStatusNotifier_) {
        if (show && !window_.statusNotifier_) {
            window_.statusNotifier_ = std::make_unique<StatusNotifierTray>(
                [this] { window_.OnTrayOpen(); }, [this] { window_.OnTrayClose(); },
                [this] {
                    if (window_.OnAccountSettings) window_.OnAccountSettings();
                });
            window_.statusNotifier_->OfferStartAtLogin(window_.IsStartAtLoginOn,
                                                       window_.SetStartAtLogin);
        } else if (!show)
            window_.statusNotifier_.reset();
        return;
    }
    if (show && !window_.tray_) {
        window_.tray_ = new TrayIcon(window_);
        window_.tray_->SetIcon(ProgramIcon(), "Agendix");
    } else if (!show && window_.tray_) {
        window_.tray_->RemoveIcon();
        window_.tray_->Destroy();
        window_.tray_ = nullptr;
    }
}

void MainWindow::WindowSideImpl::Quit() {
    if (window_.OnQuit) window_.OnQuit();
}

bool MainWindow::WindowSideImpl::HasTray() {
    return window_.trayAvailable_ && window_.HasTrayIcon();
}

void MainWindow::WindowSideImpl::ShowDesktopNotice(const std::string& text) {
    if (window_.ShowDesktopNotice) window_.ShowDesktopNotice(text);
}

}  // namespace agendix
