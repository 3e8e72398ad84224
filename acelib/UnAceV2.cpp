/*
 * Loads UnAceV2.Dll at run time and reaches it through function pointers kept in module globals.
 * LoadAceLibrary fills the pointers, InitAceLibrary then passes buffers, limits and callbacks, and
 * ExtractArchive builds a new record for each extraction. The last two call through the pointers
 * without testing them, so loading must have succeeded first. FreeAceLibrary releases the module
 * at the end.
 */
#include "UnAceV2.h"

#include <cstring>

#include "Callbacks.h"

HMODULE AceLibraryHandle = nullptr;
AceInitDllProc ACEInitDll = nullptr;
AceReadArchiveDataProc ACEReadArchiveData = nullptr;
AceListProc ACEList = nullptr;
AceTestProc ACETest = nullptr;
AceExtractProc ACEExtract = nullptr;

char ExtractBuffer[kExtractBufferSize] = {};
char InitTextBuffer[kInitTextBufferSize] = {};

namespace {

// Gives the record's lists and a missing archive name a valid pointer instead of null.
const char kEmptyText[1] = {'\0'};
// One more than the text limit, for the terminator: 255 + 1 = 256.
constexpr size_t kRecordTextBufferSize = kMaxRecordText + 1;

template <typename Proc>
Proc Resolve(const char* name) {
    // GetProcAddress returns null for a name the DLL does not export; LoadAceLibrary tests for
    // that.
    return reinterpret_cast<Proc>(GetProcAddress(AceLibraryHandle, name));
}

}  // namespace

std::string AceLibraryFileName(const std::string& LibraryDir) {
    // "C:\Ace" and "C:\Ace\" give the same path. An empty directory gives the bare name, which
    // leaves the search to Windows.
    if (!LibraryDir.empty() && LibraryDir.back() != '\\') return LibraryDir + "\\UnAceV2.Dll";
    return LibraryDir + "UnAceV2.Dll";
}

bool LoadAceLibrary(const std::string& LibraryDir) {
    AceLibraryHandle = LoadLibraryA(AceLibraryFileName(LibraryDir).c_str());
    if (AceLibraryHandle != nullptr) {
        // All five are looked up before any is tested.
        ACEInitDll = Resolve<AceInitDllProc>("ACEInitDll");
        ACEReadArchiveData = Resolve<AceReadArchiveDataProc>("ACEReadArchiveData");
        ACEList = Resolve<AceListProc>("ACEList");
        ACETest = Resolve<AceTestProc>("ACETest");
        ACEExtract = Resolve<AceExtractProc>("ACEExtract");
        if (!ACEInitDll || !ACEReadArchiveData || !ACEList || !ACETest || !ACEExtract) {
            // One missing entry point fails the whole load. Clearing the handle makes the function
            // return false and keeps FreeAceLibrary from releasing the module twice.
            FreeLibrary(AceLibraryHandle);
            AceLibraryHandle = nullptr;
        }
    }
    return AceLibraryHandle != nullptr;
}

int32_t InitAceLibrary() {
    AceInitRecord init;
    // Fields not set below stay zero.
    std::memset(&init, 0, sizeof init);
    init.ReadBufferSize = 131071;
    init.WriteBufferSize = 196607;
    init.CommentBuffer = InitTextBuffer;
    init.CommentBufferSize = static_cast<int32_t>(kInitTextBufferSize - 1);

    char tempDir[256] = {};
    GetTempPathA(255, tempDir);
    init.TempDir = tempDir;

    init.InfoCallback = InfoCallback;
    init.ErrorCallback = ErrorCallback;
    init.RequestCallback = RequestCallback;
    init.StateCallback = StateCallback;
    return ACEInitDll(&init);
}

int32_t ExtractArchive(const char* ArchiveName, const std::string& DestinationDir,
                       const std::string& ExtraText, int32_t ExtraFlag) {
    // A longer text would not fit the record's buffers; cutting it would
    // send the files somewhere the user did not name.
    if (DestinationDir.size() > kMaxRecordText || ExtraText.size() > kMaxRecordText) {
        return kExtractTextTooLong;
    }
    AceExtractRecord extract;
    std::memset(&extract, 0, sizeof extract);
    extract.FileList = kEmptyText;
    extract.OutputPathBuffer = ExtractBuffer;
    extract.ExcludeList = kEmptyText;
    extract.ExcludePaths = 0;

    char destination[kRecordTextBufferSize] = {};
    // The size check above bounds this copy: at most 255 characters plus the terminator, which
    // just fills the 256 bytes.
    std::memcpy(destination, DestinationDir.c_str(), DestinationDir.size() + 1);
    extract.DestinationDir = destination;
    extract.OverwriteMode = ExtraFlag;
    char extraText[kRecordTextBufferSize] = {};
    std::memcpy(extraText, ExtraText.c_str(), ExtraText.size() + 1);
    extract.SubFolder = extraText;

    return ACEExtract(ArchiveName != nullptr ? ArchiveName : kEmptyText, &extract);
}

void FreeAceLibrary() {
    // After a failed load or an earlier release the handle is null and nothing happens.
    if (AceLibraryHandle != nullptr) {
        FreeLibrary(AceLibraryHandle);
        AceLibraryHandle = nullptr;
    }
}
