#pragma once
// Settings of the web view's engine (WebKitGTK) that the toolkit does not reach.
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
