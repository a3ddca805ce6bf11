/*
 * Gives the archive code its atomic changes and its single point of file access. A Transaction
 * collects the ranges a change will overwrite, and Start streams them through JournalWriter into
 * "<archive>-journal" with a running CRC, then syncs the journal and its folder. The caller
 * changes the file through ArchiveFile, and Commit syncs the file before removing the journal. A
 * Transaction destroyed after Start without Commit hands the journal to RecoverJournal, which
 * copies the saved bytes back and restores the size. ParseJournal checks a journal as a whole
 * before RecoverJournal or ReadJournalImage uses it. The write hook and the sync switch are
 * process-wide atomics, and every change calls the hook first.
 */
#include "core/archive/ArchiveJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/archive/Archive.h"
#include "core/archive/ArchiveChecksum.h"

namespace agendix {

namespace {

// Process-wide: one hook serves every archive and journal in the process, and nullptr means no
// call.
std::atomic<ArchiveWriteHook> g_hook{nullptr};
// On by default; when off, Sync, the journal fsync and SyncFolderOf skip every flush.
std::atomic<bool> g_sync{true};

// Journal layout: magic (8), original size (8); per range: offset (8), length (8), the bytes;
// trailer: CRC of everything before it (4, start 0xFFFFFFFF), 0 (4), end magic (8).
constexpr char kJournalMagic[8] = {'F', 'A', 'r', 'c', 'J', 'r', 'n', 'l'};
constexpr char kJournalEnd[8] = {'F', 'A', 'r', 'c', 'D', 'o', 'n', 'e'};
// Head: 8 bytes of magic, then the original size as a little-endian u64.
constexpr std::size_t kJournalHead = 16;
// Trailer: the CRC in bytes 0..3, zeros in 4..7 and the end magic in 8..15.
constexpr std::size_t kJournalTrailer = 16;
// Bounds the memory for journal writes, journal reads and rollback copies to one 64 KiB piece at a
// time.
constexpr std::size_t kChunk = 65536;

void PutLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Reads p[7] first and shifts it up, so p[0] ends as the lowest byte, matching PutLe64.
uint64_t GetLe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

std::string Reason(int error) {
    return std::strerror(error);
}

[[noreturn]] void RaiseIO(const std::string& what, const std::string& path, int error) {
    throw ArchiveIoError(what + " " + path + ": " + Reason(error));
}

// Returns fewer than count at end of file or on an error other than EINTR; callers compare the
// count, because errno tells of a failure only when pread returned -1.
std::size_t ReadFully(int fd, int64_t offset, void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, count - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Writes all bytes or returns false with errno set (ENOSPC when the system wrote short silently).
bool WriteFully(int fd, int64_t offset, const void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, static_cast<const char*>(buffer) + done, count - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A zero-byte write would loop forever, so it becomes a failure with ENOSPC.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Collects the journal in memory-sized pieces and keeps its running check value.
class JournalWriter {
  public:
    // path_ is held by reference and must outlive the writer; Start passes a local that lives
    // through the whole try block.
    JournalWriter(int fd, const std::string& path) : fd_(fd), path_(path) {}
    void Put(const void* bytes, std::size_t count) {
        // The CRC takes the bytes in the order they reach the file, so it matches what
        // ParseJournal recomputes over the body.
        CrcUpdate(bytes, count, crc_);
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        while (count > 0) {
            // Fills the buffer up to kChunk and writes it when full. For example, with 65000 bytes
            // buffered, a Put of 1000 takes 536, flushes, then buffers the remaining 464.
            const std::size_t n = std::min(count, kChunk - buffer_.size());
            buffer_.insert(buffer_.end(), p, p + n);
            p += n;
            count -= n;
            if (buffer_.size() == kChunk) Flush();
        }
    }
    // The trailer goes straight into the buffer and not through Put, so the CRC covers the head
    // and ranges but not the trailer itself.
    void Finish() {
        uint8_t trailer[kJournalTrailer] = {};
        const uint32_t crc = crc_;
        for (int i = 0; i < 4; ++i) trailer[i] = uint8_t(crc >> (8 * i));
        std::memcpy(trailer + 8, kJournalEnd, 8);
        buffer_.insert(buffer_.end(), trailer, trailer + sizeof trailer);
        Flush();
    }

  private:
    void Flush() {
        if (buffer_.empty()) return;
        // The hook runs before each piece is written, so tests can stop the process between any
        // two journal writes.
        CallArchiveWriteHook();
        if (!WriteFully(fd_, offset_, buffer_.data(), buffer_.size()))
            RaiseIO("Cannot write the journal", path_, errno);
        offset_ += static_cast<int64_t>(buffer_.size());
        buffer_.clear();
    }

    int fd_;
    const std::string& path_;
    int64_t offset_ = 0;
    uint32_t crc_ = 0xFFFFFFFFu;
    std::vector<uint8_t> buffer_;
};

// A journal that is already gone (ENOENT) counts as removed.
void RemoveJournal(const std::string& journal) {
    CallArchiveWriteHook();
    if (::unlink(journal.c_str()) == 0 || errno == ENOENT) return;
    // A journal that cannot go away must at least stop being complete.
    const int error = errno;
    // A zero-length journal is shorter than head plus trailer, so ParseJournal rejects it and it
    // is never replayed.
    if (::truncate(journal.c_str(), 0) == 0) return;
    // Reports the unlink error saved above, not the one from truncate.
    RaiseIO("Cannot remove the journal", journal, error);
}

}  // namespace

void SetArchiveWriteHook(ArchiveWriteHook hook) {
    g_hook = hook;
}
void CallArchiveWriteHook() {
    if (ArchiveWriteHook hook = g_hook.load()) hook();
}
void SetArchiveSync(bool on) {
    g_sync = on;
}
bool ArchiveSync() {
    return g_sync;
}

// For example, "data/a" gives "data/a-journal".
std::string JournalPathOf(const std::string& archivePath) {
    return archivePath + "-journal";
}

// Examples: "a" gives ".", "/a" gives "/", and "x/y/z" gives "x/y".
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Flushing the folder makes the creation, removal or rename of a name in it durable; an open
// failure or an fsync error is ignored.
void SyncFolderOf(const std::string& path) {
    if (!ArchiveSync()) return;
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Resets fd to -1, so a second Close does not close a descriptor again.
void ArchiveFile::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    windowLength_ = 0;
    before_.reset();
}

void ArchiveFile::Reset(int newFd) {
    Close();
    fd = newFd;
}

// Drops the window because its bytes came from the file as it is, not from the rollback view.
void ArchiveFile::ReadAsBefore(JournalImage image) {
    windowLength_ = 0;
    before_ = std::make_unique<JournalImage>(std::move(image));
}

// Without an image, reads come straight from the file and may be short at its end.
std::size_t ArchiveFile::ReadAt(int64_t offset, void* buffer, std::size_t count) const {
    if (!before_) return ReadFully(fd, offset, buffer, count);
    // What the rollback would leave: the file cut or grown (with zeros) to the original size,
    // the saved ranges written back over it.
    if (offset < 0 || offset >= before_->originalSize) return 0;
    count = static_cast<std::size_t>(
        std::min<int64_t>(static_cast<int64_t>(count), before_->originalSize - offset));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const std::size_t got = ReadFully(fd, offset, out, count);
    // Where the file is now shorter than the original, the missing tail reads as zeros, as a grow
    // by truncation would leave it.
    std::memset(out + got, 0, count - got);
    const int64_t end = offset + static_cast<int64_t>(count);
    // Saved ranges are laid over the file bytes. Example: a range at 900 holding 100 bytes, read
    // at 950 for 50 bytes: from = 950 and to = 1000, so range bytes 50..99 land at out[0..49].
    for (const auto& [at, bytes] : before_->ranges) {
        const int64_t from = std::max(offset, at);
        const int64_t to = std::min(end, at + static_cast<int64_t>(bytes.size()));
        if (from < to)
            std::memcpy(out + (from - offset), bytes.data() + (from - at),
                        static_cast<std::size_t>(to - from));
    }
    return count;
}

// The window starts at the requested offset and is reloaded only when the request does not lie
// wholly inside it. A request larger than the window bypasses it. Near the end of the file the
// count returned is short.
std::size_t ArchiveFile::ReadSmallAt(int64_t offset, void* buffer, std::size_t count) {
    constexpr std::size_t kWindow = 16384;
    const int64_t end = offset + static_cast<int64_t>(count);
    if (offset < windowStart_ || end > windowStart_ + static_cast<int64_t>(windowLength_)) {
        if (count > kWindow) return ReadAt(offset, buffer, count);
        if (!window_) window_ = std::make_unique_for_overwrite<uint8_t[]>(kWindow);
        windowLength_ = ReadAt(offset, window_.get(), kWindow);
        windowStart_ = offset;
    }
    const int64_t windowEnd = windowStart_ + static_cast<int64_t>(windowLength_);
    const std::size_t n =
        static_cast<std::size_t>(std::max<int64_t>(0, std::min(end, windowEnd) - offset));
    // Example: a window at 28 holding 16384 bytes serves a 100-byte read at 128 from window offset
    // 100.
    std::memcpy(buffer, window_.get() + (offset - windowStart_), n);
    return n;
}

void ArchiveFile::WriteAt(int64_t offset, const void* buffer, std::size_t count) {
    // Clearing the window before the write keeps a later small read from returning the old bytes;
    // the same holds in Truncate.
    windowLength_ = 0;
    CallArchiveWriteHook();
    if (!WriteFully(fd, offset, buffer, count)) RaiseIO("Cannot write the archive", path, errno);
}

void ArchiveFile::Truncate(int64_t size) {
    windowLength_ = 0;
    CallArchiveWriteHook();
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        RaiseIO("Cannot cut the archive", path, errno);
}

void ArchiveFile::Sync() {
    if (ArchiveSync() && ::fsync(fd) != 0) RaiseIO("Cannot flush the archive", path, errno);
}

int64_t ArchiveFile::Size() const {
    // With an image, the size is the original one, even when the file on disk is longer or
    // shorter.
    if (before_) return before_->originalSize;
    struct stat st {};
    // A failed fstat reports size 0.
    if (::fstat(fd, &st) != 0) return 0;
    return st.st_size;
}

namespace {

// fileOffset is where the bytes belong in the archive; journalOffset is where they sit inside the
// journal.
struct JournalRange {
    int64_t fileOffset;
    int64_t journalOffset;
    int64_t length;
};

// Checks a journal whole (head, trailer, check value, every range inside the journal and inside
// the original file) and lists its ranges; false for an incomplete one.
bool ParseJournal(int fd, int64_t& originalSize, std::vector<JournalRange>& ranges) {
    ranges.clear();
    struct stat st {};
    bool complete =
        ::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kJournalHead + kJournalTrailer);
    const int64_t journalSize = complete ? st.st_size : 0;
    std::vector<uint8_t> chunk(kChunk);
    uint8_t head[kJournalHead] = {};
    uint8_t trailer[kJournalTrailer] = {};
    if (complete) {
        const int64_t body = journalSize - static_cast<int64_t>(kJournalTrailer);
        uint32_t crc = 0xFFFFFFFFu;
        // The loop stops at the first short read, and complete stays false.
        for (int64_t at = 0; at < body && complete;) {
            const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(kChunk, body - at));
            complete = ReadFully(fd, at, chunk.data(), n) == n;
            CrcUpdate(chunk.data(), n, crc);
            at += static_cast<int64_t>(n);
        }
        complete = complete && ReadFully(fd, body, trailer, sizeof trailer) == sizeof trailer &&
                   ReadFully(fd, 0, head, sizeof head) == sizeof head &&
                   std::memcmp(trailer + 8, kJournalEnd, 8) == 0 &&
                   std::memcmp(head, kJournalMagic, 8) == 0 &&
                   (uint32_t(trailer[0]) | uint32_t(trailer[1]) << 8 | uint32_t(trailer[2]) << 16 |
                    uint32_t(trailer[3]) << 24) == crc;
    }
    originalSize = complete ? static_cast<int64_t>(GetLe64(head + 8)) : 0;
    // A stored size with the top bit set turns negative as int64 and rejects the journal.
    if (complete && originalSize < 0) complete = false;
    if (complete) {
        const int64_t body = journalSize - static_cast<int64_t>(kJournalTrailer);
        int64_t at = kJournalHead;
        while (complete && at < body) {
            uint8_t rangeHead[16];
            complete = body - at >= 16 && ReadFully(fd, at, rangeHead, 16) == 16;
            if (!complete) break;
            const uint64_t offset = GetLe64(rangeHead);
            const uint64_t length = GetLe64(rangeHead + 8);
            at += 16;
            // The range must fit in what remains of the body and lie inside the original size. The
            // subtraction form cannot overflow. Example: original 1000, offset 900, length 200:
            // 200 > 100, so the journal is rejected.
            complete = length <= static_cast<uint64_t>(body - at) &&
                       offset <= static_cast<uint64_t>(originalSize) &&
                       length <= static_cast<uint64_t>(originalSize) - offset;
            if (!complete) break;
            ranges.push_back({static_cast<int64_t>(offset), at, static_cast<int64_t>(length)});
            at += static_cast<int64_t>(length);
        }
    }
    // Callers never see a partial range list.
    if (!complete) ranges.clear();
    return complete;
}

}  // namespace

// Loads every saved range into memory. A missing or incomplete journal, or a short read of any
// range, leaves the image empty and returns false.
bool ReadJournalImage(const std::string& archivePath, JournalImage& image) {
    image = JournalImage{};
    const int fd = ::open(JournalPathOf(archivePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<JournalRange> ranges;
    bool complete = ParseJournal(fd, image.originalSize, ranges);
    for (const JournalRange& range : ranges) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(range.length));
        if (ReadFully(fd, range.journalOffset, bytes.data(), bytes.size()) != bytes.size()) {
            complete = false;
            break;
        }
        image.ranges.emplace_back(range.fileOffset, std::move(bytes));
    }
    ::close(fd);
    if (!complete) image = JournalImage{};
    return complete;
}

bool RecoverJournal(ArchiveFile& file) {
    const std::string journal = JournalPathOf(file.path);
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int64_t originalSize = 0;
    std::vector<JournalRange> ranges;
    // An incomplete journal was cut off before the archive was touched, so it is only removed and
    // the file stays as it is.
    if (!ParseJournal(fd, originalSize, ranges)) {
        ::close(fd);
        RemoveJournal(journal);
        return false;
    }
    std::vector<uint8_t> chunk(kChunk);
    try {
        for (const JournalRange& range : ranges) {
            for (int64_t done = 0; done < range.length;) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<int64_t>(kChunk, range.length - done));
                if (ReadFully(fd, range.journalOffset + done, chunk.data(), n) != n)
                    RaiseIO("Cannot read the journal", journal, errno ? errno : EIO);
                file.WriteAt(range.fileOffset + done, chunk.data(), n);
                done += static_cast<int64_t>(n);
            }
        }
        // Restoring the size cuts off bytes the change appended. Where the file had been cut, the
        // tail is regrown before the saved bytes... (see below)
        if (file.Size() != originalSize) file.Truncate(originalSize);
        // The file is synced before the journal goes. Removing the journal first could lose the
        // rollback while the restored bytes are not yet on disk.
        file.Sync();
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    RemoveJournal(journal);
    return true;
}

// Acts only after a successful Start without Commit. A destructor must not throw, so a failed
// rollback is recorded in needsRecovery, which makes the file refuse further work.
Transaction::~Transaction() {
    if (!started_ || committed_) return;
    try {
        RecoverJournal(file_);
    } catch (...) {
        file_.needsRecovery = true;
    }
}

// Example: with size_ 1000, Save(950, 100) keeps (950, 50), and Save(1200, 10) keeps nothing. The
// bytes themselves are read from the file when Start writes the journal.
void Transaction::Save(int64_t offset, int64_t length) {
    // Only bytes of the original file need keeping; growth is undone by cutting.
    const int64_t end = std::min(offset + length, size_);
    if (offset < 0 || end <= offset) return;
    ranges_.push_back({offset, end - offset, {}});
}

// Takes the bytes now, so Start journals them without reading the file again.
void Transaction::SaveCopy(int64_t offset, const uint8_t* bytes, std::size_t length) {
    const int64_t end = std::min(offset + static_cast<int64_t>(length), size_);
    if (offset < 0 || end <= offset) return;
    ranges_.push_back({offset, end - offset, std::vector<uint8_t>(bytes, bytes + (end - offset))});
}

// Must run before the first change to the file; Save and SaveCopy calls after it are not
// journaled.
void Transaction::Start() {
    const std::string journal = JournalPathOf(file_.path);
    CallArchiveWriteHook();
    // O_TRUNC replaces any earlier journal at this name.
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) RaiseIO("Cannot create the journal", journal, errno);
    try {
        JournalWriter writer(fd, journal);
        uint8_t head[kJournalHead];
        std::memcpy(head, kJournalMagic, 8);
        PutLe64(head + 8, static_cast<uint64_t>(size_));
        writer.Put(head, sizeof head);
        std::vector<uint8_t> chunk(kChunk);
        for (const auto& [offset, length, copy] : ranges_) {
            uint8_t rangeHead[16];
            PutLe64(rangeHead, static_cast<uint64_t>(offset));
            PutLe64(rangeHead + 8, static_cast<uint64_t>(length));
            writer.Put(rangeHead, sizeof rangeHead);
            if (!copy.empty()) {
                writer.Put(copy.data(), copy.size());
                continue;
            }
            for (int64_t done = 0; done < length;) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<int64_t>(kChunk, length - done));
                // Reads through ReadAt, so an ArchiveFile showing a rollback view journals the
                // bytes as that view shows them.
                const std::size_t got = file_.ReadAt(offset + done, chunk.data(), n);
                if (got != n) RaiseIO("Cannot read the archive", file_.path, errno ? errno : EIO);
                writer.Put(chunk.data(), n);
                done += static_cast<int64_t>(n);
            }
        }
        writer.Finish();
        // The journal must be on disk before the archive changes, or a crash could leave changed
        // bytes with no complete journal.
        if (ArchiveSync() && ::fsync(fd) != 0) RaiseIO("Cannot flush the journal", journal, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(journal.c_str());
        throw;
    }
    ::close(fd);
    // Makes the journal's name durable, not only its bytes.
    SyncFolderOf(journal);
    started_ = true;
}

// The file is synced before the journal is removed. committed_ is set only if the removal
// succeeds; if it throws, the destructor still rolls back.
void Transaction::Commit() {
    file_.Sync();
    RemoveJournal(JournalPathOf(file_.path));
    committed_ = true;
}

}  // namespace agendix
