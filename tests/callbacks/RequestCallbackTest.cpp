// RequestCallback: the question put for each kind and code, and the answer
// for each way of closing the box.
#include <gtest/gtest.h>

#include <optional>

#include "BoxRecorder.h"
#include "Callbacks.h"
#include "CaseName.h"

namespace {

// Checks RequestCallback from a table: each row gives the request's kind, code and file name and
// the button pressed, and states the box that must appear and the answer to return. AsksAndAnswers
// builds the record from the row, lets a BoxRecorder press the button and compares the recorded
// boxes with the expected one. The rows are grouped by kind, and a separate test covers a request
// with no file record.
struct RequestCase {
    int32_t kind;
    int32_t code;
    const char* fileName;
    Button button;
    // Without a value, no box at all may appear.
    std::optional<ShownBox> box;
    int32_t answer;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    // Indexed by the value of Button, so the order must match that enum.
    static const char* const kButtons[] = {"Yes", "No", "Escape", "Closed"};
    *os << "kind " << c.kind << " code " << c.code << " " << kButtons[static_cast<int>(c.button)];
    // Tells the unnamed 2/832/Yes case from the named one, which would otherwise print the same.
    if (c.kind == 2 && c.fileName == nullptr) *os << " unnamed";
}

class Request : public ::testing::TestWithParam<RequestCase> {};

TEST_P(Request, AsksAndAnswers) {
    const RequestCase& c = GetParam();
    AceFileRecord file{};
    file.FileName = c.fileName;
    AceCallbackRecord record{};
    record.Type = c.kind;
    record.Code = c.code;
    record.File = &file;

    BoxRecorder recorder(c.button);
    EXPECT_EQ(RequestCallback(&record), c.answer);
    std::vector<ShownBox> expected;
    if (c.box) expected.push_back(*c.box);
    EXPECT_EQ(recorder.boxes, expected);
}

const ShownBox kNextVolume{BoxKind::Confirm, "Ready to process next volume"};
const ShownBox kOverwrite{BoxKind::Confirm, "Overwrite existing file C:\\out\\a.txt"};
const ShownBox kUnknownPlain{BoxKind::Plain, "Unknown request!"};
const ShownBox kUnknownError{BoxKind::Error, "Unknown request"};

// Yes answers 1 here but 0 for overwriting below, so the two questions must not share one mapping.
// Escape and closing the box count as No in both.
INSTANTIATE_TEST_SUITE_P(
    NextVolume, Request,
    ::testing::Values(RequestCase{1, 801, nullptr, Button::Yes, kNextVolume, 1},
                      RequestCase{1, 801, nullptr, Button::No, kNextVolume, 0},
                      RequestCase{1, 801, nullptr, Button::Escape, kNextVolume, 0},
                      RequestCase{1, 801, nullptr, Button::Closed, kNextVolume, 0},
                      RequestCase{1, 802, nullptr, Button::Yes, kUnknownPlain, 2}),
    test_names::Printed());

INSTANTIATE_TEST_SUITE_P(
    Overwrite, Request,
    ::testing::Values(RequestCase{2, 832, "C:\\out\\a.txt", Button::Yes, kOverwrite, 0},
                      RequestCase{2, 832, "C:\\out\\a.txt", Button::No, kOverwrite, 1},
                      RequestCase{2, 832, "C:\\out\\a.txt", Button::Escape, kOverwrite, 1},
                      RequestCase{2, 832, "C:\\out\\a.txt", Button::Closed, kOverwrite, 1},
                      RequestCase{2, 832, nullptr, Button::Yes,
                                  ShownBox{BoxKind::Confirm, "Overwrite existing file "}, 0},
                      RequestCase{2, 833, "C:\\out\\a.txt", Button::Yes, kUnknownError, 2}),
    test_names::Printed());

// The answer is 2 throughout, but the report depends on the kind: 0 gives the plain box, 3 the
// error box, and 4 and -1 none.
INSTANTIATE_TEST_SUITE_P(
    OtherKinds, Request,
    ::testing::Values(RequestCase{0, 0, nullptr, Button::Yes, kUnknownPlain, 2},
                      RequestCase{0, 801, nullptr, Button::Yes, kUnknownPlain, 2},
                      RequestCase{3, 832, nullptr, Button::Yes, kUnknownError, 2},
                      RequestCase{4, 801, nullptr, Button::Yes, std::nullopt, 2},
                      RequestCase{-1, 832, nullptr, Button::Yes, std::nullopt, 2}),
    test_names::Printed());

// record.File itself is null here, unlike the table's unnamed case, where the record exists and
// only its name is null. The text is the same.
TEST(FileRequest, WithoutFileRecordNamesNoFile) {
    AceCallbackRecord record{};
    record.Type = 2;
    record.Code = 832;
    BoxRecorder recorder(Button::No);
    EXPECT_EQ(RequestCallback(&record), 1);
    EXPECT_EQ(recorder.boxes,
              (std::vector<ShownBox>{{BoxKind::Confirm, "Overwrite existing file "}}));
}

}  // namespace
