/*
 * Holds the UID-to-location cache and the file stamps as text entries of one archive. The UIDs are
 * spread over 256 buckets by an FNV-1a hash, and the stamps sit in one group per year plus
 * "trepeat". A bucket or group is read only when first touched and is marked dirty on change. Save
 * writes only the dirty entries, while Replace rewrites the whole archive and then drops all
 * in-memory state. Open uses the "cache" marker entry to tell a current archive from an earlier
 * one, and reads go through a single read-only opening that is dropped before any write.
 */
#include "core/interchange/CalendarIndex.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>

#include "core/agenda/EventRecord.h"
#include "core/archive/Archive.h"

// Every entry is a UTF-8 text of lines ended by LF, its first line "AGENDIX-CACHE 1".
//   bucket "uXX" (XX: two hex digits of a hash of the UID), one line per UID, tab-separated:
//     <UID, escaped as in RecordIdentity.h>  <fingerprint>  d <DayKey> <record Id> | s <series id>
//   stamp group "tYYYY" (the days of year YYYY) or "trepeat", one line per file:
//     <DayKey or "repeat"> <size> <modification time in nanoseconds>

namespace agendix {

namespace {

constexpr int kBuckets = 256;
constexpr std::string_view kVersionLine = "AGENDIX-CACHE 1";
constexpr const char* kMarkerEntry = "cache";
// After a write, the archive is packed when more than half of it is waste.
constexpr int kPackWastePercent = 50;

std::string BucketName(int bucket) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Two hex digits cover the 256 buckets; for example, bucket 171 gives "uab".
    return std::string("u") + kHex[bucket >> 4] + kHex[bucket & 15];
}

int BucketOf(const std::string& uid) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : uid) hash = (hash ^ c) * 16777619u;
    // The remainder of 256 keeps every bucket in 0 to 255, matching BucketName.
    return static_cast<int>(hash % kBuckets);
}

// "t2024" for a DayKey of 2024, "trepeat" for the repeat store.
std::string GroupOf(const std::string& name) {
    // For a day key, the group is its text from the seventh character on. Any other name is used
    // whole, so "repeat" gives "trepeat".
    if (IsDayKey(name)) return "t" + name.substr(6);
    return "t" + name;
}

template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, trailing characters such as "12x", and values that overflow Number all return
    // false.
    return ec == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = line.find(separator, at);
        // When no separator is left, substr with npos takes the rest. Empty fields are kept, so
        // "a\t\tb" splits into three parts and "" into one empty part.
        parts.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) return parts;
        at = end + 1;
    }
}

std::string LocationText(const CalendarLocation& at) {
    return at.series ? "s " + std::to_string(at.seriesId) : "d " + at.dayKey + " " + at.id;
}

bool ReadLocation(std::string_view text, CalendarLocation& at) {
    const std::vector<std::string_view> parts = Split(text, ' ');
    if (parts.size() == 2 && parts[0] == "s") {
        at.series = true;
        // A series id is read only when it lies in [0, kMaxSeries).
        return ReadNumber(parts[1], at.seriesId) && at.seriesId >= 0 && at.seriesId < kMaxSeries;
    }
    // The id must be 1 to 12 characters with no space, since a space would split it into more than
    // three parts.
    if (parts.size() != 3 || parts[0] != "d" || !IsDayKey(parts[1]) || parts[2].empty() ||
        parts[2].size() > 12)
        return false;
    at.dayKey = parts[1];
    at.id = parts[2];
    return true;
}

std::string ReadEntry(Archive& archive, const std::string& name) {
    std::string text;
    const int result = archive.ReadEntryText(name, text, false);
    // The text must start with the version line, followed by a newline or nothing; any other text,
    // or a failed read, counts as damage.
    if (result != kEntryOk || !text.starts_with(kVersionLine) ||
        (text.size() > kVersionLine.size() && text[kVersionLine.size()] != '\n'))
        throw CalendarIndexDamaged(archive.FileName() + ", entry " + name + ": cannot be read");
    // The min keeps text that is exactly the version line, with no newline, from going out of
    // range; it yields an empty body.
    return text.substr(std::min(text.size(), kVersionLine.size() + 1));
}

template <typename Each>
void ForEachLine(std::string_view text, Each&& each) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        each(text.substr(at, end - at));
        // Because the cursor moves past a final LF, no empty last line is passed; an empty line in
        // the middle is passed as one.
        at = end + 1;
    }
}

std::string BucketText(const std::map<std::string, CachedItem>& items, int bucket) {
    std::string text(kVersionLine);
    text += '\n';
    for (const auto& [uid, item] : items) {
        // Every bucket's text scans all items; items_ is a sorted map, so lines come out in UID
        // order.
        if (BucketOf(uid) != bucket) continue;
        text += EscapeIdentityValue(uid) + "\t" + item.fingerprint + "\t" + LocationText(item.at) +
                "\n";
    }
    return text;
}

std::string GroupText(const std::map<std::string, FileStamp>& stamps, const std::string& group) {
    std::string text(kVersionLine);
    text += '\n';
    for (const auto& [name, stamp] : stamps) {
        if (GroupOf(name) != group) continue;
        text +=
            name + " " + std::to_string(stamp.size) + " " + std::to_string(stamp.mtimeNs) + "\n";
    }
    return text;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    // A file that cannot be stat'ed gives a default FileStamp.
    if (::stat(path.c_str(), &info) != 0) return {};
    return {static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

CalendarIndex::CalendarIndex(std::string path)
    : path_(std::move(path)), loadedBuckets_(kBuckets, false) {}

Archive& CalendarIndex::Reader() {
    // One opening for every read of a run: each opening walks the directory again.
    if (!reader_) reader_ = std::make_unique<Archive>(path_, false, ArchiveAccess::ReadOnly);
    return *reader_;
}

void CalendarIndex::Forget() {
    // All in-memory state is dropped, dirty marks included, so anything not yet saved is lost.
    reader_.reset();
    listed_ = false;
    names_.clear();
    items_.clear();
    loadedBuckets_.assign(kBuckets, false);
    dirtyBuckets_.clear();
    allLoaded_ = false;
    stamps_.clear();
    loadedGroups_.clear();
    dirtyGroups_.clear();
    allStamps_ = false;
}

std::vector<std::string> CalendarIndex::EntryNames() {
    if (!listed_) {
        names_.clear();
        std::error_code ec;
        // When the archive file does not exist, the name set stays empty and the archive is not
        // opened, so Open reports Missing.
        if (std::filesystem::exists(path_, ec)) {
            std::vector<std::string> names;
            Reader().ListEntries(names);
            names_.insert(names.begin(), names.end());
        }
        listed_ = true;
    }
    return {names_.begin(), names_.end()};
}

CalendarIndex::~CalendarIndex() = default;

CalendarIndex::Kind CalendarIndex::Open() {
    // The reader and the listing are dropped so the directory is read afresh.
    reader_.reset();
    listed_ = false;
    const std::vector<std::string> names = EntryNames();
    if (names_.count(kMarkerEntry)) return Kind::Current;
    return names.empty() ? Kind::Missing : Kind::Legacy;
}

void CalendarIndex::LoadBucket(int bucket) {
    if (loadedBuckets_[bucket]) return;
    // Filling names_ first lets a bucket with no entry count as empty without any read.
    EntryNames();
    const std::string name = BucketName(bucket);
    std::map<std::string, CachedItem> read;
    if (names_.count(name)) {
        const std::string text = ReadEntry(Reader(), name);
        std::string uid;
        ForEachLine(text, [&](std::string_view line) {
            const std::vector<std::string_view> parts = Split(line, '\t');
            CachedItem item;
            // Each line must have three tab-separated fields, a UID that unescapes and hashes to
            // this bucket, and a valid location. Otherwise CalendarIndexDamaged is thrown before
            // the bucket is marked loaded, and nothing from it is kept.
            if (parts.size() != 3 || !UnescapeIdentityValue(parts[0], uid) ||
                BucketOf(uid) != bucket || !ReadLocation(parts[2], item.at))
                throw CalendarIndexDamaged(path_ + ", entry " + name + ": cannot be read");
            item.fingerprint = parts[1];
            read[uid] = std::move(item);
        });
    }
    // What this object set or erased before reading stays.
    for (auto& [uid, item] : read) items_.try_emplace(uid, std::move(item));
    loadedBuckets_[bucket] = true;
}

std::optional<CachedItem> CalendarIndex::Find(const std::string& uid) {
    LoadBucket(BucketOf(uid));
    const auto found = items_.find(uid);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

void CalendarIndex::Set(const std::string& uid, const CachedItem& item) {
    const int bucket = BucketOf(uid);
    LoadBucket(bucket);
    auto [at, added] = items_.try_emplace(uid, item);
    if (!added) {
        // An unchanged item leaves the bucket clean, so Save does not rewrite it.
        if (at->second == item) return;
        at->second = item;
    }
    dirtyBuckets_.insert(bucket);
}

void CalendarIndex::Erase(const std::string& uid) {
    const int bucket = BucketOf(uid);
    LoadBucket(bucket);
    // Erasing a UID that is not present marks nothing dirty.
    if (items_.erase(uid) != 0) dirtyBuckets_.insert(bucket);
}

const std::map<std::string, CachedItem>& CalendarIndex::All() {
    if (!allLoaded_) {
        // Loading every bucket costs a read only for those that have an entry.
        for (int bucket = 0; bucket < kBuckets; ++bucket) LoadBucket(bucket);
        allLoaded_ = true;
    }
    return items_;
}

void CalendarIndex::LoadGroup(const std::string& group) {
    if (loadedGroups_.count(group)) return;
    EntryNames();
    std::map<std::string, FileStamp> read;
    if (names_.count(group)) {
        const std::string text = ReadEntry(Reader(), group);
        ForEachLine(text, [&](std::string_view line) {
            const std::vector<std::string_view> parts = Split(line, ' ');
            FileStamp stamp;
            // A line whose name does not map back to this group counts as damage, as does a
            // malformed size or time.
            if (parts.size() != 3 || GroupOf(std::string(parts[0])) != group ||
                !ReadNumber(parts[1], stamp.size) || !ReadNumber(parts[2], stamp.mtimeNs))
                throw CalendarIndexDamaged(path_ + ", entry " + group + ": cannot be read");
            read[std::string(parts[0])] = stamp;
        });
    }
    for (auto& [name, stamp] : read) stamps_.try_emplace(name, stamp);
    loadedGroups_.insert(group);
}

std::optional<FileStamp> CalendarIndex::Stamp(const std::string& name) {
    LoadGroup(GroupOf(name));
    const auto found = stamps_.find(name);
    if (found == stamps_.end()) return std::nullopt;
    return found->second;
}

const std::map<std::string, FileStamp>& CalendarIndex::Stamps() {
    if (!allStamps_) {
        for (const std::string& name : EntryNames())
            if (name.starts_with("t")) LoadGroup(name);
        allStamps_ = true;
    }
    return stamps_;
}

void CalendarIndex::SetStamp(const std::string& name, const FileStamp& stamp) {
    const std::string group = GroupOf(name);
    LoadGroup(group);
    auto [at, added] = stamps_.try_emplace(name, stamp);
    if (!added) {
        if (at->second == stamp) return;
        at->second = stamp;
    }
    dirtyGroups_.insert(group);
}

void CalendarIndex::EraseStamp(const std::string& name) {
    const std::string group = GroupOf(name);
    LoadGroup(group);
    if (stamps_.erase(name) != 0) dirtyGroups_.insert(group);
}

void CalendarIndex::Save() {
    // The shared reading would keep writers out, this one and other programs'.
    reader_.reset();
    // The reader is released even when nothing is dirty.
    if (!Dirty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    std::vector<std::pair<std::string, std::string>> writes;
    std::vector<std::string> deletes;
    auto put = [&](const std::string& name, std::string text) {
        // A text holding only the version line has no lines, so its entry is deleted rather than
        // written. names_ is kept up to date so later lookups need no new listing.
        if (text.size() == kVersionLine.size() + 1) {
            deletes.push_back(name);
            names_.erase(name);
        } else {
            writes.emplace_back(name, std::move(text));
            names_.insert(name);
        }
    };
    for (int bucket : dirtyBuckets_) put(BucketName(bucket), BucketText(items_, bucket));
    for (const std::string& group : dirtyGroups_) put(group, GroupText(stamps_, group));
    // The marker is added on the first save, so the next Open reports Current.
    if (!names_.count(kMarkerEntry)) {
        writes.emplace_back(kMarkerEntry, std::string(kVersionLine) + "\n");
        names_.insert(kMarkerEntry);
    }
    Archive archive(path_);
    archive.WriteEntries(writes, deletes);
    dirtyBuckets_.clear();
    dirtyGroups_.clear();
    if (archive.WastePercent() > kPackWastePercent) archive.PackArchive();
}

void CalendarIndex::Replace(const std::map<std::string, CachedItem>& items,
                            const std::map<std::string, FileStamp>& stamps) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    listed_ = false;
    // A fresh listing gives every old entry, including an earlier version's, so each one not
    // rewritten is deleted.
    const std::vector<std::string> old = EntryNames();
    reader_.reset();
    std::vector<std::pair<std::string, std::string>> writes;
    std::set<std::string> written;
    // All bucket texts are built in one pass over items, instead of one scan per bucket.
    std::vector<std::string> texts(kBuckets, std::string(kVersionLine) + "\n");
    for (const auto& [uid, item] : items)
        texts[BucketOf(uid)] += EscapeIdentityValue(uid) + "\t" + item.fingerprint + "\t" +
                                LocationText(item.at) + "\n";
    for (int bucket = 0; bucket < kBuckets; ++bucket)
        if (texts[bucket].size() > kVersionLine.size() + 1)
            writes.emplace_back(BucketName(bucket), std::move(texts[bucket]));
    std::set<std::string> groups;
    for (const auto& [name, stamp] : stamps) groups.insert(GroupOf(name));
    // Groups come only from names that are present, so no group text here is empty.
    for (const std::string& group : groups) writes.emplace_back(group, GroupText(stamps, group));
    writes.emplace_back(kMarkerEntry, std::string(kVersionLine) + "\n");
    for (const auto& [name, text] : writes) written.insert(name);
    std::vector<std::string> deletes;
    for (const std::string& name : old)
        if (!written.count(name)) deletes.push_back(name);
    {
        Archive archive(path_);
        archive.WriteEntries(writes, deletes);
        if (archive.WastePercent() > kPackWastePercent) archive.PackArchive();
    }
    // With the state dropped, later reads load what was just written.
    Forget();
}

}  // namespace agendix
