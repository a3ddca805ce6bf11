// Compaction: the live entries are copied into a fresh file beside the archive, which then
// replaces it in one rename.
#include "core/archive/ArchiveImpl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace agendix {

namespace L = layout;
using namespace codec;

void Archive::Impl::RemoveStalePackFiles() const {
    const std::string folder = FolderOf(file.path);
    const std::string prefix = file.path.substr(file.path.find_last_of('/') + 1) + "-pack-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // A compaction at work holds its copy locked from the moment it is made to its rename.
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

int Archive::Impl::PackArchive(const std::vector<std::string>& names) {
    CheckWritable();
    FlushStamps();
    Tresult damage;
    if (!TestArchive(0, damage)) return 1;

    // The new file is built beside the old one under a unique name (never a package's
    // extension) and replaces it in one rename once it is complete and on the disk.
    RemoveStalePackFiles();
    std::string temp = file.path + "-pack-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw ArchiveIoError("Cannot create the compacted copy of " + file.path + ": " +
                             ArchiveErrorReason(errno));
    ArchiveFile out;
    out.path = temp;
    out.fd = fd;
    int64_t at = L::kHeaderSize;
    try {
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(file.fd, &st) != 0 ||
            ::fchmod(fd, st.st_mode & 07777) != 0)
            throw ArchiveIoError("Cannot prepare the compacted copy " + temp + ": " +
                                 ArchiveErrorReason(errno));
        out.WriteAt(0, header, L::kHeaderSize);
        auto copy = [&](int64_t position) {
            DirectoryRecord record;
            ReadRecordAt(position, record);
            DirectoryRecord sealed = record;
            SealWithRecordKey(sealed.bytes);
            out.WriteAt(at, sealed.bytes, L::kRecordSize);
            at += static_cast<int64_t>(L::kRecordSize);
            uint32_t unusedData = 0, storedCheck = 0;
            StreamData(position, record, false, unusedData, storedCheck,
                       [&](const uint8_t* bytes, std::size_t n) {
                           out.WriteAt(at, bytes, n);
                           at += static_cast<int64_t>(n);
                           return true;
                       });
        };
        DirectoryRecord record;
        if (names.empty()) {
            for (int64_t p = Walk(L::kHeaderSize, record); p >= 0; p = Walk(walkCursor, record))
                copy(p);
        } else {
            std::unordered_set<int64_t> copied;
            for (const std::string& name : names) {
                const int64_t p = FindEntry(name, record);
                if (p >= 0 && copied.insert(p).second) copy(p);
            }
        }
        out.Sync();
        CallArchiveWriteHook();
        if (::rename(temp.c_str(), file.path.c_str()) != 0)
            throw ArchiveIoError("Cannot replace the archive " + file.path + ": " +
                                 ArchiveErrorReason(errno));
    } catch (...) {
        out.Close();
        ::unlink(temp.c_str());
        throw;
    }
    SyncFolderOf(file.path);
    // The lock taken on the new file comes with it.
    file.Reset(out.fd);
    out.fd = -1;
    size = at;
    cache.Clear();
    directoryComplete = false;
    walkCursor = L::kHeaderSize;
    pendingStamps.clear();
    damagedRecords.clear();
    return 0;
}

int Archive::Impl::WastePercent() {
    uint64_t used = L::kHeaderSize;
    DirectoryRecord record;
    for (int64_t p = Walk(L::kHeaderSize, record); p >= 0; p = Walk(walkCursor, record))
        used += L::kRecordSize + RecordStoredSize(record);
    const uint64_t total = static_cast<uint64_t>(size);
    if (total <= used) return 0;
    // total / used * 100 - 100, rounded to the nearest integer, ties to even.
    const uint64_t excess = (total - used) * 100;
    uint64_t percent = excess / used;
    const uint64_t rest = excess % used;
    if (rest * 2 > used || (rest * 2 == used && percent % 2 == 1)) ++percent;
    return static_cast<int>(std::min<uint64_t>(percent, 100));
}

}  // namespace agendix
