// The operation notice of StateCallback.
#pragma once

#include <cstdint>

#include "AceRecords.h"

// Shows the file being extracted; always answers 0.
int32_t HandleOperationState(AceCallbackRecord* record);
