#include "Progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>

#include "CallbackText.h"
#include "Example2.h"
#include "Gauge.h"
#include "SharedState.h"

namespace {

CaptionWriteObserver& Observer() {
    static CaptionWriteObserver observer;
    return observer;
}

// The low 32 bits as a signed value.
int32_t Low32(int64_t value) { return static_cast<int32_t>(value); }

// "00:MM:SS"; minutes are not wrapped here, so they may run to more digits.
std::string ClockText(int32_t minutes, int32_t seconds) {
    std::string text = minutes < 10 ? "00:0" : "00:";
    text += std::to_string(minutes) + ":";
    if (seconds < 10) text += "0";
    return text + std::to_string(seconds);
}

// Whole percent done, never 0. A total below one KB has no KB count, so its
// percentage is taken from the bytes, the done bytes held within the total.
int32_t PercentDone(int64_t processedBytes, int64_t totalBytes) {
    if (totalBytes <= 0) return 50;
    const int64_t totalKB = totalBytes / 1024;
    int32_t percent;
    if (totalKB == 0) {
        percent = Low32(std::clamp<int64_t>(processedBytes, 0, totalBytes) * 100 / totalBytes);
    } else {
        percent = Low32(processedBytes / 1024 * 100 / totalKB);
    }
    return percent == 0 ? 1 : percent;
}

void ShowElapsedAndLeft(int64_t processedBytes, int64_t totalBytes) {
    const int32_t spent = ElapsedTicks;
    const int32_t minutes = spent / 60 % 60;
    const int32_t seconds = spent % 60;
    SetCaptionIfChanged(Form1->lblElapTime, ClockText(minutes, seconds));

    const int32_t percent = PercentDone(processedBytes, totalBytes);
    if (percent >= 100) return;  // keeps the last estimate
    const int32_t timeSpent = minutes * 60 + seconds;
    const int32_t left = timeSpent * 100 / percent - timeSpent;
    SetCaptionIfChanged(Form1->lblEstiTime, ClockText(left / 60, left % 60));
}

// text with "." before its last count characters. Built by appending, since
// GCC 12 at -O3 warns (-Wrestrict) about std::string::insert here.
std::string WithPointBefore(const std::string& text, size_t count) {
    std::string result = text.substr(0, text.size() - count);
    result += '.';
    result.append(text, text.size() - count);
    return result;
}

}  // namespace

int32_t HandleOperationState(AceCallbackRecord* record) {
    if (record->Operation == ACE_OPERATION_EXTRACT && Form1 != nullptr) {
        SetCaption(Form1->lblCurrentFile, FileNameOf(record));
    }
    return ACE_CALLBACK_RETURN_OK;
}

void ShowProgress(int64_t ProcessedBytes, int64_t TotalBytes, int64_t SecondProcessedBytes,
                  int64_t SecondTotalBytes) {
    QCoreApplication::processEvents();
    // Without a main window there is nothing to show.
    if (Form1 != nullptr) {
        const int64_t doneKB = ProcessedBytes / 1024;
        const int64_t totalKB = TotalBytes / 1024;
        ShowElapsedAndLeft(ProcessedBytes, TotalBytes);
        SetCaption(Form1->lblTotalMB,
                   FormatSize(Low32(doneKB)) + " MB of " + FormatSize(Low32(totalKB)) + " MB");
        Form1->Gauge2->SetProgress(Low32(doneKB));
        Form1->Gauge2->SetMaxValue(Low32(totalKB));
        SetCaption(Form1->lblBytes, FormatSize(Low32(SecondProcessedBytes)) + " KB of " +
                                        FormatSize(Low32(SecondTotalBytes)) + " KB");
    }
    QCoreApplication::processEvents();
}

std::string FormatSize(int32_t n) {
    const int32_t kb = n / 1024;
    std::string text = std::to_string(kb);
    if (kb >= 1000000) text = WithPointBefore(text, 6);
    if (kb > 1000) text = WithPointBefore(text, 3);
    return text;
}

void SetCaption(QLabel* label, const std::string& text) {
    label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (Observer()) Observer()(label, text);
}

void SetCaptionIfChanged(QLabel* label, const std::string& text) {
    if (label->text().toUtf8().toStdString() == text) return;
    SetCaption(label, text);
}

void SetCaptionWriteObserver(CaptionWriteObserver observer) { Observer() = std::move(observer); }
