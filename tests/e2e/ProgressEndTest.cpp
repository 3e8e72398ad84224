// How an extraction's progress ends and starts in the real window with the
// real library: the gauge ends full, and Cancel acts from the first notice,
// however short the extraction is.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "BoxRecorder.h"
#include "Captions.h"
#include "ChooseInDialog.h"
#include "Example2.h"
#include "Gauge.h"
#include "ShownText.h"
#include "TestFiles.h"
#include "TestMembers.h"
#include "UnAceV2.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Filled(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7 + i / 251);
    return data;
}

class ProgressEnds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        root_ = work_.path().toStdString();
        archive_ = root_ + "/a.ace";
        Form1 = new TForm1();
        BoxRecorder startup;
        ASSERT_TRUE(Form1->FormCreate(Form1)) << "UnAceV2.Dll must sit beside the test";
        Form1->show();
    }
    void TearDown() override {
        SetCaptionWriteObserver(nullptr);
        delete Form1;
        Form1 = nullptr;
        FreeAceLibrary();
    }

    // Writes the archive, chooses it, extracts it; returns the boxes shown.
    std::vector<ShownBox> Extract(const std::vector<acewriter::Member>& members) {
        acewriter::WriteArchive(archive_, members, {});
        ChooseInDialog(QString::fromStdString(archive_));
        Form1->EditPath->setText(QString::fromStdString(Out()));
        BoxRecorder recorder;
        Form1->btnExtract->click();
        return recorder.boxes;
    }
    std::string Out() const { return root_ + "/out"; }

    QTemporaryDir work_;
    std::string root_;
    std::string archive_;
};

struct EndCase {
    const char* label;
    std::vector<size_t> sizes;  // of the files, one after the other
    const char* mbLine;
    const char* kbLine;  // of the last file
    int64_t gaugeMax;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.label; }

class GaugeAtTheEnd : public ProgressEnds, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GaugeAtTheEnd, IsFullWithTheTotalsShown) {
    std::vector<acewriter::Member> members;
    for (size_t i = 0; i < GetParam().sizes.size(); ++i) {
        members.push_back(test_support::FileMember("f" + std::to_string(i) + ".bin",
                                                   Filled(GetParam().sizes[i])));
    }
    EXPECT_EQ(
        Extract(members),
        (std::vector<ShownBox>{{BoxKind::Plain, "Done extracting \r\n" + ShownName(archive_)}}));
    EXPECT_EQ(Form1->Gauge2->PercentText().toStdString(), "100%");
    EXPECT_EQ(Form1->Gauge2->MaxValue(), GetParam().gaugeMax);
    EXPECT_EQ(Form1->lblTotalMB->text().toStdString(), GetParam().mbLine);
    EXPECT_EQ(Form1->lblBytes->text().toStdString(), GetParam().kbLine);
}

INSTANTIATE_TEST_SUITE_P(
    Extractions, GaugeAtTheEnd,
    ::testing::Values(
        EndCase{"OneSmallFile", {5 * 1024}, "0 MB of 0 MB", "5 KB of 5 KB", 5},
        EndCase{"OneFile", {2 << 20}, "2 MB of 2 MB", "2.048 KB of 2.048 KB", 2048},
        EndCase{"ThreeFiles", {3 << 20, 1024, 7 * 1024}, "3 MB of 3 MB", "7 KB of 7 KB", 3080}),
    [](const auto& info) { return std::string(info.param.label); });

// Cancel pressed as soon as the first progress shows: the click is handled
// inside that notice, and the extraction stops before the next file.
TEST_F(ProgressEnds, CancelActsFromTheFirstNotice) {
    const std::vector<uint8_t> first = Filled(3 * 1024);
    int notices = 0;
    SetCaptionWriteObserver([&](const QLabel* label, const std::string&) {
        if (label != Form1->lblTotalMB || ++notices > 1) return;
        Form1->BitBtn2->click();
    });
    EXPECT_EQ(
        Extract({test_support::FileMember("first.bin", first),
                 test_support::FileMember("second.txt", Filled(100))}),
        (std::vector<ShownBox>{{BoxKind::Plain, "Aborting extracting of " + ShownName(archive_)}}));
    EXPECT_EQ(notices, 1) << "no progress shown after Cancel";
    EXPECT_FALSE(fs::exists(Out() + "/second.txt")) << "the extraction went on after Cancel";
    if (fs::exists(Out() + "/first.bin")) {
        EXPECT_EQ(test_support::ReadFile(Out() + "/first.bin"),
                  std::string(first.begin(), first.end()))
            << "left half written";
    }
}

}  // namespace
