/*
 * Provides the out-of-line test helpers: a screen grab read straight from the X server, a fresh
 * temporary folder, and where to find the skin packages to copy into a program folder.
 */
#include "WxTestSupport.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace agendix::testing {

wxImage GrabScreen(const wxRect& area) {
    wxImage image(area.GetWidth(), area.GetHeight());
    // If no display can be opened, the result is a blank image of the area's size.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return image;
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.GetX(), area.GetY(),
                             area.GetWidth(), area.GetHeight(), AllPlanes, ZPixmap);
    if (shot) {
        for (int y = 0; y < area.GetHeight(); ++y)
            for (int x = 0; x < area.GetWidth(); ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                // Each channel is masked, then shifted down as if red sat in bits 16 to 23 and
                // green in 8 to 15.
                image.SetRGB(x, y, (pixel & shot->red_mask) >> 16, (pixel & shot->green_mask) >> 8,
                             pixel & shot->blue_mask);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

std::filesystem::path MakeTempFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place and creates the folder. A failure throws instead of
    // returning a path that does not exist.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::filesystem::path BuiltSkins() {
    // $AGENDIX_HOME is used only if it holds a skins folder.
    if (const char* home = std::getenv("AGENDIX_HOME");
        home && std::filesystem::is_directory(std::filesystem::path(home) / "skins"))
        return std::filesystem::path(home) / "skins";
    return std::filesystem::path(AGENDIX_BINARY_DIR) / "skins";
}

}  // namespace agendix::testing
