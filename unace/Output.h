// Writing members beneath the destination folder. Folders are walked one
// component at a time with openat and O_NOFOLLOW, so that no symbolic link
// already in the destination leads a member out of it. A file that replaces
// another is written under a temporary name beside it and renamed over it
// only when complete, so a member that fails never destroys the file it would
// replace; a new file is written under its own name and removed if it fails.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unace {

// What went wrong, as the file error codes tell it.
enum class OutputError {
    None,
    NameIsDirectory,  // 576
    Write,            // 580
    Open,             // 582
    DiskFull,         // 587
    Create,           // 588
};

int32_t OutputErrorCode(OutputError error);

// A file descriptor closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

enum class Existing { Nothing, File, Directory };

// What name is in folder (a link counts as a file: it is replaced, never
// followed).
Existing Probe(int folder, const std::string& name);

// False when the file system of folder has fewer than size bytes free for
// this user; true when it has them or cannot tell.
bool RoomFor(int folder, uint64_t size);

class Destination {
public:
    // root is the destination folder ("" for the current one), subFolder the
    // components of a folder beneath it. Both are made when missing.
    Destination(std::string root, std::vector<std::string> subFolder);

    // Opens the folder made of components beneath the destination, making
    // the missing ones. *folder belongs to this object and stays open until
    // the next call.
    OutputError OpenFolder(const std::vector<std::string>& components, int* folder);
    // Makes the folder components (and its parents); an existing folder is
    // fine.
    OutputError MakeFolder(const std::vector<std::string>& components);
    // Sets the modification time of an existing folder (after its contents
    // were written, which would otherwise change it).
    void SetFolderTime(const std::vector<std::string>& components, uint32_t dosTime);

    // The path of components beneath the destination, as shown to the user.
    std::string PathOf(const std::vector<std::string>& components) const;

private:
    // A folder opened for an earlier member, kept so that the next member in
    // it need not walk its path again.
    struct OpenedFolder {
        std::string name;
        UniqueFd fd;
        dev_t device;
        ino_t inode;
    };

    OutputError OpenRoot();
    // How many of the kept folders lead along components and still are what
    // their names in their parents show; the others are closed.
    size_t KeptDepth(const std::vector<std::string>& components);

    std::string root_;
    std::vector<std::string> subFolder_;
    UniqueFd rootFd_;
    OutputError rootError_ = OutputError::None;
    bool rootTried_ = false;
    std::vector<OpenedFolder> opened_;
    UniqueFd beyondKept_;  // the folder last opened deeper than any kept one
};

class OutputFile {
public:
    // Creates the file for finalName in folder (a descriptor that must
    // outlive this object). A name that is free is written directly; one
    // that is taken gets a temporary file beside it, renamed over it when
    // complete. buffer (of bufferSize bytes) gathers small writes and must
    // outlive this object too.
    static OutputError Create(int folder, const std::string& finalName, uint8_t* buffer,
                              size_t bufferSize, std::unique_ptr<OutputFile>* file);
    ~OutputFile();  // removes the file made unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // last says no more data follow, so the piece need not be gathered.
    OutputError Write(const uint8_t* data, size_t size, bool last = false);
    // Writes what is buffered, sets time and read-only attribute, and puts
    // the file in place under its final name.
    OutputError Commit(uint32_t dosTime, bool readOnly);

private:
    OutputFile(int folder, UniqueFd fd, std::string madeName, std::string finalName,
               uint8_t* buffer, size_t bufferSize);
    static OutputError CreateTemporary(int folder, const std::string& finalName, uint8_t* buffer,
                                       size_t bufferSize, std::unique_ptr<OutputFile>* file);
    OutputError Flush();
    OutputError WriteAll(const uint8_t* data, size_t size);

    int folder_;
    UniqueFd fd_;
    std::string madeName_;  // the final name itself, or the temporary one
    std::string finalName_;
    uint8_t* buffer_;
    size_t bufferSize_;
    size_t buffered_ = 0;
    bool committed_ = false;
};

// Converts a DOS date and time (local time) to seconds since the epoch;
// false when the fields are out of range.
bool DosTimeToUnix(uint32_t dosTime, time_t* out);

// The write seam: every byte of every output file passes through this
// function. Tests replace it to inject failures; nullptr restores write(2).
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteFunctionForTesting(WriteFunction function);

}  // namespace unace
