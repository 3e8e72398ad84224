// A destination that fills up: the member that does not fit is reported
// once, the extraction ends there, and every member before it, which fit,
// is extracted whole, at every worker count. The destination is a small
// tmpfs where one can be mounted (in a mount namespace of the test's own),
// and a file system modelled at the write seam everywhere.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Samples.h"
#include "TraceFixture.h"

namespace unace_test {
namespace {

constexpr int kMembers = 303;
constexpr size_t kMemberSize = 4096;  // one page of tmpfs each
constexpr int kFitting = 100;

// The folder member first, then the files.
std::vector<acewriter::Member> Members() {
    std::vector<acewriter::Member> members = {FolderMember("m")};
    for (int i = 0; i < kMembers; ++i) {
        members.push_back(FileMember("m\\f" + std::to_string(i),
                                     acesamples::Text(kMemberSize, uint32_t(i)),
                                     i % 2 ? acewriter::Method::Lz77 : acewriter::Method::Stored));
    }
    return members;
}

// A file system of a fixed size under root: a write fails with ENOSPC
// when the files there would then take more; removing a file frees its
// bytes, as on a disk.
std::mutex g_diskMutex;
std::string g_diskRoot;
uint64_t g_diskSize = 0;

uint64_t BytesUnder(const std::string& root) {
    uint64_t bytes = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes += st.st_size;
    }
    return bytes;
}

ssize_t SmallDiskWrite(int fd, const void* data, size_t size) {
    const std::lock_guard<std::mutex> lock(g_diskMutex);
    if (BytesUnder(g_diskRoot) + size > g_diskSize) {
        errno = ENOSPC;
        return -1;
    }
    return write(fd, data, size);
}

struct DiskCase {
    const char* name;
    bool tmpfs;
    bool solid;
};

class FullDestination : public TraceFixture, public ::testing::WithParamInterface<DiskCase> {
protected:
    // "" when the outcome at every worker count is the one expected.
    std::string Problems() {
        acewriter::ArchiveOptions options;
        options.solid = GetParam().solid;
        const auto members = Members();
        TraceRun run;
        run.archive = MakeArchive(dir / "a.ace", members, options).volumes[0].path;
        run.destination = dest;
        Outcome outcome;
        std::string problems = Differences(run, {}, &outcome);
        const Trace& trace = outcome.trace;
        std::vector<std::string> full;
        for (const TracedNotice& n : trace.notices) {
            if (n.callback == Callback::Error)
                full.push_back(n.file + " " + std::to_string(n.code));
        }
        const std::string failing = members[kFitting + 1].name;
        if (full != std::vector<std::string>{failing + " " + std::to_string(ACE_ERROR_DISK_FULL)}) {
            problems += "errors other than the one disk-full error of " + failing + ":\n";
            for (const std::string& error : full) problems += "  " + error + "\n";
        }
        if (trace.result != ACE_RESULT_MEMBER_FAILED) {
            problems += "result " + std::to_string(trace.result) + "\n";
        }
        std::map<std::string, std::string> expected = {{"m/", ""}};
        for (int i = 1; i <= kFitting; ++i) {
            const auto& m = members[size_t(i)];
            expected["m/f" + std::to_string(i - 1)] = std::string(m.data.begin(), m.data.end());
        }
        problems += TreeDiff(outcome.tree, expected);
        if (!problems.empty()) problems += "the trace with no workers:\n" + trace.Text();
        return problems;
    }
};

TEST_P(FullDestination, OneReportAndEveryMemberThatFitsIsExtracted) {
    if (!GetParam().tmpfs) {
        g_diskRoot = dest;
        g_diskSize = kFitting * kMemberSize + kMemberSize / 2;
        const WritesThrough seam(SmallDiskWrite);
        const std::string problems = Problems();
        EXPECT_TRUE(problems.empty()) << problems;
        return;
    }
    // The child mounts the tmpfs in a namespace of its own, which goes with
    // it; it leaves what it found in a file.
    const std::string report = dir / "report.txt";
    const bool ran = InChild([&] {
        mkdir(dest.c_str(), 0755);
        const std::string size = "size=" + std::to_string(kFitting * kMemberSize);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("torvexa-test", dest.c_str(), "tmpfs", 0, size.c_str()) != 0) {
            WriteFile(report, std::string("cannot mount a tmpfs: ") + std::strerror(errno));
            return false;
        }
        WriteFile(report, Problems());
        return true;
    });
    if (!ran) GTEST_SKIP() << ReadFile(report);
    const std::string problems = ReadFile(report);
    EXPECT_TRUE(problems.empty()) << problems;
}

INSTANTIATE_TEST_SUITE_P(Destinations, FullDestination,
                         ::testing::Values(DiskCase{"Tmpfs", true, false},
                                           DiskCase{"TmpfsSolid", true, true},
                                           DiskCase{"WriteSeam", false, false},
                                           DiskCase{"WriteSeamSolid", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace unace_test
