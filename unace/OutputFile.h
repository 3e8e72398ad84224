// One extracted file on its way to the disk. A file that replaces another
// is written under a temporary name beside it and renamed over it only when
// complete, so a member that fails never destroys the file it would replace;
// a new file is written under its own name and removed if it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "OutputError.h"
#include "UniqueFd.h"

namespace unace {

enum class Existing { Nothing, File, Directory };

// What name is in folder (a link counts as a file: it is replaced, never
// followed).
Existing Probe(int folder, const std::string& name);

class OutputFile {
public:
    // Creates the file for finalName in folder (a descriptor that must
    // outlive this object). A name that is free is written directly; one
    // that is taken gets a temporary file beside it, renamed over it when
    // complete.
    static OutputError Create(int folder, const std::string& finalName,
                              std::unique_ptr<OutputFile>* file);
    ~OutputFile();  // removes the file made unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    OutputError Write(const uint8_t* data, size_t size);
    // Sets time and read-only attribute, and puts the file in place under
    // its final name.
    OutputError Commit(uint32_t dosTime, bool readOnly);
    // Written under a temporary name, to replace a file already there.
    bool Replaces() const { return madeName_ != finalName_; }

private:
    OutputFile(int folder, UniqueFd fd, std::string madeName, std::string finalName);
    static OutputError CreateTemporary(int folder, const std::string& finalName,
                                       std::unique_ptr<OutputFile>* file);

    int folder_;
    UniqueFd fd_;
    std::string madeName_;  // the final name itself, or the temporary one
    std::string finalName_;
    bool committed_ = false;
};

}  // namespace unace
