// Every box that names a file or an archive, given a name too long for the
// screen or full of line breaks: the name stays on one line, elided, and the
// box keeps the lines it has for an ordinary name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <string>

#include "BoxRecorder.h"
#include "Callbacks.h"
#include "ExtractionPassword.h"
#include "PasswordPrompt.h"
#include "ShownText.h"

namespace {

struct BoxCase {
    const char* label;
    int32_t (*callback)(AceCallbackRecord*);
    int32_t kind;
    int32_t code;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.label; }

// The name in every place a notice may carry it.
std::vector<ShownBox> BoxesFor(const BoxCase& c, const std::string& name) {
    AceGlobalRecord global{};
    AceArchiveRecord archive{};
    archive.ArchiveName = name.c_str();
    AceFileRecord file{};
    file.FileName = name.c_str();
    AceCallbackRecord record{};
    record.Type = c.kind;
    record.Code = c.code;
    record.Global = &global;
    record.Archive = &archive;
    if (c.kind >= 3 && c.callback == ErrorCallback) {
        record.Name = name.c_str();
    } else {
        record.File = &file;
    }
    BoxRecorder recorder(Button::No);
    c.callback(&record);
    return recorder.boxes;
}

size_t LinesOf(const std::string& text) {
    size_t lines = 1;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    return lines;
}

class NamedBox : public ::testing::TestWithParam<BoxCase> {
protected:
    void SetUp() override {
        ForgetExtractionPassword();
        SetPasswordPromptHook([](const std::string&) { return std::optional<std::string>("pw"); });
    }
    void TearDown() override {
        SetPasswordPromptHook(nullptr);
        ForgetExtractionPassword();
    }
};

TEST_P(NamedBox, KeepsAHostileNameOnOneLineWithinTheScreen) {
    const std::vector<ShownBox> plain = BoxesFor(GetParam(), "docs\\readme.txt");
    ASSERT_FALSE(plain.empty());
    ASSERT_NE(plain.back().text.find("docs\\readme.txt"), std::string::npos)
        << PrintBox(plain.back());
    const QFontMetrics metrics(QApplication::font());
    std::string breaks;
    for (int i = 0; i < 40; ++i) breaks += "line " + std::to_string(i) + "\n\r\n";
    for (const std::string& name : {std::string(10000, 'x') + ".txt", breaks + "end.txt"}) {
        const std::vector<ShownBox> hostile = BoxesFor(GetParam(), name);
        ASSERT_EQ(hostile.size(), plain.size());
        const ShownBox& box = hostile.back();
        EXPECT_EQ(LinesOf(box.text), LinesOf(plain.back().text)) << PrintBox(box);
        // No line feed or return but those of the box's own line breaks.
        EXPECT_EQ(size_t(std::count(box.text.begin(), box.text.end(), '\n')),
                  LinesOf(box.text) - 1);
        EXPECT_EQ(size_t(std::count(box.text.begin(), box.text.end(), '\r')),
                  LinesOf(box.text) - 1);
        // No line is wider than the name's limit and the box's own words.
        const int ownWords = metrics.horizontalAdvance(QString::fromStdString(plain.back().text));
        size_t start = 0;
        while (start <= box.text.size()) {
            size_t end = box.text.find("\r\n", start);
            if (end == std::string::npos) end = box.text.size();
            const QString line = QString::fromStdString(box.text.substr(start, end - start));
            EXPECT_LE(metrics.horizontalAdvance(line), NameWidthLimit() + ownWords)
                << PrintBox(box);
            start = end + 2;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, NamedBox,
    ::testing::Values(BoxCase{"BrokenArchive", ErrorCallback, 1, ACE_ERROR_BROKEN_ARCHIVE},
                      BoxCase{"OpenArchive", ErrorCallback, 1, ACE_ERROR_OPEN_ARCHIVE},
                      BoxCase{"NameIsDirectory", ErrorCallback, 2, ACE_ERROR_NAME_IS_DIRECTORY},
                      BoxCase{"WriteFile", ErrorCallback, 2, ACE_ERROR_WRITE},
                      BoxCase{"OpenForWriting", ErrorCallback, 2, ACE_ERROR_OPEN_WRITE},
                      BoxCase{"DiskFull", ErrorCallback, 2, ACE_ERROR_DISK_FULL},
                      BoxCase{"Create", ErrorCallback, 2, ACE_ERROR_CREATE},
                      BoxCase{"UnknownKind", ErrorCallback, 3, 0},
                      BoxCase{"Overwrite", RequestCallback, 2, ACE_REQUEST_OVERWRITE},
                      BoxCase{"Encrypted", RequestCallback, 2, ACE_REQUEST_PASSWORD}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
