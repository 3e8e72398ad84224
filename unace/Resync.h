// Finding the walk's footing again after damage: a header that does not
// hold, or bytes that are no header at all (junk a bad copy put between two
// members). The search goes forward, byte by byte, for the next file header
// that holds and is followed by a header that holds too (or by the volume's
// end), so that bytes inside packed data are not taken for a header by
// chance.
//
// One pass over the damaged region: each position costs a look at a few
// fixed fields, and only a position that passes them costs a full check of
// its header and the one after it (reading one far away counts as the
// reader's window moved there and back). Those checks share an allowance
// that grows with the bytes passed, so that a region full of near-headers
// costs a bounded multiple of its size; a position whose check the
// allowance does not cover is passed over. Nothing past the volume's end is
// read.
#pragma once

#include <cstdint>

#include "Volume.h"

namespace unace {

enum class ResyncStatus {
    Found,  // *found is the offset of the next member's header
    End,    // none before the volume's end; *found is that end
    ReadError,
};

// Searches volume from offset from on.
ResyncStatus FindNextMember(Volume& volume, uint64_t from, uint64_t* found);

}  // namespace unace
