#pragma once
// The main window: the skinned frame with its mover, the embedded browser and the tray icon. It
// draws and forwards; every decision is the main form's (app/Main.h), which it serves as browser
// and window view.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/taskbar.h>
#include <wx/timer.h>

#include "core/app/MainForm.h"
#include "core/app/MainViews.h"
#include "gui/app/PagePicture.h"
#include "gui/app/StatusNotifierTray.h"
#include "gui/app/WebViewTooltip.h"
#include "gui/ui/MoverBinding.h"
#include "gui/ui/SkinnedWindow.h"
#include "gui/web/PageView.h"

namespace agendix {

class MainWindow;

// The tray icon: a left-button release shows or hides the program; its menu offers "Apri" and
// "Chiudi".
class TrayIcon final : public wxTaskBarIcon {
  public:
    explicit TrayIcon(MainWindow& window);

  protected:
    wxMenu* CreatePopupMenu() override;

  private:
    MainWindow& window_;
};

class MainWindow final : public SkinnedFrameWindow {
  public:
    // trayAvailable: the desktop shows tray icons; without one, minimising keeps the taskbar entry
    // so that the window can still be brought back.
    explicit MainWindow(bool trayAvailable);
    ~MainWindow() override;

    // The form whose handlers the window's events run (not owned); nullptr detaches it.
    void Attach(MainForm* form) { form_ = form; }
    MainForm* Form() const { return form_; }

    // What the form sees of this window.
    BrowserView& BrowserSide() { return browserSide_; }
    MainWindowView& WindowSide() { return windowSide_; }

    // Called when the program is to end (the form's close, "Chiudi"); leaves the event loop.
    std::function<void()> OnQuit;
    // Shows a desktop notification of the program (the window is closed to the tray).
    std::function<void(const std::string& text)> ShowDesktopNotice;
    // The tray menu's "Sync account..." (no item while unset at the tray's creation).
    std::function<void()> OnAccountSettings;
    // Called whenever the browser finished loading a page, with the page's url.
    std::function<void(const std::string& url)> OnPageLoaded;
    // Called once, after the first page is live on the screen (from the event loop).
    std::function<void()> OnFirstPageLive;
    // The tray menus' "Start at login" check item: whether it is on, and its switch. Without
    // them the item is not offered.
    std::function<bool()> IsStartAtLoginOn;
    std::function<void(bool on)> SetStartAtLogin;
    // Files dropped on the window or its browser go to dropped, called during the drop (so it is
    // not to ask the user anything there and then).
    void AcceptDroppedFiles(std::function<void(const std::vector<std::string>&)> dropped);

    // The browser; nullptr until the first page was given and the window first painted.
    wxWebView* Browser() const { return page_ ? page_->WebView() : nullptr; }
    PageView* Page() const { return page_; }
    // The program folder, whose current/ keeps the picture of the first page.
    void SetProgramFolder(const std::string& appDir) { picture_.SetProgramFolder(appDir); }
    // The picture drawn in the browser's place until the first page is live.
    const PagePicture& Picture() const { return picture_; }
    MoverBinding mover{this};

    // The url of the page loaded last, as the browser reports it.
    const std::string& LoadedUrl() const { return loadedUrl_; }
    // How many pages the browser finished loading.
    int LoadCount() const { return loadCount_; }
    bool HasTrayIcon() const { return tray_ != nullptr || statusNotifier_ != nullptr; }
    // The tray icon is a StatusNotifierItem rather than an X11 tray icon (before it is shown).
    void UseStatusNotifier(bool use) { useStatusNotifier_ = use; }
    bool HasStatusNotifier() const { return statusNotifier_ != nullptr; }
    bool TrayAvailable() const { return trayAvailable_; }
    // On the screen: shown and not minimised.
    bool OnScreen() const;

    // The browser keeps the place the page controller gives it, instead of filling the window as
    // a frame's only child would.
    bool Layout() override { return true; }
    void OnInternalIdle() override;

    // Tray icon and its menu.
    void TrayMessage(TrayMouse mouse);
    void OnTrayOpen();
    void OnTrayClose();

  private:
    class BrowserSideImpl final : public BrowserView {
      public:
        explicit BrowserSideImpl(MainWindow& window) : window_(window) {}
        void LoadFile(const std::string& path) override;
        bool CanPrint() override;
        void Print(bool printBackgrounds) override;
        void SetBounds(const Bounds& bounds) override;

      private:
        MainWindow& window_;
    };

    class WindowSideImpl final : public MainWindowView {
      public:
        explicit WindowSideImpl(MainWindow& window) : window_(window) {}
        void SetClientSize(const ClientSize& size) override;
        ClientSize WorkArea() override;
        void DockToTop() override;
        void Dock() override;
        void ConfigureFrame(const MainFrameSettings& settings) override;
        bool IsShown() override;
        bool IsMinimized() override;
        void MinimizeToTray() override;
        void HideTaskbarEntry() override;
        void Restore() override;
        void BringToFront() override;
        void SetTrayIcon(bool show) override;
        void Quit() override;
        bool HasTray() override;
        void ShowDesktopNotice(const std::string& text) override;

      private:
        MainWindow& window_;
    };

    void CreateBrowser(const wxString& url);
    // Creates the browser with the page requested last.
    void StartEngine();
    void StartEngineWhenPainted();
    // The form's navigation handler; true when the navigation is cancelled.
    bool OnNavigating(const std::string& url, Initiator initiator);
    void OnLoaded(const std::string& url);
    void OnClose(wxCloseEvent& event);
    void HideToTray();

    MainForm* form_ = nullptr;
    BrowserSideImpl browserSide_{*this};
    WindowSideImpl windowSide_{*this};
    PageView* page_ = nullptr;  // made with the first page; the toolkit owns it with its window
    std::function<void(const std::vector<std::string>&)> filesDropped_;
    bool browserFailed_ = false;
    wxRect browserBounds_;
    TrayIcon* tray_ = nullptr;  // deleted the toolkit's way, after its pending events
    bool useStatusNotifier_ = false;
    std::unique_ptr<StatusNotifierTray> statusNotifier_;
    bool trayAvailable_;
    bool inTray_ = false;  // hidden to the tray, until brought back
    std::string loadedUrl_;
    int loadCount_ = 0;
    bool loadPending_ = false;     // a page was given and has not finished loading
    bool showWhenLoaded_ = false;  // back from the tray: shown once that page is there
    wxTimer showTimer_;            // or after this, should the page never finish
    wxTimer pictureTimer_;         // the first page's picture, once the page has its size
    wxTimer liveTimer_;            // OnFirstPageLive, out of the load handler
    wxTimer engineTimer_;          // the engine's start, once the window first painted
    bool painted_ = false;
    // Back from the tray with the page's picture: the view waits for the window's first paint.
    wxTimer viewBackTimer_;
    void ViewBack();
    void ShowNow();
    bool pageRequested_ = false;  // LoadFile was called: the engine's blank start page is over
    std::string requestedUrl_;    // the page file given last, with its bytes as given
    std::string requestedPage_;
    std::string loadedPage_;  // the bytes of the page file the browser shows
    PagePicture picture_{*this};
    // A page's tooltip goes when a modal window opens over the page.
    WebViewTooltipHider tooltipHider_{[this] { return page_ ? page_->NativeWidget() : nullptr; }};
};

}  // namespace agendix
