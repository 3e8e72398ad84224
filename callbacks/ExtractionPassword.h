// ExtractionPassword: the password handed to the library for encrypted
// files. It is asked for when first needed and kept for the rest of the run.
// The library may keep the address of the text, so every password text stays
// in place, unchanged, until the program ends; a password given later goes
// into new storage.
#pragma once

#include <string>

// The password in use, or null while none has been given (or the last one
// turned out to be wrong).
const char* ExtractionPassword();

// The password in use, asking for one first when there is none. Null when
// the user cancelled the prompt.
const char* RequireExtractionPassword(const std::string& fileName);

// Keeps a copy of text in new storage and makes it the password in use.
const char* SetExtractionPassword(const std::string& text);

// Drops the password in use (its text stays in place); the next request asks.
void ForgetExtractionPassword();

// The library is about to decrypt a file with the password in use; the CRC
// outcome of that file tells whether the password was right.
void ExpectEncryptedFileCheck();
// Feeds a CRC outcome; a failure right after an encrypted file's request
// marks the password as wrong.
void NoteFileCheck(bool passed);
