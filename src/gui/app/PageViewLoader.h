#pragma once
// Loads the web module (libagendix-web.so) on first use and makes page views with it.
#include <string>

#include "gui/web/PageView.h"

namespace agendix {

// The module's file name, looked for beside the executable (a build or portable folder), then
// in the installed library folder relative to it.
inline constexpr const char* kWebModuleName = "libagendix-web.so";

// Makes views with maker instead of loading the module (a program that links the module's code,
// as the tests do).
void UsePageViewMaker(PageViewMaker maker);

// A view showing url over bounds of parent; nullptr, with the reason in problem, when the module
// cannot be loaded or the engine does not start.
PageView* MakePageView(wxWindow* parent, const wxRect& bounds, const wxString& url,
                       std::string& problem);

}  // namespace agendix
