#include "Progress.h"

#include <QCoreApplication>
#include <algorithm>
#include <string>

#include "Captions.h"
#include "Example2.h"
#include "Gauge.h"
#include "SharedState.h"
#include "SizeText.h"

namespace {

// "00:MM:SS"; minutes are not wrapped here, so they may run to more digits.
std::string ClockText(int32_t minutes, int32_t seconds) {
    std::string text = minutes < 10 ? "00:0" : "00:";
    text += std::to_string(minutes) + ":";
    if (seconds < 10) text += "0";
    return text + std::to_string(seconds);
}

// Whole percent done, never 0. A total below one KB has no KB count, so its
// percentage is taken from the bytes, the done bytes held within the total.
// Counters reach 2^63 bytes, so the KB count times 100 stays within 64 bits;
// only whether the result is below 100 matters beyond that.
int32_t PercentDone(int64_t processedBytes, int64_t totalBytes) {
    if (totalBytes <= 0) return 50;
    const int64_t totalKB = totalBytes / 1024;
    int64_t percent;
    if (totalKB == 0) {
        percent = std::clamp<int64_t>(processedBytes, 0, totalBytes) * 100 / totalBytes;
    } else {
        percent = processedBytes / 1024 * 100 / totalKB;
    }
    if (percent == 0) return 1;
    return static_cast<int32_t>(std::clamp<int64_t>(percent, INT32_MIN, 100));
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

}  // namespace

void ShowProgress(int64_t ProcessedBytes, int64_t TotalBytes, int64_t SecondProcessedBytes,
                  int64_t SecondTotalBytes) {
    QCoreApplication::processEvents();
    // Without a main window there is nothing to show.
    if (Form1 != nullptr) {
        const int64_t doneKB = ProcessedBytes / 1024;
        const int64_t totalKB = TotalBytes / 1024;
        ShowElapsedAndLeft(ProcessedBytes, TotalBytes);
        // Whole counters, not their low 32 bits: members over 2 GiB and
        // archives past 2 TiB show their true sizes.
        SetCaption(Form1->lblTotalMB, FormatSize(doneKB) + " MB of " + FormatSize(totalKB) + " MB");
        Form1->Gauge2->SetProgress(doneKB);
        Form1->Gauge2->SetMaxValue(totalKB);
        SetCaption(Form1->lblBytes, FormatSize(SecondProcessedBytes) + " KB of " +
                                        FormatSize(SecondTotalBytes) + " KB");
    }
    QCoreApplication::processEvents();
}
