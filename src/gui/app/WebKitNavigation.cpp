#include "app/WebKitNavigation.h"
#include "ui/TextConversion.h"

#include <dlfcn.h>

#include <memory>

#include <wx/weakref.h>

namespace agendix {
namespace {

// The engine is reached through the symbols the web view's library brought in, as in
// WebKitTuning.cpp: no headers of it are needed to build.
using GetType = unsigned long (*)();
using SignalLookup = unsigned (*)(const char* name, unsigned long type);
using SignalConnectData = unsigned long (*)(void* instance, const char* signal, void* handler,
                                            void* data, void (*destroyData)(void*, void*),
                                            int flags);
using HandlersBlockMatched = unsigned (*)(void* instance, int mask, unsigned signal,
                                          unsigned detail, void* closure, void* func, void* data);
using GetAction = void* (*)(void* decision);
using GetRequest = void* (*)(void* action);
using GetUri = const char* (*)(void* request);
using IsUserGesture = int (*)(void* action);
using Decide = void (*)(void* decision);
using IdleAdd = unsigned (*)(int (*function)(void*), void* data);

// WebKitPolicyDecisionType
constexpr int kNavigationAction = 0;
constexpr int kNewWindowAction = 1;
// GSignalMatchType
constexpr int kMatchId = 1 << 0;
constexpr int kMatchData = 1 << 4;

template <typename Function>
Function Lookup(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

struct Engine {
    GetAction action = Lookup<GetAction>("webkit_navigation_policy_decision_get_navigation_action");
    GetRequest request = Lookup<GetRequest>("webkit_navigation_action_get_request");
    GetUri uri = Lookup<GetUri>("webkit_uri_request_get_uri");
    IsUserGesture userGesture = Lookup<IsUserGesture>("webkit_navigation_action_is_user_gesture");
    Decide use = Lookup<Decide>("webkit_policy_decision_use");
    Decide ignore = Lookup<Decide>("webkit_policy_decision_ignore");

    bool Complete() const { return action && request && uri && userGesture && use && ignore; }
};

struct Decision {
    Engine engine;
    wxWebView* view;
    NavigationDecider decide;
    IdleAdd idleAdd = Lookup<IdleAdd>("g_idle_add");
};

// A link meant for a new window, followed once the engine's decision is over.
struct LaterLink {
    wxWeakRef<wxWebView> view;
    NavigationDecider decide;
    std::string url;
    bool userStarted;
};

int FollowLater(void* data) {
    const std::unique_ptr<LaterLink> link(static_cast<LaterLink*>(data));
    if (link->view && link->decide(link->url, link->userStarted))
        link->view->LoadURL(ToWx(link->url));
    return 0;  // once
}

int OnDecidePolicy(void*, void* decision, int type, void* data) {
    if (type != kNavigationAction && type != kNewWindowAction) return 0;  // the engine's own way
    Decision& d = *static_cast<Decision*>(data);
    void* action = d.engine.action(decision);
    const char* uri = action ? d.engine.uri(d.engine.request(action)) : nullptr;
    if (!uri) {
        d.engine.ignore(decision);
        return 1;
    }
    const std::string url = uri;
    const bool userStarted = d.engine.userGesture(action) != 0;
    if (type == kNavigationAction) {
        if (d.decide(url, userStarted))
            d.engine.use(decision);
        else
            d.engine.ignore(decision);
        return 1;
    }
    // No new window opens; the link is followed here once the engine's callback is over, so that
    // a window the command opens does not run inside it. What may load is shown in this view.
    d.engine.ignore(decision);
    if (d.idleAdd) d.idleAdd(&FollowLater, new LaterLink{d.view, d.decide, url, userStarted});
    return 1;
}

void FreeDecision(void* data, void*) {
    delete static_cast<Decision*>(data);
}

}  // namespace

bool DecideNavigations(wxWebView& view, NavigationDecider decide) {
    void* native = view.GetNativeBackend();
    const auto viewType = Lookup<GetType>("webkit_web_view_get_type");
    const auto lookup = Lookup<SignalLookup>("g_signal_lookup");
    const auto connect = Lookup<SignalConnectData>("g_signal_connect_data");
    const auto block = Lookup<HandlersBlockMatched>("g_signal_handlers_block_matched");
    auto decision = std::make_unique<Decision>(Decision{Engine{}, &view, std::move(decide)});
    if (!native || !viewType || !lookup || !connect || !block || !decision->engine.Complete())
        return false;
    const unsigned signal = lookup("decide-policy", viewType());
    if (signal == 0) return false;
    // The toolkit's handler runs first and, once it vetoes, ends the decision: set aside, it
    // cannot act on a navigation before the user's part in it is known.
    block(native, kMatchId | kMatchData, signal, 0, nullptr, nullptr, &view);
    connect(native, "decide-policy", reinterpret_cast<void*>(&OnDecidePolicy), decision.release(),
            &FreeDecision, 0);
    return true;
}

}  // namespace agendix
