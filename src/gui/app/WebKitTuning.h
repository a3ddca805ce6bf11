#pragma once
// Settings of the web view's engine that the toolkit does not reach. The engine (WebKitGTK) is
// loaded with the toolkit's web view; its functions are looked up at run time, so the build needs
// no engine headers, and a missing function only leaves the engine's default in place.
#include <wx/webview.h>

namespace agendix {

// Before the first web view: no GPU compositing, a cache sized for local documents.
void PrepareWebKit();
// After the first page was loaded: the engine's processes run.
void WebKitStarted();
// A new web view: no back-forward page cache (the pages are regenerated anyway).
void TuneWebView(wxWebView& view);
// window.open in any frame of the view follows its address in place: the engine ends the whole
// program when a click asks it for a new window, and the program shows one page at a time.
void FollowNewWindowsInPlace(wxWebView& view);
// Whether printing includes background colours and images.
void SetPrintBackgrounds(wxWebView& view, bool on);

}  // namespace agendix
