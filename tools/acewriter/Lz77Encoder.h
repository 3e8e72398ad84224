// The format's LZ77 stream: literals and matches coded with two Huffman codes
// (symbols, lengths) that are sent anew for every block of symbols, plus a
// cache of the last four distances. The encoder also serves the ACE 2.0
// blocked method, whose other modes switch in with a type symbol: their
// encoders drive this one through EmitModeSwitch, AppendBits and AddToWindow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AceFormat.h"
#include "BitWriter.h"

namespace acewriter {

struct Lz77Options {
    int maxBlockSymbols = 32767;  // symbols per block, 1..32767 (the count has 15 bits)
    int chainDepth = 32;          // candidates tried per position
    int niceLength = 128;         // a match this long ends the search
    bool lazy = true;             // try the next position before taking a match
};

using namespace unace::lz77;  // the stream's symbols

class Lz77Encoder {
public:
    Lz77Encoder(int dictionaryBits, const Lz77Options& options = {});
    ~Lz77Encoder();
    Lz77Encoder(const Lz77Encoder&) = delete;
    Lz77Encoder& operator=(const Lz77Encoder&) = delete;

    // Starts the stream of a member. keepWindow (solid archives) lets matches
    // reach back into the earlier members; the distance cache and the block
    // state start afresh either way, as the decoder's do.
    void BeginMember(bool keepWindow);

    // Codes bytes as literals and matches. A match never runs past the end of
    // these bytes (a decoder asks for exactly a mode's length), but may copy
    // from anything in the window.
    void Encode(const uint8_t* data, size_t size);

    // Bytes another mode produced: they enter the window uncoded, as the
    // decoder puts them in its dictionary.
    void AddToWindow(const uint8_t* data, size_t size);

    // The type symbol, then modeBits (the mode number and its parameters).
    void EmitModeSwitch(const BitWriter& modeBits);

    // Bits of another mode, placed right after the last symbol.
    void AppendBits(const BitWriter& bits);

    // Ends the member's stream and returns it, padded to whole 32-bit words.
    std::vector<uint8_t> FinishMember();

    int DictionaryBits() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace acewriter
