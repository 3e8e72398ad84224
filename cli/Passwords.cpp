/*
 * Finds the password for encrypted members and keeps the handed-out copies until WipePasswords.
 * Load fills given_ from the file, or else from the environment; For returns the current password
 * or picks one, and Failed drops it so that the next For chooses again.
 */
#include "Passwords.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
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

}  // namespace

void WipePasswords() {
    for (KeptText& text : Kept()) explicit_bzero(text.data.get(), text.size);
    Kept().clear();
}

bool PasswordSource::Load(const std::optional<std::string>& passwordFile, std::string* error) {
    if (passwordFile) {
        std::ifstream in(*passwordFile, std::ios::binary);
        std::string line;
        line.reserve(256);
        // An empty file sets the end-of-file state and counts as an empty password; only other
        // failures are errors.
        if (!in || (!std::getline(in, line) && !in.eof())) {
            *error = "cannot read the password file " + *passwordFile;
            return false;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
