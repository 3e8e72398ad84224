// The member selection of an extract record: a list of names to take and a
// list to leave out, one pattern per line, '*' matching any run of
// characters (separators included) and '?' any one character. Matching
// ignores ASCII case and treats '\' and '/' alike. A pattern matches a
// member when it matches its whole stored name or its last component.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace unace {

class NameFilter {
public:
    // Null or empty texts take all files and leave none out.
    NameFilter(const char* fileList, const char* excludeList);

    bool Takes(std::string_view name) const;

private:
    static std::vector<std::string> Lines(const char* text);
    static bool AnyMatches(const std::vector<std::string>& patterns, std::string_view name);

    std::vector<std::string> take_;
    std::vector<std::string> leave_;
};

bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace unace
