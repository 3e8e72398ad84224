// Names of parameterised test cases, so that ctest lists every case under a
// name that reads and stays the same from build to build.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace test_names {

// text as a test name: a minus sign before a digit becomes "minus", each
// other run of characters a name cannot hold one '_'; an empty result
// becomes "empty".
inline std::string Sanitized(const std::string& text) {
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool digitNext =
            i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (std::isalnum(c)) {
            name += char(c);
        } else if (c == '-' && digitNext) {
            if (!name.empty() && name.back() != '_') name += '_';
            name += "minus";
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "empty" : name;
}

// For names that differ only in their separators: spells out each '.', '/',
// '\\' and ':' as a word before sanitizing ("a/b." gives "a_slash_b_dot").
inline std::string Spelled(const std::string& text) {
    std::string spelled;
    for (const char c : text) {
        switch (c) {
            case '.':
                spelled += " dot ";
                break;
            case '/':
                spelled += " slash ";
                break;
            case '\\':
                spelled += " backslash ";
                break;
            case ':':
                spelled += " colon ";
                break;
            default:
                spelled += c;
        }
    }
    return Sanitized(spelled);
}

// Name generators: the parameter as its PrintTo (or operator<<) shows it.
struct Printed {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return Sanitized(::testing::PrintToString(info.param));
    }
};
struct PrintedSpelled {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return Spelled(::testing::PrintToString(info.param));
    }
};

}  // namespace test_names
