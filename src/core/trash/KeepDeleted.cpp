#include "core/trash/KeepDeleted.h"

#include "core/trash/TrashStore.h"

namespace agendix {

std::string KeepDeletedEvent(const std::string& appDir, const std::string& body) {
    return TrashStore(appDir).Keep(TrashKind::Event, body, {});
}

std::string KeepDeletedContact(const std::string& appDir, const std::string& body) {
    return TrashStore(appDir).Keep(TrashKind::Contact, body, {});
}

}  // namespace agendix
