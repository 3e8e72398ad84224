#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "DosTime.h"
#include "WriteSeam.h"

namespace unace {

Existing Probe(int folder, const std::string& name) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Existing::Nothing;
    return S_ISDIR(st.st_mode) ? Existing::Directory : Existing::File;
}

OutputError OutputFile::Create(int folder, const std::string& finalName, uint8_t* buffer,
                               size_t bufferSize, std::unique_ptr<OutputFile>* file) {
    const int fd = openat(folder, finalName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        file->reset(new OutputFile(folder, UniqueFd(fd), finalName, finalName, buffer, bufferSize));
        return OutputError::None;
    }
    if (errno != EEXIST) return CreateError(errno);
    return CreateTemporary(folder, finalName, buffer, bufferSize, file);
}

OutputError OutputFile::CreateTemporary(int folder, const std::string& finalName, uint8_t* buffer,
                                        size_t bufferSize, std::unique_ptr<OutputFile>* file) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = ".unace-" + std::to_string(getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)) + ".part";
        const int fd = openat(folder, temp.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file->reset(new OutputFile(folder, UniqueFd(fd), temp, finalName, buffer, bufferSize));
            return OutputError::None;
        }
        if (errno != EEXIST) return CreateError(errno);
    }
    return OutputError::Create;
}

OutputFile::OutputFile(int folder, UniqueFd fd, std::string madeName, std::string finalName,
                       uint8_t* buffer, size_t bufferSize)
    : folder_(folder),
      fd_(std::move(fd)),
      madeName_(std::move(madeName)),
      finalName_(std::move(finalName)),
      buffer_(buffer),
      bufferSize_(bufferSize) {}

OutputFile::~OutputFile() {
    if (!committed_) {
        fd_ = UniqueFd();
        unlinkat(folder_, madeName_.c_str(), 0);
    }
}

OutputError OutputFile::WriteAll(const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = WriteOut(fd_.Get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WriteError(errno);
        }
        if (n == 0) return OutputError::DiskFull;
        data += n;
        size -= size_t(n);
    }
    return OutputError::None;
}

OutputError OutputFile::Flush() {
    const OutputError error = WriteAll(buffer_, buffered_);
    buffered_ = 0;
    return error;
}

OutputError OutputFile::Write(const uint8_t* data, size_t size, bool last) {
    // Large pieces and the last one go straight out (after what is
    // gathered), so that they are not copied once more; small ones are
    // gathered.
    const bool direct = last || size >= bufferSize_ / 2;
    if (direct || buffered_ + size > bufferSize_) {
        const OutputError error = Flush();
        if (error != OutputError::None) return error;
        if (direct) return WriteAll(data, size);
    }
    std::memcpy(buffer_ + buffered_, data, size);
    buffered_ += size;
    return OutputError::None;
}

OutputError OutputFile::Commit(uint32_t dosTime, bool readOnly) {
    const OutputError error = Flush();
    if (error != OutputError::None) return error;
    time_t t;
    if (DosTimeToUnix(dosTime, &t)) {
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        futimens(fd_.Get(), times);
    }
    if (readOnly) {
        struct stat st;
        if (fstat(fd_.Get(), &st) == 0) fchmod(fd_.Get(), st.st_mode & ~mode_t(0222));
    }
    if (close(fd_.Release()) != 0) return WriteError(errno);
    if (madeName_ != finalName_) {
        if (Probe(folder_, finalName_) == Existing::Directory) return OutputError::NameIsDirectory;
        if (renameat(folder_, madeName_.c_str(), folder_, finalName_.c_str()) != 0) {
            return CreateError(errno);
        }
    }
    committed_ = true;
    return OutputError::None;
}

}  // namespace unace
