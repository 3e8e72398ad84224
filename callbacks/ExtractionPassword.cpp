/*
 * Keeps one current password pointer into a store that only grows, so replacing or forgetting a
 * password changes the pointer and leaves the text alone. A request prompts only when the pointer
 * is null. Announcing an encrypted file arms a flag, and the next check result clears it, dropping
 * the password on failure.
 */
#include "ExtractionPassword.h"

#include <cstring>
#include <memory>
#include <vector>

#include "PasswordPrompt.h"

namespace {

// Owns every password text given during the run and wipes them when the
// program ends, after the library has been released.
class PasswordStore {
public:
    ~PasswordStore() {
        for (const Text& text : texts_) explicit_bzero(text.data.get(), text.size);
    }

    const char* Keep(const std::string& password) {
        Text text{std::make_unique<char[]>(password.size() + 1), password.size() + 1};
        std::memcpy(text.data.get(), password.c_str(), text.size);
        // Growing the vector moves the owning pointers, not the character arrays, so addresses
        // handed out earlier remain valid.
        texts_.push_back(std::move(text));
        return texts_.back().data.get();
    }

private:
    struct Text {
        std::unique_ptr<char[]> data;
        size_t size;
    };
    std::vector<Text> texts_;
};

PasswordStore& Store() {
    static PasswordStore store;
    return store;
}

const char* current = nullptr;
bool awaitingCheck = false;

}  // namespace

const char* ExtractionPassword() { return current; }

const char* RequireExtractionPassword(const std::string& fileName) {
    if (current != nullptr) return current;
    std::optional<std::string> typed = AskForPassword(fileName);
    if (!typed) return nullptr;
    const char* kept = SetExtractionPassword(*typed);
    explicit_bzero(typed->data(), typed->size());
    return kept;
}

const char* SetExtractionPassword(const std::string& text) {
    current = Store().Keep(text);
    awaitingCheck = false;
    return current;
}

void ForgetExtractionPassword() {
    current = nullptr;
    awaitingCheck = false;
}

void ExpectEncryptedFileCheck() { awaitingCheck = current != nullptr; }

void NoteFileCheck(bool passed) {
    if (!awaitingCheck) return;
    // Cleared on the first result, so a later failure from another file leaves the password in
    // use.
    awaitingCheck = false;
    if (!passed) current = nullptr;
}
