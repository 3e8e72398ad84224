// The write seam: every byte of every output file passes through WriteOut.
// Tests replace it to inject failures.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace unace {

// write(2), or the function tests put in its place.
ssize_t WriteOut(int fd, const void* data, size_t size);

// Replaces write(2) for every output file; nullptr restores it.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteFunctionForTesting(WriteFunction function);

}  // namespace unace
