#pragma once
// The program's icon: the window's and the tray's, the same picture the desktop file names.
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

namespace agendix {

// The icon's SVG text (share/icons/hicolor/scalable/apps/agendix.svg holds the same).
extern const char* const kProgramIconSvg;

wxBitmapBundle ProgramIcon();
// The icon at the sizes window managers and trays ask for.
wxIconBundle ProgramIcons();

}  // namespace agendix
