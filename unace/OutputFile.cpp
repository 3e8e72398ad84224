#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "DosTime.h"
#include "WriteSeam.h"

namespace unace {

Existing Probe(int folder, const std::string& name) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Existing::Nothing;
    return S_ISDIR(st.st_mode) ? Existing::Directory : Existing::File;
}

OutputError OutputFile::Create(int folder, const std::string& finalName,
                               std::unique_ptr<OutputFile>* file) {
    // O_EXCL tests for a free name and creates the file in one step, so an existing file is never
    // opened or truncated.
    const int fd = openat(folder, finalName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        file->reset(new OutputFile(folder, UniqueFd(fd), finalName, finalName));
        return OutputError::None;
    }
    if (errno != EEXIST) return CreateError(errno);
    return CreateTemporary(folder, finalName, file);
}

OutputError OutputFile::CreateNew(int folder, const std::string& finalName,
                                  std::unique_ptr<OutputFile>* file, bool* existed) {
    *existed = false;
    const int fd = openat(folder, finalName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        file->reset(new OutputFile(folder, UniqueFd(fd), finalName, finalName));
        return OutputError::None;
    }
    *existed = errno == EEXIST;
    return CreateError(errno);
}

OutputError OutputFile::CreateTemporary(int folder, const std::string& finalName,
                                        std::unique_ptr<OutputFile>* file) {
    // Shared by all threads, so with the pid it keeps their names apart; a leftover file costs one
    // attempt.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = ".unace-" + std::to_string(getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)) + ".part";
        const int fd = openat(folder, temp.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file->reset(new OutputFile(folder, UniqueFd(fd), temp, finalName));
            return OutputError::None;
        }
        if (errno != EEXIST) return CreateError(errno);
    }
    return OutputError::Create;
}

OutputFile::OutputFile(int folder, UniqueFd fd, std::string madeName, std::string finalName)
    : folder_(folder),
      fd_(std::move(fd)),
      madeName_(std::move(madeName)),
      finalName_(std::move(finalName)) {}

OutputFile::~OutputFile() {
    if (!published_) {
        fd_ = UniqueFd();
        unlinkat(folder_, madeName_.c_str(), 0);
    }
}

OutputError OutputFile::Write(const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = WriteOut(fd_.Get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WriteError(errno);
        }
        if (n == 0) return OutputError::DiskFull;
        // After a short write the rest follows: 60 of 100 bytes taken leaves 40 for the next
        // round.
        data += n;
        size -= size_t(n);
    }
    return OutputError::None;
}

OutputError OutputFile::Finish(uint32_t dosTime, bool readOnly) {
    time_t t;
    if (DosTimeToUnix(dosTime, &t)) {
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        futimens(fd_.Get(), times);
    }
    if (readOnly) {
        struct stat st;
        if (fstat(fd_.Get(), &st) == 0) fchmod(fd_.Get(), st.st_mode & ~mode_t(0222));
    }
    struct stat st;
    if (fstat(fd_.Get(), &st) == 0) {
        inode_ = st.st_ino;
        size_ = st.st_size;
        changed_ = st.st_ctim;
    }
    if (close(fd_.Release()) != 0) return WriteError(errno);
    return OutputError::None;
}

bool OutputFile::Untouched() const {
    struct stat st;
    return fstatat(folder_, finalName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_ino == inode_ && st.st_size == size_ && st.st_ctim.tv_sec == changed_.tv_sec &&
           st.st_ctim.tv_nsec == changed_.tv_nsec;
}

OutputError OutputFile::Publish() {
    if (madeName_ != finalName_) {
        if (Probe(folder_, finalName_) == Existing::Directory) return OutputError::NameIsDirectory;
        if (renameat(folder_, madeName_.c_str(), folder_, finalName_.c_str()) != 0) {
            return CreateError(errno);
        }
    }
    published_ = true;
    return OutputError::None;
}

}  // namespace unace
