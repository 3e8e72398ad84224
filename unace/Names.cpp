/*
 * Prepares stored names for use as output paths, in two steps that keep no state between calls.
 * Operation converts the raw bytes first and splits the converted text afterwards. That order
 * matters, because in some double-byte code pages the second byte of a character can equal '\\'
 * and would be taken for a separator.
 */
#include "Names.h"

#include <cstdint>

#include "CodePage.h"

namespace unace {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = uint8_t(text[i]);
        size_t extra;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            // C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences need no
            // range check further down.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // With two bytes left and extra = 2, the sequence is cut short: 2 <= 2 rejects it before
        // the loop reads past the end.
        if (text.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t cc = uint8_t(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string NameToUtf8(std::string_view raw) {
    // Cut before the check, so that bytes behind the zero can't influence which encoding is
    // chosen.
    const size_t zero = raw.find('\0');
    if (zero != std::string_view::npos) raw = raw.substr(0, zero);
    if (IsValidUtf8(raw)) return std::string(raw);
    return CodePageToUtf8(raw, OemCodePageOf(UserLocaleName()));
}

std::vector<std::string> SafeComponents(std::string_view name) {
    // "\\?\" and "\\.\" open device paths; their marker is no folder.
    if (name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) &&
        (name[2] == '?' || name[2] == '.') && IsSeparator(name[3])) {
        name.remove_prefix(4);
    }
    std::vector<std::string> parts;
    bool first = true;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = pos;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::string_view part = name.substr(pos, end - pos);
        pos = end + 1;
        // "C:" becomes empty here and leaves first set, while "C:a" becomes "a" and clears it.
        if (first && IsDriveLetter(part)) part.remove_prefix(2);
        if (!part.empty()) first = false;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the top there is nothing to take back, so "a/../../b" gives just "b".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    return parts;
}

}  // namespace unace
