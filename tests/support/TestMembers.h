// Members handed to the archive writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AceWriter.h"

namespace test_support {

acewriter::Member FileMember(const std::string& name, const std::vector<uint8_t>& data,
                             acewriter::Method method = acewriter::Method::Lz77);
acewriter::Member FolderMember(const std::string& name);

}  // namespace test_support
