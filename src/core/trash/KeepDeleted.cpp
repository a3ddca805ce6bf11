/*
 * Puts a deleted event or contact into the trash before it is deleted. Each entry point gets the
 * item's resource text from the bridge collections' Get and hands it to TrashStore::Keep. The
 * entry points that know a record by its place first read its UID from the stored identity. When
 * that is empty they list the collection or address book, read the identity once more, and keep
 * nothing if there is still no UID. ArchiveError from the store reaches the caller, and
 * TrashProblemOf turns it into a sentence.
 */
#include "core/trash/KeepDeleted.h"

#include <functional>

#include "core/addressbook/AddressBook.h"
#include "core/agenda/DayStore.h"
#include "core/agenda/RepeatStore.h"
#include "core/archive/Archive.h"
#include "core/interchange/CalendarBridge.h"
#include "core/interchange/ContactBridge.h"
#include "core/interchange/Interchange.h"
#include "core/sync/BridgeCollections.h"
#include "core/text/Translate.h"
#include "core/trash/TrashStore.h"

namespace agendix {

std::string KeepDeletedEvent(const std::string& appDir, const std::string& body) {
    return TrashStore(appDir).Keep(TrashKind::Event, body, {});
}

std::string KeepDeletedContact(const std::string& appDir, const std::string& body) {
    return TrashStore(appDir).Keep(TrashKind::Contact, body, {});
}

// Builds its own Interchange over appDir on each call and keeps whatever text Get gives for the
// UID.
std::string KeepDeletedEventOfUid(const std::string& appDir, const std::string& uid) {
    Interchange stores(appDir);
    return KeepDeletedEvent(appDir, CalendarBridgeCollection(stores.Calendar()).Get(uid));
}

std::string KeepDeletedContactOfUid(const std::string& appDir, const std::string& uid) {
    Interchange stores(appDir);
    return KeepDeletedContact(appDir, ContactBridgeCollection(stores.Contacts()).Get(uid));
}

namespace {

// The UID a record's identity gives, or empty.
template <typename Read>
std::string UidGivingIdentities(Read read, const std::function<void()>& giveIdentities) {
    // Reads once; only an empty result leads to the call to giveIdentities and a second read,
    // which may still come back empty.
    std::string uid = read();
    if (uid.empty()) {
        giveIdentities();
        uid = read();
    }
    return uid;
}

}  // namespace

// Only ArchiveError becomes a message: the translated sentence, a newline, then the error's own
// text. Any other exception leaves this function.
std::string TrashProblemOf(const std::function<void()>& keep) {
    try {
        keep();
        return {};
    } catch (const ArchiveError& error) {
        return std::string(
                   Tr("It was not deleted: the recently deleted items cannot be written.")) +
               "\n" + error.what();
    }
}

std::string KeepDeletedDayEvent(const std::string& appDir, const std::string& dayText,
                                const std::string& recordId) {
    DayStore days(appDir);
    RepeatStore repeats(appDir);
    repeats.Load();
    Interchange stores(appDir, days, repeats);
    // The record is looked up by recordId among dayText's identities; a record not on that day
    // gives an empty UID, so nothing is kept and an empty text is returned.
    const std::string uid = UidGivingIdentities(
        [&] {
            const RecordIdentities identities = days.LoadDayIdentities(dayText);
            const auto found = identities.find(recordId);
            return found == identities.end() ? std::string() : found->second.uid;
        },
        [&] { stores.Calendar().List(); });
    return uid.empty()
               ? std::string()
               : KeepDeletedEvent(appDir, CalendarBridgeCollection(stores.Calendar()).Get(uid));
}

std::string KeepDeletedSeries(const std::string& appDir, int seriesId) {
    DayStore days(appDir);
    RepeatStore repeats(appDir);
    repeats.Load();
    Interchange stores(appDir, days, repeats);
    // A failing ReadIdentity counts as no UID, the same as an identity with an empty one.
    const std::string uid = UidGivingIdentities(
        [&] {
            RecordIdentity identity;
            return repeats.ReadIdentity(seriesId, identity) ? identity.uid : std::string();
        },
        [&] { stores.Calendar().List(); });
    return uid.empty()
               ? std::string()
               : KeepDeletedEvent(appDir, CalendarBridgeCollection(stores.Calendar()).Get(uid));
}

std::string KeepDeletedContactNumber(const std::string& appDir, int32_t number) {
    AddressBook book(appDir);
    // A number with no record returns at once, before any identity is read or given.
    if (!book.ReadRecord(number)) return {};
    const std::string uid = UidGivingIdentities(
        [&] {
            const std::optional<ContactIdentity> identity = book.ReadIdentity(number);
            return identity ? identity->uid : std::string();
        },
        [&] { book.ListIdentified(); });
    // The UID path builds a separate Interchange over appDir to read the vCard.
    return uid.empty() ? std::string() : KeepDeletedContactOfUid(appDir, uid);
}

}  // namespace agendix
