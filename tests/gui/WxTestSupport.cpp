#include "WxTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace agendix::testing {

wxImage GrabScreen(const wxRect& area) {
    wxImage image(area.GetWidth(), area.GetHeight());
    Display* display = XOpenDisplay(nullptr);
    if (!display) return image;
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.GetX(), area.GetY(),
                             area.GetWidth(), area.GetHeight(), AllPlanes, ZPixmap);
    if (shot) {
        for (int y = 0; y < area.GetHeight(); ++y)
            for (int x = 0; x < area.GetWidth(); ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (pixel & shot->red_mask) >> 16, (pixel & shot->green_mask) >> 8,
                             pixel & shot->blue_mask);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

}  // namespace agendix::testing
