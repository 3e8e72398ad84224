// The loader layer: library search by bare name and by path, entry points by
// exact name, and the temporary directory text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "CaseName.h"
#include "WinLoader.h"

namespace {

struct TempDirCase {
    const char* tmpdir;  // nullptr: unset
    const char* expected;
};

// TMPDIR belongs to the whole process, so each case puts back what it found. hadOld_ separates a
// variable that was unset from one that was set but empty.
class TempPathTest : public ::testing::TestWithParam<TempDirCase> {
protected:
    void SetUp() override {
        // The text is copied at once because a later setenv may invalidate the pointer from
        // getenv. The comma keeps both assignments under the one condition.
        if (const char* old = std::getenv("TMPDIR")) saved_ = old, hadOld_ = true;
        if (GetParam().tmpdir != nullptr) {
            setenv("TMPDIR", GetParam().tmpdir, 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    void TearDown() override {
        if (hadOld_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    std::string saved_;
    bool hadOld_ = false;
};

TEST_P(TempPathTest, WritesTheDirectoryWithATrailingSeparator) {
    char buffer[256];
    // Filling the buffer with x makes sure that the terminating null comes from the call.
    std::memset(buffer, 'x', sizeof buffer);
    const DWORD length = GetTempPathA(255, buffer);
    EXPECT_STREQ(buffer, GetParam().expected);
    EXPECT_EQ(length, std::strlen(GetParam().expected));
}

// Unset and empty both fall back to /tmp/, and a separator already present is not doubled.
INSTANTIATE_TEST_SUITE_P(Directories, TempPathTest,
                         ::testing::Values(TempDirCase{nullptr, "/tmp/"}, TempDirCase{"", "/tmp/"},
                                           TempDirCase{"/var/tmp", "/var/tmp/"},
                                           TempDirCase{"/var/tmp/", "/var/tmp/"}),
                         [](const ::testing::TestParamInfo<TempDirCase>& info) {
                             const char* dir = info.param.tmpdir;
                             return dir == nullptr ? std::string("Unset")
                                                   : test_names::Spelled(dir);
                         });

// On success the returned length leaves out the terminating null, but here it counts it: the path
// with its separator has 32 characters, so 33 is returned.
TEST(TempPath, TooSmallABufferIsLeftAloneAndTheNeededSizeReturned) {
    setenv("TMPDIR", "/a/rather/long/temporary/folder", 1);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer),
              std::strlen("/a/rather/long/temporary/folder/") + 1);
    // Built with an explicit length, since the untouched buffer has no terminating null.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, 'x'));
    unsetenv("TMPDIR");
}

TEST(Loader, ABareNameIsFoundBesideTheExecutable) {
    HMODULE module = LoadLibraryA("UnAceV2.Dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "ACEInitDll"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "aceinitdll"), nullptr) << "names are exact";
    EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

// The library in this folder lacks ACETest, so the null result also proves that the path was
// followed and the complete library was not loaded instead.
TEST(Loader, BackslashesSeparateFolders) {
    const std::string name = std::string(FAKE_FOUR_DIR) + "\\UnAceV2.Dll";
    HMODULE module = LoadLibraryA(name.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "ACETest"), nullptr);
    EXPECT_NE(GetProcAddress(module, "ACEExtract"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

// Null arguments must be turned away by the loader functions themselves.
TEST(Loader, MissingLibrariesAndNullArgumentsGiveNull) {
    EXPECT_EQ(LoadLibraryA("NoSuchLibrary.Dll"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "ACEInitDll"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
