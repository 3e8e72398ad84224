#include "StdoutExtraction.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::string TemporaryFolder() {
    const char* named = std::getenv("TMPDIR");
    return named != nullptr && named[0] != '\0' ? named : "/tmp";
}

// Copies the file to standard output; 0, or the error number of a failed
// write. A file that cannot be read was not put in place: nothing to copy.
int CopyFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[64 * 1024];
    int error = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got && error == 0;) {
            const ssize_t put = write(STDOUT_FILENO, buffer + at, size_t(got - at));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) error = errno;
            if (put > 0) at += put;
        }
        if (error != 0) break;
    }
    close(fd);
    return error;
}

}  // namespace

StdoutExtraction::~StdoutExtraction() {
    if (folder_.empty()) return;
    std::error_code ignored;
    // Read-only members come out read-only; the folders they are in do not.
    std::filesystem::remove_all(folder_, ignored);
}

bool StdoutExtraction::Begin(std::string* error) {
    std::string pattern = TemporaryFolder() + "/torvexa-cli-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        *error =
            "cannot make a folder in " + TemporaryFolder() + " for -O: " + std::strerror(errno);
        return false;
    }
    folder_ = pattern;
    return true;
}

void StdoutExtraction::Announced(const std::string& path) { paths_.push_back(path); }

void StdoutExtraction::MoveAside(const std::string& path) {
    // The last member announced is the one about to be written.
    if (paths_.empty()) return;
    for (auto it = paths_.rbegin() + 1; it != paths_.rend(); ++it) {
        if (*it != path) continue;
        // Beside the members' folder, where no member's name can lead.
        const std::string aside = folder_ + "/aside-" + std::to_string(++asides_);
        if (std::rename(path.c_str(), aside.c_str()) == 0) *it = aside;
        return;
    }
}

int StdoutExtraction::CopyOut() {
    std::fflush(stdout);
    for (const std::string& path : paths_) {
        const int error = CopyFile(path);
        unlink(path.c_str());
        if (error != 0) return error;
    }
    paths_.clear();
    return 0;
}
