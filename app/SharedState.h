// State shared across the program's modules.
#pragma once

#include <cstdint>

// Set by the Cancel button; while set, the library is told to stop.
extern uint8_t CancelRequested;
// Handled one-second ticks since the current extraction started.
extern int32_t ElapsedTicks;
