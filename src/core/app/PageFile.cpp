/*
 * Writes page text to one file path in either of two modes. Without keepOpen, each write goes to
 * the path plus ".new", which is then renamed over the page file; with keepOpen, Open holds one
 * descriptor that every Write rewinds, overwrites and truncates, and Close shuts it and deletes
 * the file. In keepOpen mode Open must succeed first, else Write fails with EBADF. The errno of a
 * failed write is kept for LastError.
 */
#include "core/app/PageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace agendix {
namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked; the loop resumes after the bytes written and
        // retries calls interrupted by a signal.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string PageFilePath(const std::string& appDir) {
    return appDir + "current/TMP.htm";
}

PageFile::PageFile(std::string path, bool keepOpen) : path_(std::move(path)), keepOpen_(keepOpen) {}

PageFile::~PageFile() {
    Close();
}

bool PageFile::Open() {
    // Rename mode opens a fresh file on every write, so there is nothing to hold open.
    if (!keepOpen_) return true;
    if (fd_ >= 0) return true;
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool PageFile::Write(const std::string& text) {
    if (WriteWhole(text)) return true;
    lastError_ = errno;
    return false;
}

bool PageFile::WriteWhole(const std::string& text) {
    if (!keepOpen_) {
        // Written beside and renamed over the page file: the browser, which reads the file in its
        // own process, never sees half a page.
        const std::string fresh = path_ + ".new";
        const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // The first error is saved because close and unlink may change errno; it is put back
        // before returning.
        int error = WriteAll(fd, text) ? 0 : errno;
        if (close(fd) != 0 && error == 0) error = errno;
        if (error == 0 && rename(fresh.c_str(), path_.c_str()) != 0) error = errno;
        if (error == 0) return true;
        unlink(fresh.c_str());
        errno = error;
        return false;
    }
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (lseek(fd_, 0, SEEK_SET) != 0) return false;
    if (!WriteAll(fd_, text)) return false;
    // A shorter page must leave no tail of the previous one.
    return ftruncate(fd_, static_cast<off_t>(text.size())) == 0;
}

void PageFile::Close() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    // Only reached with an open descriptor, which only keepOpen mode has, so only that mode
    // deletes the page file.
    unlink(path_.c_str());
}

}  // namespace agendix
