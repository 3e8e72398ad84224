/*
 * Reads a regular file at explicit offsets through a descriptor that each object owns and closes.
 * ReadAt clips the request to the size taken at opening, then either passes a large read straight
 * to ReadDirect or copies a small one out of the window, refilling that first when needed.
 * ReadDirect loops over pread until it has the bytes or the file ends.
 */
#include "ArchiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace unace {

std::unique_ptr<ArchiveFile> ArchiveFile::Open(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer, forever;
    // on a regular file it changes nothing.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    // Checking the open descriptor rather than the path means the file tested is the one that will
    // be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<ArchiveFile>(new ArchiveFile(fd, uint64_t(st.st_size), path));
}

ArchiveFile::ArchiveFile(int fd, uint64_t size, std::string path)
    : fd_(fd), size_(size), path_(std::move(path)) {}

ArchiveFile::~ArchiveFile() { close(fd_); }

std::unique_ptr<ArchiveFile> ArchiveFile::Reopen() const {
    // The same open file, not the same name: the name may point elsewhere
    // by now.
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return std::unique_ptr<ArchiveFile>(new ArchiveFile(fd, size_, path_));
}

bool ArchiveFile::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) {
    *got = 0;
    if (offset >= size_) return true;
    // The offset is below size_ here, so the subtraction cannot wrap. At offset 90 of 100 bytes, a
    // request for 20 becomes 10.
    if (size > size_ - offset) size = size_t(size_ - offset);
    auto* out = static_cast<uint8_t*>(buffer);
    // Reads of 32 KiB or more skip the window and leave its contents as they are.
    if (size >= kWindow / 2) return ReadDirect(offset, out, size, got);
    const bool inWindow = offset >= windowStart_ && offset - windowStart_ + size <= windowSize_;
    if (!inWindow) {
        window_.resize(kWindow);
        windowSize_ = 0;
        if (!ReadDirect(offset, window_.data(), kWindow, &windowSize_)) return false;
        windowStart_ = offset;
        if (windowSize_ < size) size = windowSize_;  // the file shrank under us
    }
    std::memcpy(out, window_.data() + (offset - windowStart_), size);
    *got = size;
    return true;
}

bool ArchiveFile::ReadDirect(uint64_t offset, uint8_t* buffer, size_t size, size_t* got) {
    *got = 0;
    if (size > size_ - std::min(offset, size_)) size = size_t(size_ - std::min(offset, size_));
    while (*got < size) {
        // pread ignores the descriptor's file position, which duplicates made by Reopen share.
        const ssize_t n = pread(fd_, buffer + *got, size - *got, off_t(offset + *got));
        if (n < 0) {
            // A signal interrupted the call before it read anything, so the same range is tried
            // again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;  // the file shrank under us
        *got += size_t(n);
    }
    return true;
}

bool FileExists(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts and a directory does not.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace unace
