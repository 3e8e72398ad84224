// The masked prompt that asks for the password of an encrypted file.
#pragma once

#include <functional>
#include <optional>
#include <string>

// Asks for the password of the named file; nothing when the user cancels.
// The typed text is shown only as mask characters.
std::optional<std::string> AskForPassword(const std::string& fileName);

// Test seam: while a hook is set, no prompt is shown and the hook answers.
using PasswordPromptHook = std::function<std::optional<std::string>(const std::string& fileName)>;
void SetPasswordPromptHook(PasswordPromptHook hook);
