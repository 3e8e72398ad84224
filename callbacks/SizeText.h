// The size text of the progress display's MB and KB lines.
#pragma once

#include <cstdint>
#include <string>

// n div 1024 in decimal, with "." between thousands above 1000.
std::string FormatSize(int64_t n);
