/*
 * Opens, reads, writes and positions files through raw POSIX descriptors, turning the numeric mode
 * enums into open flags, an flock sharing lock and posix_fadvise hints. OpenFileHandle takes the
 * lock before any truncation and records delete-on-close names in a mutex-guarded map keyed by
 * descriptor. CloseFileHandle consults that map to unlink the file before closing it. Each failure
 * after open closes the descriptor and restores errno, so callers see the original error.
 */
#include "core/platform/FileHandle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace agendix {

namespace {

// Guards the delete-on-close map across threads.
std::mutex g_deleteOnCloseMutex;
// As a function-local static, the map exists on first use whatever the order of static
// initialization.
std::map<int, std::string>& DeleteOnClose() {
    static std::map<int, std::string> files;
    return files;
}

enum class Access { Read, Write, ReadWrite, None };

// Older callers wrote the modes by number, with a second run of codes for each mode; both runs
// still decode the same.
Access AccessOf(FileAccess mode) {
    // Codes 3 to 5 repeat 0 to 2; any other code, FileAccess::None (6) included, becomes an O_PATH
    // open with no data access.
    switch (static_cast<unsigned>(mode)) {
        case 0:
        case 3:
            return Access::Read;
        case 1:
        case 4:
            return Access::ReadWrite;
        case 2:
        case 5:
            return Access::Write;
        default:
            return Access::None;
    }
}

bool SharesAnything(FileShare mode) {
    const unsigned code = static_cast<unsigned>(mode);
    // Codes 1 and 5 and anything above 7 mean no sharing and get an exclusive lock; every other
    // code gets a shared one.
    return code == 0 || code == 2 || code == 3 || code == 4 || code == 6 || code == 7;
}

bool DeletesOnClose(FileAttributes attributes) {
    const unsigned code = static_cast<unsigned>(attributes);
    // Codes 10 and 11 count as delete-on-close too, beside DeleteOnClose (1) and
    // DeleteOnCloseTemporary (2).
    return code == 1 || code == 2 || code == 10 || code == 11;
}

}  // namespace

FileHandle OpenFileHandle(const std::string& fileName, FileAccess accessMode, FileShare shareMode,
                          FileCreation creationMode, FileAttributes attributes,
                          FileCache cacheMode) {
    const unsigned creationCode = static_cast<unsigned>(creationMode);
    const unsigned cacheCode = static_cast<unsigned>(cacheMode);
    // Codes above 7 fail with EINVAL; codes 4 to 7 act like 0 to 3 through the modulo below.
    if (creationCode > 7) {
        errno = EINVAL;
        return kInvalidHandle;
    }
    const Access access = AccessOf(accessMode);
    // O_CLOEXEC keeps the descriptor from passing into programs started later.
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::Read:
            flags |= O_RDONLY;
            break;
        case Access::Write:
            flags |= O_WRONLY;
            break;
        case Access::ReadWrite:
            flags |= O_RDWR;
            break;
        case Access::None:
            flags |= O_PATH;
            break;
    }
    // Code 5 gives 1, which means create when missing and then truncate; 2 sets neither flag, so
    // the open fails for a missing file.
    const unsigned creation = creationCode % 4;  // 0 new, 1 always (truncate), 2 existing, 3 always
    if (creation == 0) flags |= O_CREAT | O_EXCL;
    if (creation == 1 || creation == 3) flags |= O_CREAT;
    // The permissions apply only when the file is created, and the umask still narrows 0666.
    const mode_t mode = attributes == FileAttributes::ReadOnly ? 0444 : 0666;

    const int fd = ::open(fileName.c_str(), flags, mode);
    if (fd < 0) return kInvalidHandle;

    // Lock before truncating, so that a file someone holds exclusively is refused untouched.
    if (access != Access::None) {
        // LOCK_NB makes a conflicting lock fail at once instead of waiting; a path-only descriptor
        // gets no lock.
        const int lock = SharesAnything(shareMode) ? LOCK_SH : LOCK_EX;
        if (::flock(fd, lock | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return kInvalidHandle;
        }
    }
    // Without write access the handle cannot truncate; go by name now that the lock is ours.
    const bool canTruncate = access == Access::Write || access == Access::ReadWrite;
    // Only creation 1 truncates; OpenAlways (3) keeps the existing content.
    if (creation == 1 &&
        (canTruncate ? ::ftruncate(fd, 0) : ::truncate(fileName.c_str(), 0)) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return kInvalidHandle;
    }
    if (access != Access::None) {
        // Cache codes 0 and 2 ask for random access and 1 and 3 for sequential reading; NoHint (4)
        // and any other code give no advice.
        if (cacheCode == 0 || cacheCode == 2) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        if (cacheCode == 1 || cacheCode == 3) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    if (DeletesOnClose(attributes)) {
        std::lock_guard<std::mutex> guard(g_deleteOnCloseMutex);
        DeleteOnClose()[fd] = fileName;
    }
    return fd;
}

void CloseFileHandle(FileHandle handle) {
    if (handle < 0) return;
    std::string doomed;
    {
        std::lock_guard<std::mutex> guard(g_deleteOnCloseMutex);
        auto it = DeleteOnClose().find(handle);
        if (it != DeleteOnClose().end()) {
            doomed = it->second;
            DeleteOnClose().erase(it);
        }
    }
    // The unlink happens outside the mutex and before close, so only the name goes first while the
    // data stays reachable through the open descriptor.
    if (!doomed.empty()) ::unlink(doomed.c_str());
    ::close(handle);
}

bool CreateEmptyFile(const std::string& fileName) {
    const FileHandle fd =
        OpenFileHandle(fileName, FileAccess::Read, FileShare::None, FileCreation::CreateAlways,
                       FileAttributes::Normal, FileCache::NoHint);
    if (fd == kInvalidHandle) return false;
    // FileShare::None takes an exclusive lock, so this fails while anyone else holds the file
    // locked; because access is read-only, the truncation goes by name.
    CloseFileHandle(fd);
    return true;
}

std::size_t ReadBlock(FileHandle handle, void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
        // A call interrupted by a signal is retried; zero bytes (end of file, or a write that made
        // no progress) or an error ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t WriteBlock(FileHandle handle, const void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int64_t FilePosition(FileHandle handle) {
    return ::lseek(handle, 0, SEEK_CUR);
}

bool SeekTo(FileHandle handle, int64_t position) {
    // Negative positions are refused before lseek; success needs lseek to land exactly on the
    // position asked for.
    return position >= 0 && ::lseek(handle, position, SEEK_SET) == position;
}

int64_t SeekBy(FileHandle handle, int64_t distance) {
    return ::lseek(handle, distance, SEEK_CUR);
}

int64_t FileSizeOf(FileHandle handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return -1;
    return st.st_size;
}

bool SeekToStart(FileHandle handle) {
    return SeekTo(handle, 0);
}

bool SeekToEnd(FileHandle handle) {
    const int64_t size = FileSizeOf(handle);
    // Seeks to the size that fstat reports, and fails when the size cannot be read.
    return size >= 0 && SeekTo(handle, size);
}

}  // namespace agendix
