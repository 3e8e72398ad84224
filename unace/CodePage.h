// The OEM (DOS) code page that archives store names and comments in, chosen
// by the user's language, and the conversion from it to UTF-8 through the
// platform's iconv.
#pragma once

#include <string>
#include <string_view>

namespace unace {

// The iconv name of the OEM code page that goes with a locale name of the
// form language[_TERRITORY][.codeset][@modifier]: "CP850" for Western
// European languages, "CP852" Central European, "CP866" Russian and other
// Cyrillic, "CP737" Greek, "CP857" Turkish, "CP862" Hebrew, "CP932"
// Japanese, "CP936" Chinese (simplified), "CP949" Korean, "CP950" Chinese
// (traditional: Taiwan, Hong Kong, Macao); "CP437" for English and every
// other language, "C" and "POSIX" among them.
const char* OemCodePageOf(std::string_view localeName);

// The locale that governs characters for this process's user: LC_ALL,
// LC_CTYPE or LANG, the first that is set and not empty; "" when none is.
std::string UserLocaleName();

// text read in codePage, in UTF-8. A byte (or byte sequence) that the code
// page has no character for becomes U+FFFD, and so does every byte from 0x80
// up when the platform cannot convert from codePage at all.
std::string CodePageToUtf8(std::string_view text, const char* codePage);

}  // namespace unace
