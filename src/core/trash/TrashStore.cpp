#include "core/trash/TrashStore.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/archive/Archive.h"
#include "core/platform/AsciiCase.h"
#include "core/platform/Clock.h"

namespace agendix {

namespace {

const std::string kNextEntry = "next";
const std::string kItemPrefix = "item-";

std::string ItemEntry(const std::string& id) {
    return kItemPrefix + id;
}

bool IsItemEntry(const std::string& name) {
    return name.size() > kItemPrefix.size() && LowerAscii(name).rfind(kItemPrefix, 0) == 0;
}

// An ID as the user types it: digits only, so that no other entry can be named through it.
bool IsTrashId(const std::string& id) {
    return !id.empty() && id.size() <= 18 &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Every readable item of the archive, in file order.
std::vector<TrashItem> ReadItems(Archive& archive, std::vector<std::string>* problems) {
    std::vector<TrashItem> items;
    std::vector<std::string> names;
    archive.ListEntries(names);
    for (const std::string& name : names) {
        if (!IsItemEntry(name)) continue;
        std::string text, why;
        if (archive.ReadEntryText(name, text, false) != kEntryOk) {
            if (problems) problems->push_back("The trash item " + name + " is damaged");
            continue;
        }
        std::optional<TrashItem> item = DecodeTrashItem(text, why);
        if (!item) {
            if (problems) problems->push_back("The trash item " + name + " cannot be read: " + why);
            continue;
        }
        item->id = name.substr(kItemPrefix.size());
        items.push_back(std::move(*item));
    }
    return items;
}

bool Expired(DateTime deleted) {
    return deleted + kTrashDays < DefaultClock().Now();
}

// The highest ID an entry name holds (0 for none), from the directory alone.
long long HighestId(Archive& archive) {
    std::vector<std::string> names;
    archive.ListEntries(names);
    long long highest = 0;
    for (const std::string& name : names)
        if (IsItemEntry(name))
            highest = std::max(highest, std::atoll(name.c_str() + kItemPrefix.size()));
    return highest;
}

// Drops the items past their days (by the written stamps: one walk of the directory, no item
// read), then gives the space back when most of the file is waste.
void DropExpiredAndCompact(Archive& archive) {
    std::vector<std::string> expired;
    DirectoryRecord record;
    for (int64_t p = archive.FindFirstEntry(record); p >= 0; p = archive.FindNextEntry(record))
        if (IsItemEntry(RecordName(record)) && Expired(RecordWritten(record)))
            expired.push_back(RecordName(record));
    for (const std::string& name : expired) archive.DeleteEntry(name);
    if (archive.WastePercent() > 50) archive.PackArchive();
}

}  // namespace

TrashStore::TrashStore(const std::string& appDir) : path_(PathIn(appDir)) {}

std::string TrashStore::PathIn(const std::string& appDir) {
    std::string folder = appDir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "trash/trash.agd";
}

std::string TrashStore::Keep(TrashKind kind, const std::string& body,
                             const std::string& deletedBySync) {
    if (body.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    Archive archive(path_, false);
    std::string text;
    long long next = 1;
    if (archive.ReadEntryText(kNextEntry, text, false) == kEntryOk)
        next = std::max(1LL, std::atoll(text.c_str()));
    // A counter lost to damage must not hand out an ID still in use.
    next = std::max(next, HighestId(archive) + 1);
    TrashItem item = MakeTrashItem(kind, body, DefaultClock().Now(), deletedBySync);
    item.id = std::to_string(next);
    archive.WriteEntries(
        {{ItemEntry(item.id), EncodeTrashItem(item)}, {kNextEntry, std::to_string(next + 1)}});
    // The new item is safe; now the old ones go.
    DropExpiredAndCompact(archive);
    return item.id;
}

std::vector<TrashItem> TrashStore::List(std::vector<std::string>* problems) const {
    if (!Exists(path_)) return {};
    Archive archive(path_, false, ArchiveAccess::ReadOnly);
    std::vector<TrashItem> items = ReadItems(archive, problems);
    std::erase_if(items, [&](const TrashItem& item) { return Expired(item.deleted); });
    // Newest first; of two kept in one second, the later ID.
    std::stable_sort(items.begin(), items.end(), [](const TrashItem& a, const TrashItem& b) {
        if (a.deleted != b.deleted) return a.deleted > b.deleted;
        return std::atoll(a.id.c_str()) > std::atoll(b.id.c_str());
    });
    return items;
}

std::optional<TrashItem> TrashStore::Find(const std::string& id) const {
    if (!IsTrashId(id) || !Exists(path_)) return std::nullopt;
    Archive archive(path_, false, ArchiveAccess::ReadOnly);
    std::string text, why;
    if (archive.ReadEntryText(ItemEntry(id), text, false) != kEntryOk) return std::nullopt;
    std::optional<TrashItem> item = DecodeTrashItem(text, why);
    if (!item || Expired(item->deleted)) return std::nullopt;
    item->id = id;
    return item;
}

bool TrashStore::Drop(const std::string& id) {
    if (!IsTrashId(id) || !Exists(path_)) return false;
    Archive archive(path_, false);
    if (!archive.HasEntry(ItemEntry(id))) return false;
    archive.DeleteEntry(ItemEntry(id));
    DropExpiredAndCompact(archive);
    return true;
}

int TrashStore::Empty() {
    if (!Exists(path_)) return 0;
    Archive archive(path_, false);
    std::vector<std::pair<std::string, bool>> items;  // name, still listed
    DirectoryRecord record;
    for (int64_t p = archive.FindFirstEntry(record); p >= 0; p = archive.FindNextEntry(record))
        if (IsItemEntry(RecordName(record)))
            items.emplace_back(RecordName(record), !Expired(RecordWritten(record)));
    int count = 0;
    for (const auto& [name, listed] : items) {
        archive.DeleteEntry(name);
        if (listed) ++count;
    }
    if (archive.WastePercent() > 50) archive.PackArchive();
    return count;
}

}  // namespace agendix
