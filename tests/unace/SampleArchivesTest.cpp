// The real archives of the shared test data: what they hold, extracted and
// tested through the entry points.
#include <gtest/gtest.h>

#include "SampleArchives.h"
#include "TestSupport.h"

namespace unace_test {
namespace {

using samples::Sample;
using samples::SamplePath;
using samples::Samples;

class SampleArchives : public ::testing::TestWithParam<Sample> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so absent sample data shows up as
        // skipped tests and not as failures.
        if (!samples::SampleExists(GetParam().file)) {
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
    // Compares the order as well as the names, since OperatedNames keeps the order in which the
    // notices came.
    EXPECT_EQ(rec.OperatedNames(), GetParam().storedNames);
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_OPERATION)) {
        EXPECT_EQ(n.operation, ACE_OPERATION_EXTRACT);
    }
    // One passed CRC notice per file (folders have no data to check).
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC)) EXPECT_EQ(n.crcOk, 1);
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE), 0);
    EXPECT_TRUE(rec.Of(Callback::Error, 0).empty());
    int errors = 0;
    // Counts by callback alone, so an error with a code not named above fails the test too.
    for (const auto& n : rec.All()) errors += n.callback == Callback::Error;
    EXPECT_EQ(errors, 0) << rec.Trace();
}

TEST_P(SampleArchives, TestPassesAndWritesNothing) {
    Recorder rec;
    TempDir cwd;
    ASSERT_EQ(TestArchive(SamplePath(GetParam().file)), ACE_RESULT_OK) << rec.Trace();
    EXPECT_TRUE(Tree(cwd.Path()).empty());
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_OPERATION)) {
        // Testing must announce itself as a test, where the same archive above reports an
        // extraction.
        EXPECT_EQ(n.operation, ACE_OPERATION_TEST);
    }
    // The names must match those of an extraction, although no output is produced.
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
    // Each flag is masked out by itself, so other bits in Flags do not affect the result: the
    // samples must be solid and must not be multivolume.
    EXPECT_NE(data.Flags & ACE_ARCHIVE_SOLID, 0);
    EXPECT_EQ(data.Flags & ACE_ARCHIVE_MULTIVOLUME, 0);
}

INSTANTIATE_TEST_SUITE_P(Shared, SampleArchives, ::testing::ValuesIn(Samples()),
                         samples::SampleName());

}  // namespace
}  // namespace unace_test
