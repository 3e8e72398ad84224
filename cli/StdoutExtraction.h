// Extraction to standard output (-O): the members are extracted, whole and
// checked, into a private folder beneath the temporary folder, then copied
// to standard output one after another in archive order and removed. Only
// members that passed their check reach standard output.
#pragma once

#include <string>
#include <vector>

class StdoutExtraction {
public:
    StdoutExtraction() = default;
    // Removes the private folder with whatever is left in it.
    ~StdoutExtraction();
    StdoutExtraction(const StdoutExtraction&) = delete;
    StdoutExtraction& operator=(const StdoutExtraction&) = delete;

    // Makes the private folder; false, with *error, when it cannot be made.
    bool Begin(std::string* error);
    // Where the library is to extract the members.
    std::string Destination() const { return folder_ + "/members"; }

    // A file member the library took up, at path beneath the folder.
    void Announced(const std::string& path);
    // The library is about to replace the file at path, left by an earlier
    // member of the same name, with the last member announced: the file is
    // moved out of the way, to be copied in its turn.
    void MoveAside(const std::string& path);

    // Copies the files in place, in the order announced, to standard output.
    // Returns 0, or the error number of a write that failed.
    int CopyOut();

private:
    std::string folder_;
    std::vector<std::string> paths_;
    int asides_ = 0;
};
