// Files and folders the tests make and read back.
#pragma once

#include <string>

namespace test_support {

// A fresh folder, removed with everything in it afterwards, read-only
// entries included.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace test_support
