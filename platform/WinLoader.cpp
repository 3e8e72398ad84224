#include "WinLoader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

HMODULE LoadLibraryA(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return nullptr;
    std::string name(fileName);
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    // RTLD_LOCAL keeps the library's symbols out of the program's namespace.
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    if (module == nullptr || procName == nullptr) return nullptr;
    void* symbol = dlsym(module, procName);
    FARPROC proc = nullptr;
    static_assert(sizeof(proc) == sizeof(symbol));
    std::memcpy(&proc, &symbol, sizeof(proc));
    return proc;
}

bool FreeLibrary(HMODULE module) { return module != nullptr && dlclose(module) == 0; }

DWORD GetTempPathA(DWORD bufferLength, char* buffer) {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    std::string path(dir);
    if (path.back() != '/') path += '/';
    const DWORD needed = static_cast<DWORD>(path.size() + 1);
    if (buffer == nullptr || bufferLength < needed) return needed;
    std::memcpy(buffer, path.c_str(), needed);
    return needed - 1;
}
