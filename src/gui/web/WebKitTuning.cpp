#include "gui/web/WebKitTuning.h"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "core/platform/EnvironmentDefault.h"

namespace agendix {
namespace {

// Fixed before any script of the page runs, and not to be put back by one.
constexpr const char* kOpenInPlace =
    "(function(){var follow=function(url){if(url!==undefined&&url!==null&&String(url)!=='')"
    "location.href=url;return null;};try{Object.defineProperty(window,'open',"
    "{value:follow,writable:false,configurable:false});}catch(e){}})();";

// The engine's settings object of a web view, or nullptr.
WebKitSettings* SettingsOf(wxWebView& view) {
    void* native = view.GetNativeBackend();
    return native ? webkit_web_view_get_settings(WEBKIT_WEB_VIEW(native)) : nullptr;
}

void SetBoolean(wxWebView& view, const char* property, bool on) {
    if (WebKitSettings* settings = SettingsOf(view))
        g_object_set(settings, property, on ? TRUE : FALSE, static_cast<const char*>(nullptr));
}

// Read by the engine when its first view and its processes start. Drawn without GPU compositing
// the pages look the same and the web process takes some 60 MB less; without the DMA-BUF renderer
// the program itself does not map the GPU's drivers (some 2 MB) for pages it draws in software.
std::optional<EnvironmentDefault> noCompositing;
std::optional<EnvironmentDefault> noDmabufRenderer;

}  // namespace

void PrepareWebKit() {
    noCompositing.emplace("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    noDmabufRenderer.emplace("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    if (WebKitWebContext* context = webkit_web_context_get_default())
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

void WebKitStarted() {
    // Programs that the pages start must not inherit the settings.
    noCompositing.reset();
    noDmabufRenderer.reset();
}

void TuneWebView(wxWebView& view) {
    SetBoolean(view, "enable-page-cache", false);
}

void FollowNewWindowsInPlace(wxWebView& view) {
    void* native = view.GetNativeBackend();
    if (!native) return;
    WebKitUserScript* script =
        webkit_user_script_new(kOpenInPlace, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(native)), script);
    webkit_user_script_unref(script);
}

void SetPrintBackgrounds(wxWebView& view, bool on) {
    SetBoolean(view, "print-backgrounds", on);
}

}  // namespace agendix

// The toolkit's web view always runs on the engine's default context, whose storage and caches go
// to the user's ~/.local/share/agendix and ~/.cache/agendix: a portable copy would leave them
// behind, and an installed one would mix them into its program folder. The pages are generated
// files that need no storage, so the program's default context keeps everything in memory. This
// definition takes the engine's place for the toolkit and the engine alike; should the engine not
// make an ephemeral context, its own default stays.
extern "C" WebKitWebContext* webkit_web_context_get_default(void) {
    static WebKitWebContext* const context = [] {
        if (WebKitWebContext* made = webkit_web_context_new_ephemeral()) return made;
        using GetDefault = WebKitWebContext* (*)();
        const auto engine =
            reinterpret_cast<GetDefault>(dlsym(RTLD_NEXT, "webkit_web_context_get_default"));
        return engine ? engine() : nullptr;
    }();
    return context;
}
