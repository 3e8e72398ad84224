/*
 * Each notice builds its record on the stack, adds the fields that belong to it and hands it to
 * the matching callback. The callback pointer is read from the global record at every notice, so a
 * replaced one takes effect with the next. Answers go back uninterpreted; Operation decides
 * whether they cancel the run.
 */
#include "Notifier.h"

#include <cstring>

namespace unace {

// Cleared first, so that fields a notice doesn't set, such as File in an archive error, reach the
// callback as zero.
AceCallbackRecord Notifier::Record(int32_t type, int32_t code) const {
    AceCallbackRecord record;
    std::memset(&record, 0, sizeof record);
    record.Type = type;
    record.Code = code;
    record.Global = global_;
    record.Archive = archive_;
    return record;
}

int32_t Notifier::Call(AceCallbackProc proc, AceCallbackRecord* record, int32_t fallback) {
    return proc ? proc(record) : fallback;
}

int32_t Notifier::GeneralError(int32_t code) {
    AceCallbackRecord record = Record(ACE_ERROR_GENERAL, code);
    return Call(global_->ErrorCallback, &record, ACE_CALLBACK_RETURN_OK);
}

int32_t Notifier::ArchiveError(int32_t code) {
    AceCallbackRecord record = Record(ACE_ERROR_ARCHIVE, code);
    return Call(global_->ErrorCallback, &record, ACE_CALLBACK_RETURN_OK);
}

int32_t Notifier::FileError(int32_t code, AceFileRecord* file) {
    AceCallbackRecord record = Record(ACE_ERROR_FILE, code);
    record.File = file;
    return Call(global_->ErrorCallback, &record, ACE_CALLBACK_RETURN_OK);
}

int32_t Notifier::VolumeRequest() {
    AceCallbackRecord record = Record(ACE_REQUEST_ARCHIVE, ACE_REQUEST_NEXT_VOLUME);
    return Call(global_->RequestCallback, &record, ACE_CALLBACK_RETURN_OK);
}

// The fallback declines instead of cancelling: Operation then skips the existing file or the
// encrypted member and goes on with the next.
int32_t Notifier::FileRequest(int32_t code, AceFileRecord* file) {
    AceCallbackRecord record = Record(ACE_REQUEST_FILE, code);
    record.File = file;
    return Call(global_->RequestCallback, &record, ACE_CALLBACK_RETURN_NO);
}

int32_t Notifier::Operation(int32_t operation, AceFileRecord* file) {
    AceCallbackRecord record = Record(ACE_STATE_OPERATION, ACE_STATE_CODE_OPERATION);
    record.Operation = operation;
    record.File = file;
    return Call(global_->StateCallback, &record, ACE_CALLBACK_RETURN_OK);
}

int32_t Notifier::Progress(AceProgressRecord* progress) {
    AceCallbackRecord record = Record(ACE_STATE_PROGRESS, ACE_STATE_CODE_PROGRESS);
    record.Progress = progress;
    return Call(global_->StateCallback, &record, ACE_CALLBACK_RETURN_OK);
}

// A match and a mismatch carry the same type and code, so CrcOk alone tells them apart.
int32_t Notifier::Crc(bool ok, AceFileRecord* file) {
    AceCallbackRecord record = Record(ACE_STATE_CRC, ACE_STATE_CODE_CRC);
    record.File = file;
    record.CrcOk = ok ? 1 : 0;
    return Call(global_->StateCallback, &record, ACE_CALLBACK_RETURN_OK);
}

}  // namespace unace
