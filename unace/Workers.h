// How many threads work beside the caller's on an operation's members. Every
// notice the program sees is the same whatever the count; tests run the same
// archives at several counts and compare.
#pragma once

#include <cstddef>

namespace unace {

// The workers an operation starts; 0 does everything on the caller's thread.
size_t Workers();

// Sets the count for the operations that follow; a negative count restores
// the default.
void SetWorkersForTesting(int workers);

}  // namespace unace
