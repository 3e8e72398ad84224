// Writing members beneath the destination folder. Folders are walked one
// component at a time with openat and O_NOFOLLOW (or opened in one openat2
// call that refuses links), so that no symbolic link already in the
// destination leads a member out of it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OutputError.h"
#include "UniqueFd.h"

namespace unace {

// The folder an extraction writes to, as the program named it
// (DestinationDir): "~" and a leading "~/" stand for the home folder; any
// other relative name, the empty one included, is taken from the folder of
// the archive.
std::string DestinationPath(const std::string& named, const std::string& archive);

class Destination {
public:
    // root is the destination folder ("" for the current one), subFolder the
    // components of a folder beneath it. Both are made when missing.
    Destination(std::string root, std::vector<std::string> subFolder);

    // Opens the folder made of components beneath the destination, making
    // the missing ones. *folder belongs to this object and stays open until
    // the next call. *made (when given) tells whether this extraction made
    // that folder, on a file system that tells names apart byte for byte
    // (or seems to have, as Unclaimed tells).
    // With make unset, a missing folder is an error and nothing is made.
    OutputError OpenFolder(const std::vector<std::string>& components, int* folder,
                           bool* made = nullptr, bool make = true);
    // Makes the folder components (and its parents); an existing folder is
    // fine.
    OutputError MakeFolder(const std::vector<std::string>& components);
    // Sets the modification time of an existing folder (after its contents
    // were written, which would otherwise change it).
    void SetFolderTime(const std::vector<std::string>& components, uint32_t dosTime);

    // A name in a folder this extraction made is free unless the extraction
    // used it: Claim tells of each file it puts there (folders it makes are
    // claimed by themselves), Unclaimed whether path (a folder's components
    // and a name) surely was not. Memory is fixed: a name may seem claimed
    // when it was not, never the reverse.
    void Claim(const std::vector<std::string>& path);
    bool Unclaimed(const std::vector<std::string>& path) const;

    // Whether the file system of folder (a folder of this destination) has
    // size bytes free for this user: Fits when it has them or cannot tell,
    // Full when it has not even one block free. The free space read once
    // serves the members after it as long as their sizes fit in what it
    // left; with read unset, Unknown stands for reading it again.
    enum class Room { Fits, TooLarge, Full, Unknown };
    Room RoomFor(int folder, uint64_t size, bool read = true);
    // What is left of the free space read, to be restored when the members
    // counted since did not get written after all.
    using SpaceMark = uint64_t;
    SpaceMark Space() const { return unclaimed_; }
    void RestoreSpace(SpaceMark mark) { unclaimed_ = mark; }

    // Changes whenever a folder descriptor handed out before may have been
    // closed; while it stays, the same descriptor is the same folder.
    uint64_t Generation() const { return generation_; }

    // True when folder is the destination itself (with its sub-folder).
    bool IsRoot(int folder) const { return folder == rootFd_.Get(); }
    // No permission in the destination itself holds for every member.
    OutputError InFolder(OutputError error, int folder) const;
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
        bool made;  // by this extraction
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
    // Claimed names, two bits each at places their hash picks.
    std::vector<uint64_t> claimed_;
    uint64_t unclaimed_ = 0;  // of the free space last read
    uint64_t generation_ = 0;
};

}  // namespace unace
