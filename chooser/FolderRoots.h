// Where the folder tree starts: the desktop, the home folder and the mounted
// volumes listed under "Computer". Tests pass their own roots.
#pragma once

#include <QList>
#include <QString>

struct FolderVolume {
    QString path;  // mount point
    QString name;  // what the tree shows
};

struct FolderRoots {
    QString desktop;
    QString home;
    QList<FolderVolume> volumes;

    // The current user's desktop, home and real mounted file systems.
    static FolderRoots FromSystem();
};

// The desktop folder if it exists, else the home folder.
QString ResolveDesktop(const QString& desktopCandidate, const QString& home);

// Whether a mount is one a user would extract to: a block device or a network
// share, not a kernel, runtime or container-internal file system.
bool IsUserVolume(const QString& mountPoint, const QString& device, const QString& fileSystem);

// The tree's name for a volume: its label, else its folder's name.
QString VolumeName(const QString& mountPoint, const QString& label);
