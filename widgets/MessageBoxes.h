// The program's three kinds of modal message box. Every box the program shows
// goes through here, so tests can record boxes and answer them.
#pragma once

#include <functional>
#include <string>

enum class BoxKind { Plain, Error, Confirm };

// Texts are 8-bit (UTF-8) texts; "\r\n" starts a new line.
void ShowPlainBox(const std::string& text);
void ShowErrorBox(const std::string& text);
// True only when the user chose Yes; No, Escape and closing the box are false.
bool ShowConfirmBox(const std::string& text);

// Test seam: while a hook is set, no box is shown; the hook receives each box
// and, for confirmation boxes, returns whether Yes was chosen.
using MessageBoxHook = std::function<bool(BoxKind kind, const std::string& text)>;
void SetMessageBoxHook(MessageBoxHook hook);
