// The encrypted-file request: the masked prompt, the password handed to the
// library before the question, and asking again after a wrong password.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cstring>

#include "BoxRecorder.h"
#include "Callbacks.h"
#include "ExtractionPassword.h"
#include "PasswordPrompt.h"
#include "SharedState.h"
#include "TestRecords.h"

namespace {

// Sends the library's password request through RequestCallback and its CRC notices through
// StateCallback, and checks when the user is asked, which pointer lands in global.DecryptPassword
// and when it is replaced. The fixture plays the user: the prompt hook logs the file name in
// prompts and takes its reply from typed, while a BoxRecorder in the test presses the button of
// the question that follows. The stored password is not part of the fixture, so it is forgotten
// before and after each test. RealPrompt installs no hook and works the dialog opened by
// AskForPassword.
class EncryptedFile : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetExtractionPassword();
        CancelRequested = 0;
        SetPasswordPromptHook([this](const std::string& fileName) -> std::optional<std::string> {
            // Logged before the cancel check, so prompts also counts the prompts the user
            // dismissed.
            prompts.push_back(fileName);
            if (typed.empty()) return std::nullopt;
            // Replies are used up in order: with {"wrong", "right"} the first prompt yields wrong,
            // the second right, and a third would cancel.
            std::string next = typed.front();
            typed.erase(typed.begin());
            return next;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        SetPasswordPromptHook(nullptr);
        ForgetExtractionPassword();
    }

    // global and file are members, not locals, so the pointer stored in global.DecryptPassword can
    // be read after the call and is still there at the next request.
    int32_t Request835() {
        AceCallbackRecord record{};
        record.Type = ACE_REQUEST_FILE;
        record.Code = ACE_REQUEST_PASSWORD;
        record.Global = &global;
        record.File = &file;
        return RequestCallback(&record);
    }

    int32_t CrcNotice(int32_t outcome) {
        AceCallbackRecord record{};
        record.Type = ACE_STATE_CRC;
        record.Code = ACE_STATE_CODE_CRC;
        record.CrcOk = outcome;
        return StateCallback(&record);
    }

    AceGlobalRecord global{};
    AceFileRecord file = FileRecord("secret\\plans.txt");
    std::vector<std::string> typed;  // what the user types at each prompt; empty: cancels
    std::vector<std::string> prompts;
};

TEST_F(EncryptedFile, AsksForThePasswordAndHandsItOverBeforeTheQuestion) {
    typed = {"s3cret"};
    BoxRecorder recorder(Button::Yes);
    const char* storedAtQuestion = nullptr;
    // Runs when the question is put, so the copied pointer shows that the password was in place by
    // then; reading it after the call could not prove that order.
    recorder.onBox = [&] { storedAtQuestion = global.DecryptPassword; };

    EXPECT_EQ(Request835(), 0);

    EXPECT_EQ(prompts, std::vector<std::string>{"secret\\plans.txt"});
    ASSERT_NE(storedAtQuestion, nullptr);
    EXPECT_STREQ(storedAtQuestion, "s3cret");
    EXPECT_EQ(global.DecryptPassword, storedAtQuestion);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const ShownBox& box = recorder.boxes[0];
    EXPECT_EQ(box.kind, BoxKind::Confirm);
    EXPECT_EQ(box.text.rfind("secret\\plans.txt", 0), 0u) << PrintBox(box);
    EXPECT_NE(box.text.find("encrypted"), std::string::npos) << PrintBox(box);
    EXPECT_NE(box.text.find("password"), std::string::npos) << PrintBox(box);
    EXPECT_EQ(box.text.find("s3cret"), std::string::npos) << "the password must not be shown";
}

TEST_F(EncryptedFile, NoAnswersOneWithThePasswordAlreadyHandedOver) {
    typed = {"s3cret"};
    BoxRecorder recorder(Button::No);
    EXPECT_EQ(Request835(), 1);
    ASSERT_NE(global.DecryptPassword, nullptr);
    EXPECT_STREQ(global.DecryptPassword, "s3cret");
}

TEST_F(EncryptedFile, LaterRequestsUseTheSameStorageWithoutAsking) {
    typed = {"s3cret"};
    BoxRecorder recorder(Button::Yes);
    ASSERT_EQ(Request835(), 0);
    const char* first = global.DecryptPassword;
    // Cleared so that the second request has to hand the pointer over again; otherwise the old
    // value would pass the comparison below.
    global.DecryptPassword = nullptr;
    ASSERT_EQ(Request835(), 0);
    EXPECT_EQ(global.DecryptPassword, first);
    EXPECT_STREQ(first, "s3cret");
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(recorder.boxes.size(), 2u);
}

TEST_F(EncryptedFile, CancelledPromptSkipsTheFileAndAsksAgainNextTime) {
    // typed is still empty, so the hook returns nullopt. The request answers 1, as for No, but
    // puts no question and stores nothing, so the next request prompts again.
    BoxRecorder recorder(Button::Yes);
    EXPECT_EQ(Request835(), 1);
    EXPECT_EQ(global.DecryptPassword, nullptr);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(ExtractionPassword(), nullptr);

    typed = {"late"};
    EXPECT_EQ(Request835(), 0);
    EXPECT_EQ(prompts.size(), 2u);
    ASSERT_NE(global.DecryptPassword, nullptr);
    EXPECT_STREQ(global.DecryptPassword, "late");
}

TEST_F(EncryptedFile, EmptyPasswordIsAPasswordAndNeverNull) {
    typed = {""};
    BoxRecorder recorder(Button::Yes);
    EXPECT_EQ(Request835(), 0);
    // Null stands for no password, as after a cancelled prompt, so an empty one must still point
    // to a terminated string.
    ASSERT_NE(global.DecryptPassword, nullptr);
    EXPECT_STREQ(global.DecryptPassword, "");
}

// After the first request, the CRC outcomes that follow decide whether the
// password counts as wrong, and so whether the next request asks again.
struct CheckCase {
    const char* name;
    // Yes lets the file be extracted, so the check that follows tests the password; after No a
    // failure says nothing about it.
    Button firstAnswer;
    std::vector<int32_t> crcOutcomes;
    bool asksAgain;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class PasswordCheck : public EncryptedFile, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PasswordCheck, WrongPasswordIsAskedForAgainIntoNewStorage) {
    const CheckCase& c = GetParam();
    typed = {"wrong", "right"};
    {
        BoxRecorder recorder(c.firstAnswer);
        Request835();
        for (int32_t outcome : c.crcOutcomes) EXPECT_EQ(CrcNotice(outcome), 0);
    }
    // Read after the CRC notices: a failed check leaves the old pointer in global, and only the
    // next request replaces it.
    const char* first = global.DecryptPassword;
    ASSERT_NE(first, nullptr);

    BoxRecorder recorder(Button::Yes);
    EXPECT_EQ(Request835(), 0);
    EXPECT_EQ(prompts.size(), c.asksAgain ? 2u : 1u);
    ASSERT_NE(global.DecryptPassword, nullptr);
    if (c.asksAgain) {
        EXPECT_NE(global.DecryptPassword, first) << "a new password needs new storage";
        EXPECT_STREQ(global.DecryptPassword, "right");
    } else {
        EXPECT_EQ(global.DecryptPassword, first);
    }
    // The storage the library may still hold stays valid and unchanged.
    EXPECT_STREQ(first, "wrong");
}

// A failure condemns the password only as the first outcome after a Yes. In {1, 0} the pass has
// already confirmed it, so the later 0 changes nothing; after No the 0 is not held against it;
// without any outcome there is no reason to ask.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PasswordCheck,
    ::testing::Values(CheckCase{"FailedCheck", Button::Yes, {0}, true},
                      CheckCase{"PassedCheck", Button::Yes, {1}, false},
                      CheckCase{"PassedThenOtherFileFailed", Button::Yes, {1, 0}, false},
                      CheckCase{"SkippedFileThenFailed", Button::No, {0}, false},
                      CheckCase{"NoCheckYet", Button::Yes, {}, false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// The real prompt: a modal dialog that masks what is typed.
class RealPrompt : public ::testing::Test {
protected:
    // Runs the prompt for name; act is applied to the dialog once it is open.
    // Whatever opens is closed, so that the test cannot wait for ever.
    std::optional<std::string> Run(const std::string& name,
                                   std::function<void(QDialog*, QLineEdit*)> act) {
        QTimer::singleShot(0, [this, act] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(modal);
            auto* entry =
                dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("password")) : nullptr;
            auto* question =
                dialog ? dialog->findChild<QLabel*>(QStringLiteral("question")) : nullptr;
            opened = entry != nullptr && question != nullptr;
            if (!opened) {
                if (modal != nullptr) modal->close();
                return;
            }
            echoMode = entry->echoMode();
            label = question->text().toStdString();
            format = question->textFormat();
            act(dialog, entry);
        });
        return AskForPassword(name);
    }

    bool opened = false;
    QLineEdit::EchoMode echoMode = QLineEdit::Normal;
    std::string label;
    Qt::TextFormat format = Qt::AutoText;
};

TEST_F(RealPrompt, MasksTheTypedTextAndNamesTheFile) {
    const std::optional<std::string> password =
        Run("docs/key.txt", [](QDialog* dialog, QLineEdit* entry) {
            entry->setText(QStringLiteral("pässwort"));
            dialog->accept();
        });
    ASSERT_TRUE(opened);
    EXPECT_EQ(echoMode, QLineEdit::Password);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(label, "docs/key.txt is encrypted.\nEnter its password:");
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(*password, "p\xC3\xA4sswort");
}

TEST_F(RealPrompt, CancelGivesNoPassword) {
    const std::optional<std::string> password =
        Run("docs/key.txt", [](QDialog* dialog, QLineEdit* entry) {
            entry->setText(QStringLiteral("typed"));
            dialog->reject();
        });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(password.has_value());
}

}  // namespace
