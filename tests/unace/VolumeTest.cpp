// Archives split into volumes: the next-volume request and every answer to
// it, missing volumes, and the numbering of many volumes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;

class Volumes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        InitLibrary();
        // Random data do not shrink, so the second member is what spills
        // over into the next volumes.
        members_ = {FileMember("first.bin", RandomBytes(3000, 1), Method::Stored),
                    FileMember("second.bin", RandomBytes(9000, 2), Method::Lz77),
                    FileMember("third.txt", Bytes(std::string(40000, 'x') + "end"), Method::Lz77)};
        acewriter::ArchiveOptions options;
        options.solid = GetParam();
        options.volumeSize = 4096;
        written_ = MakeArchive(archive_, members_, options);
    }
    std::map<std::string, std::string> Expected(size_t count) const {
        std::map<std::string, std::string> tree;
        for (size_t i = 0; i < count; ++i) tree[members_[i].name] = Text(members_[i].data);
        return tree;
    }

    TempDir dir_;
    const std::string archive_ = dir_ / "split.ace";
    std::vector<acewriter::Member> members_;
    acewriter::WrittenArchive written_;
};

TEST_P(Volumes, AllVolumesGiveAllMembers) {
    ASSERT_GE(written_.volumes.size(), 4u);
    Recorder rec;
    ASSERT_EQ(Extract(archive_, dir_ / "out"), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dir_ / "out"), Expected(3)), "");
    // Every volume after the first was asked for once.
    EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_NEXT_VOLUME),
              int(written_.volumes.size()) - 1);
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC)) EXPECT_EQ(n.crcOk, 1);
}

// The first member fits in the first volume; the second needs the next.
TEST_P(Volumes, AnythingButYesEndsTheExtraction) {
    ASSERT_EQ(written_.volumes[0].headers.size(), 3u)
        << "first volume: main, first.bin, second.bin";
    for (int32_t answer : {0, 2, 7}) {
        SCOPED_TRACE(answer);
        Recorder rec;
        rec.Script(Callback::Request, ACE_REQUEST_NEXT_VOLUME, {answer});
        const std::string out = dir_ / ("out" + std::to_string(answer));
        EXPECT_EQ(Extract(archive_, out), ACE_RESULT_VOLUME_REFUSED) << rec.Trace();
        // first.bin is whole; the member that needed the next volume left
        // nothing behind.
        EXPECT_EQ(TreeDiff(Tree(out), Expected(1)), "");
        EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_NEXT_VOLUME), 1);
    }
}

TEST_P(Volumes, MissingVolumeIsReportedAndAskedForAgain) {
    const std::string missing = written_.volumes[1].path;
    ASSERT_EQ(rename(missing.c_str(), (missing + ".away").c_str()), 0);
    Recorder rec;
    rec.Script(Callback::Request, ACE_REQUEST_NEXT_VOLUME, {1, 0});
    EXPECT_EQ(Extract(archive_, dir_ / "out"), ACE_RESULT_VOLUME_REFUSED);
    const auto errors = rec.Of(Callback::Error, ACE_ERROR_OPEN_ARCHIVE);
    ASSERT_EQ(errors.size(), 1u) << rec.Trace();
    EXPECT_EQ(errors[0].type, ACE_ERROR_ARCHIVE);
    EXPECT_EQ(errors[0].archive, missing);
    EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_NEXT_VOLUME), 2);
    EXPECT_EQ(TreeDiff(Tree(dir_ / "out"), Expected(1)), "");
}

TEST_P(Volumes, MissingVolumeBroughtBackWhileAsked) {
    const std::string missing = written_.volumes[1].path;
    ASSERT_EQ(rename(missing.c_str(), (missing + ".away").c_str()), 0);
    Recorder rec;
    // The user "inserts the disk" when told it is missing.
    rec.onNotice = [&](const Notice& n) {
        if (n.callback == Callback::Error && n.code == ACE_ERROR_OPEN_ARCHIVE) {
            rename((missing + ".away").c_str(), missing.c_str());
        }
        return -1;
    };
    ASSERT_EQ(Extract(archive_, dir_ / "out"), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dir_ / "out"), Expected(3)), "");
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_OPEN_ARCHIVE), 1);
}

TEST_P(Volumes, CancelWhileAVolumeIsMissing) {
    const std::string missing = written_.volumes[1].path;
    ASSERT_EQ(unlink(missing.c_str()), 0);
    Recorder rec;
    rec.Script(Callback::Error, ACE_ERROR_OPEN_ARCHIVE, {ACE_CALLBACK_RETURN_CANCEL});
    EXPECT_EQ(Extract(archive_, dir_ / "out"), ACE_RESULT_CANCELLED);
    EXPECT_EQ(TreeDiff(Tree(dir_ / "out"), Expected(1)), "");
}

// A file of the next volume's name that belongs to another series (here a
// copy of an earlier volume) does not make the finished series go on.
TEST_P(Volumes, StaleVolumeAfterTheLast) {
    const std::string stale = acewriter::VolumeFileName(archive_, int(written_.volumes.size()));
    ASSERT_EQ(system(("cp " + written_.volumes[1].path + " " + stale).c_str()), 0);
    Recorder rec;
    ASSERT_EQ(Extract(archive_, dir_ / "out"), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dir_ / "out"), Expected(3)), "");
    EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_NEXT_VOLUME),
              int(written_.volumes.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(SolidOrNot, Volumes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Solid" : "Plain"; });

struct FifoCase {
    const char* label;
    int volume;  // replaced by a FIFO; -1: a FIFO named as the one after the last
    std::vector<int32_t> volumeAnswers;
    int32_t result;
    int openErrors;  // 550 for the FIFO
};

class Fifo : public ::testing::TestWithParam<FifoCase> {};

// A FIFO is never opened for reading, which would wait for a writer that
// never comes: it is refused like a missing volume.
TEST_P(Fifo, IsRefusedWithoutBlocking) {
    const FifoCase& c = GetParam();
    InitLibrary();
    TempDir dir;
    acewriter::ArchiveOptions options;
    options.volumeSize = 4096;
    const auto written = MakeArchive(dir / "split.ace",
                                     {FileMember("a.bin", RandomBytes(3000, 1), Method::Stored),
                                      FileMember("b.bin", RandomBytes(9000, 2), Method::Stored)},
                                     options);
    const bool past = c.volume < 0;
    const std::string fifo =
        past ? acewriter::VolumeFileName(dir / "split.ace", int(written.volumes.size()))
             : written.volumes[size_t(c.volume)].path;
    if (!past) {
        ASSERT_EQ(unlink(fifo.c_str()), 0);
    }
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const bool ok = InChild(
        [&] {
            Recorder rec;
            rec.Script(Callback::Request, ACE_REQUEST_NEXT_VOLUME, c.volumeAnswers);
            const int32_t result = Extract(dir / "split.ace", dir / "out");
            const auto errors = rec.Of(Callback::Error, ACE_ERROR_OPEN_ARCHIVE);
            bool named = true;
            for (const auto& e : errors) named &= e.archive == fifo;
            return result == c.result && int(errors.size()) == c.openErrors && named;
        },
        ChildOptions{false, 20});
    EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(
    Places, Fifo,
    ::testing::Values(FifoCase{"AsTheArchive", 0, {}, ACE_RESULT_OPEN_FAILED, 1},
                      FifoCase{"AsTheNextVolume", 1, {1, 0}, ACE_RESULT_VOLUME_REFUSED, 1},
                      FifoCase{"AfterTheLastVolume", -1, {}, ACE_RESULT_OK, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// More than a hundred volumes: .c99 is followed by .c100.
TEST(VolumeNumbering, PastNinetyNine) {
    InitLibrary();
    TempDir dir;
    const auto data = RandomBytes(130 * 200, 9);
    acewriter::ArchiveOptions options;
    options.volumeSize = 256;
    const auto written =
        MakeArchive(dir / "many.ace", {FileMember("big.bin", data, Method::Stored)}, options);
    ASSERT_GT(written.volumes.size(), 102u);
    EXPECT_EQ(written.volumes[101].path, dir / "many.c100");
    Recorder rec;
    ASSERT_EQ(Extract(dir / "many.ace", dir / "out"), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(ReadFile(dir / "out/big.bin"), Text(data));
}

}  // namespace
}  // namespace unace_test
