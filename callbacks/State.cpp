// StateCallback: the library's state notices, and the one place where a
// cancel request reaches the library.
#include "Callbacks.h"
#include "ExtractionPassword.h"
#include "MessageBoxes.h"
#include "OperationState.h"
#include "Progress.h"
#include "SharedState.h"

// A notice must match in both Type and Code to be acted on; one that matches in neither or only
// one falls through to OK.
int32_t StateCallback(AceCallbackRecord* record) {
    // Tested before the record, so a pending cancel wins over every notice, even a null one.
    if (CancelRequested) return ACE_CALLBACK_RETURN_CANCEL;
    if (record == nullptr) return ACE_CALLBACK_RETURN_OK;

    if (record->Type == ACE_STATE_OPERATION && record->Code == ACE_STATE_CODE_OPERATION) {
        return HandleOperationState(record);
    }
    if (record->Type == ACE_STATE_PROGRESS && record->Code == ACE_STATE_CODE_PROGRESS) {
        if (const AceProgressRecord* progress = record->Progress) {
            ShowProgress(progress->ProcessedBytes, progress->TotalBytes,
                         progress->SecondProcessedBytes, progress->SecondTotalBytes);
        }
        return ACE_CALLBACK_RETURN_OK;
    }
    // The result is noted before the box appears, and a failed check still answers OK, so it does
    // not cancel the run by itself.
    if (record->Type == ACE_STATE_CRC && record->Code == ACE_STATE_CODE_CRC) {
        NoteFileCheck(record->CrcOk != 0);
        if (record->CrcOk == 0) ShowPlainBox("CRC-check error!");
    }
    return ACE_CALLBACK_RETURN_OK;
}
