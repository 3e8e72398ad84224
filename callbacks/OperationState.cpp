/*
 * Copies the record's file name into the window's label for extract operations, provided the
 * window exists.
 */
#include "OperationState.h"

#include "CallbackText.h"
#include "Captions.h"
#include "Example2.h"

int32_t HandleOperationState(AceCallbackRecord* record) {
    if (record->Operation == ACE_OPERATION_EXTRACT && Form1 != nullptr) {
        SetCaption(Form1->lblCurrentFile, FileNameOf(record));
    }
    return ACE_CALLBACK_RETURN_OK;
}
