// StateCallback and the progress display, on a real main window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <functional>
#include <map>

#include "BoxRecorder.h"
#include "Callbacks.h"
#include "Captions.h"
#include "CaseName.h"
#include "Example2.h"
#include "Gauge.h"
#include "SharedState.h"
#include "SizeText.h"
#include "TestRecords.h"

namespace {

// Sends hand-filled progress, operation and CRC notices to StateCallback and reads the effect off
// the labels and gauge of a real main window. StateNotices builds that window for each test,
// resets the globals the callback works from (CancelRequested, ElapsedTicks) and counts label
// writes through the caption observer; its EventProbe shows when posted events are handled. The
// tables cover one situation per row, and the single tests cover behaviour across notices, such as
// unchanged text, the kept estimate and cancelling. FormatSize is checked on its own at the end.
const std::string kDashes = "----------";

// Receives posted events, to see at which moments events are handled.
class EventProbe : public QObject {
public:
    std::function<void()> onEvent;
    int handled = 0;

    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++handled;
        if (onEvent) onEvent();
        return true;
    }
};

class StateNotices : public ::testing::Test {
protected:
    void SetUp() override {
        // Made before the observer is set, so text written by the constructor does not count in
        // writes.
        Form1 = new TForm1();
        CancelRequested = 0;
        ElapsedTicks = 0;
        SetCaptionWriteObserver(
            [this](const QLabel* label, const std::string&) { ++writes[label]; });
    }
    void TearDown() override {
        SetCaptionWriteObserver(nullptr);
        // Some tests end with an event still posted. onEvent may refer to locals of the finished
        // test, so it must not be delivered late.
        QCoreApplication::removePostedEvents(&probe);
        delete Form1;
        Form1 = nullptr;
        CancelRequested = 0;
    }

    // As an extraction does before its first notice.
    static void ResetGauge() {
        // A new window's gauge has a maximum of 100, as the cancel test checks, while
        // UpdatesTheDisplay needs the first notice to find 0.
        Form1->Gauge2->SetMaxValue(0);
        Form1->Gauge2->SetProgress(0);
    }

    // Both records live on this stack frame, so the pointers handed to the callback are valid only
    // during the call. The first two counters feed the MB line, the gauge and the estimate, the
    // last two the KB line.
    static int32_t Progress(int64_t processed, int64_t total, int64_t fileProcessed,
                            int64_t fileTotal) {
        AceProgressRecord progress{};
        progress.ProcessedBytes = processed;
        progress.TotalBytes = total;
        progress.SecondProcessedBytes = fileProcessed;
        progress.SecondTotalBytes = fileTotal;
        AceCallbackRecord record{};
        record.Type = ACE_STATE_PROGRESS;
        record.Code = ACE_STATE_CODE_PROGRESS;
        record.Progress = &progress;
        return StateCallback(&record);
    }

    static int32_t Operation(int32_t operation, AceFileRecord* file) {
        AceCallbackRecord record{};
        record.Type = ACE_STATE_OPERATION;
        record.Code = ACE_STATE_CODE_OPERATION;
        record.Operation = operation;
        record.File = file;
        return StateCallback(&record);
    }

    static int32_t Crc(int32_t outcome) {
        AceCallbackRecord record{};
        record.Type = ACE_STATE_CRC;
        record.Code = ACE_STATE_CODE_CRC;
        record.CrcOk = outcome;
        return StateCallback(&record);
    }

    static std::string Caption(const QLabel* label) { return label->text().toStdString(); }

    std::map<const QLabel*, int> writes;
    EventProbe probe;
};

struct ProgressCase {
    const char* name;
    int32_t ticks;
    int64_t processed, total, fileProcessed, fileTotal;
    const char* elapsed;
    const char* left;  // null: the label keeps what it showed
    const char* mbLine;
    int64_t gaugeMax;
    int64_t gaugeProgress;  // from the second notice on
    const char* kbLine;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class ProgressNotice : public StateNotices, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressNotice, UpdatesTheDisplay) {
    const ProgressCase& c = GetParam();
    ElapsedTicks = c.ticks;
    ResetGauge();

    EXPECT_EQ(Progress(c.processed, c.total, c.fileProcessed, c.fileTotal), 0);
    EXPECT_EQ(Caption(Form1->lblElapTime), c.elapsed);
    // A new window shows dashes here, and they remain when the work is already complete, since no
    // estimate is written then.
    EXPECT_EQ(Caption(Form1->lblEstiTime), c.left != nullptr ? c.left : kDashes);
    EXPECT_EQ(Caption(Form1->lblTotalMB), c.mbLine);
    EXPECT_EQ(Caption(Form1->lblBytes), c.kbLine);
    EXPECT_EQ(Form1->Gauge2->MaxValue(), c.gaugeMax);
    EXPECT_EQ(Form1->Gauge2->Progress(), 0) << "the first notice finds the maximum at 0";

    // The same notice again: the first one has set the maximum, so now the position moves too.
    EXPECT_EQ(Progress(c.processed, c.total, c.fileProcessed, c.fileTotal), 0);
    EXPECT_EQ(Form1->Gauge2->MaxValue(), c.gaugeMax);
    EXPECT_EQ(Form1->Gauge2->Progress(), c.gaugeProgress);
}

constexpr int64_t kMB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressNotice,
    ::testing::Values(
        ProgressCase{"Quarter", 75, 3 * kMB, 12 * kMB, kMB, 2 * kMB, "00:01:15", "00:03:45",
                     "3 MB of 12 MB", 12288, 3072, "1.024 KB of 2.048 KB"},
        ProgressCase{"HoursWrap", 3725, 3 * kMB, 12 * kMB, kMB, 2 * kMB, "00:02:05", "00:06:15",
                     "3 MB of 12 MB", 12288, 3072, "1.024 KB of 2.048 KB"},
        ProgressCase{"NoTotal", 75, 0, 0, 0, 0, "00:01:15", "00:01:15", "0 MB of 0 MB", 0, 0,
                     "0 KB of 0 KB"},
        ProgressCase{"NegativeTotal", 75, 4096, -5, 0, 0, "00:01:15", "00:01:15", "0 MB of 0 MB", 0,
                     0, "0 KB of 0 KB"},
        ProgressCase{"LessThanOneKBDone", 10, 1000, kMB, 1000, 4096, "00:00:10", "00:16:30",
                     "0 MB of 1 MB", 1024, 0, "0 KB of 4 KB"},
        ProgressCase{"OnePercentAtTheHourEnd", 3599, 1024, 102400, 0, 0, "00:59:59", "00:5938:21",
                     "0 MB of 0 MB", 100, 1, "0 KB of 0 KB"},
        ProgressCase{"AllDone", 75, 12 * kMB, 12 * kMB, 2 * kMB, 2 * kMB, "00:01:15", nullptr,
                     "12 MB of 12 MB", 12288, 12288, "2.048 KB of 2.048 KB"},
        ProgressCase{"MoreThanAll", 75, 13 * kMB, 12 * kMB, 0, 0, "00:01:15", nullptr,
                     "13 MB of 12 MB", 12288, 12288, "0 KB of 0 KB"},
        // Totals under one KB: the percentage comes from the bytes.
        ProgressCase{"SmallTotalHalf", 75, 256, 512, 256, 512, "00:01:15", "00:01:15",
                     "0 MB of 0 MB", 0, 0, "0 KB of 0 KB"},
        ProgressCase{"SmallTotalNothingDone", 10, 0, 512, 0, 512, "00:00:10", "00:16:30",
                     "0 MB of 0 MB", 0, 0, "0 KB of 0 KB"},
        ProgressCase{"SmallTotalDone", 10, 512, 512, 512, 512, "00:00:10", nullptr, "0 MB of 0 MB",
                     0, 0, "0 KB of 0 KB"},
        ProgressCase{"SmallTotalOverrun", 10, int64_t{1} << 62, 512, 0, 0, "00:00:10", nullptr,
                     "4.398.046.511.104 MB of 0 MB", 0, 0, "0 KB of 0 KB"},
        ProgressCase{"SmallTotalNegativeDone", 10, -100, 512, 0, 0, "00:00:10", "00:16:30",
                     "0 MB of 0 MB", 0, 0, "0 KB of 0 KB"},
        // Counters beyond 32 bits show whole: members over 2 GiB,
        // archives past 2 TiB.
        ProgressCase{"MemberOver2GiB", 0, 0, kMB, 1653604352, 2500000768, "00:00:00", "00:00:00",
                     "0 MB of 1 MB", 1024, 0, "1.614.848 KB of 2.441.407 KB"},
        ProgressCase{"MemberOver2GiBDone", 0, 0, kMB, 2500000768, 2500000768, "00:00:00",
                     "00:00:00", "0 MB of 1 MB", 1024, 0, "2.441.407 KB of 2.441.407 KB"},
        ProgressCase{"MemberBeyond4GiB", 0, 0, kMB, (int64_t{1} << 32) + 2048,
                     (int64_t{1} << 32) + 4096, "00:00:00", "00:00:00", "0 MB of 1 MB", 1024, 0,
                     "4.194.306 KB of 4.194.308 KB"},
        ProgressCase{"ArchivePast2TiB", 75, int64_t{3} << 40, int64_t{6} << 40, 0, 0, "00:01:15",
                     "00:01:15", "3.145.728 MB of 6.291.456 MB", int64_t{6} << 30, int64_t{3} << 30,
                     "0 KB of 0 KB"},
        ProgressCase{"LargestCounters", 75, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, "00:01:15",
                     nullptr,
                     "8.796.093.022.207 MB of "
                     "8.796.093.022.207 MB",
                     INT64_MAX / 1024, INT64_MAX / 1024,
                     "9.007.199.254.740.991 KB of 9.007.199.254.740.991 KB"}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

TEST_F(StateNotices, TimeLabelsAreWrittenOnlyWhenTheirTextChanges) {
    ElapsedTicks = 75;
    // Two equal notices write each time label once but the size labels twice, so only the time
    // labels may skip an unchanged text.
    Progress(3 * kMB, 12 * kMB, kMB, 2 * kMB);
    Progress(3 * kMB, 12 * kMB, kMB, 2 * kMB);
    EXPECT_EQ(writes[Form1->lblElapTime], 1);
    EXPECT_EQ(writes[Form1->lblEstiTime], 1);
    EXPECT_EQ(writes[Form1->lblTotalMB], 2);
    EXPECT_EQ(writes[Form1->lblBytes], 2);

    // One more second at 25% leaves 76 * 3 = 228 s, 00:03:48, so both time labels change.
    ElapsedTicks = 76;
    Progress(3 * kMB, 12 * kMB, kMB, 2 * kMB);
    EXPECT_EQ(writes[Form1->lblElapTime], 2);
    EXPECT_EQ(writes[Form1->lblEstiTime], 2);
    EXPECT_EQ(Caption(Form1->lblEstiTime), "00:03:48");
}

TEST_F(StateNotices, FullDoneKeepsTheLastEstimate) {
    ElapsedTicks = 75;
    Progress(3 * kMB, 12 * kMB, 0, 0);
    ElapsedTicks = 300;
    // At 100% the estimate is not touched: it still shows the 225 s worked out at 25%, and its
    // write count stays 1.
    Progress(12 * kMB, 12 * kMB, 0, 0);
    EXPECT_EQ(Caption(Form1->lblElapTime), "00:05:00");
    EXPECT_EQ(Caption(Form1->lblEstiTime), "00:03:45");
    EXPECT_EQ(writes[Form1->lblEstiTime], 1);
}

TEST_F(StateNotices, ProgressHandlesEventsBeforeAndAfterUpdating) {
    ElapsedTicks = 75;
    std::vector<std::string> seen;
    probe.onEvent = [&] {
        seen.push_back(Caption(Form1->lblTotalMB));
        // Posted while events are being handled: waits for the next moment.
        if (seen.size() == 1) probe.Post();
    };
    probe.Post();
    Progress(3 * kMB, 12 * kMB, 0, 0);
    // The first entry is the label's initial text and the second the new one, so events are
    // handled on both sides of the update.
    EXPECT_EQ(seen, (std::vector<std::string>{"total MB", "3 MB of 12 MB"}));
}

TEST_F(StateNotices, OtherNoticesHandleNoEvents) {
    AceFileRecord file = FileRecord("a.txt");
    BoxRecorder recorder;
    probe.Post();
    Operation(ACE_OPERATION_EXTRACT, &file);
    Crc(0);
    Crc(1);
    EXPECT_EQ(probe.handled, 0);
}

struct OperationCase {
    int32_t operation;
    bool hasFileRecord;
    const char* name;
    const char* shown;
};

void PrintTo(const OperationCase& c, std::ostream* os) {
    *os << "operation " << c.operation;
    if (!c.hasFileRecord) {
        *os << " without record";
    } else {
        *os << " name " << (c.name != nullptr ? c.name : "(null)");
    }
}

class OperationNotice : public StateNotices, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(OperationNotice, ShowsTheFileBeingExtracted) {
    const OperationCase& c = GetParam();
    // A known text, so that a label left alone can be told from one emptied by a missing name or
    // record.
    Form1->lblCurrentFile->setText(QStringLiteral("before"));
    AceFileRecord file = FileRecord(c.name);
    EXPECT_EQ(Operation(c.operation, c.hasFileRecord ? &file : nullptr), 0);
    EXPECT_EQ(Caption(Form1->lblCurrentFile), c.shown);
}

// Only operation 3 writes the label, and it writes an empty text when the name or the whole record
// is null. The other values, 4 and -1 included, leave it as it was.
INSTANTIATE_TEST_SUITE_P(
    Operations, OperationNotice,
    ::testing::Values(OperationCase{3, true, "docs\\readme.txt", "docs\\readme.txt"},
                      OperationCase{3, true, "d/\xC3\xBC.txt", "d/\xC3\xBC.txt"},
                      OperationCase{3, true, nullptr, ""}, OperationCase{3, false, nullptr, ""},
                      OperationCase{0, true, "x", "before"}, OperationCase{1, true, "x", "before"},
                      OperationCase{2, true, "x", "before"}, OperationCase{4, true, "x", "before"},
                      OperationCase{-1, true, "x", "before"}),
    test_names::Printed());

TEST_F(StateNotices, CrcFailureIsReportedAndTheExtractionGoesOn) {
    // -1 shows that only 0 counts as a failure, not every value other than 1.
    for (int32_t outcome : {0, 1, -1}) {
        BoxRecorder recorder;
        EXPECT_EQ(Crc(outcome), 0);
        std::vector<ShownBox> expected;
        if (outcome == 0) expected.push_back({BoxKind::Plain, "CRC-check error!"});
        EXPECT_EQ(recorder.boxes, expected) << "outcome " << outcome;
    }
}

TEST_F(StateNotices, UnhandledNoticesAreAnsweredZeroWithNoEffect) {
    AceProgressRecord progress{};
    progress.TotalBytes = 12 * kMB;
    // The pairs cross kinds with codes: 1056 comes with kinds 1, 2 and 8, and kind 7 with 1040 and
    // 1057. None of them may be taken for a handled notice.
    struct {
        int32_t kind, code;
    } const notices[] = {{1, 1056}, {7, 1040}, {2, 1056}, {8, 1056}, {7, 1057}, {0, 0}};
    BoxRecorder recorder;
    probe.Post();
    for (const auto& notice : notices) {
        AceCallbackRecord record{};
        record.Type = notice.kind;
        record.Code = notice.code;
        // Filled in so that a notice wrongly taken for an operation or progress one would have
        // something to display.
        record.Operation = ACE_OPERATION_EXTRACT;
        record.Progress = &progress;
        EXPECT_EQ(StateCallback(&record), 0) << notice.kind << "/" << notice.code;
    }
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(probe.handled, 0);
}

TEST_F(StateNotices, CancelAnswersTwoAndChangesNothing) {
    // A pending cancel comes before all other work: each kind of notice answers 2, and even the
    // failed check brings up no box.
    CancelRequested = 1;
    ElapsedTicks = 75;
    BoxRecorder recorder;
    probe.Post();
    AceFileRecord file = FileRecord("a.txt");
    EXPECT_EQ(Progress(3 * kMB, 12 * kMB, kMB, 2 * kMB), 2);
    EXPECT_EQ(Operation(ACE_OPERATION_EXTRACT, &file), 2);
    EXPECT_EQ(Crc(0), 2);
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(probe.handled, 0);
    EXPECT_EQ(Caption(Form1->lblCurrentFile), "");
    EXPECT_EQ(Caption(Form1->lblElapTime), kDashes);
    // 100 and 0 are the gauge's starting values; a handled notice would have set the maximum to
    // 12288.
    EXPECT_EQ(Form1->Gauge2->MaxValue(), 100);
    EXPECT_EQ(Form1->Gauge2->Progress(), 0);
}

struct SizeCase {
    int64_t n;
    const char* text;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.n; }

class SizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeText, IsKilosWithThousandSeparators) {
    EXPECT_EQ(FormatSize(GetParam().n), GetParam().text) << GetParam().n;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeText,
    ::testing::Values(
        SizeCase{0, "0"}, SizeCase{1023, "0"}, SizeCase{1024, "1"}, SizeCase{1024000, "1000"},
        SizeCase{1025024, "1.001"}, SizeCase{1023998976, "999.999"},
        SizeCase{1024000000, "1.000.000"}, SizeCase{1264196608, "1.234.567"},
        SizeCase{2147483647, "2.097.151"}, SizeCase{-1023, "0"}, SizeCase{-1024, "-1"},
        SizeCase{-1025, "-1"}, SizeCase{-2048000, "-2000"}, SizeCase{-2147483647 - 1, "-2097152"},
        // Beyond 32 bits the thousands go on in groups of three.
        SizeCase{int64_t{1} << 31, "2.097.152"}, SizeCase{int64_t{1} << 32, "4.194.304"},
        SizeCase{1024000000000, "1.000.000.000"},
        SizeCase{int64_t{1234567890} * 1024, "1.234.567.890"},
        SizeCase{INT64_MAX, "9.007.199.254.740.991"}, SizeCase{INT64_MIN, "-9007199254740992"}),
    test_names::Printed());

}  // namespace
