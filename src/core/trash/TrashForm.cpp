/*
 * Drives the trash window. Fill reads TrashStore's listing into Rows and Message. OnRestore sends
 * the selected item through RestoreFromTrash into the calendar and contact bridge collections and
 * then refills the list. The view hears of each change through ListChanged, and AfterRestore runs
 * only after a successful restore.
 */
#include "core/trash/TrashForm.h"

#include <algorithm>
#include <utility>

#include "core/archive/Archive.h"
#include "core/interchange/Interchange.h"
#include "core/sync/BridgeCollections.h"
#include "core/trash/TrashRestore.h"
#include "core/trash/TrashStore.h"

namespace agendix {

TrashForm::TrashForm(std::string appDir) : appDir_(std::move(appDir)) {}

void TrashForm::Fill() {
    Rows.clear();
    Message.clear();
    try {
        std::vector<std::string> problems;
        // Only the first reported problem is shown; the listed items still fill the rows.
        for (const TrashItem& item : TrashStore(appDir_).List(&problems))
            Rows.push_back({item.id, DisplayTitle(item), FormatDeleted(item.deleted)});
        if (!problems.empty()) Message = problems.front();
    } catch (const ArchiveError& error) {
        Message = FormatText(Tr("The trash cannot be read: %s"), std::string(error.what()));
    }
    // The empty-list sentence appears only when no problem or error message is already set.
    if (Rows.empty() && Message.empty()) Message = Tr("Nothing was deleted in the last 30 days.");
    Selected = Rows.empty() ? -1 : 0;
    Changed();
}

void TrashForm::Select(int row) {
    Selected = row >= 0 && row < static_cast<int>(Rows.size()) ? row : -1;
}

bool TrashForm::OnRestore() {
    if (!CanRestore()) return false;
    // The id is copied because Fill below rebuilds Rows.
    const std::string id = Rows[Selected].id;
    RestoreResult result;
    try {
        // The same path a sync takes into the stores, so the item keeps its UID.
        Interchange stores(appDir_);
        CalendarBridgeCollection calendar(stores.Calendar());
        ContactBridgeCollection contacts(stores.Contacts());
        TrashStore trash(appDir_);
        result = RestoreFromTrash(trash, id, calendar, contacts);
    } catch (const ArchiveError& error) {
        result = {false, FormatText(Tr("The trash item %s could not be restored: %s"), id,
                                    std::string(error.what()))};
    }
    const int was = Selected;
    Fill();
    // Replaces Fill's message with what the restore reported.
    Message = result.message;
    // Keeps the selection near its old place: with row 2 chosen and two rows left, it becomes row
    // 1.
    if (!Rows.empty()) Selected = std::min(was, static_cast<int>(Rows.size()) - 1);
    Changed();
    if (result.ok && AfterRestore) AfterRestore();
    return result.ok;
}

void TrashForm::Changed() {
    if (view_) view_->ListChanged();
}

}  // namespace agendix
