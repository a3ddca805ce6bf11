#pragma once
// Atomic changes to an archive file. Before a change overwrites or cuts any byte of the file,
// the original bytes and the original size go into a rollback journal beside it
// ("<archive>-journal"); the change counts as done once the journal is removed. Opening an
// archive rolls back a journal left by a process that died mid-change, so the file is found
// exactly as before or after every change.

#include <cstddef>
#include <cstdint>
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

// One open archive file; reads report short counts, writes raise EFAIOError naming the file.
class ArchiveFile {
  public:
    ArchiveFile() = default;
    ~ArchiveFile() { Close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    void Close();
    // Adopts an open descriptor (closing the one held before).
    void Reset(int fd);

    std::size_t ReadAt(int64_t offset, void* buffer, std::size_t count) const;
    void WriteAt(int64_t offset, const void* buffer, std::size_t count);
    void Truncate(int64_t size);
    void Sync();
    int64_t Size() const;

    int fd = -1;
    std::string path;
    // Set when a failed change could not be rolled back: the journal stays for the next opening
    // and this object refuses further work.
    bool needsRecovery = false;
};

// Rolls the file back from a complete journal and removes it; an incomplete journal (the process
// died while writing it, before the file was touched) is just removed. Returns true when it rolled
// back. Raises EFAIOError when the rollback cannot be written; the journal then stays.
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
    void Start();
    void Commit();

  private:
    ArchiveFile& file_;
    int64_t size_;
    std::vector<std::pair<int64_t, int64_t>> ranges_;
    bool started_ = false;
    bool committed_ = false;
};

}  // namespace agendix
