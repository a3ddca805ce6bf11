#pragma once
// Thin helpers over POSIX file descriptors whose open modes are picked by small numeric codes.
// They never raise: each reports the raw result and leaves the decision to its caller.
//
// Sharing is emulated with flock(): "no sharing" takes an exclusive lock, any sharing a shared
// one, both without waiting, so a second exclusive open of a file (from this process or another)
// gets kInvalidHandle. Delete-on-close files are unlinked by CloseFileHandle; caching hints become
// posix_fadvise; attributes without a meaning here are ignored.

#include <cstddef>
#include <cstdint>
#include <string>

namespace agendix {

using FileHandle = int;
constexpr FileHandle kInvalidHandle = -1;

// Access: 0 read, 1 read-write, 2 write, 3 read, 4 read-write, 5 write, above: none.
// Share: 0 read+write, 1 none, 2 write, 3 read, 4 read+write, 5 none, 6 write, 7 read, above: none.
// Creation: 0 create new, 1 create always, 2 open existing, 3 open always, 4..7 the same again,
//   above 7 invalid (the open fails).
// Attributes: 0 temporary, 1 delete on close, 2 delete on close + temporary, 3 archive,
//   4 compressed, 5 hidden, 6 normal, 7 read-only, 8 system, 9 temporary, 10 delete on close,
//   11 delete on close + temporary, above: none.
// Cache: 0 random access, 1 sequential scan, 2 random access, 3 sequential scan, above: no hint.
FileHandle OpenFileHandle(const std::string& fileName, unsigned accessCode, unsigned shareCode,
                          unsigned creationCode, unsigned attributeCode, unsigned cacheCode);

// Closes the handle, deleting the file when it was opened delete-on-close.
void CloseFileHandle(FileHandle handle);

// Creates (or truncates to 0) the file and closes it again.
bool CreateEmptyFile(const std::string& fileName);

// Loop over short transfers; a count below the one asked for means end of file or an error.
std::size_t ReadBlock(FileHandle handle, void* buffer, std::size_t count);
std::size_t WriteBlock(FileHandle handle, const void* buffer, std::size_t count);

int64_t FilePosition(FileHandle handle);
bool SeekTo(FileHandle handle, int64_t position);
int64_t SeekBy(FileHandle handle, int64_t distance);  // the new position, -1 on failure
int64_t FileSizeOf(FileHandle handle);                // -1 on failure
bool SeekToStart(FileHandle handle);
bool SeekToEnd(FileHandle handle);

}  // namespace agendix
