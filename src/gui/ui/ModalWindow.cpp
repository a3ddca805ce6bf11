/*
 * Shared endings for modal windows: FinishModal ends a modal run or, when none runs, keeps the
 * code. CancelOnEscapeAndClose routes Escape and close requests through FinishModal.
 */
#include "gui/ui/ModalWindow.h"

namespace agendix {

void FinishModal(wxDialog& window, int result) {
    if (window.IsModal())
        window.EndModal(result);
    else
        window.SetReturnCode(result);
}

void CancelOnEscapeAndClose(wxDialog& window, int cancelResult) {
    window.Bind(wxEVT_CLOSE_WINDOW, [&window, cancelResult](wxCloseEvent& event) {
        if (window.IsModal())
            FinishModal(window, cancelResult);
        else
            event.Skip();
    });
    window.Bind(wxEVT_CHAR_HOOK, [&window, cancelResult](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            FinishModal(window, cancelResult);
        else
            event.Skip();
    });
}

}  // namespace agendix
