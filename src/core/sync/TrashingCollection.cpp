/*
 * Keeps a record's body in the trash before removing it from the wrapped collection.
 */
#include "core/sync/TrashingCollection.h"

#include "core/archive/Archive.h"

namespace agendix {

bool TrashingCollection::Remove(const std::string& uid) {
    const std::string body = inner_.Get(uid);
    // An empty body means no record, so nothing is kept and the inner Remove decides.
    if (!body.empty()) {
        try {
            trash_.Keep(kind_, body, collectionName_);
        } catch (const ArchiveError&) {
            return false;
        }
    }
    return inner_.Remove(uid);
}

}  // namespace agendix
