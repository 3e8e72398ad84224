/*
 * Defines the globals shared between modules; both start at zero.
 */
#include "SharedState.h"

uint8_t CancelRequested = 0;
int32_t ElapsedTicks = 0;
