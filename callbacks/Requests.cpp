// RequestCallback: the library's questions, put to the user.
#include <string>

#include "CallbackText.h"
#include "Callbacks.h"
#include "ExtractionPassword.h"
#include "Handlers.h"
#include "MessageBoxes.h"
#include "ShownText.h"

namespace {

int32_t AnswerEncryptedFile(AceCallbackRecord* record) {
    const std::string name = FileNameOf(record);
    const char* password = RequireExtractionPassword(name);
    if (password == nullptr) return ACE_CALLBACK_RETURN_NO;  // no password: skip the file
    // Handed over before asking; it stands whatever the answer.
    if (record->Global != nullptr) record->Global->DecryptPassword = password;
    if (!ShowConfirmBox(ShownName(name) +
                        " is encrypted.\r\nThe password that is set will be used. Go on?")) {
        return ACE_CALLBACK_RETURN_NO;
    }
    ExpectEncryptedFileCheck();
    return ACE_CALLBACK_RETURN_OK;
}

}  // namespace

// Sorts by Type: 1 goes to the volume handler, 2 to the file handler, and every other value is
// answered with CANCEL. The null test comes first because the handlers read the record's fields
// without testing it again.
int32_t RequestCallback(AceCallbackRecord* record) {
    if (record == nullptr) return ACE_CALLBACK_RETURN_CANCEL;
    switch (record->Type) {
        case 0:
            ShowPlainBox("Unknown request!");
            return ACE_CALLBACK_RETURN_CANCEL;
        case 1:
            return HandleVolumeRequest(record);
        case 2:
            return HandleFileRequest(record);
        case 3:
            ShowErrorBox("Unknown request");
            return ACE_CALLBACK_RETURN_CANCEL;
        default:
            return ACE_CALLBACK_RETURN_CANCEL;
    }
}

// Do not bring this result in line with HandleFileRequest: there a yes gives OK, here a yes gives
// NO.
int32_t HandleVolumeRequest(AceCallbackRecord* record) {
    if (record->Code != ACE_REQUEST_NEXT_VOLUME) {
        ShowPlainBox("Unknown request!");
        return ACE_CALLBACK_RETURN_CANCEL;
    }
    // For this question the library reads 1 as "go on".
    return ShowConfirmBox("Ready to process next volume") ? ACE_CALLBACK_RETURN_NO
                                                          : ACE_CALLBACK_RETURN_OK;
}

int32_t HandleFileRequest(AceCallbackRecord* record) {
    switch (record->Code) {
        case ACE_REQUEST_OVERWRITE:
            return ShowConfirmBox("Overwrite existing file " + ShownName(FileNameOf(record)))
                       ? ACE_CALLBACK_RETURN_OK
                       : ACE_CALLBACK_RETURN_NO;
        case ACE_REQUEST_PASSWORD:
            return AnswerEncryptedFile(record);
        default:
            ShowErrorBox("Unknown request");
            return ACE_CALLBACK_RETURN_CANCEL;
    }
}
