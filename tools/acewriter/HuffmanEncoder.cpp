#include "HuffmanEncoder.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace acewriter {
namespace {

// Depth of every leaf in a Huffman tree over these weights (two or more).
std::vector<int> LeafDepths(const std::vector<uint64_t>& weights) {
    const size_t leaves = weights.size();
    std::vector<size_t> parent(2 * leaves - 1, 0);
    using Node = std::pair<uint64_t, size_t>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (size_t i = 0; i < leaves; ++i) queue.push({weights[i], i});
    size_t next = leaves;
    while (queue.size() > 1) {
        Node a = queue.top();
        queue.pop();
        Node b = queue.top();
        queue.pop();
        parent[a.second] = parent[b.second] = next;
        queue.push({a.first + b.first, next++});
    }
    // Parents always come after their children, so walk down from the root.
    std::vector<int> depth(2 * leaves - 1, 0);
    for (size_t node = next - 1; node-- > 0;) depth[node] = depth[parent[node]] + 1;
    depth.resize(leaves);
    return depth;
}

// The decoder's quicksort: descending by key, values moved along. It is not
// stable, and the order it leaves equal keys in decides the codes.
void DecoderSort(std::vector<int>& keys, std::vector<int>& values, int left, int right) {
    auto swapAt = [&](int a, int b) {
        std::swap(keys[a], keys[b]);
        std::swap(values[a], values[b]);
    };
    int lo = left;
    int hi = right;
    const int pivot = keys[right];
    for (;;) {
        while (keys[lo] > pivot) ++lo;
        while (keys[hi] < pivot) --hi;
        if (lo <= hi) swapAt(lo++, hi--);
        if (lo >= hi) break;
    }
    if (left < hi) {
        if (left < hi - 1) {
            DecoderSort(keys, values, left, hi);
        } else if (keys[left] < keys[hi]) {
            swapAt(left, hi);
        }
    }
    if (right > lo) {
        if (lo < right - 1) {
            DecoderSort(keys, values, lo, right);
        } else if (keys[lo] < keys[right]) {
            swapAt(lo, right);
        }
    }
}

// Writes widths[0..count) as the format's table: a small code for width
// values (delta-coded modulo their range) and runs of repeated values.
void WriteWidthTable(BitWriter& out, const std::vector<uint8_t>& widths, size_t count) {
    int narrowest = kMaxCodeWidth + 1;
    for (size_t i = 0; i < count; ++i)
        if (widths[i] != 0) narrowest = std::min<int>(narrowest, widths[i]);
    const int lower = narrowest - 1;

    std::vector<int> values(count);
    int range = 1;  // the run symbol; width values lie below it
    for (size_t i = 0; i < count; ++i) {
        values[i] = widths[i] == 0 ? 0 : widths[i] - lower;
        range = std::max(range, values[i] + 1);
    }
    const int runSymbol = range;

    // Symbols of the width stream; a run carries its length.
    std::vector<std::pair<int, int>> stream;
    std::vector<uint32_t> counts(range + 1, 0);
    for (size_t i = 0; i < count;) {
        int delta = i == 0 ? values[0] : (values[i] - values[i - 1] + range) % range;
        if (delta == 0) {
            size_t run = 1;
            while (i + run < count && values[i + run] == values[i + run - 1]) ++run;
            if (run >= 4) {
                int take = int(std::min<size_t>(run, 19));
                stream.push_back({runSymbol, take});
                ++counts[runSymbol];
                i += take;
                continue;
            }
        }
        stream.push_back({delta, 0});
        ++counts[delta];
        ++i;
    }

    std::vector<uint8_t> widthWidths = CodeWidths(counts, kMaxWidthWidth);
    std::vector<uint32_t> widthCodes = AssignCodes(widthWidths, kMaxWidthWidth);

    out.Write(uint32_t(count - 1), 9);
    out.Write(uint32_t(lower), 4);
    out.Write(uint32_t(range), 4);
    for (uint8_t w : widthWidths) out.Write(w, 3);
    for (auto [symbol, run] : stream) {
        out.Write(widthCodes[symbol], widthWidths[symbol]);
        if (symbol == runSymbol) out.Write(uint32_t(run - 4), 4);
    }
}

}  // namespace

std::vector<uint8_t> CodeWidths(const std::vector<uint32_t>& counts, int maxWidth) {
    std::vector<uint8_t> widths(counts.size(), 0);
    std::vector<size_t> used;
    std::vector<uint64_t> weights;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        used.push_back(i);
        weights.push_back(counts[i]);
    }
    if (used.empty()) return widths;
    if (used.size() == 1) {
        widths[used[0]] = 1;
        return widths;
    }
    for (;;) {
        std::vector<int> depth = LeafDepths(weights);
        if (*std::max_element(depth.begin(), depth.end()) <= maxWidth) {
            for (size_t i = 0; i < used.size(); ++i) widths[used[i]] = uint8_t(depth[i]);
            return widths;
        }
        // Too deep: flatten the weights and try again; equal weights give a
        // balanced tree, so this ends.
        for (uint64_t& w : weights) w = 1 + w / 2;
    }
}

std::vector<uint32_t> AssignCodes(const std::vector<uint8_t>& widths, int maxWidth) {
    std::vector<uint32_t> codes(widths.size(), 0);
    if (widths.empty()) return codes;
    std::vector<int> keys(widths.begin(), widths.end());
    std::vector<int> symbols(widths.size());
    for (size_t i = 0; i < symbols.size(); ++i) symbols[i] = int(i);
    DecoderSort(keys, symbols, 0, int(keys.size()) - 1);

    size_t used = 0;
    while (used < keys.size() && keys[used] != 0) ++used;
    // The decoder fills a table of 2^maxWidth entries from the narrowest
    // code up; a code is its first entry shifted down to its width.
    uint32_t position = 0;
    for (size_t i = used; i-- > 0;) {
        int width = keys[i];
        codes[symbols[i]] = position >> (maxWidth - width);
        position += uint32_t(1) << (maxWidth - width);
    }
    return codes;
}

HuffmanCode WriteCode(BitWriter& out, std::vector<uint32_t> counts, int maxWidth) {
    if (std::all_of(counts.begin(), counts.end(), [](uint32_t c) { return c == 0; })) counts[0] = 1;
    HuffmanCode code;
    code.widths = CodeWidths(counts, maxWidth);
    size_t count = code.widths.size();
    while (code.widths[count - 1] == 0) --count;
    WriteWidthTable(out, code.widths, count);
    code.codes = AssignCodes(std::vector<uint8_t>(code.widths.begin(), code.widths.begin() + count),
                             maxWidth);
    code.codes.resize(code.widths.size(), 0);
    return code;
}

}  // namespace acewriter
