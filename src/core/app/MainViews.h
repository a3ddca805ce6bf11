#pragma once
// What the main window's rules need from the outside world: the browser, the window itself, the
// dialogs, the other windows and the page generators. The desktop program implements these with
// its windows; tests implement them with fakes that record the calls.
#include <string>
#include <vector>

#include "core/agenda/EventRecord.h"
#include "core/archive/Archive.h"
#include "core/pages/TemplateSet.h"
#include "core/platform/DateTime.h"
#include "core/ui/MessageDialogForm.h"

namespace agendix {

// Line break inside the texts handed to MessageDialogView and MessageBoxView.
inline constexpr const char* kLineBreak = "\n";

// A rectangle in the main window's client coordinates.
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct ClientSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// The embedded browser of the main window.
class BrowserView {
  public:
    virtual ~BrowserView() = default;
    // Loads a local file given by its absolute path. The load reaches the navigation handler like
    // any other navigation.
    virtual void LoadFile(const std::string& path) = 0;
    // Whether the browser can print the page it shows.
    virtual bool CanPrint() = 0;
    // Opens the print dialog for the page shown; printBackgrounds: print background colours and
    // images too.
    virtual void Print(bool printBackgrounds) = 0;
    // Places the browser inside the main window's client area.
    virtual void SetBounds(const Bounds& bounds) = 0;
};

// How the main window's skinned frame is set up on every activation.
struct MainFrameSettings {
    bool captionBlink = false;
    bool minimizeButton = true;
    bool closeButton = true;
    bool helpButton = true;
    bool maximizeButton = false;
    bool animated = true;           // the program's animated icon, animation running
    std::string statusText = "&S";  // live long date and time, status font without style
    std::string skinPath;           // folder of the frame bitmaps, ending in "/"
};

// The main window itself.
class MainWindowView {
  public:
    virtual ~MainWindowView() = default;
    virtual void SetClientSize(const ClientSize& size) = 0;
    // The size of the desktop's work area (the screen less its docked bars) the window is on;
    // zero in a direction the desktop does not tell.
    virtual ClientSize WorkArea() = 0;
    // Sets the mover's docking to the top edge of the work area and applies it.
    virtual void DockToTop() = 0;
    // Applies the mover's current docking again (after a size change).
    virtual void Dock() = 0;
    virtual void ConfigureFrame(const MainFrameSettings& settings) = 0;
    // Shown on the screen: neither minimised nor hidden in the tray.
    virtual bool IsShown() = 0;
    virtual bool IsMinimized() = 0;
    // Minimises the program and hides its taskbar entry; only the tray icon remains.
    virtual void MinimizeToTray() = 0;
    // The mover has minimised the program already; hide its taskbar entry as well.
    virtual void HideTaskbarEntry() = 0;
    // Restores the program from minimised or from the tray, taskbar entry included.
    virtual void Restore() = 0;
    // Brings the window in front of other programs' windows without keeping it on top, and gives
    // it the focus.
    virtual void BringToFront() = 0;
    // Adds (true) or removes (false) the tray icon; adding it twice changes nothing.
    virtual void SetTrayIcon(bool show) = 0;
    // Ends the program: leaves the event loop.
    virtual void Quit() = 0;
    // The program has a tray icon to be brought back from.
    virtual bool HasTray() { return false; }
    // Shows text in a desktop notification, where the desktop shows them.
    virtual void ShowDesktopNotice(const std::string& text) { (void)text; }
};

enum class MessageBoxIcon { None, Information, Error };

// The plain message box with one OK button; used before any skinned window exists, for the debug
// messages and for the program text of a start link. Without a display it writes to standard
// error.
class MessageBoxView {
  public:
    virtual ~MessageBoxView() = default;
    virtual void ShowMessageBox(const std::string& text, MessageBoxIcon icon) = 0;
};

// The operations of the program's other windows and stores that links start. Results as those
// windows define them: -1 means the data changed and the last view has to be made again.
class Editors {
  public:
    virtual ~Editors() = default;
    // Event editor: 1 stored, 2 cancelled, -1 aborted, 0 otherwise.
    virtual int NewEventForDate(DateTime date) = 0;
    // Event editor on one event; always -1.
    virtual int EditEvent(const EventRef& ref, bool fromAlert) = 0;
    // Removes every event of the day named by the ref's DayKey; a repeating event is skipped on
    // that day only. Returns 0.
    virtual int DeleteDayEvents(const EventRef& ref) = 0;
    // The question DeleteDayEvents is asked with, when the day's events call for their own (the
    // day holds occurrences of repeating events); empty: the plain one.
    virtual std::string ClearDayQuestion(const EventRef& ref) {
        (void)ref;
        return {};
    }
    // Note editor; true when the last view is to be made again.
    virtual bool EditDayNotes(const EventRef& ref) = 0;
    // True when the day had notes that were deleted.
    virtual bool DeleteDayNotes(const EventRef& ref) = 0;
    // Contact window: -1 when a contact was stored.
    virtual int NewContact() = 0;
    // Contact window on one contact: -1 when the contact changed or was deleted.
    virtual int EditContact(int number) = 0;
    // Skin manager, modal: -1 when another skin was made the current one.
    virtual int ShowSkinManager() = 0;
    // Credits window, modal.
    virtual void ShowCredits() = 0;
};

// The page generators, with the inputs each takes. Each appends its page to output and fills size
// from its template; a template that breaks a rule throws PageError.
class PageGenerators {
  public:
    virtual ~PageGenerators() = default;
    virtual void BuildMonthPage(int month, int year, const LineList& monthTemplate, PageSize& size,
                                LineList& output) = 0;
    virtual void BuildYearPage(int year, const LineList& yearTemplate, LineList& output,
                               PageSize& size) = 0;
    virtual void BuildWeekPage(int week, int year, const LineList& weekTemplate, PageSize& size,
                               const LineList& birthdayTemplate, const LineList& eventTemplate,
                               LineList& output) = 0;
    virtual void BuildDayPage(int day, int month, int year, PageSize& size,
                              const LineList& birthdayTemplate, const LineList& eventTemplate,
                              LineList& output, const LineList& dayTemplate) = 0;
    virtual void BuildAddressPage(const LineList& addressTemplate, const LineList& letterTemplate,
                                  const LineList& bodyTemplate, PageSize& size,
                                  LineList& output) = 0;
    // Week number of a date: week 1 begins on the first Monday of January.
    virtual int WeekNumber(DateTime date) = 0;
    // The files the pages built since the last call could not read (each left untouched, its
    // part of the page saying so); emptied by the call.
    virtual std::vector<UnreadableArchive> TakeUnreadableFiles() { return {}; }
};

// The skin operations that start-up runs, in this order.
class SkinSetup {
  public:
    virtual ~SkinSetup() = default;
    // True when the extra package "oem.oem" exists and passes the deep test.
    virtual bool TestOemPackage() = 0;
    // Creates missing folders and puts skin packages in place. On a fatal condition returns false
    // with the message to show; the program then ends.
    virtual bool ProvisionFolders(std::string& fatalMessage) = 0;
    // Loads the current skin into templates and unpacks its files; false when the skin needs a
    // newer program.
    virtual bool ActivateSkin(TemplateSet& templates) = 0;
};

}  // namespace agendix
