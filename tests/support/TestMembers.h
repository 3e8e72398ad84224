// Members handed to the archive writer, and their data as text and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AceWriter.h"

namespace test_support {

acewriter::Member FileMember(const std::string& name, const std::vector<uint8_t>& data,
                             acewriter::Method method = acewriter::Method::Lz77);
acewriter::Member FolderMember(const std::string& name);

std::string Text(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace test_support
