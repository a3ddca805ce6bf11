#pragma once
// Atomic changes to an archive file. Before a change overwrites or cuts any byte of the file,
// the original bytes and the original size go into a rollback journal beside it
// ("<archive>-journal"); the change counts as done once the journal is removed. Opening an
// archive rolls back a journal left by a process that died mid-change, so the file is found
// exactly as before or after every change.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace agendix {

// Called before every change the archive code makes to a file (write, truncate, rename, unlink).
// Tests install one to stop a process at a chosen write; nullptr removes it.
using ArchiveWriteHook = void (*)();
void SetArchiveWriteHook(ArchiveWriteHook hook);
void CallArchiveWriteHook();

// Whether changes are flushed to the disk (fsync) before they count as done; on by default.
void SetArchiveSync(bool on);
bool ArchiveSync();

std::string JournalPathOf(const std::string& archivePath);
std::string FolderOf(const std::string& path);  // "." when the path has no folder part
void SyncFolderOf(const std::string& path);

// What a complete journal holds: the archive's size before the change and the bytes the change
// overwrote or cut, by their offset in the archive.
struct JournalImage {
    int64_t originalSize = 0;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> ranges;
};

// Reads the journal beside the archive; false (image empty) when there is none or it is
// incomplete, which means the archive was not touched yet.
bool ReadJournalImage(const std::string& archivePath, JournalImage& image);

// One open archive file; reads report short counts, writes raise ArchiveIoError naming the file.
class ArchiveFile {
  public:
    ArchiveFile() = default;
    ~ArchiveFile() { Close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    void Close();
    // Adopts an open descriptor (closing the one held before).
    void Reset(int fd);

    // From now on, reads and Size show the file as the rollback of image would leave it, without
    // writing anything (for readers of an archive whose writer died mid-change).
    void ReadAsBefore(JournalImage image);

    std::size_t ReadAt(int64_t offset, void* buffer, std::size_t count) const;
    // For small reads that come in file order (directory records): served from a window of the
    // file that every change through this object drops.
    std::size_t ReadSmallAt(int64_t offset, void* buffer, std::size_t count);
    void WriteAt(int64_t offset, const void* buffer, std::size_t count);
    void Truncate(int64_t size);
    void Sync();
    int64_t Size() const;

    int fd = -1;
    std::string path;
    // Set when a failed change could not be rolled back: the journal stays for the next opening
    // and this object refuses further work.
    bool needsRecovery = false;

  private:
    std::unique_ptr<JournalImage> before_;
    std::unique_ptr<uint8_t[]> window_;
    std::size_t windowLength_ = 0;
    int64_t windowStart_ = 0;
};

// Rolls the file back from a complete journal and removes it; an incomplete journal (the process
// died while writing it, before the file was touched) is just removed. Returns true when it rolled
// back. Raises ArchiveIoError when the rollback cannot be written; the journal then stays.
bool RecoverJournal(ArchiveFile& file);

// One atomic change: Save the ranges it will overwrite (and the size it may cut), Start, change
// the file, Commit. Destroyed without Commit after Start, it rolls the file back.
class Transaction {
  public:
    Transaction(ArchiveFile& file, int64_t originalSize) : file_(file), size_(originalSize) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Save(int64_t offset, int64_t length);
    // The same for bytes the caller has just read from the file at offset.
    void SaveCopy(int64_t offset, const uint8_t* bytes, std::size_t length);
    void Start();
    void Commit();

  private:
    ArchiveFile& file_;
    int64_t size_;
    struct Range {
        int64_t offset;
        int64_t length;
        std::vector<uint8_t> copy;  // empty: read from the file when the journal is written
    };
    std::vector<Range> ranges_;
    bool started_ = false;
    bool committed_ = false;
};

}  // namespace agendix
