#include "Destination.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "DosTime.h"

namespace unace {

namespace {

// Folders kept open between members, one descriptor each; deeper ones are
// walked for every member.
constexpr size_t kMaxKeptFolders = 32;

// Claimed names are remembered in this many bits: 256 KiB, for a
// hundred thousand names in folders made with few seeming claimed.
constexpr size_t kClaimBits = size_t(1) << 21;

// The two bits of the claimed names that stand for path.
std::pair<size_t, size_t> ClaimBits(const std::vector<std::string>& path) {
    std::string joined;
    for (const auto& name : path) {
        joined += name;
        joined += '/';
    }
    // Mixed to 64 bits: where size_t has 32, the second bit would otherwise
    // always be the same one.
    uint64_t hash = std::hash<std::string>{}(joined);
    hash = (hash ^ (hash >> 31)) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
    return {size_t(hash % kClaimBits), size_t((hash >> 32) % kClaimBits)};
}

// Names in folder are told apart byte for byte: a file system known to do
// so, and no case folding set on the folder. Elsewhere (FAT, NTFS, a
// case-insensitive folder) two names may be one, which only a lookup tells.
bool ExactNames(int folder) {
    struct statfs fs;
    if (fstatfs(folder, &fs) != 0) return false;
    switch (uint32_t(fs.f_type)) {  // an int on 32-bit systems
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            break;
        default:
            return false;
    }
    int flags = 0;
    return ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_CASEFOLD_FL) == 0;
}

// Opens (making it when missing and make is set) the folder name in parent,
// never through a link. *made: it was made, with names told apart byte for
// byte.
OutputError OpenChildFolder(int parent, const std::string& name, UniqueFd* out, bool* made,
                            bool make = true) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    *made = false;
    int fd = openat(parent, name.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT && make) {
        if (mkdirat(parent, name.c_str(), 0777) == 0) {
            *made = true;
        } else if (errno != EEXIST) {
            return CreateError(errno);
        }
        fd = openat(parent, name.c_str(), kFlags);
    }
    if (fd < 0) return CreateError(errno);
    *out = UniqueFd(fd);
    if (*made) *made = ExactNames(fd);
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

Destination::Room Destination::RoomFor(int folder, uint64_t size, bool read) {
    // Counted in whole blocks of the usual size, as files take them.
    constexpr uint64_t kBlock = 4096;
    const uint64_t claim =
        size > UINT64_MAX - kBlock ? UINT64_MAX : (size + kBlock - 1) / kBlock * kBlock;
    if (claim <= unclaimed_) {
        unclaimed_ -= claim;
        return Room::Fits;
    }
    if (!read) return Room::Unknown;
    struct statvfs fs;
    if (fstatvfs(folder, &fs) != 0) return Room::Fits;  // unknown: the writes will tell
    const uint64_t blockSize = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    const uint64_t free = blockSize != 0 && fs.f_bavail > UINT64_MAX / blockSize
                              ? UINT64_MAX
                              : fs.f_bavail * blockSize;
    if (claim > free) return free < kBlock ? Room::Full : Room::TooLarge;
    unclaimed_ = free - claim;
    return Room::Fits;
}

namespace {

std::string HomeFolder() {
    if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char text[4096];
    if (getpwuid_r(getuid(), &entry, text, sizeof text, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "";
}

}  // namespace

std::string DestinationPath(const std::string& named, const std::string& archive) {
    if (named == "~" || named.rfind("~/", 0) == 0) {
        const std::string home = HomeFolder();
        if (!home.empty()) return home + named.substr(1);
    }
    if (!named.empty() && named[0] == '/') return named;
    const size_t slash = archive.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : archive.substr(0, slash);
    if (named.empty()) return folder;
    return folder.back() == '/' ? folder + named : folder + '/' + named;
}

Destination::Destination(std::string root, std::vector<std::string> subFolder)
    : root_(std::move(root)), subFolder_(std::move(subFolder)) {}

OutputError Destination::OpenRoot() {
    if (rootTried_) return rootError_;
    rootTried_ = true;
    const std::string path = root_.empty() ? std::string(".") : root_;
    MakePath(path);
    // Every member would fail the same way.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        rootError_ = OutputError::Unwritable;
        return rootError_;
    }
    UniqueFd folder(fd);
    for (const auto& name : subFolder_) {
        UniqueFd child;
        bool made = false;
        if (OpenChildFolder(folder.Get(), name, &child, &made) != OutputError::None) {
            rootError_ = OutputError::Unwritable;
            return rootError_;
        }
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
            ++generation_;
            break;
        }
        parent = kept.fd.Get();
    }
    return depth;
}

OutputError Destination::OpenFolder(const std::vector<std::string>& components, int* folder,
                                    bool* made, bool make) {
    const OutputError rootError = OpenRoot();
    if (rootError != OutputError::None) return rootError;
    size_t depth = KeptDepth(components);
    int parent = depth == 0 ? rootFd_.Get() : opened_[depth - 1].fd.Get();
    bool parentMade = depth != 0 && opened_[depth - 1].made;
    if (beyondKept_) ++generation_;
    beyondKept_ = UniqueFd();
    for (; depth < components.size(); ++depth) {
        const bool keep = opened_.size() == depth && depth < kMaxKeptFolders;
        // Deeper than the kept folders reach, existing folders are opened in
        // one call rather than one per level.
        if (!keep && !beyondKept_ && OpenBeneath(parent, components, depth, &beyondKept_)) {
            parent = beyondKept_.Get();
            parentMade = false;
            break;
        }
        UniqueFd child;
        bool childMade = false;
        const OutputError error =
            OpenChildFolder(parent, components[depth], &child, &childMade, make);
        if (error != OutputError::None) return InFolder(error, parent);
        if (childMade) {
            Claim(std::vector<std::string>(components.begin(),
                                           components.begin() + ptrdiff_t(depth) + 1));
        }
        // Kept only as the next of an unbroken line from the root.
        struct stat st;
        if (keep && fstat(child.Get(), &st) == 0) {
            opened_.push_back(
                {components[depth], std::move(child), st.st_dev, st.st_ino, childMade});
            parent = opened_.back().fd.Get();
        } else {
            beyondKept_ = std::move(child);
            parent = beyondKept_.Get();
        }
        parentMade = childMade;
    }
    *folder = parent;
    // A folder opened again, or beyond the kept ones, was made by this
    // extraction when it claimed it (or seems to: creating files there
    // still tells a name taken).
    if (made != nullptr) *made = parentMade || (!components.empty() && !Unclaimed(components));
    return OutputError::None;
}

OutputError Destination::MakeFolder(const std::vector<std::string>& components) {
    int folder;
    return OpenFolder(components, &folder);
}

void Destination::Claim(const std::vector<std::string>& path) {
    if (claimed_.empty()) claimed_.resize(kClaimBits / 64);
    const auto [first, second] = ClaimBits(path);
    claimed_[first / 64] |= uint64_t(1) << (first % 64);
    claimed_[second / 64] |= uint64_t(1) << (second % 64);
}

bool Destination::Unclaimed(const std::vector<std::string>& path) const {
    if (claimed_.empty()) return true;
    const auto [first, second] = ClaimBits(path);
    return (claimed_[first / 64] & uint64_t(1) << (first % 64)) == 0 ||
           (claimed_[second / 64] & uint64_t(1) << (second % 64)) == 0;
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

OutputError Destination::InFolder(OutputError error, int folder) const {
    return error == OutputError::NoPermission && IsRoot(folder) ? OutputError::Unwritable : error;
}

}  // namespace unace
