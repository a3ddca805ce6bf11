/*
 * Keeps live directory records in a list in first-store order, with a hash map from lowercased
 * name to list iterator. List iterators stay valid when other items are inserted or erased, which
 * lets the map point into the list. Storing an existing name replaces that item in place and keeps
 * its order. Lookup and Remove lowercase the name they are given.
 */
#include "core/archive/DirectoryCache.h"

#include <cstring>

#include "core/archive/ArchiveLayout.h"

namespace agendix {

void DirectoryCache::Store(const DirectoryRecord& record, int64_t position) {
    Item item{record, position};
    const std::string name = LowerAscii(RecordName(record));
    // The stored copy carries the lowercased name, zero-padded to 40 bytes.
    item.record.bytes[layout::kRecordNameLength] = static_cast<uint8_t>(name.size());
    std::memset(item.record.bytes + layout::kRecordName, 0, layout::kMaxStoredName);
    std::memcpy(item.record.bytes + layout::kRecordName, name.data(), name.size());

    auto found = index_.find(name);
    if (found != index_.end()) {
        *found->second = item;
        return;
    }
    items_.push_back(item);
    index_.emplace(name, std::prev(items_.end()));
}

int64_t DirectoryCache::Lookup(const std::string& name, DirectoryRecord& record) const {
    auto found = index_.find(LowerAscii(name));
    if (found == index_.end()) return -1;
    record = found->second->record;
    return found->second->position;
}

void DirectoryCache::Remove(const std::string& name) {
    auto found = index_.find(LowerAscii(name));
    if (found == index_.end()) return;
    items_.erase(found->second);
    index_.erase(found);
}

void DirectoryCache::Clear() {
    index_.clear();
    items_.clear();
}

}  // namespace agendix
