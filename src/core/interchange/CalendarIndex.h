#pragma once
// Where each calendar UID lives, so that an item is found by reading only what holds it:
// <program folder>/interchange/calendar.agd. The identities themselves live in the records'
// archives (RecordIdentity.h); this file is a cache of them, rebuilt from the stores when it is
// missing or cannot be read, and checked against them: a location that no longer holds its UID
// is not believed, and a day archive (or the repeat store) whose size or time differs from the
// stamp noted here is read again. Entries (the format is in CalendarIndex.cpp):
//   "cache"          version line; without it the file is an index of an earlier version
//   "u00" to "uff"   UIDs by a hash: UID, location, fingerprint
//   "t2024", ...     stamps of the day archives of that year ("trepeat": the repeat store)
// Save writes what changed as one change of the archive.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/agenda/RepeatStore.h"

namespace agendix {

// Size and time of a file; size -1 when there is none.
struct FileStamp {
    int64_t size = -1;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

struct CalendarLocation {
    bool series = false;
    std::string dayKey;  // a plain event: its day and its record's Id
    std::string id;
    SeriesId seriesId = -1;
    bool operator==(const CalendarLocation&) const = default;
};

struct CachedItem {
    CalendarLocation at;
    std::string fingerprint;
    bool operator==(const CachedItem&) const = default;
};

// The cache cannot be read: it is rebuilt.
class CalendarIndexDamaged : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Archive;

class CalendarIndex {
  public:
    explicit CalendarIndex(std::string path);
    ~CalendarIndex();

    const std::string& Path() const { return path_; }

    enum class Kind { Missing, Legacy, Current };
    // Looks at the file's entries (reading none of them). Raises ArchiveError.
    Kind Open();

    // Raise ArchiveError, or CalendarIndexDamaged for an entry that cannot be read.
    std::optional<CachedItem> Find(const std::string& uid);
    void Set(const std::string& uid, const CachedItem& item);
    void Erase(const std::string& uid);
    const std::map<std::string, CachedItem>& All();

    // name: a DayKey or "repeat".
    std::optional<FileStamp> Stamp(const std::string& name);
    const std::map<std::string, FileStamp>& Stamps();
    void SetStamp(const std::string& name, const FileStamp& stamp);
    void EraseStamp(const std::string& name);

    bool Dirty() const { return !dirtyBuckets_.empty() || !dirtyGroups_.empty(); }
    // Writes the changed entries as one change, and lets the file go (reads keep it open, shared,
    // until then). Raises ArchiveError.
    void Save();
    // Writes a whole new cache in place of everything the file held, as one change.
    void Replace(const std::map<std::string, CachedItem>& items,
                 const std::map<std::string, FileStamp>& stamps);
    // Forgets what was read (the next call reads the file again).
    void Forget();

  private:
    Archive& Reader();
    void LoadBucket(int bucket);
    void LoadGroup(const std::string& group);
    std::vector<std::string> EntryNames();

    std::string path_;
    std::unique_ptr<Archive> reader_;
    bool listed_ = false;
    std::set<std::string> names_;  // entries of the file
    std::map<std::string, CachedItem> items_;
    std::vector<bool> loadedBuckets_;
    std::set<int> dirtyBuckets_;
    bool allLoaded_ = false;
    std::map<std::string, FileStamp> stamps_;
    std::set<std::string> loadedGroups_;
    std::set<std::string> dirtyGroups_;
    bool allStamps_ = false;
};

}  // namespace agendix
