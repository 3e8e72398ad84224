/*
 * Passes each write to write(2) or to a replacement held in an atomic pointer, loaded once per
 * call so that test and call agree.
 */
#include "WriteSeam.h"

#include <unistd.h>

#include <atomic>

namespace unace {

namespace {

std::atomic<WriteFunction> g_write{nullptr};

}  // namespace

ssize_t WriteOut(int fd, const void* data, size_t size) {
    const WriteFunction seam = g_write.load(std::memory_order_relaxed);
    return seam ? seam(fd, data, size) : write(fd, data, size);
}

void SetWriteFunctionForTesting(WriteFunction function) { g_write.store(function); }

}  // namespace unace
