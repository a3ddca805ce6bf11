#include "app/MainWindow.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "app/Main_pages.h"
#include "app/ProgramIcon.h"
#include "app/Trace.h"
#include "app/WebKitNavigation.h"
#include "app/WebKitTuning.h"
#include "ui/TextConversion.h"
#include "ui/imganimations.h"

namespace agendix {
namespace {

enum { kOpenCommand = wxID_HIGHEST + 1, kCloseCommand };

constexpr const char* kNoBrowserMessage =
    "Impossibile avviare il browser interno (WebKitGTK): Agendix non può mostrare le pagine.";

wxString FileUrl(const std::string& path) {
    return wxFileName::FileNameToURL(wxFileName(ToWx(path)));
}

}  // namespace

TTrayIcon::TTrayIcon(TMain_window& window) : window_(window) {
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
        wxEVT_MENU, [this](wxCommandEvent&) { window_.Open1Click(); }, kOpenCommand);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { window_.Chiudi1Click(); }, kCloseCommand);
}

wxMenu* TTrayIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    menu->Append(kOpenCommand, "Apri");
    menu->AppendSeparator();
    menu->Append(kCloseCommand, "Chiudi");
    return menu;
}

TMain_window::TMain_window(bool trayAvailable)
    : TIform(nullptr, " Agendix ", wxSize(kInitialClientSize.width, kInitialClientSize.height),
             wxMINIMIZE_BOX),
      browserBounds_(kInitialBrowserBounds.left, kInitialBrowserBounds.top,
                     kInitialBrowserBounds.width, kInitialBrowserBounds.height),
      trayAvailable_(trayAvailable) {
    SetIcons(ProgramIcons());
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    move1.Calamita = true;
    move1.Ridimensionabile = false;
    move1.Helphint = "Credits";
    move1.OnFormClick = [this](TMouseButton, TShiftState, int x, int y) {
        if (form_) form_->move1formclick(StatusRect().Contains(x, y));
    };
    move1.OnMinimize = [this] {
        if (form_) form_->move1Minimize();
    };
    move1.OnHelp = [this] {
        if (form_) form_->move1Help();
    };

    Bind(wxEVT_CLOSE_WINDOW, &TMain_window::FormClose, this);
    Centre(wxBOTH);
}

TMain_window::~TMain_window() {
    if (tray_) tray_->Destroy();
}

void TMain_window::OnInternalIdle() {
    TIform::OnInternalIdle();
    // The toolkit marks the window shown when the display reports the mapping of an earlier
    // show, even when it was hidden since; it stays in the tray.
    if (inTray_ && wxFrame::IsShown()) Hide();
}

void TMain_window::HideToTray() {
    inTray_ = true;
    Hide();
}

bool TMain_window::OnScreen() const {
    return wxFrame::IsShown() && !IsIconized();
}

void TMain_window::CreateBrowser(const wxString& url) {
    PrepareWebKit();
    browser_ = wxWebView::New(this, wxID_ANY, url, browserBounds_.GetPosition(),
                              browserBounds_.GetSize(), wxWebViewBackendDefault, wxBORDER_NONE);
    if (!browser_) {
        // Nothing can be shown without it: say so once and end.
        browserFailed_ = true;
        wxMessageBox(ToWx(kNoBrowserMessage), "Agendix", wxOK | wxICON_ERROR);
        if (OnQuit) OnQuit();
        return;
    }
    TuneWebView(*browser_);
    FollowNewWindowsInPlace(*browser_);
    browser_->EnableContextMenu(false);
    browser_->EnableHistory(false);
    // Only the engine's own decision tells the user's click from a page script's navigation.
    const bool decided = DecideNavigations(*browser_, [this](const std::string& url, bool user) {
        return !WebBrowser1BeforeNavigate2(url, user ? Initiator::User : Initiator::Page);
    });
    if (!decided) {
        // An engine without it: every navigation counts as the page's own.
        browser_->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) {
            if (WebBrowser1BeforeNavigate2(FromWx(event.GetURL()), Initiator::Page)) event.Veto();
        });
        browser_->Bind(wxEVT_WEBVIEW_NEWWINDOW, &TMain_window::WebBrowser1NewWindow, this);
    }
    browser_->Bind(wxEVT_WEBVIEW_LOADED, &TMain_window::WebBrowser1DocumentComplete, this);
}

bool TMain_window::WebBrowser1BeforeNavigate2(const std::string& url, Initiator initiator) {
    if (!form_) return false;
    if (url.find('$') != std::string::npos)
        TraceMark(initiator == Initiator::User ? "command" : "page command", url);
    bool cancel = false;
    form_->WebBrowser1BeforeNavigate2(url, cancel, initiator);
    return cancel;
}

void TMain_window::WebBrowser1NewWindow(wxWebViewEvent& event) {
    // A link meant for another window is followed here, through the navigation handler.
    if (browser_ && !event.GetURL().empty()) browser_->LoadURL(event.GetURL());
}

void TMain_window::WebBrowser1DocumentComplete(wxWebViewEvent& event) {
    loadedUrl_ = FromWx(event.GetURL());
    if (++loadCount_ == 1) WebKitStarted();
    TraceMark("loaded", loadedUrl_);
    if (OnPageLoaded) OnPageLoaded(loadedUrl_);
}

void TMain_window::FormClose(wxCloseEvent& event) {
    // The window stays until the program shuts down; closing it only ends the program.
    if (form_) form_->FormClose();
    if (event.CanVeto()) event.Veto();
}

void TMain_window::TrayMessage(TrayMouse mouse) {
    if (form_) form_->TrayMessage(mouse);
}

void TMain_window::Open1Click() {
    if (form_) form_->Open1Click();
}

void TMain_window::Chiudi1Click() {
    if (form_) form_->Chiudi1Click();
}

// The browser side.

void TMain_window::BrowserSideImpl::LoadFile(const std::string& path) {
    TraceMark("load", path);
    const wxString url = FileUrl(path);
    if (!window_.browser_) {
        if (!window_.browserFailed_) window_.CreateBrowser(url);
    } else
        window_.browser_->LoadURL(url);
}

bool TMain_window::BrowserSideImpl::CanPrint() {
    return window_.browser_ != nullptr;
}

void TMain_window::BrowserSideImpl::Print(bool printBackgrounds) {
    if (!window_.browser_) return;
    SetPrintBackgrounds(*window_.browser_, printBackgrounds);
    window_.browser_->Print();
}

void TMain_window::BrowserSideImpl::SetBounds(const Bounds& bounds) {
    window_.browserBounds_ = wxRect(bounds.left, bounds.top, bounds.width, bounds.height);
    if (window_.browser_) window_.browser_->SetSize(window_.browserBounds_);
}

// The window side.

void TMain_window::WindowSideImpl::SetClientSize(const ClientSize& size) {
    window_.wxFrame::SetClientSize(size.width, size.height);
}

ClientSize TMain_window::WindowSideImpl::WorkArea() {
    // The display the window is on, as the mover docks to it.
    const int index = wxDisplay::GetFromWindow(&window_);
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    return {area.GetWidth(), area.GetHeight()};
}

void TMain_window::WindowSideImpl::DockToTop() {
    window_.move1.DockedEdges = deTop;
    window_.move1.Redock();
}

void TMain_window::WindowSideImpl::Dock() {
    window_.move1.Redock();
}

void TMain_window::WindowSideImpl::ConfigureFrame(const MainFrameSettings& settings) {
    window_.SetBlink(settings.captionBlink);
    TFrameButtons buttons = 0;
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
    window_.SetStatustext(settings.statusText);
    window_.SetSkinpath(settings.skinPath);
}

bool TMain_window::WindowSideImpl::IsShown() {
    return window_.OnScreen();
}

bool TMain_window::WindowSideImpl::IsMinimized() {
    return window_.IsIconized();
}

void TMain_window::WindowSideImpl::MinimizeToTray() {
    if (window_.trayAvailable_)
        window_.HideToTray();
    else
        window_.Iconize(true);
}

void TMain_window::WindowSideImpl::HideTaskbarEntry() {
    // Without a tray the taskbar entry is the only way back.
    if (window_.trayAvailable_) window_.HideToTray();
}

void TMain_window::WindowSideImpl::Restore() {
    window_.inTray_ = false;
    if (!window_.wxFrame::IsShown()) window_.Show();
    if (window_.IsIconized()) window_.Iconize(false);
}

void TMain_window::WindowSideImpl::BringToFront() {
    window_.Raise();
    window_.SetFocus();
}

void TMain_window::WindowSideImpl::SetTrayIcon(bool show) {
    if (show && !window_.tray_) {
        window_.tray_ = new TTrayIcon(window_);
        window_.tray_->SetIcon(ProgramIcon(), "Agendix");
    } else if (!show && window_.tray_) {
        window_.tray_->RemoveIcon();
        window_.tray_->Destroy();
        window_.tray_ = nullptr;
    }
}

void TMain_window::WindowSideImpl::Quit() {
    if (window_.OnQuit) window_.OnQuit();
}

}  // namespace agendix
