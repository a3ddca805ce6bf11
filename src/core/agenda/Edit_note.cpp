#include "agenda/Edit_note.h"

#include "agenda/DayNotes.h"
#include "agenda/Edit_event_form.h"
#include "agenda/MemoText.h"
#include "archive/FArchive.h"

namespace agendix {

MemoEditorForm::MemoEditorForm(const std::string& appDir, MemoEditorView& view,
                               MexDialogView& dialog)
    : dayDir_(appDir + "day/"), view_(view), dialog_(dialog) {}

bool MemoEditorForm::EditDayNotes(const EventRef& ref) {
    // The ref comes from a link: only a real day key may name a file.
    const std::string key = EventRefDayKey(ref);
    if (!IsDayKey(key)) return false;
    const std::string path = DayArchivePath(dayDir_, key);
    try {
        Memo1 = StoredTextToMemo(ReadDayNotes(path));
    } catch (const EFAError& error) {
        // An empty memo over notes that could not be read would replace them on OK.
        dialog_.MexDialog(DayReadErrorText(key, error.what()));
        return false;
    }
    for (;;) {
        if (view_.ShowModal(*this) != kModalOk) return true;
        try {
            WriteDayNotes(path, MemoToStoredText(Memo1));
            return true;
        } catch (const EFAError& error) {
            // The text stays in the dialog, shown again.
            dialog_.MexDialog(DayWriteErrorText(key, error.what()));
        }
    }
}

bool MemoEditorForm::DeleteDayNotes(const EventRef& ref) {
    const std::string key = EventRefDayKey(ref);
    if (!IsDayKey(key)) return false;
    try {
        return RemoveDayNotes(DayArchivePath(dayDir_, key));
    } catch (const EFAError& error) {
        dialog_.MexDialog(DayWriteErrorText(key, error.what()));
        return false;
    }
}

}  // namespace agendix
