/*
 * Keeps a map from UID to a text, spread over 64 bucket entries of an archive by a hash of the
 * UID, so that a save rewrites only the buckets whose entries changed. Load reads every bucket
 * into entries_ and remembers the buckets that failed to read, so that Save never overwrites them.
 * Set and Erase mark the UID's bucket dirty. Save rebuilds each dirty bucket from the whole map,
 * writes all of them in one WriteEntries call, and packs the archive when more than half of it is
 * waste. Values use the same escaping as the identity entries.
 */
#include "core/interchange/InterchangeIndex.h"

#include <cstdint>
#include <filesystem>

#include "core/agenda/RecordIdentity.h"
#include "core/archive/Archive.h"

// A bucket entry ("b00" to "b3f"), a UTF-8 text of lines ended by LF:
//
//   AGENDIX-INDEX 1          version line; a higher version is not read
//   uid 0123@example.com     one pair of lines per UID, values escaped onto one line
//   text ref day 0305-05-2024\nsum 9a3f...\n...
//
// An empty bucket is deleted rather than written.

namespace agendix {

namespace {

// Must fit the two hex digits of BucketName; 64 gives "b00" to "b3f".
constexpr int kBuckets = 64;
constexpr const char* kVersionLine = "AGENDIX-INDEX 1";
// The waste percentage above which Save packs the archive.
constexpr int kPackWastePercent = 50;

// For example, bucket 37 is 0x25, which gives "b25".
std::string BucketName(int bucket) {
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string("b") + kHex[bucket >> 4] + kHex[bucket & 15];
}

// Searches all 64 names; any other entry name gives -1, including one with upper-case hex.
int BucketOfName(const std::string& name) {
    for (int bucket = 0; bucket < kBuckets; ++bucket)
        if (BucketName(bucket) == name) return bucket;
    return -1;
}

// Why the bucket text cannot be read, or empty; the pairs go to out.
std::string ReadBucket(const std::string& text, int bucket,
                       std::map<std::string, std::string>& out) {
    // Pairs gather in read and are merged into out only when the whole bucket reads, so a broken
    // bucket adds nothing.
    std::map<std::string, std::string> read;
    std::size_t at = 0;
    int lineNumber = 0;
    std::string uid;
    bool haveUid = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // A last line without an LF is still read, and a final LF adds no empty line.
        at = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (lineNumber == 1) {
            if (line != kVersionLine) return where + "not an index bucket of this version";
            continue;
        }
        std::string value;
        // uid and text lines must alternate, so a second uid line before its text is an unexpected
        // line.
        if (line.starts_with("uid ") && !haveUid) {
            if (!UnescapeIndexValue(line.substr(4), uid)) return where + "bad escape";
            // A UID found in the wrong bucket is refused, because Save places each UID only in the
            // bucket its hash gives.
            if (IndexBucketOf(uid) != bucket) return where + "the UID belongs to another bucket";
            haveUid = true;
        } else if (line.starts_with("text ") && haveUid) {
            if (!UnescapeIndexValue(line.substr(5), value)) return where + "bad escape";
            // A UID repeated within a bucket keeps its last text.
            read[uid] = std::move(value);
            haveUid = false;
        } else {
            return where + "unexpected line";
        }
    }
    // A bucket with no lines at all counts as unreadable.
    if (lineNumber == 0) return "empty";
    if (haveUid) return "a UID without its text at the end";
    // merge keeps out's value for a key it already holds. The bucket check makes UIDs disjoint
    // across buckets, so none collide.
    out.merge(read);
    return {};
}

}  // namespace

int IndexBucketOf(const std::string& uid) {
    // Hashes the UID's bytes and reduces the hash modulo 64. Changing the hash would move stored
    // UIDs to other buckets, and Load would then refuse them.
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : uid) hash = (hash ^ c) * 16777619u;
    return static_cast<int>(hash % kBuckets);
}

// The index's values share the identity entries' escaping.
std::string EscapeIndexValue(const std::string& text) {
    return EscapeIdentityValue(text);
}

bool UnescapeIndexValue(const std::string& text, std::string& out) {
    return UnescapeIdentityValue(text, out);
}

InterchangeIndex::InterchangeIndex(std::string path) : path_(std::move(path)) {}

// Starts from an empty state. A missing archive is not a problem and loads nothing.
std::vector<std::string> InterchangeIndex::Load() {
    entries_.clear();
    dirtyBuckets_.clear();
    unreadableBuckets_.clear();
    std::vector<std::string> problems;
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return problems;
    Archive archive(path_, false, ArchiveAccess::ReadOnly);
    std::vector<std::string> names;
    archive.ListEntries(names);
    std::string text;
    for (const std::string& name : names) {
        const int bucket = BucketOfName(name);
        const std::string where = path_ + ", entry " + name + ": ";
        if (bucket < 0) {
            problems.push_back(where + "not a bucket of this index");
            continue;
        }
        text.clear();
        // A bucket that fails is marked unreadable, and its UIDs are absent from entries_.
        const int result = archive.ReadEntryText(name, text, false);
        std::string problem;
        if (result == kEntryNotDone)
            problem = "cannot be read";
        else if (result == kEntryCheckDiffers)
            problem = "damaged (data check differs)";
        else
            problem = ReadBucket(text, bucket, entries_);
        if (!problem.empty()) {
            unreadableBuckets_.insert(bucket);
            problems.push_back(where + problem + "; its UIDs are left as they are");
        }
    }
    return problems;
}

const std::string* InterchangeIndex::Find(const std::string& uid) const {
    const auto found = entries_.find(uid);
    return found == entries_.end() ? nullptr : &found->second;
}

void InterchangeIndex::Set(const std::string& uid, std::string text) {
    // try_emplace copies text in. Setting a text equal to the stored one leaves the bucket clean.
    auto [at, added] = entries_.try_emplace(uid, text);
    if (!added) {
        if (at->second == text) return;
        at->second = std::move(text);
    }
    dirtyBuckets_.insert(IndexBucketOf(uid));
}

void InterchangeIndex::Erase(const std::string& uid) {
    if (entries_.erase(uid) != 0) dirtyBuckets_.insert(IndexBucketOf(uid));
}

void InterchangeIndex::Save() {
    // With nothing dirty, the archive is not even opened.
    if (dirtyBuckets_.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    std::vector<std::string> texts(kBuckets);
    // Each dirty bucket starts with only its version line, so one that ends up holding no pairs is
    // deleted below.
    for (int bucket : dirtyBuckets_) texts[bucket] = std::string(kVersionLine) + "\n";
    // The map is walked in UID order, so a bucket's text is the same for the same entries.
    for (const auto& [uid, text] : entries_) {
        const int bucket = IndexBucketOf(uid);
        if (!dirtyBuckets_.count(bucket)) continue;
        texts[bucket] += "uid " + EscapeIndexValue(uid) + "\n";
        texts[bucket] += "text " + EscapeIndexValue(text) + "\n";
    }
    Archive archive(path_);
    std::vector<std::pair<std::string, std::string>> writes;
    std::vector<int> saved;
    for (int bucket : dirtyBuckets_) {
        // A bucket that could not be read keeps its record for a rescue; what changed here
        // waits in memory.
        if (unreadableBuckets_.count(bucket)) continue;
        // A bucket with nothing after its version line is deleted from the archive instead of
        // being written.
        if (texts[bucket] == std::string(kVersionLine) + "\n")
            archive.DeleteEntry(BucketName(bucket));
        else
            writes.emplace_back(BucketName(bucket), std::move(texts[bucket]));
        saved.push_back(bucket);
    }
    // One change for every bucket: an import's index is there whole or not at all.
    archive.WriteEntries(writes);
    // Only saved buckets stop being dirty; unreadable ones stay dirty and are skipped on every
    // Save.
    for (int bucket : saved) dirtyBuckets_.erase(bucket);
    // Packing runs after the write, only when waste passes 50 percent.
    if (archive.WastePercent() > kPackWastePercent) archive.PackArchive();
}

}  // namespace agendix
