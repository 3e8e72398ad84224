#include "SizeText.h"

std::string FormatSize(int64_t n) {
    const int64_t kb = n / 1024;
    std::string digits = std::to_string(kb);
    // Below 1001 and for negative values the digits stand alone; 1000 itself
    // gets no separator, 1000000 gets both.
    if (kb <= 1000) return digits;
    std::string text;
    const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    text.append(digits, 0, lead);
    for (size_t at = lead; at < digits.size(); at += 3) {
        text += '.';
        text.append(digits, at, 3);
    }
    return text;
}
