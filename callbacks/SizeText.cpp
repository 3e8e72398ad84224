#include "SizeText.h"

namespace {

// text with "." before its last count characters. Built by appending, since
// GCC 12 at -O3 warns (-Wrestrict) about std::string::insert here.
std::string WithPointBefore(const std::string& text, size_t count) {
    std::string result = text.substr(0, text.size() - count);
    result += '.';
    result.append(text, text.size() - count);
    return result;
}

}  // namespace

std::string FormatSize(int32_t n) {
    const int32_t kb = n / 1024;
    std::string text = std::to_string(kb);
    if (kb >= 1000000) text = WithPointBefore(text, 6);
    if (kb > 1000) text = WithPointBefore(text, 3);
    return text;
}
