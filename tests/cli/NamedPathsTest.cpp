// The archive and the destination named on the command line, when they are
// not what they should be: a later volume of a series, a missing archive, a
// folder, a destination that is a file or cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "AceWriter.h"
#include "CliRunner.h"
#include "Samples.h"

namespace cli_test {
namespace {

using acesamples::File;

class LaterVolume : public ::testing::Test {
protected:
    void SetUp() override {
        acewriter::ArchiveOptions options;
        options.volumeSize = 4000;
        written_ = acewriter::WriteArchive(
            dir_ / "series.ace", {File("big.bin", data_), File("tail.txt", {'t'})}, options);
        ASSERT_GE(written_.volumes.size(), 3u);
    }
    const std::vector<uint8_t> data_ = acesamples::Noise(12000, 4);
    TempDir dir_;
    acewriter::WrittenArchive written_;
};

// Named by a later volume, the series is read from its first one.
TEST_F(LaterVolume, TheSeriesIsReadFromItsFirstVolume) {
    const std::string later = written_.volumes[2].path;
    const std::string note = "torvexa-cli: " + later +
                             " is a later volume of a series: reading the series from its first "
                             "volume, " +
                             dir_ / "series.ace\n";
    const CliResult list = RunCli({"list", later});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, note);
    EXPECT_NE(list.out.find(" big.bin\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("2 files, 0 folders"), std::string::npos) << list.out;

    const CliResult extract = RunCli({"x", "-d", dir_ / "out", later});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(ReadFile(dir_ / "out/big.bin"), Text(data_));
    EXPECT_EQ(ReadFile(dir_ / "out/tail.txt"), "t");

    const CliResult quiet = RunCli({"t", "-q", later});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

TEST_F(LaterVolume, WithoutTheFirstVolumeTheRunEndsNamingIt) {
    std::filesystem::remove(dir_ / "series.ace");
    const std::string later = written_.volumes[1].path;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, {"test"}, {"extract", "-d", dir_ / "out"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args = command;
        args.push_back(later);
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, 4) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "torvexa-cli: " + later +
                                  " is a later volume of a series: start from its first volume, " +
                                  dir_ / "series.ace, which is not beside it\n");
        EXPECT_FALSE(Exists(dir_ / "out"));
    }
}

// info tells of the volume named, which says it is a later one.
TEST_F(LaterVolume, InfoShowsTheVolumeNamed) {
    const CliResult result = RunCli({"info", written_.volumes[1].path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Volume number: 1\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

// Each mistake gets its cause, with the system's reason where there is one,
// before anything is written.
TEST(NamedPaths, MistakesAreNamed) {
    TempDir dir;
    acewriter::WriteArchive(dir / "a.ace", {File("a.txt", {'a'})}, {});
    WriteFile(dir / "file", "x");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"MissingArchive",
         {"list", dir / "missing.ace"},
         4,
         dir / "missing.ace: cannot open the archive: No such file or directory"},
        {"MissingFolderOfTheArchive",
         {"test", dir / "no/a.ace"},
         4,
         dir / "no/a.ace: cannot open the archive: No such file or directory"},
        {"ArchiveBeneathAFile",
         {"info", dir / "file/a.ace"},
         4,
         dir / "file/a.ace: cannot open the archive: Not a directory"},
        {"FolderAsArchive",
         {"extract", dir.Path()},
         4,
         dir.Path() + " is a folder, not an archive"},
        {"DestinationIsAFile",
         {"x", "-d", dir / "file", dir / "a.ace"},
         73,
         "cannot extract into " + dir / "file: " + dir / "file is a file, not a folder"},
        {"DestinationBeneathAFile",
         {"x", "-d", dir / "file/sub/deeper", dir / "a.ace"},
         73,
         "cannot extract into " + dir / "file/sub/deeper: " + dir / "file is a file, not a folder"},
        {"IntoBeneathAFile",
         {"x", "-d", dir.Path(), "--into", "file/sub", dir / "a.ace"},
         73,
         "cannot extract into " + dir / "file/sub: " + dir / "file is a file, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err, "torvexa-cli: " + c.err + "\n");
        EXPECT_EQ(ReadFile(dir / "file"), "x");
    }
    EXPECT_FALSE(Exists(dir / "a.txt"));
}

TEST(NamedPaths, DestinationWithoutPermissionIsNamed) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root: not run";
    TempDir dir;
    acewriter::WriteArchive(dir / "a.ace", {File("a.txt", {'a'})}, {});
    std::filesystem::create_directory(dir / "locked");
    std::filesystem::permissions(
        dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const CliResult result = RunCli({"x", "-d", dir / "locked/out", dir / "a.ace"});
    EXPECT_EQ(result.status, 73) << result.err;
    EXPECT_EQ(result.err, "torvexa-cli: cannot extract into " +
                              dir / "locked/out: " + dir / "locked: Permission denied\n");
}

}  // namespace
}  // namespace cli_test
