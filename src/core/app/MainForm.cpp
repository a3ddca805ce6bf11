#include "core/app/MainForm.h"

#include <exception>

#include "core/app/AlwaysRunning.h"
#include "core/app/Startup.h"
#include "core/text/Translate.h"

namespace agendix {
namespace {

constexpr const char* kLinkErrorText = TrNoop("This link is not valid:");
constexpr const char* kPageErrorText =
    TrNoop("Cannot build the page: the skin's template is faulty.");
constexpr const char* kFailureText = TrNoop("The operation failed:");

}  // namespace

MainForm::MainForm(MainFormParts parts)
    : parts_(std::move(parts)),
      pages_(PageControllerParts{parts_.appDir, parts_.templates, parts_.pageFile,
                                 parts_.generators, parts_.browser, parts_.window, parts_.clock}),
      commands_(CommandDispatcherParts{parts_.appDir, pages_, parts_.dialog, parts_.messageBox,
                                       parts_.editors, parts_.shell, parts_.settings,
                                       parts_.browser, parts_.clock, parts_.regional}),
      hiddenOn_(parts_.clock.Now()) {}

void MainForm::ShowError(const std::string& text) {
    parts_.dialog.Ask(text, "", "");
}

void MainForm::ReportPageProblems(bool activation) {
    const std::string text = PageProblemsText(pages_.TakeProblems(), parts_.appDir);
    if (text.empty()) {
        if (activation) lastPageProblems_.clear();
        return;
    }
    if (activation && text == lastPageProblems_) return;
    lastPageProblems_ = text;
    ShowError(text);
}

template <typename Action>
void MainForm::Guarded(Action&& action) {
    try {
        action();
    } catch (const LinkError& error) {
        ShowError(std::string(Tr(kLinkErrorText)) + kLineBreak + error.what());
    } catch (const PageError& error) {
        ShowError(std::string(Tr(kPageErrorText)) + kLineBreak + error.what());
    } catch (const std::exception& error) {
        ShowError(std::string(Tr(kFailureText)) + kLineBreak + error.what());
    }
    ReportPageProblems(false);
}

void MainForm::OnCreate() {
    parts_.window.DockToTop();
    pages_.ClearLastPage();
    // Date texts are always dd, separator, mm, separator, yyyy (ShortDateText), whatever the
    // regional format; two-digit years read with a window of 50 years.
    dayDir_ = parts_.appDir + "day/";
}

void MainForm::Activated(Activation how) {
    if (how == Activation::FromOtherProgram) return;
    // Back from one of the program's own windows (an editor, a dialog, the credits) the user stays
    // on the page they were on; the command that opened the window shows it again when data
    // changed (ShowLastPage). Only the first show puts up the start page.
    Activate(how == Activation::FirstShow);
}

void MainForm::ConfigureFrame() {
    MainFrameSettings frame;
    frame.skinPath = parts_.appDir + "current/";
    parts_.window.ConfigureFrame(frame);
}

void MainForm::OnActivate() {
    Activate(true);
}

void MainForm::Activate(bool showStartPage) {
    ConfigureFrame();

    debugMode_ = false;
    if (IsSoleArgument(parts_.arguments, "/minimize")) HideToTray();
    if (IsSoleArgument(parts_.arguments, "/debug")) debugMode_ = true;

    if (showStartPage) ShowStartPage();
    ReportPageProblems(true);

    parts_.window.SetTrayIcon(true);
}

void MainForm::ShowStartPage() {
    std::string text;
    bool skinAtFault = false;
    try {
        pages_.ShowStartPage();
        lastStartPageError_.clear();
        startPageShown_ = true;
        return;
    } catch (const PageError& error) {
        text = std::string(Tr(kPageErrorText)) + kLineBreak + error.what();
        skinAtFault = true;
    } catch (const std::exception& error) {
        text = std::string(Tr(kFailureText)) + kLineBreak + error.what();
    }

    // A skin whose templates break before any page was shown would fail the same way at every
    // start: a bundled skin takes its place, and the message says so.
    std::string standIn;
    while (skinAtFault && !startPageShown_ && parts_.fallBackSkin && parts_.fallBackSkin(standIn)) {
        ConfigureFrame();  // the stand-in's frame pictures
        try {
            pages_.ShowStartPage();
            lastStartPageError_.clear();
            startPageShown_ = true;
            ShowError(text + kLineBreak + SkinStandInMessage(standIn));
            return;
        } catch (const PageError&) {
            // That one breaks too: the next.
        } catch (const std::exception&) {
            break;
        }
    }

    // Closing the message about a broken start page activates this window again; the same
    // message is not shown twice in a row, or the two would take turns for ever.
    if (text != lastStartPageError_) {
        lastStartPageError_ = text;
        ShowError(text);
    }
}

void MainForm::FollowLink(const std::string& url, bool& cancel, Initiator initiator) {
    bool handled = false;
    Guarded([&] {
        commands_.FollowLink(url, cancel, initiator);
        handled = true;
    });
    // A link that failed is not followed either.
    if (!handled) cancel = true;
}

void MainForm::AlertRequest(int day, int month, int year, const EventRef& eventRef) {
    Guarded([&] {
        PageSize size;
        pages_.ShowDayPage(day, month, year, size);
        pages_.FitWidth(size.Width);
        pages_.FitHeight(size.Height);
        if (parts_.editors.EditEvent(eventRef, true) == -1)
            pages_.ShowDayPage(day, month, year, size);
    });
}

void MainForm::InstanceMessage() {
    if (parts_.window.IsMinimized() || !parts_.window.IsShown())
        BringBack(false);
    else
        parts_.window.BringToFront();
}

void MainForm::ShowLastPageAgain() {
    Guarded([&] {
        PageSize size;
        pages_.ShowLastPage(size);
        pages_.FitWidth(size.Width);
        pages_.FitHeight(size.Height);
    });
}

void MainForm::ShowDebugMessage(const std::string& text) {
    if (!debugMode_) return;
    parts_.messageBox.ShowMessageBox(std::string(Tr("Debug message:")) + kLineBreak + text,
                                     MessageBoxIcon::Information);
}

void MainForm::TrayMessage(TrayMouse mouse) {
    if (mouse != TrayMouse::LeftUp) return;
    if (parts_.window.IsShown())
        HideToTray();
    else
        BringBack(false);
}

void MainForm::HideToTray() {
    hiddenOn_ = parts_.clock.Now();
    parts_.window.MinimizeToTray();
}

void MainForm::BringBack(bool startPageAsked) {
    // The page is given to the browser before the window shows, which shows it once loaded.
    switch (PageOnRestore(startPageAsked, hiddenOn_, parts_.clock.Now())) {
        case RestorePage::Start:
            ShowStartPage();
            break;
        case RestorePage::LastAgain:
            Guarded([&] {
                PageSize size;
                pages_.ShowLastPage(size);
                pages_.FitWidth(size.Width);
                pages_.FitHeight(size.Height);
            });
            break;
        case RestorePage::AsShown:
            break;
    }
    parts_.window.Restore();
    parts_.window.BringToFront();
}

void MainForm::OnMinimizeButton() {
    parts_.window.HideTaskbarEntry();
}

void MainForm::OnHelpButton() {
    parts_.editors.ShowCredits();
}

void MainForm::OnWindowClick(bool insideStatusRect) {
    if (insideStatusRect) Guarded([&] { pages_.ShowToday(); });
}

void MainForm::OnTrayOpen() {
    // "Apri" opens the program as a start does, on its start page.
    BringBack(true);
    ReportPageProblems(false);
}

void MainForm::OnTrayClose() {
    parts_.window.Quit();
}

void MainForm::OnClose() {
    // With a tray the program lives on there, reminders and all; without one closing ends it.
    if (!parts_.window.HasTray()) {
        parts_.window.Quit();
        return;
    }
    HideToTray();
    if (!ToldCloseKeepsRunning(parts_.settings)) {
        parts_.window.ShowDesktopNotice(Tr(kStillRunningNotice));
        SetToldCloseKeepsRunning(parts_.settings);
    }
}

void MainForm::OnDestroy() {
    parts_.window.SetTrayIcon(false);
}

}  // namespace agendix
