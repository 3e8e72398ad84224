// The real archives of the shared test data: what they hold, extracted and
// tested through the entry points.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"

namespace unace_test {
namespace {

// The three archives with ace.txt hold these eight bytes (a blank, no line
// feed), which their stored CRCs confirm.
const std::string kWow = "wow .ace";

struct Sample {
    const char* file;
    std::vector<std::string> storedNames;  // in archive order, as the notices show them
    std::map<std::string, std::string> tree;
};

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {"winace-stored-dir.ace", {"t", "t\\t.txt"}, {{"t/", ""}, {"t/t.txt", "42"}}},
        {"winace-stored-plain.ace", {"ace.txt"}, {{"ace.txt", kWow}}},
        {"winace-stored-nested.ace",
         {"b00", "b00\\ace.txt"},
         {{"b00/", ""}, {"b00/ace.txt", kWow}}},
        {"winace-stored-nested2.ace",
         {"derp", "derp\\b00", "derp\\b00\\ace.txt"},
         {{"derp/", ""}, {"derp/b00/", ""}, {"derp/b00/ace.txt", kWow}}},
        {"winace-stored-hello.ace", {"HELLO"}, {{"HELLO", "Hello, world!\n"}}},
    };
    return samples;
}

std::string SamplePath(const char* file) { return std::string(TORVEXA_TESTDATA_DIR) + "/" + file; }

class SampleArchives : public ::testing::TestWithParam<Sample> {
protected:
    void SetUp() override {
        struct stat st;
        if (stat(SamplePath(GetParam().file).c_str(), &st) != 0) {
            GTEST_SKIP() << "sample archives not found in " << TORVEXA_TESTDATA_DIR;
        }
        InitLibrary();
    }
};

TEST_P(SampleArchives, ExtractToTheListedContents) {
    Recorder rec;
    TempDir out;
    ASSERT_EQ(Extract(SamplePath(GetParam().file), out.Path()), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(Tree(out.Path()), GetParam().tree);
    EXPECT_EQ(rec.OperatedNames(), GetParam().storedNames);
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_OPERATION)) {
        EXPECT_EQ(n.operation, ACE_OPERATION_EXTRACT);
    }
    // One passed CRC notice per file (folders have no data to check).
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC)) EXPECT_EQ(n.crcOk, 1);
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE), 0);
    EXPECT_TRUE(rec.Of(Callback::Error, 0).empty());
    int errors = 0;
    for (const auto& n : rec.All()) errors += n.callback == Callback::Error;
    EXPECT_EQ(errors, 0) << rec.Trace();
}

TEST_P(SampleArchives, TestPassesAndWritesNothing) {
    Recorder rec;
    TempDir cwd;
    ASSERT_EQ(TestArchive(SamplePath(GetParam().file)), ACE_RESULT_OK) << rec.Trace();
    EXPECT_TRUE(Tree(cwd.Path()).empty());
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_OPERATION)) {
        EXPECT_EQ(n.operation, ACE_OPERATION_TEST);
    }
    EXPECT_EQ(rec.OperatedNames(), GetParam().storedNames);
}

TEST_P(SampleArchives, MainHeaderFacts) {
    Recorder rec;
    AceArchiveRecord data{};
    const std::string path = SamplePath(GetParam().file);
    ASSERT_EQ(ACEReadArchiveData(path.c_str(), &data), ACE_RESULT_OK);
    EXPECT_EQ(std::string(data.ArchiveName), path);
    EXPECT_EQ(data.ExtractVersion, 20);
    EXPECT_EQ(data.Host, ACE_HOST_WIN32);
    EXPECT_EQ(data.VolumeNumber, 0);
    EXPECT_NE(data.Flags & ACE_ARCHIVE_SOLID, 0);
    EXPECT_EQ(data.Flags & ACE_ARCHIVE_MULTIVOLUME, 0);
}

INSTANTIATE_TEST_SUITE_P(Shared, SampleArchives, ::testing::ValuesIn(Samples()),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (auto& c : name) {
                                 if (!isalnum(uint8_t(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace unace_test
