// Which mounts the tree offers under "Computer", their names, and where the
// desktop is when there is none.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "CaseName.h"
#include "FolderRoots.h"

namespace {

struct MountCase {
    const char* mountPoint;
    const char* device;
    const char* fileSystem;
    bool offered;
};

// The file system and mount point together tell the cases apart. The same text also feeds the test
// names, so two cases must not print alike.
void PrintTo(const MountCase& c, std::ostream* out) {
    *out << c.fileSystem << " on " << c.mountPoint;
}

class UserVolumes : public ::testing::TestWithParam<MountCase> {};

TEST_P(UserVolumes, AreRealFileSystemsOnly) {
    const MountCase& c = GetParam();
    EXPECT_EQ(IsUserVolume(c.mountPoint, c.device, c.fileSystem), c.offered)
        << c.mountPoint << " " << c.device << " " << c.fileSystem;
}

// Neighbouring cases pin down what decides. /run/lock is refused although it is ext4 on a real
// device, while /run/media/alice/STICK is offered, so the mount point counts. /media/cdrom is
// refused for its loop device or squashfs despite its place. /process is offered, so a match on
// /proc must end at a folder boundary and not on a mere prefix.
INSTANTIATE_TEST_SUITE_P(
    Mounts, UserVolumes,
    ::testing::Values(MountCase{"/", "overlay", "overlay", true},
                      MountCase{"/home", "/dev/sda2", "ext4", true},
                      MountCase{"/media/usb", "/dev/sdb1", "vfat", true},
                      MountCase{"/run/media/alice/STICK", "/dev/sdc1", "exfat", true},
                      MountCase{"/mnt/share", "server:/export", "nfs4", true},
                      MountCase{"/mnt/smb", "//server/share", "cifs", true},
                      MountCase{"/proc", "proc", "proc", false},
                      MountCase{"/sys/fs/cgroup", "cgroup2", "cgroup2", false},
                      MountCase{"/dev/shm", "shm", "tmpfs", false},
                      MountCase{"/run/user/1000", "tmpfs", "tmpfs", false},
                      MountCase{"/run/lock", "/dev/sda1", "ext4", false},
                      MountCase{"/tmp", "tmpfs", "tmpfs", false},
                      MountCase{"/snap/core/1234", "/dev/loop3", "squashfs", false},
                      MountCase{"/media/cdrom", "/dev/loop0", "squashfs", false},
                      MountCase{"/process", "/dev/sda3", "ext4", true}),
    test_names::PrintedSpelled());

// The label wins when there is one, otherwise the last part of the mount point serves. The root
// has no last part, so it gets a fixed name.
TEST(VolumeNames, UseTheLabelElseTheFolderName) {
    EXPECT_EQ(VolumeName("/media/usb", "BACKUP"), "BACKUP");
    EXPECT_EQ(VolumeName("/media/usb", ""), "usb");
    EXPECT_EQ(VolumeName("/", ""), "File System");
}

TEST(Desktop, IsTheHomeFolderWhereThereIsNone) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir("Desktop"));
    const QString desktop = home.filePath("Desktop");
    EXPECT_EQ(ResolveDesktop(desktop, home.path()), desktop);
    // A desktop path that does not exist and one that is empty both fall back to the home folder.
    EXPECT_EQ(ResolveDesktop(home.filePath("Missing"), home.path()), home.path());
    EXPECT_EQ(ResolveDesktop("", home.path()), home.path());
}

// Runs on the mounts of the real machine, so it checks only what holds on any of them. The list
// must be non-empty before first() may be called on it.
TEST(SystemRoots, StartWithTheFileSystemRoot) {
    const FolderRoots roots = FolderRoots::FromSystem();
    ASSERT_FALSE(roots.volumes.isEmpty());
    EXPECT_EQ(roots.volumes.first().path, "/");
    EXPECT_TRUE(QDir(roots.desktop).exists());
    EXPECT_EQ(roots.home, QDir::cleanPath(QDir::homePath()));
}

}  // namespace
