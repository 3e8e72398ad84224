/*
 * Closes the held descriptor on destruction and before a move puts another in its place.
 */
#include "UniqueFd.h"

#include <unistd.h>

namespace unace {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

}  // namespace unace
