#include "Output.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "AceRecords.h"

namespace unace {
namespace {

std::atomic<WriteFunction> g_write{nullptr};

ssize_t DoWrite(int fd, const void* data, size_t size) {
    const WriteFunction seam = g_write.load(std::memory_order_relaxed);
    return seam ? seam(fd, data, size) : write(fd, data, size);
}

// Folders kept open between members, one descriptor each; deeper ones are
// walked for every member.
constexpr size_t kMaxKeptFolders = 32;

bool IsSpaceError(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

OutputError CreateError(int err) {
    if (IsSpaceError(err)) return OutputError::DiskFull;
    if (err == EACCES || err == EPERM || err == EROFS || err == EEXIST || err == ENOTDIR ||
        err == ELOOP || err == ENAMETOOLONG || err == ENOENT) {
        return OutputError::Create;
    }
    return OutputError::Open;
}

// Days from 1970-01-01 to a date of the Gregorian calendar (month 1 to 12);
// a day past the end of its month runs on into the next one.
int64_t DaysSinceEpoch(int year, int month, int day) {
    // Years counted from March, so that the leap day comes last.
    const int y = month <= 2 ? year - 1 : year;
    const int m = month <= 2 ? month + 9 : month - 3;
    const int64_t yearDays = int64_t(y) * 365 + y / 4 - y / 100 + y / 400;
    const int dayOfYear = (153 * m + 2) / 5 + day - 1;
    // 719468: days from 0000-03-01 to 1970-01-01.
    return yearDays + dayOfYear - 719468;
}

// Opens (making it when missing) the folder name in parent, never through a
// link.
OutputError OpenChildFolder(int parent, const std::string& name, UniqueFd* out) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parent, name.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
            return CreateError(errno);
        }
        fd = openat(parent, name.c_str(), kFlags);
    }
    if (fd < 0) return CreateError(errno);
    *out = UniqueFd(fd);
    return OutputError::None;
}

// Opens the folder that names[from..] lead to beneath parent in one call,
// never through a link nor out of parent. False when that cannot be done
// (a folder missing, a link on the way, a kernel without openat2): the
// caller then walks the names one at a time.
bool OpenBeneath(int parent, const std::vector<std::string>& names, size_t from, UniqueFd* out) {
#ifdef SYS_openat2
    std::string path;
    for (size_t i = from; i < names.size(); ++i) {
        if (!path.empty()) path += '/';
        path += names[i];
    }
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, parent, path.c_str(), &how, sizeof how);
    if (fd < 0) return false;
    *out = UniqueFd(int(fd));
    return true;
#else
    (void)parent, (void)names, (void)from, (void)out;
    return false;
#endif
}

// Makes every folder of an absolute or relative path (the destination root,
// which the user chose and which may itself pass through links).
bool MakePath(const std::string& path) {
    std::string prefix;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        prefix = path.substr(0, end);
        pos = end + 1;
        if (prefix.empty()) continue;
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

int32_t OutputErrorCode(OutputError error) {
    switch (error) {
        case OutputError::NameIsDirectory:
            return ACE_ERROR_NAME_IS_DIRECTORY;
        case OutputError::Write:
            return ACE_ERROR_WRITE;
        case OutputError::Open:
            return ACE_ERROR_OPEN_WRITE;
        case OutputError::DiskFull:
            return ACE_ERROR_DISK_FULL;
        case OutputError::Create:
        case OutputError::None:
            break;
    }
    return ACE_ERROR_CREATE;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

Existing Probe(int folder, const std::string& name) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Existing::Nothing;
    return S_ISDIR(st.st_mode) ? Existing::Directory : Existing::File;
}

bool RoomFor(int folder, uint64_t size) {
    struct statvfs fs;
    if (fstatvfs(folder, &fs) != 0) return true;  // unknown: the writes will tell
    const uint64_t blocks = fs.f_bavail;
    const uint64_t blockSize = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    return blockSize == 0 || size / blockSize + (size % blockSize != 0) <= blocks;
}

bool DosTimeToUnix(uint32_t dosTime, time_t* out) {
    const int second = int(dosTime & 0x1F) * 2;
    const int minute = int((dosTime >> 5) & 0x3F);
    const int hour = int((dosTime >> 11) & 0x1F);
    const int day = int((dosTime >> 16) & 0x1F);
    const int month = int((dosTime >> 21) & 0x0F);
    const int year = int(dosTime >> 25) + 1980;
    if (second > 59 || minute > 59 || hour > 23 || day < 1 || month < 1 || month > 12) {
        return false;
    }
    // The local clock's reading counted as if it were UTC, then moved by the
    // zone's offset at that moment. mktime would do the same, but it checks
    // the zone file on disk at every call, which costs more than writing a
    // small file.
    const int64_t wall =
        DaysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    if (wall != int64_t(time_t(wall))) return false;
    time_t t = time_t(wall);
    // The offset depends on the moment itself: a second look settles a guess
    // that lies across a change of daylight saving time.
    for (int look = 0; look < 2; ++look) {
        struct tm local;
        if (localtime_r(&t, &local) == nullptr) return false;
        const int64_t next = wall - local.tm_gmtoff;
        if (next != int64_t(time_t(next))) return false;
        if (time_t(next) == t) break;
        t = time_t(next);
    }
    *out = t;
    return true;
}

void SetWriteFunctionForTesting(WriteFunction function) { g_write.store(function); }

Destination::Destination(std::string root, std::vector<std::string> subFolder)
    : root_(std::move(root)), subFolder_(std::move(subFolder)) {}

OutputError Destination::OpenRoot() {
    if (rootTried_) return rootError_;
    rootTried_ = true;
    const std::string path = root_.empty() ? std::string(".") : root_;
    MakePath(path);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        rootError_ = CreateError(errno);
        return rootError_;
    }
    UniqueFd folder(fd);
    for (const auto& name : subFolder_) {
        UniqueFd child;
        rootError_ = OpenChildFolder(folder.Get(), name, &child);
        if (rootError_ != OutputError::None) return rootError_;
        folder = std::move(child);
    }
    rootFd_ = std::move(folder);
    return OutputError::None;
}

size_t Destination::KeptDepth(const std::vector<std::string>& components) {
    // A kept folder is used only while its name in its (checked) parent
    // still leads to it: one that was removed, moved away or replaced by a
    // link is walked afresh, as for a first member.
    int parent = rootFd_.Get();
    size_t depth = 0;
    for (; depth < components.size() && depth < opened_.size(); ++depth) {
        const OpenedFolder& kept = opened_[depth];
        struct stat st;
        if (kept.name != components[depth] ||
            fstatat(parent, kept.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_dev != kept.device || st.st_ino != kept.inode) {
            opened_.erase(opened_.begin() + ptrdiff_t(depth), opened_.end());
            break;
        }
        parent = kept.fd.Get();
    }
    return depth;
}

OutputError Destination::OpenFolder(const std::vector<std::string>& components, int* folder) {
    const OutputError rootError = OpenRoot();
    if (rootError != OutputError::None) return rootError;
    size_t depth = KeptDepth(components);
    int parent = depth == 0 ? rootFd_.Get() : opened_[depth - 1].fd.Get();
    beyondKept_ = UniqueFd();
    for (; depth < components.size(); ++depth) {
        const bool keep = opened_.size() == depth && depth < kMaxKeptFolders;
        // Deeper than the kept folders reach, existing folders are opened in
        // one call rather than one per level.
        if (!keep && !beyondKept_ && OpenBeneath(parent, components, depth, &beyondKept_)) {
            parent = beyondKept_.Get();
            break;
        }
        UniqueFd child;
        const OutputError error = OpenChildFolder(parent, components[depth], &child);
        if (error != OutputError::None) return error;
        // Kept only as the next of an unbroken line from the root.
        struct stat st;
        if (keep && fstat(child.Get(), &st) == 0) {
            opened_.push_back({components[depth], std::move(child), st.st_dev, st.st_ino});
            parent = opened_.back().fd.Get();
        } else {
            beyondKept_ = std::move(child);
            parent = beyondKept_.Get();
        }
    }
    *folder = parent;
    return OutputError::None;
}

OutputError Destination::MakeFolder(const std::vector<std::string>& components) {
    int folder;
    return OpenFolder(components, &folder);
}

void Destination::SetFolderTime(const std::vector<std::string>& components, uint32_t dosTime) {
    time_t t;
    if (components.empty() || !DosTimeToUnix(dosTime, &t)) return;
    int parent;
    const std::vector<std::string> parents(components.begin(), components.end() - 1);
    if (OpenFolder(parents, &parent) != OutputError::None) return;
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(parent, components.back().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string Destination::PathOf(const std::vector<std::string>& components) const {
    std::string path = root_;
    for (const auto& name : subFolder_) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
    }
    for (const auto& name : components) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
    }
    return path;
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
        const ssize_t n = DoWrite(fd_.Get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return IsSpaceError(errno) ? OutputError::DiskFull : OutputError::Write;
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
    if (close(fd_.Release()) != 0)
        return IsSpaceError(errno) ? OutputError::DiskFull : OutputError::Write;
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
