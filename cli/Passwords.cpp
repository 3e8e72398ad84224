#include "Passwords.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Terminal.h"

namespace {

struct KeptText {
    // Each text has its own allocation, so pointers handed out by Keep stay valid when the vector
    // grows and moves its elements.
    std::unique_ptr<char[]> data;
    size_t size;
};

std::vector<KeptText>& Kept() {
    static std::vector<KeptText> kept;
    return kept;
}

void Wipe(std::string& text) { explicit_bzero(text.data(), text.size()); }

// The first line of the password file, without its line end. The file may be
// a pipe (a process substitution), so it is read as a stream and never
// further than the line's end or the limit: a file without a line break,
// such as /dev/zero, is an error once the limit is passed.
bool ReadFirstLine(const std::string& path, std::string* line, std::string* error) {
    const std::string failed = "cannot read the password file " + path + ": ";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = failed + std::strerror(errno);
        return false;
    }
    char buffer[kMaxPasswordFileLine + 1];
    size_t filled = 0;
    bool ended = false;
    int readError = 0;
    while (!ended && filled < sizeof buffer) {
        const ssize_t got = read(fd, buffer + filled, sizeof buffer - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readError = errno;
        if (got <= 0) break;
        ended = std::memchr(buffer + filled, '\n', size_t(got)) != nullptr;
        filled += size_t(got);
    }
    close(fd);
    const char* end = static_cast<const char*>(std::memchr(buffer, '\n', filled));
    size_t length = end != nullptr ? size_t(end - buffer) : filled;
    bool ok = false;
    if (readError != 0) {
        *error = failed + std::strerror(readError);
    } else if (length > kMaxPasswordFileLine) {
        *error = "the password file " + path + " has no line break within its first " +
                 std::to_string(kMaxPasswordFileLine) + " bytes: not a password file";
    } else {
        if (length > 0 && buffer[length - 1] == '\r') --length;
        line->assign(buffer, length);
        ok = true;
    }
    explicit_bzero(buffer, sizeof buffer);
    return ok;
}

}  // namespace

void WipePasswords() {
    for (KeptText& text : Kept()) explicit_bzero(text.data.get(), text.size);
    Kept().clear();
}

bool PasswordSource::Load(const std::optional<std::string>& passwordFile, std::string* error) {
    if (passwordFile) {
        std::string line;
        if (!ReadFirstLine(*passwordFile, &line, error)) return false;
        given_ = line;
        Wipe(line);
        return true;
    }
    if (const char* fromEnvironment = std::getenv("TORVEXA_PASSWORD")) given_ = fromEnvironment;
    return true;
}

const char* PasswordSource::Keep(const std::string& text) {
    KeptText kept{std::make_unique<char[]>(text.size() + 1), text.size() + 1};
    std::memcpy(kept.data.get(), text.c_str(), kept.size);
    Kept().push_back(std::move(kept));
    return Kept().back().data.get();
}

const char* PasswordSource::For(const std::string& member, std::string* unavailable) {
    if (current_ != nullptr) return current_;
    // After a failure the given password is passed over only if the terminal can be asked;
    // otherwise it is offered again.
    if (given_ && (!givenFailed_ || !CanAsk())) {
        current_ = Keep(*given_);
        return current_;
    }
    if (!CanAsk()) {
        *unavailable = member +
                       " is encrypted and no password was given (use --password-file "
                       "or TORVEXA_PASSWORD)";
        return nullptr;
    }
    std::optional<std::string> typed = AskHidden("Password for " + member + ": ");
    if (!typed) {
        *unavailable = "no password typed for " + member;
        return nullptr;
    }
    current_ = Keep(*typed);
    Wipe(*typed);
    return current_;
}

void PasswordSource::Failed() {
    if (given_) givenFailed_ = true;
    current_ = nullptr;
}
