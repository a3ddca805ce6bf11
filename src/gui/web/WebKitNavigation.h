#pragma once
// The browser's navigation decisions, taken where WebKit makes them: its policy decision tells a
// navigation the user started (a click or a key) from one that a page script or the program
// started, which the toolkit's navigating event does not.
#include <functional>
#include <string>

#include <wx/webview.h>

namespace agendix {

// Returns true to let the view load url.
using NavigationDecider = std::function<bool(const std::string& url, bool userStarted)>;

// Every navigation of the view comes to decide, those aimed at a new window too (a new window is
// never opened: what decide lets through loads in the view itself). The toolkit's own decision
// handler is set aside, so its navigating and new-window events no longer come. False when the
// engine's functions cannot be found; then nothing changed.
bool DecideNavigations(wxWebView& view, NavigationDecider decide);

}  // namespace agendix
