#include "core/trash/KeepDeleted.h"

#include "core/interchange/Interchange.h"
#include "core/sync/BridgeCollections.h"
#include "core/trash/TrashStore.h"

namespace agendix {

std::string KeepDeletedEvent(const std::string& appDir, const std::string& body) {
    return TrashStore(appDir).Keep(TrashKind::Event, body, {});
}

std::string KeepDeletedContact(const std::string& appDir, const std::string& body) {
    return TrashStore(appDir).Keep(TrashKind::Contact, body, {});
}

std::string KeepDeletedEventOfUid(const std::string& appDir, const std::string& uid) {
    Interchange stores(appDir);
    return KeepDeletedEvent(appDir, CalendarBridgeCollection(stores.Calendar()).Get(uid));
}

std::string KeepDeletedContactOfUid(const std::string& appDir, const std::string& uid) {
    Interchange stores(appDir);
    return KeepDeletedContact(appDir, ContactBridgeCollection(stores.Contacts()).Get(uid));
}

}  // namespace agendix
