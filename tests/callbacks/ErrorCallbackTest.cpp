// InfoCallback and ErrorCallback: the announcement, the message of each kind
// and code, and the answer.
#include <gtest/gtest.h>

#include "BoxRecorder.h"
#include "Callbacks.h"
#include "CaseName.h"

namespace {

// Compared character for character, so it must match the program's text exactly, including the
// space before the line break.
const char* const kAnnouncement = "An error occured! \r\nPress OK to see the error message";

// Which record the notice carries its name in.
enum class NameIn { Nothing, Archive, File, Field, NullArchiveRecord, NullFileRecord };

// One notice and the reaction to it. A null name with NameIn::Archive or NameIn::File means a
// record that is present but holds a null pointer; NullArchiveRecord and NullFileRecord mean that
// the record itself is absent.
struct ErrorCase {
    int32_t kind;
    int32_t code;
    NameIn nameIn;
    const char* name;     // may be null: a null name pointer
    const char* message;  // null: only the announcement is shown
    int32_t answer;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << "kind " << c.kind << " code " << c.code;
    // Kind and code alone do not identify a case: kind 1 with code 556 occurs four times, with an
    // ordinary name, a name holding percent signs, a null name and no record.
    if (c.nameIn == NameIn::NullArchiveRecord || c.nameIn == NameIn::NullFileRecord) {
        *os << " without record";
    } else {
        *os << " name " << (c.name != nullptr ? c.name : "(null)");
    }
}

class ErrorNotice : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorNotice, AnnouncesThenShowsTheMessageAndAnswers) {
    const ErrorCase& c = GetParam();
    AceArchiveRecord archive{};
    AceFileRecord file{};
    // Starts out zeroed, and the switch then sets at most one of the name-carrying members, so a
    // case cannot pass because the name was found somewhere else.
    AceCallbackRecord record{};
    record.Type = c.kind;
    record.Code = c.code;
    switch (c.nameIn) {
        case NameIn::Nothing:
            break;
        case NameIn::Archive:
            archive.ArchiveName = c.name;
            record.Archive = &archive;
            break;
        case NameIn::File:
            file.FileName = c.name;
            record.File = &file;
            break;
        case NameIn::Field:
            record.Name = c.name;
            break;
        // Nothing to fill in: the record pointers are still null from the initialisation above.
        case NameIn::NullArchiveRecord:
        case NameIn::NullFileRecord:
            break;
    }

    // Must exist before the callback runs, because its constructor installs the hook that takes
    // the place of the real boxes; its destructor removes the hook again.
    BoxRecorder recorder;
    EXPECT_EQ(ErrorCallback(&record), c.answer);

    // Comparing whole lists checks the order and the number of boxes as well as their texts, so an
    // additional box fails the test.
    std::vector<ShownBox> expected{{BoxKind::Plain, kAnnouncement}};
    if (c.message != nullptr) expected.push_back({BoxKind::Plain, c.message});
    EXPECT_EQ(recorder.boxes, expected);
}

constexpr const char* kArchive = "D:\\in\\x.ace";
constexpr const char* kFile = "docs\\readme.txt";

// Kind 0 uses no name. Codes with a message of their own answer 0; others, such as 513, show
// "unknown" and answer 2, the answer that ends a run in the test library.
INSTANTIATE_TEST_SUITE_P(
    General, ErrorNotice,
    ::testing::Values(ErrorCase{0, 512, NameIn::Nothing, nullptr, "Error: \r\nnot enough memory",
                                0},
                      ErrorCase{0, 518, NameIn::Nothing, nullptr,
                                "Error: \r\ncould not detect available space on network drive", 0},
                      ErrorCase{0, 513, NameIn::Nothing, nullptr, "Error: \r\nunknown", 2},
                      ErrorCase{0, 0, NameIn::Nothing, nullptr, "Error: \r\nunknown", 2}),
    test_names::Printed());

// Kind 1 puts the archive name on a second line after each message, and some messages also contain
// it. Code 556 thus shows it twice, code 559 once. A null name or an absent record counts as
// empty, which leaves two spaces in "archive  is broken".
INSTANTIATE_TEST_SUITE_P(
    Archive, ErrorNotice,
    ::testing::Values(
        ErrorCase{1, 546, NameIn::Archive, kArchive,
                  "AV of archive D:\\in\\x.ace invalid\r\nD:\\in\\x.ace", 0},
        ErrorCase{1, 550, NameIn::Archive, kArchive,
                  "could not open archive D:\\in\\x.ace for reading\r\nD:\\in\\x.ace", 0},
        ErrorCase{1, 552, NameIn::Archive, kArchive,
                  "error reading from archive D:\\in\\x.ace\r\nD:\\in\\x.ace", 0},
        ErrorCase{1, 556, NameIn::Archive, kArchive,
                  "archive D:\\in\\x.ace is broken\r\nD:\\in\\x.ace", 0},
        ErrorCase{1, 558, NameIn::Archive, kArchive, "no files specified\r\nD:\\in\\x.ace", 0},
        ErrorCase{1, 559, NameIn::Archive, kArchive, "file is not an ACE archive\r\nD:\\in\\x.ace",
                  0},
        ErrorCase{1, 561, NameIn::Archive, kArchive,
                  "this Dll version is not able to handle the archive\r\nD:\\in\\x.ace", 0},
        ErrorCase{1, 547, NameIn::Archive, kArchive, "unknown\r\nD:\\in\\x.ace", 2},
        // The name goes in as it is: its own "%s" is not replaced again.
        ErrorCase{1, 556, NameIn::Archive, "a%s%d.ace", "archive a%s%d.ace is broken\r\na%s%d.ace",
                  0},
        ErrorCase{1, 556, NameIn::Archive, nullptr, "archive  is broken\r\n", 0},
        ErrorCase{1, 556, NameIn::NullArchiveRecord, nullptr, "archive  is broken\r\n", 0}),
    test_names::Printed());

// Kind 2 takes the name from the file record and adds no second line, so codes 586 and 577 show no
// name at all. With a null name or no record the gap stays, as in "Error opening  for writing".
INSTANTIATE_TEST_SUITE_P(
    File, ErrorNotice,
    ::testing::Values(
        ErrorCase{2, 576, NameIn::File, kFile,
                  "Could not extract docs\\readme.txt: name used by directory", 0},
        ErrorCase{2, 580, NameIn::File, kFile, "Error writing docs\\readme.txt", 0},
        ErrorCase{2, 582, NameIn::File, kFile, "Error opening docs\\readme.txt for writing", 0},
        ErrorCase{2, 586, NameIn::File, kFile, "Compression method not known to this Dll version",
                  0},
        ErrorCase{2, 587, NameIn::File, kFile, "Not enough space to extract docs\\readme.txt", 0},
        ErrorCase{2, 588, NameIn::File, kFile,
                  "creation of docs\\readme.txt failed (write-protection?)", 0},
        ErrorCase{2, 577, NameIn::File, kFile, "Unknown", 2},
        ErrorCase{2, 580, NameIn::File, nullptr, "Error writing ", 0},
        ErrorCase{2, 582, NameIn::NullFileRecord, nullptr, "Error opening  for writing", 0},
        ErrorCase{2, 586, NameIn::NullFileRecord, nullptr,
                  "Compression method not known to this Dll version", 0}),
    test_names::Printed());

// Kinds 3 to 5 read the name from the notice itself and ignore the code: 512 has a message under
// kind 0 but is "Unknown" here. Kinds 6 and -1 lie outside the known range, so the announcement
// stands alone, still with answer 2.
INSTANTIATE_TEST_SUITE_P(
    Unknown, ErrorNotice,
    ::testing::Values(ErrorCase{3, 0, NameIn::Field, "x.bin", "Unknown\r\nx.bin", 2},
                      ErrorCase{4, 999, NameIn::Field, "x.bin", "Unknown\r\nx.bin", 2},
                      ErrorCase{5, 512, NameIn::Field, "x.bin", "Unknown\r\nx.bin", 2},
                      ErrorCase{5, 512, NameIn::Field, nullptr, "Unknown\r\n", 2},
                      ErrorCase{6, 512, NameIn::Nothing, nullptr, nullptr, 2},
                      ErrorCase{-1, 512, NameIn::Nothing, nullptr, nullptr, 2}),
    test_names::Printed());

TEST(InfoNotice, AnswersZeroAndShowsNothing) {
    // One recorder spans the whole loop, so a box shown for one of the codes would still be there
    // at the final check. 512 is included because it does produce a message in ErrorCallback.
    BoxRecorder recorder;
    for (int32_t code : {0, 1, 512, 1056, -1}) {
        AceCallbackRecord record{};
        record.Type = 0;
        record.Code = code;
        EXPECT_EQ(InfoCallback(&record), 0) << "code " << code;
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

}  // namespace
