/*
 * Turns one collection's sync state into a tab-separated text record and back, and keeps each
 * record as its own entry of the state archive, named by a hash of the collection address. Save
 * encodes the whole state and replaces the entry, refusing when that entry already holds another
 * collection's record, and compacts the archive once the waste is high. Load decodes every entry
 * and sets aside any that fails to read, decode or match its name. Forget drops one entry.
 */
#include "core/sync/SyncState.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/archive/Archive.h"
#include "core/util/Fnv1a.h"

namespace agendix {

namespace {

constexpr const char* kMagic = "agendix-sync";
constexpr int kVersion = 1;
// Compaction once the replaced copies of records take as much room as the live ones.
constexpr int kPackAtWastePercent = 100;

std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses Escape; a backslash before any character other than \, t, n or r makes the whole field
// unreadable (false) rather than being kept as it is.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\\') {
            out += text[k];
            continue;
        }
        // A lone backslash as the last character has nothing to escape.
        if (++k == text.size()) return false;
        switch (text[k]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

// Always returns at least one field: "" gives one empty field, and "item", a tab, "a", a tab gives
// "item", "a" and "". Tabs inside values are escaped, so every raw tab here is a separator.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // When no tab is left, tab is npos and substr takes the rest of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// The word written in an item line; None writes an empty field, which PendingOf reads back as
// None.
const char* PendingName(PendingWrite pending) {
    switch (pending) {
        case PendingWrite::Create:
            return "create";
        case PendingWrite::Update:
            return "update";
        case PendingWrite::Delete:
            return "delete";
        default:
            return "";
    }
}

// Any other word makes the item line, and with it the whole record, unreadable instead of being
// read as None.
bool PendingOf(const std::string& name, PendingWrite& pending) {
    if (name.empty())
        pending = PendingWrite::None;
    else if (name == "create")
        pending = PendingWrite::Create;
    else if (name == "update")
        pending = PendingWrite::Update;
    else if (name == "delete")
        pending = PendingWrite::Delete;
    else
        return false;
    return true;
}

// Creates the whole parent folder chain of path; a bare file name has no parent and needs nothing.
bool MakeFolderFor(const std::string& path, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "Could not make the folder " + folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

// Linear search in href order; returns the first item linked to that local record, or null when
// none is.
SyncItem* CollectionSyncState::FindByLocalId(const std::string& localId) {
    for (auto& [href, item] : items)
        if (item.localId == localId) return &item;
    return nullptr;
}

// Writes the header, the five collection fields even when empty, held only when set, then one item
// line per member in href order, so equal states always encode to the same text.
std::string EncodeSyncState(const CollectionSyncState& state) {
    std::string text = std::string(kMagic) + " " + std::to_string(kVersion) + "\n";
    text += "url\t" + Escape(state.url) + "\n";
    text += std::string("kind\t") +
            (state.kind == SyncKind::Calendar ? "calendar" : "addressbook") + "\n";
    text += "name\t" + Escape(state.displayName) + "\n";
    text += "ctag\t" + Escape(state.ctag) + "\n";
    text += "token\t" + Escape(state.syncToken) + "\n";
    if (!state.held.empty()) text += "held\t" + Escape(state.held) + "\n";
    for (const auto& [href, item] : state.items) {
        text += "item\t" + Escape(item.href) + "\t" + Escape(item.etag) + "\t" +
                Escape(item.localId) + "\t" + Escape(item.fingerprint) + "\t" +
                PendingName(item.pending) + "\n";
    }
    return text;
}

// Starts from a default state so keys absent from the text keep their defaults; the first line
// must be the magic word and a version no higher than kVersion.
bool DecodeSyncState(const std::string& text, CollectionSyncState& state, std::string& error) {
    state = CollectionSyncState{};
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    bool haveUrl = false;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (lineNumber == 1) {
            const std::string prefix = std::string(kMagic) + " ";
            if (line.rfind(prefix, 0) != 0) {
                error = "not a sync state record";
                return false;
            }
            const std::string number = line.substr(prefix.size());
            // The cap of six digits keeps stoi within int range.
            if (number.empty() || number.size() > 6 ||
                number.find_first_not_of("0123456789") != std::string::npos) {
                error = "its version is unreadable";
                return false;
            }
            if (std::stoi(number) > kVersion) {
                error = "its version " + number + " is newer than this program reads (" +
                        std::to_string(kVersion) + ")";
                return false;
            }
            continue;
        }
        if (line.empty()) continue;
        const std::vector<std::string> raw = SplitTabs(line);
        // Only the values are unescaped; the key in raw[0] is compared as written and fields[0]
        // stays empty.
        std::vector<std::string> fields(raw.size());
        for (std::size_t k = 1; k < raw.size(); ++k) {
            if (!Unescape(raw[k], fields[k])) {
                error = where + "a field has a broken escape";
                return false;
            }
        }
        const std::string& key = raw[0];
        if (key == "item") {
            // Six fields: the key plus href, etag, local id, fingerprint and pending. A later line
            // with the same href replaces the earlier item.
            if (fields.size() != 6) {
                error =
                    where + "an item needs 5 fields, it has " + std::to_string(fields.size() - 1);
                return false;
            }
            SyncItem item{fields[1], fields[2], fields[3], fields[4], PendingWrite::None};
            if (item.href.empty()) {
                error = where + "an item has no address";
                return false;
            }
            if (!PendingOf(fields[5], item.pending)) {
                error = where + "unknown pending write \"" + fields[5] + "\"";
                return false;
            }
            state.items[item.href] = std::move(item);
            continue;
        }
        // A known collection key must carry exactly one value; held or an unknown key with another
        // count is skipped.
        if (fields.size() != 2) {
            // Keys of later versions may carry any fields: skipped, as documented.
            if (key == "url" || key == "kind" || key == "name" || key == "ctag" || key == "token") {
                error = where + "\"" + key + "\" needs exactly one field";
                return false;
            }
            continue;
        }
        if (key == "url") {
            state.url = fields[1];
            // A later url line replaces an earlier one, and an empty value leaves the record
            // without an address, which fails the check at the end.
            haveUrl = !state.url.empty();
        } else if (key == "kind") {
            if (fields[1] == "calendar") {
                state.kind = SyncKind::Calendar;
            } else if (fields[1] == "addressbook") {
                state.kind = SyncKind::AddressBook;
            } else {
                error = where + "unknown kind \"" + fields[1] + "\"";
                return false;
            }
        } else if (key == "name") {
            state.displayName = fields[1];
        } else if (key == "ctag") {
            state.ctag = fields[1];
        } else if (key == "token") {
            state.syncToken = fields[1];
        } else if (key == "held") {
            state.held = fields[1];
        }
    }
    // Reached only for empty text: any other text has a first line, checked above.
    if (lineNumber == 0) {
        error = "the record is empty";
        return false;
    }
    if (!haveUrl) {
        error = "the record names no collection address";
        return false;
    }
    return true;
}

// "c" followed by the 64-bit hash as 16 lowercase hex digits, 17 characters in all, which the
// 24-byte buffer always holds. Two addresses can share a name: Save refuses that case and Load
// drops a record whose address does not give its entry name.
std::string SyncStateEntryName(const std::string& collectionUrl) {
    const uint64_t hash = Fnv1a(collectionUrl);
    char name[24];
    std::snprintf(name, sizeof name, "c%016llx", static_cast<unsigned long long>(hash));
    return name;
}

SyncStateFile::SyncStateFile(std::string path) : path_(std::move(path)) {}

// Adds a separator only when missing: "/home/u/agendix" and "/home/u/agendix/" both give
// "/home/u/agendix/sync/state.agd", and an empty folder gives the relative "sync/state.agd".
std::string SyncStateFile::PathIn(const std::string& programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "sync/state.agd";
}

bool SyncStateFile::Load(std::vector<CollectionSyncState>& states,
                         std::vector<std::string>& problems, std::string& error) const {
    states.clear();
    problems.clear();
    std::error_code ec;
    // No archive yet means no state: true with nothing loaded.
    if (!std::filesystem::exists(path_, ec)) return true;
    try {
        Archive archive(path_, false, ArchiveAccess::ReadOnly);
        std::vector<std::string> names;
        archive.ListEntries(names);
        for (const std::string& name : names) {
            std::string text;
            const int read = archive.ReadEntryText(name, text, false);
            CollectionSyncState state;
            std::string why;
            if (read != kEntryOk) {
                why = read == kEntryCheckDiffers ? "its data check differs" : "it cannot be read";
            } else if (DecodeSyncState(text, state, why)) {
                // A record is only taken as the state of the collection whose address gives the
                // name it is stored under.
                if (SyncStateEntryName(state.url) == name) {
                    states.push_back(std::move(state));
                    continue;
                }
                why = "it is kept under the wrong name";
            }
            // The bad entry is reported, not removed; the other entries still load and Load still
            // returns true.
            problems.push_back("The sync state " + name + " in " + path_ + " was left out: " + why);
        }
    } catch (const ArchiveError& fault) {
        error = std::string("The sync state could not be read: ") + fault.what();
        return false;
    }
    return true;
}

bool SyncStateFile::Save(const CollectionSyncState& state, std::string& error) const {
    // The entry name is made from the url, so a state without one has nowhere to go.
    if (state.url.empty()) {
        error = "A sync state needs its collection's address";
        return false;
    }
    if (!MakeFolderFor(path_, error)) return false;
    const std::string name = SyncStateEntryName(state.url);
    try {
        bool pack = false;
        {
            Archive archive(path_, false);
            std::string before;
            if (archive.ReadEntryText(name, before, false) == kEntryOk) {
                CollectionSyncState other;
                std::string ignored;
                // An existing entry that decodes to another address means both addresses share a
                // hash, and writing would replace that collection's state. An entry that no longer
                // decodes is overwritten.
                if (DecodeSyncState(before, other, ignored) && other.url != state.url) {
                    error = "The sync state of " + state.url + " would replace that of " +
                            other.url + " (same entry name " + name + ")";
                    return false;
                }
            }
            if (!archive.WriteEntryText(name, EncodeSyncState(state))) {
                error = "The sync state could not be written to " + path_;
                return false;
            }
            // Measured while the archive is still open; the packing runs after this scope has
            // closed it.
            pack = archive.WastePercent() >= kPackAtWastePercent;
        }
        // Compaction writes a new copy and renames it over: safe to stop at any moment.
        if (pack) Archive(path_, false).PackArchive();
    } catch (const ArchiveError& fault) {
        error = std::string("The sync state could not be written: ") + fault.what();
        return false;
    }
    return true;
}

bool SyncStateFile::Forget(const std::string& collectionUrl, std::string& error) const {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return true;
    try {
        Archive archive(path_, false);
        const std::string name = SyncStateEntryName(collectionUrl);
        // A collection with no entry, or no archive at all, is forgotten with nothing to do.
        if (archive.HasEntry(name)) archive.DeleteEntry(name);
    } catch (const ArchiveError& fault) {
        error = std::string("The sync state could not be written: ") + fault.what();
        return false;
    }
    return true;
}

}  // namespace agendix
