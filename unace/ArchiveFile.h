// One archive volume opened for reading, read at explicit offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unace {

class ArchiveFile {
public:
    // nullptr when the file cannot be opened (or is not a regular file).
    static std::unique_ptr<ArchiveFile> Open(const std::string& path);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // A second reader of the same open file, with a window of its own, for
    // another thread (ReadAt is not safe to share); nullptr when the
    // descriptor cannot be duplicated.
    std::unique_ptr<ArchiveFile> Reopen() const;

    // Reads up to size bytes at offset; fewer only at the end of the file.
    // False on an I/O error. Small reads are served from one read-ahead
    // window, so that the headers and data of small members cost one system
    // call for many of them.
    bool ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got);

    uint64_t Size() const { return size_; }
    const std::string& Path() const { return path_; }

private:
    ArchiveFile(int fd, uint64_t size, std::string path);
    // Reads straight into buffer.
    bool ReadDirect(uint64_t offset, uint8_t* buffer, size_t size, size_t* got);

    static constexpr size_t kWindow = 64 * 1024;

    int fd_;
    uint64_t size_;
    std::string path_;
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    size_t windowSize_ = 0;  // bytes of the file it holds
};

// True when path names an existing file (used to look for further volumes).
bool FileExists(const std::string& path);

}  // namespace unace
