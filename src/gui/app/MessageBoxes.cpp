/*
 * Shows a text in the toolkit's modal message box with a matching icon, or, when there is no
 * display, writes it to standard error prefixed with "Agendix: ".
 */
#include "gui/app/MessageBoxes.h"
#include "gui/ui/TextConversion.h"

#include <cstdio>

#include <wx/msgdlg.h>

namespace agendix {

void PlainMessageBox::ShowMessageBox(const std::string& text, MessageBoxIcon icon) {
    // Without a display, the icon is ignored and the call returns at once.
    if (!hasDisplay_) {
        std::fprintf(stderr, "Agendix: %s\n", text.c_str());
        return;
    }
    long style = wxOK | wxCENTRE;
    switch (icon) {
        case MessageBoxIcon::None:
            style |= wxICON_NONE;
            break;
        case MessageBoxIcon::Information:
            style |= wxICON_INFORMATION;
            break;
        case MessageBoxIcon::Error:
            style |= wxICON_ERROR;
            break;
    }
    wxMessageBox(ToWx(text), "Agendix", style);
}

}  // namespace agendix
