#pragma once
// The directory cache of one archive object: live records with their positions, in the order
// they were first stored, with a hash index beside the list so a lookup costs the same for ten
// thousand entries as for two.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "core/archive/Archive.h"

namespace agendix {

class DirectoryCache {
  public:
    // Copies the record with its name lowercased; replaces the item of the same name, if any.
    void Store(const DirectoryRecord& record, int64_t position);
    // The position of the item named so (any case), copying its record; -1 when there is none.
    int64_t Lookup(const std::string& name, DirectoryRecord& record) const;
    void Remove(const std::string& name);
    void Clear();
    std::size_t Count() const { return items_.size(); }

  private:
    struct Item {
        DirectoryRecord record;
        int64_t position;
    };
    std::list<Item> items_;
    std::unordered_map<std::string, std::list<Item>::iterator> index_;
};

}  // namespace agendix
