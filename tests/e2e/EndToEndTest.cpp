// The program as a user meets it: the real main window, the real binding and
// the real UnAceV2.Dll, found beside the executable by its bare name, over
// the shared sample archives and archives made by our writer. Each case
// checks the files on disk, the message boxes in order and the closing
// message.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "BoxRecorder.h"
#include "Captions.h"
#include "ChooseInDialog.h"
#include "Encrypt.h"
#include "Example2.h"
#include "ExtractionPassword.h"
#include "PasswordPrompt.h"
#include "SampleArchives.h"
#include "SharedState.h"
#include "ShownText.h"
#include "TestFiles.h"
#include "TestMembers.h"
#include "UnAceV2.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::FileMember;
using test_support::ReadFile;
using Tree = std::map<std::string, std::string>;

void WriteAll(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// Every file beneath root with its contents; folders end in '/'.
Tree TreeOf(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            tree[relative + "/"] = "";
        } else {
            tree[relative] = ReadFile(entry.path());
        }
    }
    return tree;
}

std::string RandomText(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string text(size, ' ');
    for (char& c : text) c = static_cast<char>('a' + rng() % 26);
    return text;
}

const ShownBox kNextVolume{BoxKind::Confirm, "Ready to process next volume"};
const ShownBox kCrcError{BoxKind::Plain, "CRC-check error!"};
const ShownBox kAnnouncement{BoxKind::Plain,
                             "An error occured! \r\nPress OK to see the error message"};

// Boxes show an archive's path as names are shown, elided when long: the
// expected text must not depend on where the checkout lies.
ShownBox Done(const std::string& archive) {
    return {BoxKind::Plain, "Done extracting \r\n" + ShownName(archive)};
}
ShownBox Aborted(const std::string& archive) {
    return {BoxKind::Plain, "Aborting extracting of " + ShownName(archive)};
}
ShownBox Broken(const std::string& archive) {
    const std::string shown = ShownName(archive);
    return {BoxKind::Plain, "archive " + shown + " is broken\r\n" + shown};
}
ShownBox EncryptedQuestion(const std::string& name) {
    return {BoxKind::Confirm,
            name + " is encrypted.\r\nThe password that is set will be used. Go on?"};
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        root_ = work_.path().toStdString();
        fs::create_directory(Destination());
        ForgetExtractionPassword();
        Form1 = new TForm1();
        BoxRecorder startup;
        ASSERT_TRUE(Form1->FormCreate(Form1)) << "UnAceV2.Dll must sit beside the test";
        ASSERT_TRUE(startup.boxes.empty()) << PrintBox(startup.boxes.front());
        Form1->show();
    }
    void TearDown() override {
        SetPasswordPromptHook(nullptr);
        SetCaptionWriteObserver(nullptr);
        delete Form1;
        Form1 = nullptr;
        FreeAceLibrary();
    }

    fs::path Destination() const { return root_ / "out"; }
    std::string ArchivePath(const std::string& name) const { return (root_ / name).string(); }

    // Writes the archive; returns the path of its first volume.
    std::string Write(const std::string& name, const std::vector<acewriter::Member>& members,
                      const acewriter::ArchiveOptions& options = {}) {
        const std::string path = ArchivePath(name);
        volumes_ = acewriter::WriteArchive(path, members, options).volumes.size();
        return path;
    }

    // Chooses the archive through "Open", types the destination and presses
    // "Extract!"; confirmation boxes are answered with button. Returns the
    // boxes shown, the closing message last.
    std::vector<ShownBox> Extract(const std::string& archive, Button button = Button::Yes) {
        ChooseInDialog(QString::fromStdString(archive));
        EXPECT_EQ(Form1->lblArchive->text().toStdString(), archive);
        Form1->EditPath->setText(QString::fromStdString(Destination().string()));
        BoxRecorder recorder(button);
        Form1->btnExtract->click();
        return recorder.boxes;
    }

    QTemporaryDir work_;
    fs::path root_;
    size_t volumes_ = 0;  // of the archive written last
};

// --- The shared sample archives.

class SampleExtraction : public EndToEnd, public ::testing::WithParamInterface<samples::Sample> {};

TEST_P(SampleExtraction, WritesTheListedFilesAndSaysDone) {
    if (!samples::SampleExists(GetParam().file)) {
        GTEST_SKIP() << "sample archives not found in " << TORVEXA_TESTDATA_DIR;
    }
    // As the dialog gives it: absolute, without "..".
    const std::string archive = fs::canonical(samples::SamplePath(GetParam().file)).string();
    EXPECT_EQ(Extract(archive), std::vector<ShownBox>{Done(archive)});
    EXPECT_EQ(TreeOf(Destination()), GetParam().tree);
    EXPECT_EQ(Form1->lblCurrentFile->text().toStdString(), GetParam().storedNames.back());
}

INSTANTIATE_TEST_SUITE_P(Shared, SampleExtraction, ::testing::ValuesIn(samples::Samples()),
                         samples::SampleName());

// --- A volume series: the next-volume question (801).

class VolumeSeries : public EndToEnd {
protected:
    // Three members over volumes of at most 6000 bytes; the middle one is
    // incompressible, so it runs across the first two.
    std::string WriteSeries() {
        acewriter::ArchiveOptions options;
        options.volumeSize = 6000;
        return Write("series.ace",
                     {FileMember("first.txt", Bytes(first_)),
                      FileMember("middle.bin", Bytes(middle_), acewriter::Method::Stored),
                      FileMember("last.txt", Bytes(last_))},
                     options);
    }
    const std::string first_ = "in the first volume";
    const std::string middle_ = RandomText(9000, 1);
    const std::string last_ = "in the last volume";
};

TEST_F(VolumeSeries, YesGoesThroughEveryVolume) {
    const std::string archive = WriteSeries();
    ASSERT_GE(volumes_, 2u);
    // One question before each volume after the first.
    std::vector<ShownBox> expected(volumes_ - 1, kNextVolume);
    expected.push_back(Done(archive));
    EXPECT_EQ(Extract(archive, Button::Yes), expected);
    EXPECT_EQ(TreeOf(Destination()),
              (Tree{{"first.txt", first_}, {"middle.bin", middle_}, {"last.txt", last_}}));
}

TEST_F(VolumeSeries, NoStopsAtTheFirstVolumeEnd) {
    const std::string archive = WriteSeries();
    EXPECT_EQ(Extract(archive, Button::No), (std::vector<ShownBox>{kNextVolume, Aborted(archive)}));
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"first.txt", first_}}))
        << "the member cut at the volume's end must not be left half written";
}

// --- An existing file: the overwrite question (832).

class ExistingFile : public EndToEnd {
protected:
    std::string WriteOverOld() {
        WriteAll(Destination() / "notes.txt", "old notes");
        return Write("notes.ace", {FileMember("notes.txt", Bytes("new notes")),
                                   FileMember("other.txt", Bytes("other"))});
    }
};

TEST_F(ExistingFile, YesReplacesIt) {
    const std::string archive = WriteOverOld();
    EXPECT_EQ(Extract(archive, Button::Yes),
              (std::vector<ShownBox>{{BoxKind::Confirm, "Overwrite existing file notes.txt"},
                                     Done(archive)}));
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"notes.txt", "new notes"}, {"other.txt", "other"}}));
}

TEST_F(ExistingFile, NoKeepsItAndExtractsTheRest) {
    const std::string archive = WriteOverOld();
    EXPECT_EQ(Extract(archive, Button::No),
              (std::vector<ShownBox>{{BoxKind::Confirm, "Overwrite existing file notes.txt"},
                                     Done(archive)}));
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"notes.txt", "old notes"}, {"other.txt", "other"}}));
}

// --- An encrypted archive: the password question (835).

class EncryptedArchive : public EndToEnd {
protected:
    std::string WriteEncrypted() {
        acewriter::Member secret = FileMember("secret.txt", Bytes(secret_));
        acewriter::EncryptMember(secret, "open sesame");
        return Write("secret.ace", {secret, FileMember("plain.txt", Bytes("plain"))});
    }
    // The user types these in turn; after the last the prompt is cancelled.
    void TypePasswords(std::vector<std::string> typed) {
        SetPasswordPromptHook([this, typed](const std::string& fileName) {
            prompts_.push_back(fileName);
            std::optional<std::string> answer;
            if (prompts_.size() <= typed.size()) answer = typed[prompts_.size() - 1];
            return answer;
        });
    }
    const std::string secret_ = RandomText(5000, 2);
    std::vector<std::string> prompts_;
};

TEST_F(EncryptedArchive, RightPasswordExtractsIt) {
    const std::string archive = WriteEncrypted();
    TypePasswords({"open sesame"});
    EXPECT_EQ(Extract(archive),
              (std::vector<ShownBox>{EncryptedQuestion("secret.txt"), Done(archive)}));
    EXPECT_EQ(prompts_, std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"secret.txt", secret_}, {"plain.txt", "plain"}}));
}

// A typo costs one failed check; the same file then asks again and is
// extracted from its start.
TEST_F(EncryptedArchive, WrongThenRightPasswordExtractsEveryFile) {
    const std::string archive = WriteEncrypted();
    TypePasswords({"open sesane", "open sesame"});
    EXPECT_EQ(Extract(archive),
              (std::vector<ShownBox>{EncryptedQuestion("secret.txt"), kCrcError,
                                     EncryptedQuestion("secret.txt"), Done(archive)}));
    EXPECT_EQ(prompts_, (std::vector<std::string>{"secret.txt", "secret.txt"}));
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"secret.txt", secret_}, {"plain.txt", "plain"}}));
}

// The file is missing: the last box must not say the extraction is done.
TEST_F(EncryptedArchive, WrongPasswordThenNoneLeavesNothingOfTheFileAndIsNotDone) {
    const std::string archive = WriteEncrypted();
    TypePasswords({"open sesane"});
    EXPECT_EQ(Extract(archive), (std::vector<ShownBox>{EncryptedQuestion("secret.txt"), kCrcError,
                                                       Aborted(archive)}));
    EXPECT_EQ(prompts_, (std::vector<std::string>{"secret.txt", "secret.txt"}));
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"plain.txt", "plain"}}))
        << "a file deciphered with the wrong password must not stay on disk";
}

// --- A damaged archive.

TEST_F(EndToEnd, DamagedMemberIsReportedAndNotKept) {
    acewriter::Member damaged =
        FileMember("damaged.txt", Bytes("these bytes do not match their CRC"));
    damaged.declaredCrc = 0x12345678;
    const std::string archive =
        Write("damaged.ace", {FileMember("good.txt", Bytes("good")), damaged});
    EXPECT_EQ(Extract(archive),
              (std::vector<ShownBox>{kCrcError, kAnnouncement, Broken(archive), Aborted(archive)}));
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"good.txt", "good"}}));
}

TEST_F(EndToEnd, CutArchiveIsReportedAsBroken) {
    const std::string whole = Write(
        "whole.ace",
        {FileMember("good.txt", Bytes("good")), FileMember("cut.txt", Bytes(RandomText(3000, 3)))});
    const std::string archive = ArchivePath("cut.ace");
    const std::string bytes = ReadFile(whole);
    WriteAll(archive, bytes.substr(0, bytes.size() - 500));
    EXPECT_EQ(Extract(archive),
              (std::vector<ShownBox>{kAnnouncement, Broken(archive), Aborted(archive)}));
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"good.txt", "good"}}));
}

// A damaged header costs its member alone: the members after it are found
// and extracted, and the damage is shown once.
TEST_F(EndToEnd, DamagedHeaderCostsItsMemberAlone) {
    const std::string first = RandomText(3000, 1), third = RandomText(3000, 3);
    const std::string whole = ArchivePath("whole.ace");
    const acewriter::WrittenArchive written =
        acewriter::WriteArchive(whole,
                                {FileMember("first.txt", Bytes(first)),
                                 FileMember("second.txt", Bytes(RandomText(3000, 2))),
                                 FileMember("third.txt", Bytes(third))},
                                {});
    const acewriter::HeaderInfo& second = written.volumes.front().headers.at(2);
    std::string bytes = ReadFile(whole);
    bytes[second.offset + second.size - 1] ^= 0x20;  // a byte of its name
    const std::string archive = ArchivePath("damaged.ace");
    WriteAll(archive, bytes);
    EXPECT_EQ(Extract(archive),
              (std::vector<ShownBox>{kAnnouncement, Broken(archive), Aborted(archive)}));
    EXPECT_EQ(TreeOf(Destination()), (Tree{{"first.txt", first}, {"third.txt", third}}));
}

// --- Cancel, pressed while the progress notices come.

TEST_F(EncryptedArchive, CancelDuringProgressStopsTheExtraction) {
    // The first progress notice comes with the member's first piece; a
    // large member is still being written when Cancel takes effect.
    std::string big(24 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = char(i >> 12);
    acewriter::Member bigMember = FileMember("big.bin", Bytes(big), acewriter::Method::Stored);
    acewriter::EncryptMember(bigMember, "open sesame");
    const std::string archive =
        Write("big.ace", {bigMember, FileMember("last.txt", Bytes("last"))});
    TypePasswords({"open sesame"});
    // The user presses Cancel as soon as the first progress shows; the click
    // is handled inside that notice.
    bool pressed = false;
    SetCaptionWriteObserver([&](const QLabel* label, const std::string&) {
        if (pressed || label != Form1->lblTotalMB) return;
        pressed = true;
        Form1->BitBtn2->click();
    });
    EXPECT_EQ(Extract(archive),
              (std::vector<ShownBox>{EncryptedQuestion("big.bin"), Aborted(archive)}));
    EXPECT_TRUE(pressed);
    const Tree tree = TreeOf(Destination());
    EXPECT_EQ(tree.count("last.txt"), 0u) << "the extraction went on after Cancel";
    if (tree.count("big.bin") != 0) {
        EXPECT_EQ(tree.at("big.bin"), big) << "left half written";
    }
}

}  // namespace
