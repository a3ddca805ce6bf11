/*
 * Keeps a collection as a folder of files, one per item, named after its UID escaped into a file
 * name and ending in .ics for calendars or .vcf for address books. List reports each item's UID
 * with a fingerprint of its bytes (FNV-1a hash plus length), so a changed file shows without
 * comparing bodies. Get, Put and Remove address files by UID through the same name mapping. Writes
 * go to a .part file that is flushed and then renamed into place. ConflictCopyBody rewrites a body
 * under a new UID with its title marked, and KeepConflictCopy stores that copy beside the
 * original.
 */
#include "core/sync/FolderCollection.h"
#include "core/util/Fnv1a.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace agendix {

namespace fs = std::filesystem;

namespace {

// Letters, digits, '-', '_', '@' and any '.' except a leading one pass through. Every other byte,
// '%' included, becomes %XX, so "a/b" gives "a%2Fb" and ".x" gives "%2Ex". No name then holds a
// separator or starts with a dot.
std::string EscapeName(const std::string& uid) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t k = 0; k < uid.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(uid[k]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '@' ||
                           (c == '.' && k > 0);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first, then low: byte 0xC3 gives "%C3".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses EscapeName and also accepts lower-case hex; a '%' not followed by two hex digits is
// kept as it stands.
std::string UnescapeName(const std::string& name) {
    std::string out;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (name[k] == '%' && k + 2 < name.size() && HexDigit(name[k + 1]) >= 0 &&
            HexDigit(name[k + 2]) >= 0) {
            out += static_cast<char>(HexDigit(name[k + 1]) * 16 + HexDigit(name[k + 2]));
            k += 2;
        } else {
            out += name[k];
        }
    }
    return out;
}

// A missing or unreadable file reads as empty, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// For example, a 300-byte file gives sixteen hex digits, a dash, then 300.
std::string Fingerprint(const std::string& text) {
    const std::uint64_t hash = Fnv1a(text);
    char out[48];
    std::snprintf(out, sizeof out, "%016llx-%zu", static_cast<unsigned long long>(hash),
                  text.size());
    return out;
}

// The text goes to path + ".part" with mode 0600, is flushed with fsync, then is renamed over
// path, so a reader sees either the old file or the whole new one.
bool WriteAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + temp;
        return false;
    }
    std::size_t done = 0;
    // write may take only part of the text, so this loops until all of it is written; a result of
    // zero or less counts as failure.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            error = "cannot write " + temp;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The file is closed even when fsync fails, and the rename happens only after a successful
    // fsync.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Changes ASCII letters only, whatever the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

FolderCollection::FolderCollection(std::string folder, CollectionKind kind)
    : folder_(std::move(folder)), kind_(kind) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    std::error_code ec;
    // Creation errors are ignored here; List then finds nothing and Put reports the failure.
    fs::create_directories(folder_, ec);
}

std::string FolderCollection::PathOf(const std::string& uid) const {
    return folder_ + EscapeName(uid) + (kind_ == CollectionKind::Calendar ? ".ics" : ".vcf");
}

std::vector<LocalEntry> FolderCollection::List() {
    const std::string ext = kind_ == CollectionKind::Calendar ? ".ics" : ".vcf";
    std::vector<LocalEntry> entries;
    std::error_code ec;
    for (const fs::directory_entry& file : fs::directory_iterator(folder_, ec)) {
        const std::string name = file.path().filename().string();
        // Only regular files with the kind's extension and something before it count; ".part"
        // leftovers end otherwise and are skipped.
        if (!file.is_regular_file() || name.size() <= ext.size() ||
            name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        // Each file is read whole to fingerprint it, so List reads the entire folder.
        entries.push_back({UnescapeName(name.substr(0, name.size() - ext.size())),
                           Fingerprint(ReadAll(file.path().string()))});
    }
    return entries;
}

std::string FolderCollection::Get(const std::string& uid) {
    return ReadAll(PathOf(uid));
}

LocalWrite FolderCollection::Put(const std::string& uid, const std::string& body) {
    LocalWrite result;
    result.ok = WriteAtomically(PathOf(uid), body, result.message);
    return result;
}

bool FolderCollection::Remove(const std::string& uid) {
    std::error_code ec;
    fs::remove(PathOf(uid), ec);
    return !ec;
}

bool FolderCollection::KeepConflictCopy(const std::string& uid, const std::string& copyUid) {
    const std::string body = Get(uid);
    // An empty or missing original gives no copy and returns false.
    if (body.empty()) return false;
    return Put(copyUid, ConflictCopyBody(body, copyUid, kind_)).ok;
}

// Each component at nesting depth 2 for calendars (inside the outer one) or 1 for a vCard gets uid
// as its UID and its title (SUMMARY or FN) marked " (conflict)". If either is missing, it is added
// before the component's END. Deeper components are left alone. Lines come back unfolded and
// CRLF-ended, with empty lines dropped.
std::string ConflictCopyBody(const std::string& body, const std::string& uid, CollectionKind kind) {
    const bool calendar = kind == CollectionKind::Calendar;
    const int depth = calendar ? 2 : 1;
    const std::string title = calendar ? "SUMMARY" : "FN";
    // Unfold first, so that a title spread over lines is changed as one.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A continuation line joins the previous one without its first character. If nothing
        // precedes it, it is kept as a line of its own.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back() += line.substr(1);
        else if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    std::string out;
    int level = 0;
    bool titled = false, hasUid = false;
    for (const std::string& line : lines) {
        // The name runs up to the first ':' or ';' and is upper-cased, so "summary;LANGUAGE=en:x"
        // matches SUMMARY.
        const std::string name = Upper(line.substr(0, line.find_first_of(":;")));
        if (name == "BEGIN") {
            // Entering a component at depth resets both flags, so each component there is handled
            // separately; two VEVENTs both get renamed.
            if (++level == depth) titled = hasUid = false;
        } else if (name == "END") {
            if (level == depth && !titled) out += title + ": (conflict)\r\n";
            if (level == depth && !hasUid) out += "UID:" + uid + "\r\n";
            --level;
        } else if (level == depth && name == "UID") {
            hasUid = true;
            out += "UID:" + uid + "\r\n";
            continue;
        } else if (level == depth && name == title) {
            titled = true;
            // The mark is appended to the unfolded line, so "SUMMARY:Lunch" becomes "SUMMARY:Lunch
            // (conflict)", and the result is not refolded.
            out += line + " (conflict)\r\n";
            continue;
        }
        out += line + "\r\n";
    }
    return out;
}

}  // namespace agendix
