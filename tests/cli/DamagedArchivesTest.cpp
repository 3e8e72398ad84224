// Damaged and hostile archives: torvexa-cli never exits 0 on damage and
// writes nothing outside the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>

#include "AceWriter.h"
#include "CliRunner.h"
#include "Samples.h"

namespace cli_test {
namespace {

using acesamples::File;
using acewriter::Member;

// Two members of 30000 bytes each, addressed by position in the cases below. The extract test
// rebuilds the same contents from the same arguments, so a change to a size or number here must be
// made there too.
std::vector<Member> Plain() {
    return {File("first.txt", acesamples::Text(30000, 1)),
            File("second.bin", acesamples::Binary(30000, 2))};
}

// Gives the volume as a std::string, the type that WriteFile takes and that the cases can cut or
// alter byte by byte.
std::string Bytes(const acewriter::Volume& volume) {
    return std::string(volume.bytes.begin(), volume.bytes.end());
}

// Returns the first volume alone, which is the whole archive as long as the options do not split
// it.
std::string Built(const std::vector<Member>& members,
                  const acewriter::ArchiveOptions& options = {}) {
    return Bytes(acewriter::BuildArchive(members, options).volumes.front());
}

// One way of damaging an archive, with what the program must say about it. The bytes come from a
// function, so an archive is built when its test runs and not while the table is set up at program
// start.
struct DamagedCase {
    const char* name;
    std::function<std::string()> bytes;
    int status;             // the exit status expected
    const char* errorText;  // a part of what standard error says
};

const DamagedCase kDamaged[] = {
    {"NotAnArchive", [] { return std::string(5000, 'x'); }, 6, "not an ACE archive"},
    {"EmptyFile", [] { return std::string(); }, 6, "not an ACE archive"},
    {"CutShort",
     [] {
         const std::string whole = Built(Plain());
         return whole.substr(0, whole.size() / 2);
     },
     3, "damaged"},
    {"WrongCrc",
     [] {
         std::vector<Member> members = Plain();
         members[1].declaredCrc = 0x12345678;
         return Built(members);
     },
     3, "second.bin: CRC check failed"},
    {"FlippedDataByte",
     [] {
         const acewriter::WrittenArchive archive = acewriter::BuildArchive(Plain(), {});
         std::string bytes = Bytes(archive.volumes.front());
         const acewriter::HeaderInfo& first = archive.volumes.front().headers.at(1);
         bytes[first.dataOffset + first.dataSize / 2] ^= 0x5a;
         return bytes;
     },
     3, "first.txt"},
    {"UnknownMethod",
     [] {
         std::vector<Member> members = Plain();
         members[0].declaredMethod = 9;
         return Built(members);
     },
     3, "first.txt: compression method not known"},
    {"SizeClaimsATerabyte",
     [] {
         std::vector<Member> members = Plain();
         members[0].declaredSize = uint64_t(1) << 40;
         return Built(members);
     },
     3, "first.txt"},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const DamagedCase& item, std::ostream* out) { *out << item.name; }

class DamagedArchives : public ::testing::TestWithParam<DamagedCase> {
protected:
    // Runs before each test of each case, so both tests work on a newly built archive in a folder
    // of their own.
    void SetUp() override {
        archive_ = dir_ / "damaged.ace";
        WriteFile(archive_, GetParam().bytes());
    }
    TempDir dir_;
    std::string archive_;
};

// Status and message are checked together, as several cases share status 3 and only the text tells
// them apart.
TEST_P(DamagedArchives, TestFailsWithTheLibrarysResult) {
    const CliResult result = RunCli({"test", archive_});
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    EXPECT_NE(result.err.find(GetParam().errorText), std::string::npos) << result.err;
}

// Walks the files that are there and compares those it knows. A missing member passes, so the same
// loop serves cases where nothing comes out and cases where one of the two members does.
TEST_P(DamagedArchives, ExtractFailsAndLeavesNoDamagedFile) {
    const CliResult result = RunCli({"extract", "-d", dir_ / "out", archive_});
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    // A member that failed is removed; only whole members stay.
    for (const std::string& path : TreeOf(dir_.Path())) {
        if (path == "out/first.txt") {
            const std::vector<uint8_t> text = acesamples::Text(30000, 1);
            EXPECT_EQ(ReadFile(dir_ / path), std::string(text.begin(), text.end()));
        }
        if (path == "out/second.bin") {
            const std::vector<uint8_t> data = acesamples::Binary(30000, 2);
            EXPECT_EQ(ReadFile(dir_ / path), std::string(data.begin(), data.end()));
        }
    }
}

// The name becomes the end of the test's name, as in
// Cases/DamagedArchives.TestFailsWithTheLibrarysResult/CutShort, so it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedArchives, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

// test names what damage cost: each member tested, damaged (a failed check)
// or lost (of a solid run that cannot be decoded past a lost member), and
// each damaged place, whose members are lost; --json marks the same.
struct SalvageCase {
    const char* name;
    bool solid;
    std::function<void(std::string&, const acewriter::Volume&)> damage;
    std::vector<std::string> lines;  // standard output of test, in order
    std::vector<std::string> json;   // entries of test --json, in order
};

std::vector<Member> FourMembers() {
    return {File("one.txt", acesamples::Text(3000, 1)),
            File("two.bin", acesamples::Binary(3000, 2)),
            File("three.txt", acesamples::Text(3000, 3)),
            File("four.bin", acesamples::Binary(3000, 4))};
}

void FlipHeaderByte(std::string& bytes, const acewriter::Volume& volume, int member) {
    const acewriter::HeaderInfo& header = volume.headers.at(size_t(member) + 1);
    bytes[header.offset + header.size - 1] ^= 0x20;  // the name's last byte
}

const SalvageCase kSalvage[] = {
    {"MiddleHeader",
     false,
     [](std::string& b, const auto& v) { FlipHeaderByte(b, v, 1); },
     {"tested: one.txt", "lost: whatever members stood after one.txt (damaged archive)",
      "tested: three.txt", "tested: four.bin"},
     {R"({"name": "one.txt", "status": "tested"})", R"({"lost_after": "one.txt"})",
      R"({"name": "three.txt", "status": "tested"})", R"({"name": "four.bin", "status": "tested"})",
      R"("total": {"tested": 3, "damaged": 0, "failed": 0, "lost": 0, "skipped": 0, "damaged_places": 1, "untested": 0}, "status": 3})"}},
    {"FirstHeader",
     false,
     [](std::string& b, const auto& v) { FlipHeaderByte(b, v, 0); },
     {"lost: whatever members stood at the start of the archive (damaged archive)",
      "tested: two.bin", "tested: three.txt", "tested: four.bin"},
     {R"({"lost_after": null})", R"({"name": "two.bin", "status": "tested"})"}},
    {"DataThenHeader",
     false,
     [](std::string& b, const auto& v) {
         const acewriter::HeaderInfo& first = v.headers.at(1);
         b[first.dataOffset + first.dataSize / 2] ^= 0x5a;
         FlipHeaderByte(b, v, 1);
     },
     {"damaged: one.txt", "lost: whatever members stood after one.txt (damaged archive)",
      "tested: three.txt", "tested: four.bin"},
     {R"({"name": "one.txt", "status": "damaged"})", R"({"lost_after": "one.txt"})",
      R"("total": {"tested": 2, "damaged": 1, "failed": 0, "lost": 0, "skipped": 0, "damaged_places": 1, "untested": 0})"}},
    {"UnknownMethod",
     false,
     [](std::string& b, const auto& v) {
         // The method byte follows the prefix, type, flags, two sizes, time,
         // attributes and CRC.
         const acewriter::HeaderInfo& second = v.headers.at(2);
         std::vector<uint8_t> bytes(b.begin(), b.end());
         bytes[second.offset + 27] = 9;
         acewriter::RefreshHeaderCrc(bytes, second.offset);
         b.assign(bytes.begin(), bytes.end());
     },
     {"tested: one.txt", "failed: two.bin", "tested: three.txt", "tested: four.bin"},
     {R"({"name": "two.bin", "status": "failed"})",
      R"("total": {"tested": 3, "damaged": 0, "failed": 1, "lost": 0, "skipped": 0, "damaged_places": 0, "untested": 0})"}},
    {"SolidRun",
     true,
     [](std::string& b, const auto& v) { FlipHeaderByte(b, v, 1); },
     {"tested: one.txt", "lost: whatever members stood after one.txt (damaged archive)",
      "lost: three.txt", "lost: four.bin"},
     {R"({"name": "three.txt", "status": "lost"})", R"({"name": "four.bin", "status": "lost"})",
      R"("total": {"tested": 1, "damaged": 0, "failed": 0, "lost": 2, "skipped": 0, "damaged_places": 1, "untested": 0})"}},
};

void PrintTo(const SalvageCase& item, std::ostream* out) { *out << item.name; }

class SalvagedArchives : public ::testing::TestWithParam<SalvageCase> {
protected:
    void SetUp() override {
        acewriter::ArchiveOptions options;
        options.solid = GetParam().solid;
        const acewriter::WrittenArchive written = acewriter::BuildArchive(FourMembers(), options);
        std::string bytes = Bytes(written.volumes.front());
        GetParam().damage(bytes, written.volumes.front());
        archive_ = dir_ / "damaged.ace";
        WriteFile(archive_, bytes);
    }
    TempDir dir_;
    std::string archive_;
};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST_P(SalvagedArchives, TestListsWhatWasLost) {
    const CliResult result = RunCli({"test", archive_});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(LinesOf(result.out), GetParam().lines) << result.err;
    // Each damaged place is reported on standard error too, naming where.
    for (const std::string& line : GetParam().lines) {
        const std::string prefix = "lost: whatever members stood ";
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string where = line.substr(prefix.size(), line.find(" (") - prefix.size());
        const std::string said = where == "at the start of the archive" ? "at its start" : where;
        EXPECT_NE(result.err.find("the archive is damaged " + said), std::string::npos)
            << result.err;
    }
}

TEST_P(SalvagedArchives, JsonMarksWhatWasLost) {
    const CliResult result = RunCli({"test", "--json", archive_});
    EXPECT_EQ(result.status, 3) << result.err;
    size_t at = 0;
    for (const std::string& entry : GetParam().json) {
        const size_t found = result.out.find(entry, at);
        EXPECT_NE(found, std::string::npos) << entry << "\n" << result.out;
        if (found != std::string::npos) at = found + entry.size();
    }
    EXPECT_EQ(result.out.find("tested: "), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SalvagedArchives, ::testing::ValuesIn(kSalvage),
                         [](const auto& info) { return std::string(info.param.name); });

// Names that try to leave the destination. Destination and working folder
// sit two levels down, so that "../.." still lands inside the test's folder.
TEST(HostileArchives, NothingIsWrittenOutsideTheDestination) {
    TempDir dir;
    const std::string parent = dir / "a/b";
    std::filesystem::create_directories(parent + "/work");
    std::filesystem::create_directories(parent + "/dest");
    std::filesystem::create_directory(dir / "outside");
    // A link placed in the destination beforehand must not be followed.
    std::filesystem::create_directory_symlink(dir / "outside", parent + "/dest/link");

    const std::vector<uint8_t> data = {'b', 'a', 'd'};
    const std::vector<Member> members = {
        File("../up1.txt", data),
        File("..\\..\\up2.txt", data),
        File("x/../../../up3.txt", data),
        File("/tmp/torvexa-cli-absolute.txt", data),
        File("C:\\drive.txt", data),
        File("link/through.txt", data),
        File("link\\..\\..\\up4.txt", data),
    };
    const std::string archive = dir / "hostile.ace";
    acewriter::WriteArchive(archive, members, {});

    RunOptions run;
    run.workingDir = parent + "/work";
    const CliResult result = RunCli({"extract", "-d", parent + "/dest", archive}, run);
    EXPECT_NE(result.status, -1) << result.err;
    // Nor does a folder given to --into lead out: it is refused.
    const CliResult into =
        RunCli({"extract", "--into", "../../../into", "-d", parent + "/dest", archive}, run);
    EXPECT_EQ(into.status, 64) << into.err;

    for (const std::string& path : TreeOf(dir.Path())) {
        const bool allowed = path == "a" || path == "a/b" || path == "a/b/work" ||
                             path == "hostile.ace" || path == "outside" ||
                             path.rfind("a/b/dest", 0) == 0;
        EXPECT_TRUE(allowed) << "written outside the destination: " << path;
    }
    EXPECT_FALSE(Exists("/tmp/torvexa-cli-absolute.txt"));
    EXPECT_TRUE(TreeOf(dir / "outside").empty());
    EXPECT_TRUE(TreeOf(parent + "/work").empty());
}

// A cut archive lists the members before the cut, then says so, and ends
// with the status testing it gives.
TEST(CutArchive, ListShowsTheMembersBeforeTheCut) {
    TempDir dir;
    std::vector<Member> members = Plain();
    members.push_back(File("third.txt", acesamples::Text(3000, 3)));
    const acewriter::WrittenArchive archive = acewriter::BuildArchive(members, {});
    const std::string whole = Bytes(archive.volumes.front());
    // Within the header of the third member.
    WriteFile(dir / "cut.ace", whole.substr(0, archive.volumes.front().headers.at(3).offset + 5));
    const int tested = RunCli({"test", dir / "cut.ace"}).status;
    ASSERT_NE(tested, 0);

    const CliResult table = RunCli({"list", dir / "cut.ace"});
    EXPECT_EQ(table.status, tested) << table.err;
    EXPECT_NE(table.out.find(" first.txt\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(" second.bin\n"), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find("third.txt"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("2 files, 0 folders\n"), std::string::npos) << table.out;
    EXPECT_NE(table.err.find(dir / "cut.ace: the archive is damaged after second.bin"),
              std::string::npos)
        << table.err;

    const CliResult json = RunCli({"list", "--json", dir / "cut.ace"});
    EXPECT_EQ(json.status, tested) << json.err;
    EXPECT_NE(json.out.find("{\"name\": \"second.bin\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"complete\": false}\n"), std::string::npos) << json.out;

    WriteFile(dir / "whole.ace", whole);
    const CliResult complete = RunCli({"list", "--json", dir / "whole.ace"});
    EXPECT_EQ(complete.status, 0) << complete.err;
    EXPECT_NE(complete.out.find("\"complete\": true}\n"), std::string::npos) << complete.out;
}

// Undecodable data in a solid archive end the run: the members after them
// are counted and named as left, so that the lines printed add up.
TEST(DamagedSolidArchive, SaysHowManyFilesWereLeft) {
    TempDir dir;
    std::vector<Member> members;
    for (int i = 0; i < 4; ++i) {
        members.push_back(File("m" + std::to_string(i) + ".txt", acesamples::Text(20000, i)));
    }
    acewriter::ArchiveOptions options;
    options.solid = true;
    const acewriter::WrittenArchive archive = acewriter::BuildArchive(members, options);
    std::string bytes = Bytes(archive.volumes.front());
    const acewriter::HeaderInfo& second = archive.volumes.front().headers.at(2);
    for (uint64_t at = 0; at < 30 && at < second.dataSize; ++at)
        bytes[second.dataOffset + at] ^= 0x5a;
    WriteFile(dir / "solid.ace", bytes);

    const struct {
        std::vector<std::string> command;
        std::string done;  // the line of a member done whole
        std::string left;
    } cases[] = {
        {{"test"}, "tested: ", "left untested"},
        {{"extract", "-d", dir / "out"}, "extracted: ", "left unextracted"},
    };
    std::string untested;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        std::vector<std::string> args = c.command;
        args.push_back(dir / "solid.ace");
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, 7) << result.err;
        EXPECT_NE(result.err.find("m1.txt: CRC check failed"), std::string::npos) << result.err;
        std::smatch left;
        ASSERT_TRUE(std::regex_search(
            result.err, left,
            std::regex("stopped early: ([0-9]+) more files? (was|were) " + c.left + "\n")))
            << result.err;
        size_t done = 0;
        for (size_t at = result.out.find(c.done); at != std::string::npos;
             at = result.out.find(c.done, at + 1)) {
            ++done;
        }
        EXPECT_EQ(done, 1u) << result.out;
        EXPECT_EQ(done + 1 + std::stoul(left[1].str()), members.size()) << result.err;
        if (c.command[0] == "test") untested = left[1].str();
    }
    const CliResult json = RunCli({"test", "--json", dir / "solid.ace"});
    EXPECT_EQ(json.status, 7) << json.err;
    EXPECT_NE(json.out.find("\"untested\": " + untested + "}, \"status\": 7}"), std::string::npos)
        << json.out;
}

}  // namespace
}  // namespace cli_test
