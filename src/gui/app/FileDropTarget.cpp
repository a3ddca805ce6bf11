/*
 * Converts the names of dropped files to paths and hands them to the handler given at
 * construction.
 */
#include "gui/app/FileDropTarget.h"

#include "gui/ui/TextConversion.h"

namespace agendix {

bool FileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(FromWx(name));
    // An empty drop or a missing handler returns false, which refuses the drop.
    if (paths.empty() || !dropped_) return false;
    dropped_(paths);
    return true;
}

}  // namespace agendix
