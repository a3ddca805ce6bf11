#include "app/App.h"

#include <cstdio>

#include <wx/init.h>

#include "app/MessageBoxes.h"
#include "app/Trace.h"
#include "platform/AppDir.h"
#include "ui/TextConversion.h"

namespace agendix {
namespace {

// Exit status when the program cannot show its windows at all.
constexpr int kNoDisplayStatus = 2;

}  // namespace

bool TAgendixApp::OnInit() {
    // The command line is the program's own ("/minimize", "/debug"); the toolkit's parser is not
    // asked, so it cannot refuse them.
    ProgramOptions options;
    options.argv0 = argc > 0 ? FromWx(argv[0]) : std::string();
    for (int i = 1; i < argc; ++i) options.arguments.push_back(FromWx(argv[i]));
    program_ = std::make_unique<AgendixProgram>(std::move(options));
    running_ = program_->Start();
    return true;
}

int TAgendixApp::OnRun() {
    if (!running_) return program_ ? program_->ExitStatus() : 1;
    return wxApp::OnRun();
}

int TAgendixApp::OnExit() {
    program_.reset();
    return wxApp::OnExit();
}

int RunAgendix(int argc, char** argv) {
    TraceMark("main");
    wxApp::SetInstance(new TAgendixApp);
    if (!wxEntryStart(argc, argv)) {
        // No display: the start-up still tells what it finds wrong, on standard error.
        const std::string appDir = ResolveAppDir(argc > 0 ? argv[0] : "");
        PlainMessageBox toStandardError(false);
        ProgramSkinSetup skins(appDir);
        UnitStartup(appDir, skins, toStandardError).Run();
        std::fprintf(stderr, "Agendix: no display to show the program's windows on\n");
        return kNoDisplayStatus;
    }
    int status = 1;
    if (wxTheApp->CallOnInit()) status = wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}

}  // namespace agendix
