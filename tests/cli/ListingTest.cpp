// What list prints for sizes and texts a script cannot trust: declared sizes
// up to 2^64 - 1, archive paths that are not UTF-8, folders.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "CliRunner.h"
#include "Samples.h"

namespace cli_test {
namespace {

using acesamples::File;

acewriter::Member Declaring(const std::string& name, uint64_t size) {
    acewriter::Member member = File(name, {'x'});
    member.sizes64 = true;
    member.declaredSize = size;
    return member;
}

// Totals of declared sizes (the library gives each up to 2^63 - 1) are
// summed wide and stop at the largest value; never negative.
TEST(ListingTotals, NeverWrapAround) {
    constexpr uint64_t kHalf = uint64_t(INT64_MAX);
    const struct {
        const char* name;
        std::vector<uint64_t> sizes;
        std::string total;
    } cases[] = {
        {"TwoHalves", {kHalf, kHalf}, "18446744073709551614"},
        {"PastTheTop", {kHalf, kHalf, 2}, "18446744073709551615"},
        {"ThreeHalves", {kHalf, kHalf, kHalf}, "18446744073709551615"},
        {"Small", {3, 4}, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<acewriter::Member> members;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            members.push_back(Declaring("m" + std::to_string(i), c.sizes[i]));
        }
        acewriter::WriteArchive(dir / "huge.ace", members, {});

        const CliResult table = RunCli({"list", dir / "huge.ace"});
        EXPECT_EQ(table.status, 0) << table.err;
        EXPECT_NE(table.out.find(std::to_string(c.sizes[0]) + " "), std::string::npos) << table.out;
        const std::string files = std::to_string(c.sizes.size()) + " files, 0 folders\n";
        EXPECT_NE(table.out.find(c.total + " "), std::string::npos) << table.out;
        EXPECT_NE(table.out.find(files), std::string::npos) << table.out;
        EXPECT_FALSE(std::regex_search(table.out, std::regex(" -[0-9]"))) << table.out;

        const CliResult json = RunCli({"list", "--json", dir / "huge.ace"});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_NE(json.out.find("\"size\": " + c.total + ", "), std::string::npos) << json.out;
        EXPECT_FALSE(std::regex_search(json.out, std::regex(": -[0-9]"))) << json.out;
    }
}

// The archive's path comes from the command line and may hold any bytes;
// what is not UTF-8 becomes U+FFFD, what is stays as it is.
TEST(ListingJson, EveryStringIsUtf8) {
    const struct {
        const char* name;
        std::string file;
        std::string shown;
    } cases[] = {
        {"Latin1", "caf\xe9.ace", "caf\xEF\xBF\xBD.ace"},
        {"Utf8", "caf\xC3\xA9.ace", "caf\xC3\xA9.ace"},
        {"CutSequence", "a\xE2\x82.ace", "a\xEF\xBF\xBD\xEF\xBF\xBD.ace"},
        {"Overlong", "\xC0\xAF.ace", "\xEF\xBF\xBD\xEF\xBF\xBD.ace"},
        {"Surrogate", "\xED\xA0\x80.ace", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.ace"},
        {"Quote", "say \"hi\".ace", "say \\\"hi\\\".ace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        acewriter::WriteArchive(dir / c.file, {File("a.txt", {'a'})}, {});
        for (const char* command : {"list", "info"}) {
            const CliResult result = RunCli({command, "--json", dir / c.file});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.out.find("{\"archive\": \"" + dir.Path() + "/" + c.shown + "\", "),
                      std::string::npos)
                << command << "\n"
                << result.out;
        }
    }
}

TEST(ListingJson, FoldersHaveNoCrc) {
    TempDir dir;
    acewriter::Member folder = acesamples::Directory("docs");
    folder.declaredCrc = 0xffffffff;
    acewriter::WriteArchive(dir / "tree.ace", {folder, File("docs\\a.txt", {'a'})}, {});
    const CliResult result = RunCli({"list", "--json", dir / "tree.ace"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"folder\": true, \"method\": \"-\", \"encrypted\": false, "
                              "\"solid\": false, \"crc32\": null}"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(std::regex_search(
        result.out, std::regex("\"name\": \"docs/a.txt\".*\"crc32\": \"[0-9a-f]{8}\"\\}")))
        << result.out;
}

}  // namespace
}  // namespace cli_test
