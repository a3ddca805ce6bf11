#pragma once

#include <wx/dialog.h>

namespace agendix {

// Ends the modal run of window with result. A window shown without a modal run (as the tests
// drive it) keeps result as its return code.
void FinishModal(wxDialog& window, int result);

// Escape finishes window with cancelResult, and so does its close button while it runs modally;
// other keys pass on.
void CancelOnEscapeAndClose(wxDialog& window, int cancelResult);

}  // namespace agendix
