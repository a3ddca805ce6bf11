#pragma once
// Following a link of the page in the main window's browser as the user does: a real click of
// the mouse. (A script run through the browser's own interface counts as the user's doing in
// WebKit; a page script is only what the page itself runs.)
#include <string>

#include <wx/uiaction.h>
#include <wx/webview.h>

#include "WxTestSupport.h"

namespace agendix::testing {

// The text as a JavaScript string literal in single quotes.
inline std::string ScriptString(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// Lays a link over the whole page and clicks it with the mouse. target: the link's target
// attribute ("_blank" asks for a new window), none when empty.
inline void UserClicksLink(wxWebView* view, const std::string& href,
                           const std::string& target = "") {
    view->RunScript(
        "(function(){var a=document.getElementById('agendix-test-link');"
        "if(!a){a=document.createElement('a');a.id='agendix-test-link';"
        "document.body.appendChild(a);}"
        "a.style.cssText='position:fixed;left:0;top:0;width:100%;height:100%;display:block;"
        "z-index:2147483647';"
        "a.href=" +
        ScriptString(href) + ";" +
        (target.empty() ? "a.removeAttribute('target');"
                        : "a.target=" + ScriptString(target) + ";") +
        "})();");
    wxUIActionSimulator mouse;
    const wxSize size = view->GetClientSize();
    mouse.MouseMove(view->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
    Pump(50);
    mouse.MouseClick();
}

}  // namespace agendix::testing
