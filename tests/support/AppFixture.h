#pragma once
// A main form over a temporary program folder, wired to the recording fakes.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/AppFakes.h"

namespace agendix::testing {

// A main form over a temporary program folder with "current/" and nothing else, the clock at
// 2 January 2004, fakes everywhere.
class AppFixture : public ::testing::Test {
  protected:
    AppFixture()
        : appDir(MakeTempFolder()),
          pageFile(PageFilePath(appDir), false),
          settings(SettingsPath(appDir)),
          clock(EncodeDate(2004, 1, 2) + 0.5),
          browser(log, appDir),
          dialog(log, kSecondButton),
          messageBox(log),
          editors(log),
          generators(log),
          shell(log) {
        std::filesystem::create_directories(appDir + "current");
        for (const char* name : TemplateSet::kNames)
            *templates.ByName(name) = {std::string("T:") + name};
        form = std::make_unique<MainForm>(
            MainFormParts{appDir, arguments, templates, pageFile, generators, browser, window,
                          dialog, messageBox, editors, shell, settings, clock, regional});
    }
    ~AppFixture() override {
        form.reset();
        std::error_code ec;
        std::filesystem::remove_all(appDir, ec);
    }

    // Rebuilds the form with another command line.
    void UseArguments(std::vector<std::string> args) {
        arguments = std::move(args);
        form = std::make_unique<MainForm>(
            MainFormParts{appDir, arguments, templates, pageFile, generators, browser, window,
                          dialog, messageBox, editors, shell, settings, clock, regional});
    }

    // Rebuilds the form with a stand-in for a skin whose first page breaks.
    void UseFallBack(std::function<bool(std::string&)> fallBack) {
        MainFormParts parts{appDir, arguments,  templates, pageFile, generators, browser, window,
                            dialog, messageBox, editors,   shell,    settings,   clock,   regional};
        parts.fallBackSkin = std::move(fallBack);
        form = std::make_unique<MainForm>(std::move(parts));
    }

    // A navigation the user started (a click), or one of the page's own (a script).
    bool Navigate(const std::string& url, Initiator initiator = Initiator::User) {
        bool cancel = false;
        form->FollowLink(url, cancel, initiator);
        return cancel;
    }

    // A url as the web view delivers a link of the page file.
    std::string Link(const std::string& target) const {
        return "file://" + appDir + "current/" + target;
    }

    PageController& Pages() { return form->Pages(); }

    std::string appDir;
    std::vector<std::string> arguments;
    TemplateSet templates;
    PageFile pageFile;
    Settings settings;
    FixedClock clock;
    FixedRegionalSettings regional;
    Log log;
    FakeBrowser browser;
    FakeWindow window;
    RecordingDialog dialog;  // answers 2 (closed) once its script runs out
    FakeMessageBox messageBox;
    FakeEditors editors;
    FakeGenerators generators;
    FakeShell shell;
    std::unique_ptr<MainForm> form;
};

}  // namespace agendix::testing
