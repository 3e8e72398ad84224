// StateCallback's parts: the operation notice, the progress display and the
// size text of the MB and KB lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "AceRecords.h"

class QLabel;

// Shows the file being extracted; always answers 0.
int32_t HandleOperationState(AceCallbackRecord* record);

// Updates the time labels, the MB and KB lines and the gauge of the main
// window, handling pending events before and after.
void ShowProgress(int64_t ProcessedBytes, int64_t TotalBytes, int64_t SecondProcessedBytes,
                  int64_t SecondTotalBytes);

// n div 1024 in decimal, with "." between thousands above 1000.
std::string FormatSize(int32_t n);

// Every caption the progress display writes goes through here.
void SetCaption(QLabel* label, const std::string& text);
// Writes the caption only when it differs from what the label shows.
void SetCaptionIfChanged(QLabel* label, const std::string& text);

// Test seam: called after each caption write.
using CaptionWriteObserver = std::function<void(const QLabel* label, const std::string& text)>;
void SetCaptionWriteObserver(CaptionWriteObserver observer);
