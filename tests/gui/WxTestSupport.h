#pragma once
// Helpers of the GUI tests: pumping the event loop, reading pixels off the screen, and the folders
// a program under test runs on.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace agendix::testing {

// Handles pending events for about the given time.
inline void Pump(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

// Pumps until done() holds or the time runs out; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < end) Pump(10);
    return done();
}

// What the X server shows in that part of the screen, read afresh on a connection of its own (the
// toolkit's screen context may hand back an image it read earlier).
wxImage GrabScreen(const wxRect& area);

// What the screen shows of the window's client area.
inline wxImage GrabClientArea(wxWindow* window) {
    return GrabScreen(wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()));
}

// A new empty folder in the system's temporary folder, named stem and six random characters.
std::filesystem::path MakeTempFolder(const std::string& stem);

// The skin packages of a program folder: those of $AGENDIX_HOME (set by the test runner), else
// the build's own.
std::filesystem::path BuiltSkins();

}  // namespace agendix::testing
