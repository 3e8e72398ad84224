/*
 * Both name readers test the record and its sub-record before following them, then share one
 * copying step, so the text returned outlives the record.
 */
#include "CallbackText.h"

std::string TextOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

std::string ArchiveNameOf(const AceCallbackRecord* record) {
    if (record == nullptr || record->Archive == nullptr) return std::string();
    return TextOrEmpty(record->Archive->ArchiveName);
}

std::string FileNameOf(const AceCallbackRecord* record) {
    if (record == nullptr || record->File == nullptr) return std::string();
    return TextOrEmpty(record->File->FileName);
}
