#pragma once
// The trash: every event, series or contact deleted in the program or by a sync, kept for 30
// days in <program folder>/trash/trash.agd, one entry per item ("item-ID", TrashItem's text) and
// the next ID in "next", so that an item and its ID are written as one change. Items past their
// 30 days (by the program's clock, DefaultClock) are dropped by the next write, which finds them
// by their entries' written stamps without reading them; List and Find no longer give them from
// the moment they expire. Every call opens the archive for its own short task: the program and
// `agx` share the file. Calls raise ArchiveError when the file cannot be read or written.

#include <optional>
#include <string>
#include <vector>

#include "core/trash/TrashItem.h"

namespace agendix {

inline constexpr int kTrashDays = 30;

class TrashStore {
  public:
    explicit TrashStore(const std::string& appDir);

    static std::string PathIn(const std::string& appDir);
    const std::string& Path() const { return path_; }

    // Keeps body (ignored when empty: nothing was there); returns the new item's ID, or an empty
    // text for an empty body.
    std::string Keep(TrashKind kind, const std::string& body, const std::string& deletedBySync);
    // Newest first. problems gets one sentence per entry that cannot be read (it stays in place).
    std::vector<TrashItem> List(std::vector<std::string>* problems = nullptr) const;
    std::optional<TrashItem> Find(const std::string& id) const;
    // Drops the item; false when there is none of that ID.
    bool Drop(const std::string& id);
    // Drops every item; returns how many List gave.
    int Empty();

  private:
    std::string path_;
};

}  // namespace agendix
