/*
 * Maps contact UIDs to contact numbers in an archive file split into 64 bucket entries, plus a
 * "stamp" entry naming the address-book state the cache mirrors. Find reads only the stamp and one
 * bucket. Rebuild writes every bucket and the stamp from a full map and deletes every other entry.
 * Apply patches only the touched buckets, and only when the stored stamp equals the caller's
 * before-stamp, writing the new stamp in the same change. ReadOldIndex parses the older "b"-named
 * buckets.
 */
#include "core/addressbook/ContactUidCache.h"

#include <filesystem>
#include <memory>

#include "core/addressbook/AddressBook.h"
#include "core/addressbook/ContactIdentity.h"
#include "core/archive/Archive.h"

namespace agendix {

namespace {

constexpr int kBuckets = 64;
constexpr std::string_view kVersionLine = "AGENDIX-UIDS 1\n";
constexpr std::string_view kOldVersionLine = "AGENDIX-INDEX 1";
const std::string kStampEntry = "stamp";

// Find, Rebuild and Apply all pick buckets with this one function, so a UID is always read from
// the bucket it was written to; every UID, the empty one included, lands in 0 to 63.
int BucketOf(const std::string& uid) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : uid) hash = (hash ^ c) * 16777619u;
    return static_cast<int>(hash % kBuckets);
}

// For bucket 37, 37 >> 4 = 2 and 37 & 15 = 5, so kind 'u' gives "u25"; a bucket above 255 would
// index past kHex.
std::string BucketName(char kind, int bucket) {
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string{kind, kHex[bucket >> 4], kHex[bucket & 15]};
}

// True only for "b00" to "b3f"; "u" buckets and "stamp" give false.
bool IsOldBucketName(const std::string& name) {
    for (int bucket = 0; bucket < kBuckets; ++bucket)
        if (BucketName('b', bucket) == name) return true;
    return false;
}

// The pairs of a bucket text; false when it is not one this code wrote.
bool ReadBucket(const std::string& text, std::map<std::string, int32_t>& out) {
    // Each line after the version line must be "NUMBER ESCAPED-UID" ended by LF; a last line
    // without LF, a missing space, a negative number or a bad escape rejects the whole text. out
    // is added to, not cleared, and a repeated UID keeps its last number.
    if (!text.starts_with(kVersionLine)) return false;
    std::size_t at = kVersionLine.size();
    std::string uid;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        const std::size_t space = text.find(' ', at);
        // A space found only on a later line means this line has none.
        if (space == std::string::npos || space > end) return false;
        const int32_t number = ContactNumberOfEntry(std::string_view(text).substr(at, space - at));
        if (number < 0 ||
            !UnescapeIdentityValue(std::string_view(text).substr(space + 1, end - space - 1), uid))
            return false;
        out[uid] = number;
        at = end + 1;
    }
    return true;
}

std::string WriteBucket(const std::map<std::string, int32_t>& pairs) {
    std::string text(kVersionLine);
    for (const auto& [uid, number] : pairs)
        text += std::to_string(number) + ' ' + EscapeIdentityValue(uid) + '\n';
    return text;
}

// A missing file gives null, so the caller reports it instead of opening an archive; otherwise the
// archive is opened read-only.
std::unique_ptr<Archive> OpenForReading(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return nullptr;
    return std::make_unique<Archive>(path, false, ArchiveAccess::ReadOnly);
}

// The old index's text of one UID ("ref N\n", then "card ESCAPED\n" when it kept one).
bool ReadOldLink(const std::string& text, ContactUidCache::OldLink& link) {
    // "ref 12\n" alone is a contact with an empty card; anything after the ref line must be
    // exactly one "card " line ending in LF.
    if (!text.starts_with("ref ")) return false;
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return false;
    link.number = ContactNumberOfEntry(std::string_view(text).substr(4, end - 4));
    if (link.number < 0) return false;
    const std::string rest = text.substr(end + 1);
    if (rest.empty()) return true;
    if (!rest.starts_with("card ") || rest.back() != '\n') return false;
    std::string card;
    // The offset 5 and the length size - 6 drop the "card " prefix and the closing LF.
    if (!UnescapeIdentityValue(std::string_view(rest).substr(5, rest.size() - 6), card))
        return false;
    // The card began with its own uid line; the identity holds the UID once.
    if (card.starts_with("uid ")) {
        const std::size_t lineEnd = card.find('\n');
        // For "uid x\nNAME y" this keeps "NAME y"; a uid line with no LF leaves an empty card.
        card = lineEnd == std::string::npos ? std::string() : card.substr(lineEnd + 1);
    }
    link.card = std::move(card);
    return true;
}

}  // namespace

ContactUidCache::ContactUidCache(std::string path) : path_(std::move(path)) {}

ContactUidCache::Lookup ContactUidCache::Find(const std::string& uid, int32_t& number,
                                              std::string& stamp) const {
    // Reset first, so number stays -1 on every return but Present.
    number = -1;
    stamp.clear();
    try {
        const std::unique_ptr<Archive> archive = OpenForReading(path_);
        if (!archive) return Lookup::Unreadable;
        // A missing or empty stamp leaves nothing to compare with the address book, so it counts
        // as Unreadable, not Absent.
        if (archive->ReadEntryText(kStampEntry, stamp, false) != kEntryOk || stamp.empty())
            return Lookup::Unreadable;
        const std::string bucket = BucketName('u', BucketOf(uid));
        // No entry means no UID hashing here was stored; stamp is already filled so the caller can
        // check it.
        if (!archive->HasEntry(bucket)) return Lookup::Absent;
        std::string text;
        std::map<std::string, int32_t> pairs;
        if (archive->ReadEntryText(bucket, text, false) != kEntryOk || !ReadBucket(text, pairs))
            return Lookup::Unreadable;
        const auto found = pairs.find(uid);
        if (found == pairs.end()) return Lookup::Absent;
        number = found->second;
        return Lookup::Present;
    } catch (const ArchiveError&) {
        return Lookup::Unreadable;
    }
}

void ContactUidCache::Rebuild(const std::map<std::string, int32_t>& numberOfUid,
                              const std::string& stamp) {
    std::vector<std::map<std::string, int32_t>> buckets(kBuckets);
    for (const auto& [uid, number] : numberOfUid) buckets[BucketOf(uid)][uid] = number;
    std::vector<std::pair<std::string, std::string>> writes;
    for (int bucket = 0; bucket < kBuckets; ++bucket)
        if (!buckets[bucket].empty())
            writes.emplace_back(BucketName('u', bucket), WriteBucket(buckets[bucket]));
    writes.emplace_back(kStampEntry, stamp);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    Archive archive(path_, false);
    std::vector<std::string> names, deletes;
    archive.ListEntries(names);
    // Every existing entry not rewritten is deleted, which drops old "b" buckets and "u" buckets
    // now empty; the stamp goes in the same WriteEntries call, so writes and deletes land as one
    // change.
    for (const std::string& name : names) {
        bool written = false;
        for (const auto& write : writes) written = written || write.first == name;
        if (!written) deletes.push_back(name);
    }
    archive.WriteEntries(writes, deletes);
    if (archive.WastePercent() > 50) archive.PackArchive();
}

void ContactUidCache::Apply(const std::string& before, const std::string& after,
                            const std::map<std::string, int32_t>& added,
                            const std::set<std::string>& removed) {
    try {
        std::error_code ec;
        if (!std::filesystem::exists(path_, ec)) return;
        Archive archive(path_, false);
        std::string text;
        // A missing file or a stamp other than before means the cache does not mirror the caller's
        // starting state, so nothing is written.
        if (archive.ReadEntryText(kStampEntry, text, false) != kEntryOk || text != before) return;
        std::map<int, std::map<std::string, int32_t>> buckets;
        // Loads each touched bucket once and keeps it in buckets; a bucket with no entry starts
        // empty, while one that exists but cannot be read or parsed gives null.
        auto bucketOf = [&](const std::string& uid) -> std::map<std::string, int32_t>* {
            const int bucket = BucketOf(uid);
            auto [at, fresh] = buckets.try_emplace(bucket);
            if (fresh) {
                const std::string name = BucketName('u', bucket);
                std::string bucketText;
                if (archive.HasEntry(name) &&
                    (archive.ReadEntryText(name, bucketText, false) != kEntryOk ||
                     !ReadBucket(bucketText, at->second)))
                    return nullptr;
            }
            return &at->second;
        };
        // Removals run before additions, so a UID in both ends up with its added number. A null
        // return here comes before any write, so the file keeps its old stamp.
        for (const std::string& uid : removed) {
            std::map<std::string, int32_t>* pairs = bucketOf(uid);
            if (!pairs) return;
            pairs->erase(uid);
        }
        for (const auto& [uid, number] : added) {
            std::map<std::string, int32_t>* pairs = bucketOf(uid);
            if (!pairs) return;
            (*pairs)[uid] = number;
        }
        std::vector<std::pair<std::string, std::string>> writes;
        std::vector<std::string> deletes;
        // A touched bucket left empty is deleted rather than stored as a bare version line.
        for (const auto& [bucket, pairs] : buckets) {
            if (pairs.empty())
                deletes.push_back(BucketName('u', bucket));
            else
                writes.emplace_back(BucketName('u', bucket), WriteBucket(pairs));
        }
        writes.emplace_back(kStampEntry, after);
        archive.WriteEntries(writes, deletes);
        if (archive.WastePercent() > 50) archive.PackArchive();
    } catch (const ArchiveError&) {
        // Left stale: the next lookup builds it again from the address book.
    }
}

std::vector<ContactUidCache::OldLink> ContactUidCache::ReadOldIndex() const {
    std::vector<OldLink> links;
    const std::unique_ptr<Archive> archive = OpenForReading(path_);
    if (!archive) return links;
    std::vector<std::string> names;
    archive->ListEntries(names);
    std::string text, uid, value;
    for (const std::string& name : names) {
        if (!IsOldBucketName(name)) continue;
        text.clear();
        if (archive->ReadEntryText(name, text, false) != kEntryOk) continue;
        // Pairs of lines "uid ESCAPED" and "text ESCAPED" after the version line.
        std::vector<OldLink> read;
        bool sound = true, haveUid = false;
        std::size_t at = 0;
        int lineNumber = 0;
        // A sound bucket is the old version line, then "uid" and "text" lines strictly
        // alternating; an empty line, two uid lines in a row or a text line with no uid before it
        // marks it unsound.
        while (sound && at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string_view line = std::string_view(text).substr(at, end - at);
            at = end + 1;
            if (++lineNumber == 1) {
                sound = line == kOldVersionLine;
            } else if (line.starts_with("uid ") && !haveUid) {
                sound = UnescapeIdentityValue(line.substr(4), uid);
                haveUid = true;
            } else if (line.starts_with("text ") && haveUid) {
                OldLink link;
                link.uid = uid;
                sound = UnescapeIdentityValue(line.substr(5), value) && ReadOldLink(value, link);
                if (sound) read.push_back(std::move(link));
                haveUid = false;
            } else {
                sound = false;
            }
        }
        // A damaged bucket's UIDs stay unknown: its contacts get new ones, nothing is lost.
        if (sound && !haveUid)
            for (OldLink& link : read) links.push_back(std::move(link));
    }
    return links;
}

}  // namespace agendix
