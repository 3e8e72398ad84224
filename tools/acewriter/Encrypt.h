// Encrypted members: the packed bytes are padded with zeros to whole cipher
// blocks and enciphered with the member key of the password.
#pragma once

#include <string>

#include "AceWriter.h"

namespace acewriter {

// Marks the member as encrypted and enciphers its packed bytes (any method).
void EncryptMember(Member& member, const std::string& password);

// The hook alone, for tests that want to lie about the flag.
PackedHook EncryptionHook(std::string password);

}  // namespace acewriter
