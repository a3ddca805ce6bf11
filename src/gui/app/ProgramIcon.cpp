/*
 * Holds the program's icon as SVG text and turns it into the two forms the toolkit takes: a
 * scalable bitmap bundle, and an icon bundle rendered at fixed sizes.
 */
#include "gui/app/ProgramIcon.h"

namespace agendix {

const char* const kProgramIconSvg = R"svg(
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="4" y="7" width="40" height="37" rx="6" fill="#ffffff" stroke="#2b4f9e" stroke-width="2"/>
  <path d="M5 19V13a5 5 0 0 1 5-5h28a5 5 0 0 1 5 5v6z" fill="#3e6fd0"/>
  <rect x="13" y="3" width="4" height="9" rx="2" fill="#1f2633"/>
  <rect x="31" y="3" width="4" height="9" rx="2" fill="#1f2633"/>
  <g fill="#c3cad6">
    <rect x="9" y="23" width="6" height="5" rx="1"/>
    <rect x="17" y="23" width="6" height="5" rx="1"/>
    <rect x="25" y="23" width="6" height="5" rx="1"/>
    <rect x="33" y="23" width="6" height="5" rx="1"/>
    <rect x="9" y="30" width="6" height="5" rx="1"/>
    <rect x="25" y="30" width="6" height="5" rx="1"/>
    <rect x="33" y="30" width="6" height="5" rx="1"/>
    <rect x="9" y="37" width="6" height="4" rx="1"/>
    <rect x="17" y="37" width="6" height="4" rx="1"/>
  </g>
  <rect x="16" y="29" width="8" height="7" rx="1.5" fill="#c24f5d"/>
</svg>
)svg";

wxBitmapBundle ProgramIcon() {
    // 48 by 48 is the bundle's default size and matches the SVG's own width, height and viewBox;
    // other sizes are rendered from the same text on request.
    return wxBitmapBundle::FromSVG(kProgramIconSvg, wxSize(48, 48));
}

wxIconBundle ProgramIcons() {
    const wxBitmapBundle bundle = ProgramIcon();
    wxIconBundle icons;
    // Each side is rendered from the SVG rather than scaled from one bitmap, so the icon bundle
    // holds seven icons, from 16 to 128 pixels square.
    for (int side : {16, 22, 24, 32, 48, 64, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(bundle.GetBitmap(wxSize(side, side)));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace agendix
