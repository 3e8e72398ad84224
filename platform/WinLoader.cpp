#include "WinLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// RTLD_LOCAL keeps the library's symbols out of the program's namespace.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

// The folder of the running executable, with a trailing '/', or empty.
std::string ExecutableFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    std::string folder(path, static_cast<size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

}  // namespace

HMODULE LoadLibraryA(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return nullptr;
    std::string name(fileName);
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    if (name.find('/') == std::string::npos) {
        // The executable's own folder comes first. The run path says so too,
        // but it applies only when the caller of dlopen is the executable,
        // which an intercepting runtime (a sanitizer) can change.
        const std::string folder = ExecutableFolder();
        if (!folder.empty() && access((folder + name).c_str(), F_OK) == 0) {
            if (HMODULE module = dlopen((folder + name).c_str(), kOpenFlags)) return module;
        }
    }
    return dlopen(name.c_str(), kOpenFlags);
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
