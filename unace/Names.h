// Member names: from the archive's code page to UTF-8, and from a stored
// path to folder components that stay inside the destination.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace unace {

// The stored name up to its first zero byte, in UTF-8. Names that already
// are valid UTF-8 (plain ASCII among them) are kept; others are read in the
// OEM code page of the user's language, whatever system made the archive,
// as that system wrote them (see CodePage.h).
std::string NameToUtf8(std::string_view raw);

bool IsValidUtf8(std::string_view text);

// The components of a stored path, with both '\' and '/' as separators.
// Drive letters, leading separators and UNC or device prefixes are dropped,
// "." is dropped and ".." takes back the component before it without ever
// climbing above the top. Empty when nothing is left.
std::vector<std::string> SafeComponents(std::string_view name);

}  // namespace unace
