/*
 * Works out the starting points of the folder tree from the running system. FromSystem cleans the
 * home path, lets ResolveDesktop fall back on it, then filters the mounted volumes through
 * IsUserVolume and names the ones it keeps with VolumeName. The root volume always comes first,
 * and each mount path is listed once.
 */
#include "FolderRoots.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>

namespace {

// Whole path parts are compared: "/run" matches "/run" and "/run/user" but not "/runner". The
// folder must come without a trailing slash.
bool StartsWithFolder(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Needed because a share's device, such as "server:/export", does not start with "/dev/".
bool IsNetworkFileSystem(const QString& fileSystem) {
    static const QStringList kNetwork = {"nfs",   "nfs4",       "cifs",        "smb3",
                                         "smbfs", "fuse.sshfs", "fuse.rclone", "9p"};
    return kNetwork.contains(fileSystem);
}

}  // namespace

QString ResolveDesktop(const QString& desktopCandidate, const QString& home) {
    if (!desktopCandidate.isEmpty() && QFileInfo(desktopCandidate).isDir()) {
        return QDir::cleanPath(desktopCandidate);
    }
    return QDir::cleanPath(home);
}

// The exclusions run before the device test. "/run/media/usb" on "/dev/sdb1" passes the /run
// exception and is accepted by its device; "/tmp" on device "tmpfs" meets no exclusion but fails
// the last test. The root is accepted at once, whatever its device.
bool IsUserVolume(const QString& mountPoint, const QString& device, const QString& fileSystem) {
    if (mountPoint == QLatin1String("/")) return true;
    // Kernel and runtime trees; removable media mounted under /run/media stay.
    static const char* const kSystemTrees[] = {"/proc", "/sys", "/dev", "/snap", "/var/lib/docker"};
    for (const char* tree : kSystemTrees) {
        if (StartsWithFolder(mountPoint, QLatin1String(tree))) return false;
    }
    if (StartsWithFolder(mountPoint, QStringLiteral("/run")) &&
        !StartsWithFolder(mountPoint, QStringLiteral("/run/media"))) {
        return false;
    }
    // Read-only images of packaged programs are no place to extract to.
    if (fileSystem == QLatin1String("squashfs")) return false;
    return device.startsWith(QLatin1String("/dev/")) || IsNetworkFileSystem(fileSystem);
}

QString VolumeName(const QString& mountPoint, const QString& label) {
    if (!label.isEmpty()) return label;
    if (mountPoint == QLatin1String("/")) return QStringLiteral("File System");
    return QFileInfo(mountPoint).fileName();
}

FolderRoots FolderRoots::FromSystem() {
    FolderRoots roots;
    roots.home = QDir::cleanPath(QDir::homePath());
    roots.desktop = ResolveDesktop(
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), roots.home);

    QSet<QString> seen;
    // The first entry for a path wins, so a second mount on the same folder is dropped.
    const auto addVolume = [&](const QString& path, const QString& label) {
        if (seen.contains(path)) return;
        seen.insert(path);
        roots.volumes.append(FolderVolume{path, VolumeName(path, label)});
    };
    // Added by hand, so the list is never empty and starts with the root even if the system does
    // not report it.
    addVolume(QStringLiteral("/"), QString());
    QList<QStorageInfo> mounts = QStorageInfo::mountedVolumes();
    // Sorting puts a mount ahead of those nested in it and keeps the order steady between runs.
    std::sort(mounts.begin(), mounts.end(), [](const QStorageInfo& a, const QStorageInfo& b) {
        return a.rootPath() < b.rootPath();
    });
    for (const QStorageInfo& storage : mounts) {
        const QString path = storage.rootPath();
        // Containers bind single files (such as /etc/hosts) as mounts.
        if (!storage.isValid() || !QFileInfo(path).isDir()) continue;
        if (!IsUserVolume(path, QString::fromLocal8Bit(storage.device()),
                          QString::fromLatin1(storage.fileSystemType()))) {
            continue;
        }
        addVolume(path, path == QLatin1String("/") ? QString() : storage.name());
    }
    return roots;
}
