// The four callbacks the binding hands over; the binding tests only compare
// their addresses.
#include "Callbacks.h"

int32_t InfoCallback(AceCallbackRecord*) { return 0; }
int32_t ErrorCallback(AceCallbackRecord*) { return 0; }
int32_t RequestCallback(AceCallbackRecord*) { return 0; }
int32_t StateCallback(AceCallbackRecord*) { return 0; }
