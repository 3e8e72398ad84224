// The binding to the decompression library UnAceV2.Dll: loading it, handing
// it the init and extract records, and releasing it.
#pragma once

#include <cstdint>
#include <string>

#include "AceRecords.h"
#include "WinLoader.h"

// Module state: null while the library is not loaded.
extern HMODULE AceLibraryHandle;
extern AceInitDllProc ACEInitDll;
extern AceReadArchiveDataProc ACEReadArchiveData;
extern AceListProc ACEList;
extern AceTestProc ACETest;
extern AceExtractProc ACEExtract;

// Long-lived storage handed to the library; the program never reads it.
constexpr size_t kExtractBufferSize = 32768;
constexpr size_t kInitTextBufferSize = 8192;
extern char ExtractBuffer[kExtractBufferSize];
extern char InitTextBuffer[kInitTextBufferSize];

// Texts of the extract record hold at most this many characters.
constexpr size_t kMaxRecordText = 255;

// Returned by ExtractArchive, without calling the library, when
// DestinationDir or ExtraText is longer than kMaxRecordText.
constexpr int32_t kExtractTextTooLong = -1000;

// The file name the library is loaded under for LibraryDir.
std::string AceLibraryFileName(const std::string& LibraryDir);

// True when the library was loaded and all five entry points were found.
bool LoadAceLibrary(const std::string& LibraryDir);
// Hands the init record with the four callbacks to ACEInitDll.
int32_t InitAceLibrary();
// One extraction; returns the result of ACEExtract unchanged.
int32_t ExtractArchive(const char* ArchiveName, const std::string& DestinationDir,
                       const std::string& ExtraText, int32_t ExtraFlag);
void FreeAceLibrary();
