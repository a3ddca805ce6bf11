#pragma once
// Thin helpers over POSIX file descriptors, opened in the modes named below.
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

// The open modes. Each enum keeps the numeric code its mode has always had, so the values any
// older caller wrote by number still mean the same.
enum class FileAccess : unsigned { Read = 0, ReadWrite = 1, Write = 2, None = 6 };
// Who else may open the file meanwhile.
enum class FileShare : unsigned { ReadWrite = 0, None = 1, Write = 2, Read = 3 };
// Any code above OpenAlways is invalid: the open fails.
enum class FileCreation : unsigned {
    CreateNew = 0,
    CreateAlways = 1,
    OpenExisting = 2,
    OpenAlways = 3
};
// Only ReadOnly (the permissions of a created file) and the delete-on-close ones act here.
enum class FileAttributes : unsigned {
    Temporary = 0,
    DeleteOnClose = 1,
    DeleteOnCloseTemporary = 2,
    Archive = 3,
    Compressed = 4,
    Hidden = 5,
    Normal = 6,
    ReadOnly = 7,
    System = 8,
};
enum class FileCache : unsigned { RandomAccess = 0, SequentialScan = 1, NoHint = 4 };

FileHandle OpenFileHandle(const std::string& fileName, FileAccess access, FileShare share,
                          FileCreation creation, FileAttributes attributes, FileCache cache);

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
