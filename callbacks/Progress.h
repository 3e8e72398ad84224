// The progress notice of StateCallback: the main window's time labels, MB
// and KB lines and gauge.
#pragma once

#include <cstdint>

// Updates the time labels, the MB and KB lines and the gauge of the main
// window, handling pending events before and after.
void ShowProgress(int64_t ProcessedBytes, int64_t TotalBytes, int64_t SecondProcessedBytes,
                  int64_t SecondTotalBytes);
