/*
 * Both pattern texts are split into lists once, at construction, and a query only reads those
 * lists. A name must first pass the take list, where an empty list lets everything through, and
 * then the leave list, which wins when both match.
 */
#include "NameFilter.h"

#include <cstdint>

namespace unace {
namespace {

char Fold(char c) {
    if (c == '\\') return '/';
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    return c;
}

// A name that ends in a separator, such as "docs/", gives an empty component.
std::string_view LastComponent(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative matching with one backtrack point: linear in practice and
    // never recursive, whatever the pattern.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // The last '*' takes one more character and matching resumes behind it. For "*ab"
            // against "aab", the 'b' fails on the second 'a', so p returns to 1 and n becomes 1.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

NameFilter::NameFilter(const char* fileList, const char* excludeList)
    : take_(Lines(fileList)), leave_(Lines(excludeList)) {}

std::vector<std::string> NameFilter::Lines(const char* text) {
    std::vector<std::string> lines;
    if (text == nullptr) return lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        if (!line.empty()) lines.emplace_back(line);
        // Has to come before the cut below: npos + 1 wraps to 0, so nothing would be removed and
        // the last line would be added forever.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

bool NameFilter::AnyMatches(const std::vector<std::string>& patterns, std::string_view name) {
    for (const auto& pattern : patterns) {
        if (WildcardMatch(pattern, name) || WildcardMatch(pattern, LastComponent(name)))
            return true;
    }
    return false;
}

bool NameFilter::Takes(std::string_view name) const {
    if (!take_.empty() && !AnyMatches(take_, name)) return false;
    return !AnyMatches(leave_, name);
}

}  // namespace unace
