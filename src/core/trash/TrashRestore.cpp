/*
 * Restores one trashed item into the local calendar or address book and reports the outcome as one
 * sentence naming it. RestoreFromTrash looks the item up through the TrashStore and picks the
 * collection by the item's kind. It refuses an item without a UID, or one whose UID the collection
 * already holds, then writes the body under that UID and drops the entry from the trash. An
 * ArchiveError from the store becomes a refusal, except one raised by the drop alone.
 */
#include "core/trash/TrashRestore.h"

#include "core/archive/Archive.h"
#include "core/text/Translate.h"

namespace agendix {

namespace {

std::string Quoted(const TrashItem& item) {
    return "\"" + DisplayTitle(item) + "\"";
}

}  // namespace

RestoreResult RestoreFromTrash(TrashStore& trash, const std::string& id, LocalCollection& calendar,
                               LocalCollection& contacts) {
    try {
        const std::optional<TrashItem> item = trash.Find(id);
        if (!item) return {false, FormatText(Tr("There is no item %s in the trash."), id)};
        const bool event = item->kind == TrashKind::Event;
        LocalCollection& target = event ? calendar : contacts;
        // An item without a UID cannot be put under one, so it is refused before anything is
        // written.
        if (item->uid.empty())
            return {false, FormatText(Tr("%s cannot be restored: its content cannot be read."),
                                      Quoted(*item))};
        // Checking first keeps the restore from overwriting an item that is in the organiser
        // again.
        if (!target.Get(item->uid).empty())
            return {false,
                    FormatText(event ? Tr("%s is not restored: the calendar already holds it "
                                          "(an event with its UID).")
                                     : Tr("%s is not restored: the address book already holds it "
                                          "(a contact with its UID)."),
                               Quoted(*item))};
        const LocalWrite written = target.Put(item->uid, item->body);
        if (!written.ok)
            return {false,
                    FormatText(Tr("%s could not be restored: %s"), Quoted(*item), written.message)};
        // The body is already written here, so a failed drop still reports ok; the outer handler
        // would call a restore that happened a failure.
        try {
            trash.Drop(id);
        } catch (const ArchiveError& error) {
            return {true, FormatText(Tr("%s is restored, but stays in the trash: %s"),
                                     Quoted(*item), std::string(error.what()))};
        }
        return {true,
                FormatText(event ? Tr("Restored the event %s.") : Tr("Restored the contact %s."),
                           Quoted(*item))};
    } catch (const ArchiveError& error) {
        return {false, FormatText(Tr("The trash item %s could not be restored: %s"), id,
                                  std::string(error.what()))};
    }
}

}  // namespace agendix
