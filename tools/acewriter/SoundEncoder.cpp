/*
 * Turns segments of sound bytes into blocks of Huffman-coded symbols. Encode first runs the whole
 * segment through the per-channel predictors to get folded differences, then walks these once to
 * choose symbols, replacing runs of zeros by run symbols, and finally WriteBlocks measures and
 * writes the codes. Predictors and symbol states live in State and outlast a call, so segments
 * have to be encoded in stream order; a change of mode or Reset discards both.
 */
#include "SoundEncoder.h"

#include <stdexcept>
#include <vector>

#include "HuffmanEncoder.h"
#include "codec/SoundModel.h"

namespace acewriter {

namespace sound = unace::sound;

struct SoundEncoder::State {
    int mode = -1;
    sound::Predictor predictors[sound::kMaxChannels];
    sound::SymbolState symbols[sound::kMaxChannels];
};

namespace {

struct Symbol {
    uint8_t tree;  // channel * 3 + the channel's tree
    uint16_t value;
};

// Differences of every byte to its channel's prediction, folded.
std::vector<uint8_t> FoldedDifferences(const sound::Layout& layout, sound::Predictor* predictors,
                                       const uint8_t* data, size_t size) {
    std::vector<uint8_t> folded(size);
    for (size_t i = 0; i < size; ++i) {
        sound::Predictor& p = predictors[layout.channelOfByte[i % 4]];
        // The subtraction wraps to a byte: 3 against a prediction of 250 gives 9. Predict has to
        // come before Update, which shows the predictor the true byte.
        folded[i] = uint8_t(sound::FoldDifference(uint8_t(data[i] - p.Predict())));
        p.Update(data[i]);
    }
    return folded;
}

// Zero differences of channel ch from position i on, up to a full run.
int ZeroRun(const sound::Layout& layout, const std::vector<uint8_t>& folded, size_t i, int ch) {
    // The search ends with the segment, so a run never reaches into the next one.
    int run = 0;
    for (size_t j = i; j < folded.size() && run < sound::kMaxRun; ++j) {
        if (layout.channelOfByte[j % 4] != ch) continue;
        if (folded[j] != 0) break;
        ++run;
    }
    return run;
}

// Cuts the symbols into blocks, each with codes built from its own counts: 70000 symbols at the
// 32767 limit make blocks of 32767, 32767 and 4466. No symbols write nothing.
void WriteBlocks(BitWriter& out, const std::vector<Symbol>& symbols, int trees,
                 int maxBlockSymbols) {
    for (size_t begin = 0; begin < symbols.size(); begin += size_t(maxBlockSymbols)) {
        const size_t end = std::min(symbols.size(), begin + size_t(maxBlockSymbols));
        std::vector<std::vector<uint32_t>> counts(trees, std::vector<uint32_t>(sound::kCodes));
        for (size_t i = begin; i < end; ++i) ++counts[symbols[i].tree][symbols[i].value];
        std::vector<HuffmanCode> codes;
        for (int t = 0; t < trees; ++t) {
            codes.push_back(WriteCode(out, counts[t], sound::kMaxCodeWidth));
        }
        // Fifteen bits hold at most 32767, hence the constructor's limit on maxBlockSymbols.
        out.Write(uint32_t(end - begin), 15);
        for (size_t i = begin; i < end; ++i) codes[symbols[i].tree].Put(out, symbols[i].value);
    }
}

}  // namespace

SoundEncoder::SoundEncoder(const SoundOptions& options)
    : options_(options), state_(std::make_unique<State>()) {
    if (options.maxBlockSymbols < 1 || options.maxBlockSymbols > 32767 || options.minRun < 1 ||
        options.minRun > sound::kMaxRun) {
        throw std::invalid_argument("sound options out of range");
    }
}

SoundEncoder::~SoundEncoder() = default;

void SoundEncoder::Reset() { state_ = std::make_unique<State>(); }

BitWriter SoundEncoder::Encode(int mode, const uint8_t* data, size_t size,
                               const BitWriter* nextMode) {
    if (!sound::IsSoundMode(mode)) throw std::invalid_argument("not a sound mode");
    // The initial mode of -1 is no sound mode, so the first call also comes through here.
    if (mode != state_->mode) {
        Reset();
        state_->mode = mode;
    }
    const sound::Layout& layout = sound::kLayouts[mode - sound::kFirstSoundMode];
    const std::vector<uint8_t> folded = FoldedDifferences(layout, state_->predictors, data, size);

    std::vector<Symbol> symbols;
    for (size_t i = 0; i < size; ++i) {
        const int ch = layout.channelOfByte[i % 4];
        sound::SymbolState& st = state_->symbols[ch];
        // An earlier run symbol already covers this byte, so it yields no symbol of its own.
        if (st.phase() == sound::SymbolState::Phase::InRun) {
            st.TakeRunByte();
            continue;
        }
        int value = folded[i];
        if (st.phase() == sound::SymbolState::Phase::Normal) {
            // Run symbols exist only in the Normal phase, where differences move up by kRunCodes
            // to make room: five zeros become symbol 4, while a lone zero with minRun 2 becomes
            // kRunCodes.
            const int run = value == 0 ? ZeroRun(layout, folded, i, ch) : 0;
            value = run >= options_.minRun ? run - 1 : value + sound::kRunCodes;
        }
        // Tree is read before TakeSymbol moves the state on.
        symbols.push_back({uint8_t(ch * sound::kTreesPerChannel + st.Tree()), uint16_t(value)});
        st.TakeSymbol(value);
    }
    if (nextMode) {
        // The end symbol takes the place of the next byte, so it uses that byte's channel: after 6
        // bytes, the entry at 6 % 4 = 2.
        const int ch = layout.channelOfByte[size % 4];
        symbols.push_back({uint8_t(ch * sound::kTreesPerChannel + state_->symbols[ch].Tree()),
                           uint16_t(sound::kTypeCode)});
    }

    BitWriter out;
    WriteBlocks(out, symbols, layout.channels * sound::kTreesPerChannel, options_.maxBlockSymbols);
    if (nextMode) out.Append(*nextMode);
    return out;
}

bool SoundSegmentFits(size_t size, size_t remaining, bool endsMember) {
    // With 10 bytes remaining the mask gives 8, so a segment that does not end the member may hold
    // at most 7.
    if (endsMember) return size == remaining && remaining % 4 == 0;
    return size < (remaining & ~size_t(3));
}

}  // namespace acewriter
