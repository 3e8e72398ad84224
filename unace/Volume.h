// One volume of an archive: its file, its main header and a walk over the
// headers that follow it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveFile.h"
#include "Headers.h"

namespace unace {

enum class VolumeStatus {
    Ok,
    CannotOpen,  // the file is missing or unreadable
    ReadError,
    NotAce,  // no main header where one was looked for
    Broken,  // something that looks like a main header, but damaged
};

enum class WalkStatus {
    File,    // a file header was read
    End,     // the volume ends cleanly after the last header
    Broken,  // a header is damaged, cut short or claims data past the end
    ReadError,
};

// What one header turned out to be.
enum class HeaderStatus {
    File,   // a file header that holds
    Other,  // a header that holds, of a kind the walk passes over
    Broken,
    ReadError,
};

class Volume {
public:
    // Opens path and reads its main header: at the start of the file, or,
    // when searchStub is set, anywhere in the first MiB (behind the stub of a
    // self-extracting archive). On Broken, *volume is a volume whose main
    // header is unknown (all its facts zero) and whose first header is the
    // damaged main header, for a walk that salvages what follows it.
    static VolumeStatus Open(const std::string& path, bool searchStub,
                             std::unique_ptr<Volume>* volume);

    const MainHeader& Main() const { return main_; }
    ArchiveFile& File() { return *file_; }
    const std::string& Path() const { return file_->Path(); }
    // Offset of the first header after the main header.
    uint64_t FirstHeader() const { return firstHeader_; }
    // Where a damaged main header ends by its size field; 0 when the main
    // header is sound.
    uint64_t DamagedMainEnd() const { return damagedMainEnd_; }

    // Reads headers from *offset on, skipping all but file headers. On File,
    // header holds the member (its dataOffset set) and *offset points past
    // its data; on Broken, *offset is the damaged header's.
    WalkStatus NextFile(uint64_t* offset, FileHeader* header);

    // Reads the header at offset. It holds when it lies whole in the volume
    // with the right CRC, well-formed fields of its type, and the data it
    // announces within the volume; a main header never holds here. *next
    // is then where the header after it starts, and a file header's member
    // is in *header (its dataOffset set).
    HeaderStatus Examine(uint64_t offset, FileHeader* header, uint64_t* next);

    // The same volume with a reader and header buffer of its own, for a
    // second walk beside this one's (deciding members ahead) that leaves this
    // one's window alone; nullptr when it cannot be had.
    std::unique_ptr<Volume> Twin() const;

private:
    enum class ReadStatus { Ok, Short, BadCrc, ReadError };
    explicit Volume(std::unique_ptr<ArchiveFile> file);
    // Reads the header at offset into body_; *bodySize receives its length.
    ReadStatus ReadHeader(uint64_t offset, size_t* bodySize);
    VolumeStatus FindMainHeader(bool searchStub);
    bool TryMainHeaderAt(uint64_t offset, VolumeStatus* status);
    // A damaged main header at offset: the first one found is where a
    // salvaging walk starts.
    void SeenBroken(uint64_t offset, VolumeStatus* status);

    std::unique_ptr<ArchiveFile> file_;
    MainHeader main_;
    uint64_t firstHeader_ = 0;
    uint64_t damagedMainEnd_ = 0;
    std::vector<uint8_t> body_;
};

// Candidate names of the volume after path, most likely first: x.ace is
// followed by x.c00, x.cNN by x.c(NN+1) with at least two digits (x.c99 by
// x.c100). Both cases of the letter are offered for case-sensitive file
// systems.
std::vector<std::string> NextVolumeNames(const std::string& path);
// Candidate names of the first volume of the series path is a later volume
// of: x.ace for x.cNN, the case of path's letter first; none for a path
// without an extension.
std::vector<std::string> FirstVolumeNames(const std::string& path);

}  // namespace unace
