#include "ArchiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace unace {

std::unique_ptr<ArchiveFile> ArchiveFile::Open(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer, forever;
    // on a regular file it changes nothing.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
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

bool ArchiveFile::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) {
    *got = 0;
    if (offset >= size_) return true;
    if (size > size_ - offset) size = size_t(size_ - offset);
    auto* out = static_cast<uint8_t*>(buffer);
    while (*got < size) {
        const ssize_t n = pread(fd_, out + *got, size - *got, off_t(offset + *got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;  // the file shrank under us
        *got += size_t(n);
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace unace
