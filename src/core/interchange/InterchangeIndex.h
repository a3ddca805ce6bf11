#pragma once
// The archive beside the stores that ties interchange UIDs to local records and keeps what the
// records cannot hold (<program folder>/interchange/calendar.agd and contacts.agd). UIDs are of
// any length and entry names are not, so entries are buckets: entry "b" + two hex digits of a
// hash of the UID holds every UID that falls in it with its text (the format is in
// InterchangeIndex.cpp). An import of thousands of items thus writes a few dozen entries, as one
// change of the archive, so a crash leaves the index old or new, never half.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace agendix {

class InterchangeIndex {
  public:
    explicit InterchangeIndex(std::string path);

    const std::string& Path() const { return path_; }

    // Reads every bucket (a missing file is an empty index and is not created). Returns one
    // message per bucket that could not be read; its UIDs are unknown until it is repaired, and
    // it is never written over. Raises ArchiveError when the file cannot be read at all.
    std::vector<std::string> Load();

    // nullptr when the UID is not known.
    const std::string* Find(const std::string& uid) const;
    void Set(const std::string& uid, std::string text);
    void Erase(const std::string& uid);
    const std::map<std::string, std::string>& Entries() const { return entries_; }

    bool Dirty() const { return !dirtyBuckets_.empty(); }
    // Writes the buckets changed since Load or the last Save, and compacts the file when more
    // than half of it is waste. Raises ArchiveError; what was not written stays to be saved.
    void Save();

  private:
    std::string path_;
    std::map<std::string, std::string> entries_;
    std::set<int> dirtyBuckets_;
    std::set<int> unreadableBuckets_;
};

// The bucket (0 to 63) of a UID.
int IndexBucketOf(const std::string& uid);

// A value on one line: "\\", "\n", "\r" and "\xHH" for other bytes below 0x20.
std::string EscapeIndexValue(const std::string& text);
// False for a bad escape.
bool UnescapeIndexValue(const std::string& text, std::string& out);

}  // namespace agendix
