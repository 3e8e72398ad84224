// One extracted file on its way to the disk. A file that replaces another
// is written under a temporary name beside it and renamed over it only when
// complete, so a member that fails never destroys the file it would replace;
// a new file is written under its own name and removed if it fails. Writing
// and finishing may happen on another thread than putting the file in place:
// until Publish, destroying the object takes the file away again.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "OutputError.h"
#include "UniqueFd.h"

namespace unace {

enum class Existing { Nothing, File, Directory };

// What name is in folder (a link counts as a file: it is replaced, never
// followed).
Existing Probe(int folder, const std::string& name);

// A folder that jobs on several threads make files in.
class OutputFolder {
public:
    OutputFolder(UniqueFd fd, dev_t device, ino_t inode)
        : fd_(std::move(fd)), device_(device), inode_(inode) {}
    int Get() const { return fd_.Get(); }
    // Whether other, perhaps another descriptor, is of the same folder.
    bool Same(const OutputFolder& other) const {
        return device_ == other.device_ && inode_ == other.inode_;
    }

private:
    UniqueFd fd_;
    dev_t device_;
    ino_t inode_;
};

class OutputFile {
public:
    // Creates the file for finalName in folder (a descriptor that must
    // outlive this object). A name that is free is written directly; one
    // that is taken gets a temporary file beside it, renamed over it when
    // complete.
    static OutputError Create(int folder, const std::string& finalName,
                              std::unique_ptr<OutputFile>* file);
    // Creates finalName only when the name is free: *existed (and no file)
    // when something took it meanwhile.
    static OutputError CreateNew(int folder, const std::string& finalName,
                                 std::unique_ptr<OutputFile>* file, bool* existed);
    ~OutputFile();  // removes the file made unless published
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    OutputError Write(const uint8_t* data, size_t size);
    // Sets time and read-only attribute and closes the file.
    OutputError Finish(uint32_t dosTime, bool readOnly);
    // Puts the finished file in place under its final name.
    OutputError Publish();
    // A new file, finished, is still the one this object made and left:
    // nobody replaced or wrote it since.
    bool Untouched() const;
    // Leaves the name to whatever is there now.
    void Abandon() { published_ = true; }

private:
    OutputFile(int folder, UniqueFd fd, std::string madeName, std::string finalName);
    static OutputError CreateTemporary(int folder, const std::string& finalName,
                                       std::unique_ptr<OutputFile>* file);

    int folder_;
    UniqueFd fd_;
    std::string madeName_;  // the final name itself, or the temporary one
    std::string finalName_;
    bool published_ = false;
    // What the file was once finished.
    ino_t inode_ = 0;
    off_t size_ = 0;
    struct timespec changed_ = {};
};

}  // namespace unace
