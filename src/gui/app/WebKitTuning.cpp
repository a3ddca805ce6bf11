#include "app/WebKitTuning.h"

#include <dlfcn.h>

#include <cstdlib>

namespace agendix {
namespace {

using GetDefaultContext = void* (*)();
using SetCacheModel = void (*)(void* context, int model);
using GetSettings = void* (*)(void* view);
using SetProperties = void (*)(void* object, const char* firstName, ...);
using GetContentManager = void* (*)(void* view);
using NewUserScript = void* (*)(const char* source, int frames, int time,
                                const char* const* allowList, const char* const* blockList);
using AddScript = void (*)(void* manager, void* script);
using UnrefScript = void (*)(void* script);

constexpr int kCacheModelDocumentViewer = 0;
constexpr int kInjectAllFrames = 0;        // WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
constexpr int kInjectAtDocumentStart = 0;  // WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START

// Fixed before any script of the page runs, and not to be put back by one.
constexpr const char* kOpenInPlace =
    "(function(){var follow=function(url){if(url!==undefined&&url!==null&&String(url)!=='')"
    "location.href=url;return null;};try{Object.defineProperty(window,'open',"
    "{value:follow,writable:false,configurable:false});}catch(e){}})();";

template <typename Function>
Function Lookup(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

// The engine's settings object of a web view, or nullptr.
void* SettingsOf(wxWebView& view) {
    const auto getSettings = Lookup<GetSettings>("webkit_web_view_get_settings");
    void* native = view.GetNativeBackend();
    return getSettings && native ? getSettings(native) : nullptr;
}

void SetBoolean(wxWebView& view, const char* property, bool on) {
    const auto set = Lookup<SetProperties>("g_object_set");
    if (void* settings = SettingsOf(view); settings && set)
        set(settings, property, on ? 1 : 0, static_cast<const char*>(nullptr));
}

constexpr const char* kNoCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
bool setNoCompositing = false;

}  // namespace

void PrepareWebKit() {
    // The pages are plain documents: drawn without GPU compositing they look the same, and the
    // web process takes some 60 MB less. The engine reads this when its processes start; a value
    // of the user's own stays.
    if (!std::getenv(kNoCompositing)) {
        setenv(kNoCompositing, "1", 1);
        setNoCompositing = true;
    }
    const auto context = Lookup<GetDefaultContext>("webkit_web_context_get_default");
    const auto setCacheModel = Lookup<SetCacheModel>("webkit_web_context_set_cache_model");
    if (context && setCacheModel) setCacheModel(context(), kCacheModelDocumentViewer);
}

void WebKitStarted() {
    // Programs that the pages start must not inherit the setting.
    if (setNoCompositing) unsetenv(kNoCompositing);
    setNoCompositing = false;
}

void TuneWebView(wxWebView& view) {
    SetBoolean(view, "enable-page-cache", false);
}

void FollowNewWindowsInPlace(wxWebView& view) {
    const auto manager = Lookup<GetContentManager>("webkit_web_view_get_user_content_manager");
    const auto newScript = Lookup<NewUserScript>("webkit_user_script_new");
    const auto add = Lookup<AddScript>("webkit_user_content_manager_add_script");
    const auto unref = Lookup<UnrefScript>("webkit_user_script_unref");
    void* native = view.GetNativeBackend();
    if (!manager || !newScript || !add || !unref || !native) return;
    void* script =
        newScript(kOpenInPlace, kInjectAllFrames, kInjectAtDocumentStart, nullptr, nullptr);
    if (!script) return;
    add(manager(native), script);
    unref(script);
}

void SetPrintBackgrounds(wxWebView& view, bool on) {
    SetBoolean(view, "print-backgrounds", on);
}

}  // namespace agendix

// The toolkit's web view always runs on the engine's default context, whose storage and caches go
// to the user's ~/.local/share/agendix and ~/.cache/agendix: a portable copy would leave them
// behind, and an installed one would mix them into its program folder. The pages are generated
// files that need no storage, so the program's default context keeps everything in memory. This
// definition takes the engine's place for the toolkit and the engine alike; an engine without
// ephemeral contexts keeps its own default.
extern "C" void* webkit_web_context_get_default() {
    static void* const context = [] {
        using NewContext = void* (*)();
        if (const auto ephemeral = agendix::Lookup<NewContext>("webkit_web_context_new_ephemeral"))
            if (void* made = ephemeral()) return made;
        const auto engine =
            reinterpret_cast<NewContext>(dlsym(RTLD_NEXT, "webkit_web_context_get_default"));
        return engine ? engine() : nullptr;
    }();
    return context;
}
