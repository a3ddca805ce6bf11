/*
 * Decides when vanished linked items must wait for the user, and words the message shown while
 * they wait. DeletionsNeedConfirmation answers from the two counts alone. DeletionHoldMessage
 * picks one of six sentences by side, by kind and by whether the side emptied, then appends how to
 * confirm.
 */
#include "core/sync/DeletionGuard.h"

#include "core/sync/WebDav.h"
#include "core/text/Translate.h"

namespace agendix {

bool DeletionsNeedConfirmation(int linked, int gone) {
    // With nothing linked or nothing gone there is never a hold; this includes negative counts.
    if (linked <= 0 || gone <= 0) return false;
    // An emptied side holds at any size, so linked 1 and gone 1 gives true.
    if (gone >= linked) return true;
    // The share rule needs more than kShareRuleFloor linked and strictly more than half gone.
    // Linked 10 with gone 5 gives 10 > 10, false; gone 6 gives 12 > 10, true. Linked 4 with gone 3
    // is false because of the floor.
    return linked > kShareRuleFloor && gone * 2 > linked;
}

std::string DeletionHoldMessage(EmptiedSide side, CollectionKind kind, const std::string& name,
                                const std::string& collectionUrl, int linked, int gone) {
    // Without a display name, the collection is shown by ComparablePath of its address.
    const std::string shown = name.empty() ? ComparablePath(collectionUrl) : name;
    const bool calendar = kind == CollectionKind::Calendar;
    std::string what;
    // This is the same test as the emptied-side rule, so the "now empty" wording appears exactly
    // when every linked item is gone.
    if (gone >= linked) {
        if (side == EmptiedSide::Server)
            what = FormatText(calendar ? Tr("The server's calendar \"%s\" is now empty; nothing "
                                            "was deleted here.")
                                       : Tr("The server's address book \"%s\" is now empty; "
                                            "nothing was deleted here."),
                              shown);
        else
            what = FormatText(calendar ? Tr("The calendar \"%s\" is now empty here; nothing was "
                                            "deleted on the server.")
                                       : Tr("The address book \"%s\" is now empty here; nothing "
                                            "was deleted on the server."),
                              shown);
    } else if (side == EmptiedSide::Server) {
        // Arguments follow the order of the placeholders: gone, then linked, then the name. A
        // translation must keep that order.
        what = FormatText(calendar ? Tr("%d of the %d events of the server's calendar \"%s\" are "
                                        "gone; nothing was deleted here.")
                                   : Tr("%d of the %d contacts of the server's address book "
                                        "\"%s\" are gone; nothing was deleted here."),
                          gone, linked, shown);
    } else {
        what = FormatText(calendar ? Tr("%d of the %d events of the calendar \"%s\" were deleted "
                                        "here; nothing was deleted on the server.")
                                   : Tr("%d of the %d contacts of the address book \"%s\" were "
                                        "deleted here; nothing was deleted on the server."),
                          gone, linked, shown);
    }
    // The hint names the full address rather than the shown name, since the address is what agx
    // sync --accept-empty takes.
    return what + " " +
           FormatText(Tr("If that is right, confirm it with agx sync --accept-empty %s or with "
                         "the Confirm deletions button in the sync account window."),
                      collectionUrl);
}

}  // namespace agendix
