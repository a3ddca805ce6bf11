#include "gui/web/WebKitNavigation.h"
#include "gui/ui/TextConversion.h"

#include <webkit2/webkit2.h>

#include <memory>

#include <wx/weakref.h>

namespace agendix {
namespace {

struct Decision {
    wxWebView* view;
    NavigationDecider decide;
};

// A link meant for a new window, followed once the engine's decision is over.
struct LaterLink {
    wxWeakRef<wxWebView> view;
    NavigationDecider decide;
    std::string url;
    bool userStarted;
};

gboolean FollowLater(gpointer data) {
    const std::unique_ptr<LaterLink> link(static_cast<LaterLink*>(data));
    if (link->view && link->decide(link->url, link->userStarted))
        link->view->LoadURL(ToWx(link->url));
    return G_SOURCE_REMOVE;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;  // the engine's own way
    Decision& d = *static_cast<Decision*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const std::string url = uri;
    const bool userStarted = webkit_navigation_action_is_user_gesture(action) != FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        if (d.decide(url, userStarted))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // No new window opens; the link is followed here once the engine's callback is over, so that
    // a window the command opens does not run inside it. What may load is shown in this view.
    webkit_policy_decision_ignore(decision);
    g_idle_add(&FollowLater, new LaterLink{d.view, d.decide, url, userStarted});
    return TRUE;
}

void FreeDecision(gpointer data, GClosure*) {
    delete static_cast<Decision*>(data);
}

}  // namespace

bool DecideNavigations(wxWebView& view, NavigationDecider decide) {
    void* native = view.GetNativeBackend();
    if (!native) return false;
    const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    if (signal == 0) return false;
    // The toolkit's handler runs first and, once it vetoes, ends the decision: set aside, it
    // cannot act on a navigation before the user's part in it is known.
    g_signal_handlers_block_matched(
        native, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), signal, 0,
        nullptr, nullptr, &view);
    g_signal_connect_data(native, "decide-policy", G_CALLBACK(&OnDecidePolicy),
                          new Decision{&view, std::move(decide)}, &FreeDecision,
                          static_cast<GConnectFlags>(0));
    return true;
}

}  // namespace agendix
