/*
 * Finds the function that makes page views. A maker set through UsePageViewMaker wins. Otherwise
 * the web module is opened from beside the executable, or else from the modules folder relative to
 * it. Its maker symbol is then kept for later calls. Each failure returns nullptr with the reason
 * in problem.
 */
#include "gui/app/PageViewLoader.h"

#include <dlfcn.h>

#include <filesystem>

#include "core/platform/AppDir.h"

namespace agendix {
namespace {

PageViewMaker linkedMaker = nullptr;

PageViewMaker LoadMaker(std::string& problem) {
    // Set only on success, so after a failed load each later call searches again.
    static PageViewMaker loaded = nullptr;
    if (loaded) return loaded;
    namespace fs = std::filesystem;
    const fs::path exeDir(ExecutableFolder());
    std::error_code ec;
    for (const fs::path& file :
         {exeDir / kWebModuleName,
          (exeDir / AGENDIX_MODULES_FROM_BIN / kWebModuleName).lexically_normal()}) {
        // A check that fails fills ec and counts as absent, so the next place is tried.
        if (!fs::is_regular_file(file, ec)) continue;
        // Kept for the program's life: the engine's threads and the toolkit's classes stay.
        void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A file that exists but will not open ends the search; the second place is not tried.
        if (!module) {
            const char* error = dlerror();
            problem = error ? error : file.string();
            return nullptr;
        }
        loaded = reinterpret_cast<PageViewMaker>(dlsym(module, kPageViewMakerName));
        if (!loaded) problem = file.string() + ": " + kPageViewMakerName + " is missing";
        return loaded;
    }
    problem = std::string(kWebModuleName) + " is not beside the program nor in " +
              (exeDir / AGENDIX_MODULES_FROM_BIN).lexically_normal().string();
    return nullptr;
}

}  // namespace

void UsePageViewMaker(PageViewMaker maker) {
    linkedMaker = maker;
}

PageView* MakePageView(wxWindow* parent, const wxRect& bounds, const wxString& url,
                       std::string& problem) {
    // Checked on every call, so a linked maker set after a load still takes over.
    const PageViewMaker maker = linkedMaker ? linkedMaker : LoadMaker(problem);
    if (!maker) return nullptr;
    PageView* view = maker(parent, bounds, url);
    if (!view) problem = "the web engine did not start";
    return view;
}

}  // namespace agendix
