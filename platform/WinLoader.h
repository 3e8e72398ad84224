// A thin loader and temp-directory layer over POSIX, with the meanings the
// binding relies on: dynamic libraries by name, entry points by exact name,
// and the temporary directory as 8-bit text.
#pragma once

#include <cstdint>

using HMODULE = void*;
using FARPROC = void (*)();
using DWORD = uint32_t;

// Loads a library. A bare name (no separator) is looked up first in the
// executable's own folder, then along the platform's library search order;
// '\' separates folders like '/'. Returns null on failure.
HMODULE LoadLibraryA(const char* fileName);

// The entry point of that exact name, or null.
FARPROC GetProcAddress(HMODULE module, const char* procName);

// Releases a library loaded by LoadLibraryA. Returns true on success.
bool FreeLibrary(HMODULE module);

// Writes the temporary directory, with a trailing '/', into buffer. Returns
// its length without the terminating zero; when bufferLength is too small
// the buffer is left alone and the size needed, zero included, is returned.
// Returns 0 when no directory can be given.
DWORD GetTempPathA(DWORD bufferLength, char* buffer);
