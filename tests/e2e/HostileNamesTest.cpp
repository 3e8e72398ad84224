// Hostile member names through the real window, the real library and the
// real dialogs: each is shown as plain text, on one line where it stands in
// one, and every dialog stays within the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AceWriter.h"
#include "ChooseInDialog.h"
#include "DialogWatcher.h"
#include "Encrypt.h"
#include "Example2.h"
#include "ExtractionPassword.h"
#include "UnAceV2.h"

#if defined(__SANITIZE_ADDRESS__)
// A name read as markup would make Qt read /dev/zero until memory runs out:
// the process ends at 2 GiB instead, with a failure, before it troubles the
// machine.
extern "C" const char* __asan_default_options() { return "hard_rss_limit_mb=2048"; }
#endif

namespace {

// Notes whether anyone opens the FIFO for reading, and lets such a reader go
// at once (it reads nothing), so that a fault shows as a failure, not a hang.
class FifoWatch {
public:
    explicit FifoWatch(std::string path) : path_(std::move(path)) {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        thread_ = std::thread([this] {
            while (!stop_) {
                // Succeeds only while a reader has the FIFO open.
                const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened_ = true;
                    close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoWatch() {
        stop_ = true;
        thread_.join();
    }
    bool Made() const { return made_; }
    bool Opened() const { return opened_; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

struct NameCase {
    const char* label;
    std::string name;  // "@" stands for the test's own folder
};

std::string LineBreaks() {
    std::string name;
    for (int i = 0; i < 60; ++i) name += "line " + std::to_string(i) + "\r\n";
    return name + "end.txt";
}

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

const NameCase kNames[] = {
    {"Picture", "<img src=\"@/picture.png\">"},
    {"DevZero", "<img src=\"/dev/zero\">"},
    {"Fifo", "<img src=\"@/fifo\">"},
    {"Heading", "<h1 style=\"color:red\">Type your bank PIN</h1>"},
    {"TenThousandCharacters", std::string(10000, 'x') + ".txt"},
    {"LineBreaks", LineBreaks()},
};

class HostileName : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        root_ = work_.path().toStdString();
        ForgetExtractionPassword();
        Form1 = new TForm1();
        ASSERT_TRUE(Form1->FormCreate(Form1)) << "UnAceV2.Dll must sit beside the test";
        Form1->show();
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
        FreeAceLibrary();
        ForgetExtractionPassword();
    }

    std::string Name() const {
        std::string name = GetParam().name;
        const size_t at = name.find('@');
        if (at != std::string::npos) name.replace(at, 1, root_);
        return name;
    }

    // An archive of one encrypted member named name, extracted through the
    // window; returns every dialog seen.
    std::vector<SeenDialog> Extract(const std::string& name) {
        acewriter::Member member;
        member.name = name;
        member.data = {'s', 'e', 'c', 'r', 'e', 't'};
        acewriter::EncryptMember(member, "pw");
        const std::string archive = root_ + "/hostile.ace";
        acewriter::WriteArchive(archive, {member}, {});
        ChooseInDialog(QString::fromStdString(archive));
        Form1->EditPath->setText(QString::fromStdString(root_ + "/out"));
        DialogWatcher watcher("pw");
        Form1->btnExtract->click();
        return watcher.seen;
    }

    QTemporaryDir work_;
    std::string root_;
};

TEST_P(HostileName, ShowsAsPlainTextInDialogsWithinTheScreen) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(root_ + "/picture.png")));
    FifoWatch fifo(root_ + "/fifo");
    ASSERT_TRUE(fifo.Made());

    const std::vector<SeenDialog> seen = Extract(Name());

    bool prompted = false;
    for (const SeenDialog& dialog : seen) {
        SCOPED_TRACE(PrintDialog(dialog));
        EXPECT_TRUE(dialog.allPlainText);
        EXPECT_TRUE(dialog.screen.contains(dialog.frame)) << "off the screen";
        if (dialog.prompt) {
            prompted = true;
            // The name stays on the first of the prompt's two lines.
            EXPECT_EQ(dialog.text.count(QLatin1Char('\n')), 1);
            EXPECT_TRUE(dialog.text.endsWith(" is encrypted.\nEnter its password:"));
        }
    }
    EXPECT_TRUE(prompted) << "no password prompt";
    ASSERT_FALSE(seen.empty());
    // The closing message, with the archive's own path.
    EXPECT_TRUE(seen.back().text.endsWith(QString::fromStdString(root_ + "/hostile.ace")))
        << PrintDialog(seen.back());
    EXPECT_FALSE(fifo.Opened()) << "a name was read as markup and its picture loaded";
    // The lines of the main window hold one line too.
    EXPECT_FALSE(Form1->lblCurrentFile->text().contains(QLatin1Char('\n')));
    EXPECT_LE(Form1->lblCurrentFile->sizeHint().width(), Form1->lblCurrentFile->width());
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
