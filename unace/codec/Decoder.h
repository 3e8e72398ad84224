// The decoding engine's boundary: the archive reader hands each member's
// compressed bytes in through a ByteSource and pulls original bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "AceFormat.h"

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

// Largest dictionary any supported member may ask for (2^22 bytes).
constexpr int kMaxDictionaryBits = 22;
constexpr int kMinDictionaryBits = 10;

// Decodes the members of one archive in order. One instance lives for one
// operation on one archive, so that a solid archive's dictionary and other
// carried state survive from member to member. Memory is bounded by the
// largest dictionary plus fixed buffers, whatever the archive claims.
class MemberDecoder {
public:
    virtual ~MemberDecoder() = default;

    // Starts a member. dictionaryBits comes from the file header and is
    // clamped into kMinDictionaryBits..kMaxDictionaryBits. When solid is false
    // all carried state is reset first.
    // method is Lz77 or Blocked; a solid archive may mix them, and both
    // share one dictionary. Stored passes the bytes through, so that a solid
    // archive's stored members join that dictionary too.
    virtual void BeginMember(ByteSource& source, Method method, uint64_t originalSize,
                             int dictionaryBits, bool solid) = 0;

    // Produces up to capacity original bytes of the current member into out.
    // *produced receives the count. Returns End once originalSize bytes have
    // been produced in all; never produces more than that.
    virtual DecodeStatus Produce(uint8_t* out, size_t capacity, size_t* produced) = 0;

    // Returns nullptr only when memory for the dictionary cannot be had.
    static std::unique_ptr<MemberDecoder> Create();
};

}  // namespace unace
