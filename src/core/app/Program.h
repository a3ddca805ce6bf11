#pragma once
// Everything of the running program that is not a window, put together in start-up order: the
// desktop program makes one, runs StartUp and ClaimInstance, then creates its windows and the main
// form over them.
#include <memory>
#include <string>
#include <vector>

#include "addressbook/rbrica.h"
#include "agenda/Edit_event.h"
#include "app/Defaults.h"
#include "app/Main.h"
#include "app/Startup.h"
#include "platform/InstanceGuard.h"
#include "platform/Settings.h"
#include "platform/Shell.h"

namespace agendix {

class ProgramCore {
  public:
    // appDir ends in "/"; arguments: the command line without the program's name; messages: the
    // plain message box (error boxes of start-up, debug messages, the start link's text).
    ProgramCore(std::string appDir, std::vector<std::string> arguments, MessageBoxView& messages,
                std::string instanceFolder = InstanceFolder());

    // The per-user program folder gets the installed skin packages when it has none yet; then
    // the unit start-up. 0 when the program goes on, else its exit status (the message was shown).
    int StartUp();
    // True for the first copy. A later copy has asked the running one to come forward and ends
    // with status 0 without showing a window.
    bool ClaimInstance();

    // The main form over the windows' views; editors nullptr: the pending ones (deleting a day's
    // events works, the other windows say they are missing). Made once.
    TMain_form& CreateMainForm(BrowserView& browser, MainWindowView& window, MessageDialog& dialog,
                               Editors* editors = nullptr);
    TMain_form* MainForm() { return form_.get(); }

    // From a timer, or when Guard().ListenFd() is readable: answers handshakes and brings the main
    // window forward when a later copy asked for it.
    void PollInstance();

    const std::string& AppDir() const { return appDir_; }
    InstanceGuard& Guard() { return guard_; }
    TemplateSet& Templates() { return startup_.Templates(); }
    TEvent_editor& Days() { return days_; }
    TRubrica& AddressBook() { return addressBook_; }
    Settings& ProgramSettings() { return settings_; }
    const Tskin_info& ActiveSkinInfo() const { return skins_.ActiveSkinInfo(); }
    PageGenerators& Generators() { return generators_; }

  private:
    std::string appDir_;
    std::vector<std::string> arguments_;
    MessageBoxView& messages_;
    ProgramSkinSetup skins_;
    UnitStartup startup_;
    InstanceGuard guard_;
    TEvent_editor days_;
    TRubrica addressBook_;
    ProgramPageGenerators generators_;
    Settings settings_;
    XdgShell shell_;
    std::unique_ptr<PendingEditors> pendingEditors_;
    std::unique_ptr<TMain_form> form_;
};

// Copies the "*.agx" packages of installedSkins into appDir + "skins/" when appDir holds no skin
// package at all (neither in "skins/" nor as "current/current.agx"). Returns how many it copied.
int CopyInstalledSkins(const std::string& appDir, const std::string& installedSkins);

}  // namespace agendix
