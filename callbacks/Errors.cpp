// InfoCallback and ErrorCallback: every error is announced in one box and
// then described in a second. Names go into the boxes on one line and elided,
// so that a hostile name cannot push a box off the screen.
#include <string>

#include "CallbackText.h"
#include "Callbacks.h"
#include "Handlers.h"
#include "MessageBoxes.h"
#include "ShownText.h"

namespace {

// Marks the closing row of each table. Lookup falls back by position, so this value is not what
// makes that row the default.
constexpr int32_t kUnknownCode = -1;

// One row per code: the text shown and the value returned to the library. An archive text may hold
// one %s for the archive name.
struct CodeText {
    int32_t code;
    const char* text;
    int32_t answer;
};

// Looks up a code; the last entry of each table answers every other code.
template <typename Entry, size_t N>
const Entry& Lookup(const Entry (&table)[N], int32_t code) {
    for (const Entry& entry : table) {
        if (entry.code == code) return entry;
    }
    // N comes from the array itself, so new rows need no count, but a row placed after the unknown
    // one would become the fallback.
    return table[N - 1];
}

constexpr CodeText kGeneralErrors[] = {
    {ACE_ERROR_MEMORY, "not enough memory", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_NETWORK_SPACE, "could not detect available space on network drive",
     ACE_CALLBACK_RETURN_OK},
    {kUnknownCode, "unknown", ACE_CALLBACK_RETURN_CANCEL},
};

// Listed codes answer OK; any other code falls to the last row and cancels.
constexpr CodeText kArchiveErrors[] = {
    {ACE_ERROR_AV, "AV of archive %s invalid", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_OPEN_ARCHIVE, "could not open archive %s for reading", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_READ_ARCHIVE, "error reading from archive %s", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_BROKEN_ARCHIVE, "archive %s is broken", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_NO_FILES, "no files specified", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_NOT_ACE, "file is not an ACE archive", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_VERSION, "this Dll version is not able to handle the archive",
     ACE_CALLBACK_RETURN_OK},
    {kUnknownCode, "unknown", ACE_CALLBACK_RETURN_CANCEL},
};

// File errors put the name between a head and a tail; a null tail means the
// message names no file and the file record is not read.
struct FileErrorText {
    int32_t code;
    const char* head;
    // An empty tail is not null: the name is still read and ends the message, as in "Error writing
    // a.txt".
    const char* tail;
    int32_t answer;
};

constexpr FileErrorText kFileErrors[] = {
    {ACE_ERROR_NAME_IS_DIRECTORY, "Could not extract ", ": name used by directory",
     ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_WRITE, "Error writing ", "", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_OPEN_WRITE, "Error opening ", " for writing", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_UNKNOWN_METHOD, "Compression method not known to this Dll version", nullptr,
     ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_DISK_FULL, "Not enough space to extract ", "", ACE_CALLBACK_RETURN_OK},
    {ACE_ERROR_CREATE, "creation of ", " failed (write-protection?)", ACE_CALLBACK_RETURN_OK},
    {kUnknownCode, "Unknown", nullptr, ACE_CALLBACK_RETURN_CANCEL},
};

// Puts the name in place of the first "%s"; the name itself is not scanned.
std::string InsertName(const std::string& text, const std::string& name) {
    const size_t at = text.find("%s");
    if (at == std::string::npos) return text;
    // For "archive %s is broken" and a.ace, at is 8: the first 8 characters, the name, then the
    // text from 10 on give "archive a.ace is broken".
    return text.substr(0, at) + name + text.substr(at + 2);
}

}  // namespace

int32_t InfoCallback(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }

int32_t ErrorCallback(AceCallbackRecord* record) {
    // Shown before the record is examined, so a null record or a type outside 0 to 5 gives this
    // box alone and then cancels.
    ShowPlainBox("An error occured! \r\nPress OK to see the error message");
    if (record == nullptr) return ACE_CALLBACK_RETURN_CANCEL;
    switch (record->Type) {
        case 0:
            return HandleGeneralError(record);
        case 1:
            return HandleArchiveError(record);
        case 2:
            return HandleFileError(record);
        // These three types share one handler, which ignores Code and cancels.
        case 3:
        case 4:
        case 5:
            return HandleUnknownError(record);
        default:
            return ACE_CALLBACK_RETURN_CANCEL;
    }
}

int32_t HandleGeneralError(AceCallbackRecord* record) {
    const CodeText& entry = Lookup(kGeneralErrors, record->Code);
    ShowPlainBox(std::string("Error: \r\n") + entry.text);
    return entry.answer;
}

int32_t HandleArchiveError(AceCallbackRecord* record) {
    const CodeText& entry = Lookup(kArchiveErrors, record->Code);
    const std::string name = ShownName(ArchiveNameOf(record));
    ShowPlainBox(InsertName(entry.text, name) + "\r\n" + name);
    return entry.answer;
}

int32_t HandleFileError(AceCallbackRecord* record) {
    const FileErrorText& entry = Lookup(kFileErrors, record->Code);
    if (entry.tail == nullptr) {
        ShowPlainBox(entry.head);
    } else {
        ShowPlainBox(entry.head + ShownName(FileNameOf(record)) + entry.tail);
    }
    return entry.answer;
}

int32_t HandleUnknownError(AceCallbackRecord* record) {
    ShowPlainBox("Unknown\r\n" + ShownName(TextOrEmpty(record->Name)));
    return ACE_CALLBACK_RETURN_CANCEL;
}
