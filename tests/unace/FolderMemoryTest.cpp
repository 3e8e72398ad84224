// Memory stays bounded whatever the archive holds, also when thousands of
// deep folder members come after the last file (every folder's time waits
// until the files begun before it are in place, and that wait must not grow
// with the number of folders), or thousands of files with long paths. This executable counts every
// byte the library takes through operator new, in every build (the sanitizers' allocators
// included), and the test bounds the peak of one extraction.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Workers.h"

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

// Each block starts with a header that records its size and where the
// block begins.
void* Allocate(size_t size, size_t alignment) {
    const size_t header = std::max<size_t>(alignment, 2 * sizeof(size_t));
    void* raw = nullptr;
    if (posix_memalign(&raw, std::max(alignment, sizeof(void*)), header + size) != 0)
        return nullptr;
    char* user = static_cast<char*>(raw) + header;
    reinterpret_cast<size_t*>(user)[-1] = size;
    reinterpret_cast<size_t*>(user)[-2] = header;
    const int64_t live = g_live += int64_t(size);
    for (int64_t peak = g_peak.load(); live > peak && !g_peak.compare_exchange_weak(peak, live);) {
    }
    return user;
}

void Free(void* p) {
    if (!p) return;
    char* user = static_cast<char*>(p);
    g_live -= int64_t(reinterpret_cast<size_t*>(user)[-1]);
    free(user - reinterpret_cast<size_t*>(user)[-2]);
}

void* AllocateOrThrow(size_t size, size_t alignment) {
    void* p = Allocate(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size, alignof(std::max_align_t)); }
void* operator new[](size_t size) { return AllocateOrThrow(size, alignof(std::max_align_t)); }
void* operator new(size_t size, std::align_val_t a) { return AllocateOrThrow(size, size_t(a)); }
void* operator new[](size_t size, std::align_val_t a) { return AllocateOrThrow(size, size_t(a)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(size, size_t(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(size, size_t(a));
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }

namespace unace_test {
namespace {

constexpr int64_t kBound = 32 << 20;
constexpr int kDepth = 1000;  // a stored name of some 2 KB
constexpr int kFolders = 2000;

class FolderMemory : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { InitLibrary(); }
    void TearDown() override { unace::SetWorkersForTesting(-1); }
    TempDir dir;
};

TEST_P(FolderMemory, ManyDeepFoldersAfterTheLastFile) {
    std::string deep;
    for (int i = 0; i < kDepth; ++i) deep += "a\\";
    std::vector<acewriter::Member> members = {FileMember("first.txt", Bytes("the only file"))};
    for (int i = 0; i < kFolders; ++i) members.push_back(FolderMember(deep + std::to_string(i)));
    MakeArchive(dir / "a.ace", members);
    members.clear();
    const std::string dest = dir / "out";
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);

    unace::SetWorkersForTesting(GetParam());
    Recorder rec;
    const int64_t before = g_live.load();
    g_peak = before;
    const int32_t result = Extract(dir / "a.ace", dest);
    const int64_t peak = g_peak.load() - before;
    EXPECT_EQ(result, ACE_RESULT_OK) << rec.Trace();
    std::string last = dest + "/";
    for (int i = 0; i < kDepth; ++i) last += "a/";
    struct stat st;
    EXPECT_EQ(stat((last + std::to_string(kFolders - 1)).c_str(), &st), 0);
    EXPECT_LT(peak, kBound) << "peak " << (peak >> 20) << " MiB over " << kFolders
                            << " folder members";
}

// Members decided ahead of the walk hold their paths until the walk takes
// them: long paths must not make that grow with the number of members.
TEST_P(FolderMemory, ManyFilesWithLongPaths) {
    std::string folder;
    for (int i = 0; i < 16; ++i) folder += std::string(200, char('a' + i)) + "\\";
    folder.pop_back();
    std::vector<acewriter::Member> members = {FolderMember(folder)};
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i) {
        members.push_back(FileMember(folder + "\\" + std::to_string(i), Bytes("x")));
    }
    MakeArchive(dir / "a.ace", members);
    members.clear();
    const std::string dest = dir / "out";
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);

    unace::SetWorkersForTesting(GetParam());
    // No recorder: it would hold every notice's name itself.
    const int64_t before = g_live.load();
    g_peak = before;
    const int32_t result = Extract(dir / "a.ace", dest);
    const int64_t peak = g_peak.load() - before;
    EXPECT_EQ(result, ACE_RESULT_OK);
    EXPECT_LT(peak, kBound) << "peak " << (peak >> 20) << " MiB over " << kFiles << " files";
}

INSTANTIATE_TEST_SUITE_P(Workers, FolderMemory, ::testing::Values(0, 1, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Workers"; });

}  // namespace
}  // namespace unace_test
