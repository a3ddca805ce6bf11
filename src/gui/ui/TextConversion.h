#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace agendix {

// The one conversion between the UTF-8 that stored files and forms hold and the strings of the
// windows. Valid UTF-8 is decoded; a byte that does not belong to a valid sequence (a text
// written in Latin-1 by an older program, or damaged) shows as its Latin-1 character, so that
// no text ever vanishes from a window and the same bytes show alike in every window.
wxString ToWx(std::string_view utf8);

// The text of a window as UTF-8.
std::string FromWx(const wxString& text);

}  // namespace agendix
