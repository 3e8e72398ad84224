// The decoder's boundary: the archive reader hands each member's compressed
// bytes in through a ByteSource and pulls original bytes out of the
// MemberDecoder (MemberDecoder.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace unace {

// Compressed bytes of one member, possibly spanning volumes and possibly
// decrypted on the way. Read returns how many bytes it placed in buf; 0 means
// the member's data has ended (or could not be read: see Failed).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t Read(uint8_t* buf, size_t size) = 0;
    // True when the data could not be read (I/O error, missing volume,
    // cancelled); the decoder then stops with DecodeStatus::SourceFailed.
    virtual bool Failed() const { return false; }
};

enum class DecodeStatus {
    Ok,            // bytes produced, more may follow
    End,           // the member's original size has been produced
    Broken,        // the data do not decode: a damaged archive
    SourceFailed,  // the ByteSource failed
};

}  // namespace unace
