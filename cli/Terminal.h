// Questions put to the person at the terminal: asked on standard error,
// answered on standard input, and only when both are a terminal.
#pragma once

#include <optional>
#include <string>

// True when questions can be asked.
bool CanAsk();

// Asks prompt and reads one line; the first character of a non-empty answer
// that is in choices is returned; an empty line gives fallback. Asks again
// after anything else. Nothing at end of input or on an interrupt.
std::optional<char> AskChoice(const std::string& prompt, const std::string& choices, char fallback);

// Reads a line with echo off. Nothing at end of input or on an interrupt.
std::optional<std::string> AskHidden(const std::string& prompt);

// Clears the progress line before a message is printed on standard error.
void ClearStatusLine();
// Whether a status line is being shown on standard error, and where.
void SetStatusLineShown(bool shown);
