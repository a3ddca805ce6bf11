#include "core/agenda/NoteEditorForm.h"

#include "core/agenda/DayNotes.h"
#include "core/agenda/EventEditorForm.h"
#include "core/agenda/NoteText.h"
#include "core/archive/Archive.h"

namespace agendix {

NoteEditorForm::NoteEditorForm(const std::string& appDir, NoteEditorView& view,
                               MessageDialogView& dialog)
    : dayDir_(appDir + "day/"), view_(view), dialog_(dialog) {}

bool NoteEditorForm::EditDayNotes(const EventRef& ref) {
    // The ref comes from a link: only a real day key may name a file.
    const std::string key = EventRefDayKey(ref);
    if (!IsDayKey(key)) return false;
    const std::string path = DayArchivePath(dayDir_, key);
    try {
        Text = StoredTextToNote(ReadDayNotes(path));
    } catch (const ArchiveError& error) {
        // An empty memo over notes that could not be read would replace them on OK.
        dialog_.Ask(DayReadErrorText(key, error.what()));
        return false;
    }
    for (;;) {
        if (view_.ShowModal(*this) != kModalOk) return true;
        try {
            WriteDayNotes(path, NoteToStoredText(Text));
            return true;
        } catch (const ArchiveError& error) {
            // The text stays in the dialog, shown again.
            dialog_.Ask(DayWriteErrorText(key, error.what()));
        }
    }
}

bool NoteEditorForm::DeleteDayNotes(const EventRef& ref) {
    const std::string key = EventRefDayKey(ref);
    if (!IsDayKey(key)) return false;
    try {
        return RemoveDayNotes(DayArchivePath(dayDir_, key));
    } catch (const ArchiveError& error) {
        dialog_.Ask(DayWriteErrorText(key, error.what()));
        return false;
    }
}

}  // namespace agendix
