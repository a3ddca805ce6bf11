#include "gui/app/App.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <wx/init.h>

#include "core/app/DesktopSession.h"
#include "core/platform/AppDir.h"
#include "core/text/Translate.h"
#include "gui/app/MessageBoxes.h"
#include "gui/app/Trace.h"
#include "gui/ui/TextConversion.h"

namespace agendix {
namespace {

// Exit status when the program cannot show its windows at all.
constexpr int kNoDisplayStatus = 2;

}  // namespace

bool AgendixApp::OnInit() {
    // The command line is the program's own ("/minimize", "/debug"); the toolkit's parser is not
    // asked, so it cannot refuse them.
    ProgramOptions options;
    options.argv0 = argc > 0 ? FromWx(argv[0]) : std::string();
    for (int i = 1; i < argc; ++i) options.arguments.push_back(FromWx(argv[i]));
    // The launch measurements hide to the tray and come back on a display without one.
    if (TraceEnabled() && std::getenv("AGENDIX_TRACE_TRAY")) options.trayAvailable = true;
    program_ = std::make_unique<AgendixProgram>(std::move(options));
    running_ = program_->Start();
    return true;
}

int AgendixApp::OnRun() {
    if (!running_) return program_ ? program_->ExitStatus() : 1;
    return wxApp::OnRun();
}

int AgendixApp::OnExit() {
    program_.reset();
    return wxApp::OnExit();
}

int RunAgendix(int argc, char** argv) {
    TraceMark("main");
    const std::string localeFolder = FindLocaleFolder(ExecutableFolder(argc > 0 ? argv[0] : ""));
    SetUpTranslations(localeFolder);
    TraceMark("translations");
    // Under Wayland the skinned windows are placed and dragged through Xwayland.
    if (const auto backend = ForceGdkBackendForSession()) TraceMark("gdk-backend", *backend);
    wxApp::SetInstance(new AgendixApp);
    TraceMark("app");
    std::optional<ToolkitGlProbeOff> glProbeOff(std::in_place);
    if (!wxEntryStart(argc, argv)) {
        // No display: the start-up still tells what it finds wrong, on standard error.
        const std::string appDir = ResolveAppDir(argc > 0 ? argv[0] : "");
        PlainMessageBox toStandardError(false);
        ProgramSkinSetup skins(appDir);
        Startup(appDir, skins, toStandardError).Run();
        std::fprintf(stderr, "Agendix: no display to show the program's windows on\n");
        return kNoDisplayStatus;
    }
    glProbeOff.reset();
    TraceMark("toolkit");
    // The toolkit's start takes the whole locale from the environment again, numbers too.
    SetUpTranslations(localeFolder);
    int status = 1;
    if (wxTheApp->CallOnInit()) status = wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}

}  // namespace agendix
