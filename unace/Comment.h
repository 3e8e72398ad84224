// Archive and member comments. They are stored compressed: a 15-bit length,
// one code table as the LZ77 method stores its main table, then literals and
// short copies from the last place where the same two preceding bytes (by
// their sum) were seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AceRecords.h"
#include "Headers.h"

namespace unace {

// The comment's bytes; false (and nothing) when the data do not decode.
bool DecodeComment(const std::vector<uint8_t>& packed, std::string* text);

// Copies text into the program's comment buffer: at most capacity
// characters and a terminating zero, never cutting a UTF-8 sequence. Returns
// the length stored.
int32_t StoreComment(const std::string& text, char* buffer, int32_t capacity);

// Decodes the archive comment of main, in UTF-8, into the program's comment
// buffer (empty when there is none or it does not decode) and records its
// length.
void PublishComment(AceGlobalRecord& global, const MainHeader& main);

}  // namespace unace
