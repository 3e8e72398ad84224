/*
 * Copies a password into a fixed buffer, wiping the previous one first.
 */
#include "Password.h"

#include <string.h>  // explicit_bzero

#include <cstring>

namespace unace {

void Password::Take(const char* text) {
    Forget();
    if (text != nullptr) {
        // Stops at 255 bytes, so a zero always follows.
        size_ = strnlen(text, kCapacity - 1);
        std::memcpy(text_, text, size_);
    }
    held_ = true;
}

void Password::Forget() {
    explicit_bzero(text_, sizeof text_);
    size_ = 0;
    held_ = false;
}

}  // namespace unace
