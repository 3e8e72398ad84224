// Every caption the progress display writes goes through here, so that a
// test can watch the writes.
#pragma once

#include <functional>
#include <string>

class QLabel;

void SetCaption(QLabel* label, const std::string& text);
// Writes the caption only when it differs from what the label shows.
void SetCaptionIfChanged(QLabel* label, const std::string& text);

// Test seam: called after each caption write.
using CaptionWriteObserver = std::function<void(const QLabel* label, const std::string& text)>;
void SetCaptionWriteObserver(CaptionWriteObserver observer);
