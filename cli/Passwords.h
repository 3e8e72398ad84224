// The password for encrypted members: from --password-file, from
// TORVEXA_PASSWORD, or asked on the terminal. It never comes from the
// command line and is never printed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The longest first line a password file may have; a longer one is taken for
// the wrong file rather than read on without end.
constexpr size_t kMaxPasswordFileLine = 4096;

class PasswordSource {
public:
    // Reads the file's first line now; false (with *error) when it cannot.
    bool Load(const std::optional<std::string>& passwordFile, std::string* error);

    // The password to hand over for the named member, asking on the terminal
    // when no other source gave one or the one given failed. Null when there
    // is none: *unavailable then tells why. The text stays valid and
    // unchanged until the program ends, since the library may keep it.
    const char* For(const std::string& member, std::string* unavailable);

    // An encrypted member failed its check: most likely a wrong password,
    // so the terminal asks again next time.
    void Failed();

private:
    const char* Keep(const std::string& text);

    std::optional<std::string> given_;  // from the file or the environment
    const char* current_ = nullptr;
    bool givenFailed_ = false;
};

// Wipes every password text kept; called at the end, after the library is
// released.
void WipePasswords();
