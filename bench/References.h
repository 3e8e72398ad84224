// The reference decoders, each used at its fastest: zlib's raw inflate with
// one state reset per member, and libdeflate's whole-buffer decompressor,
// both over the same raw deflate streams and into one large buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_decompressor;
struct z_stream_s;

namespace bench {

using Bytes = std::vector<uint8_t>;

// Raw deflate (no zlib header or checksum) of each piece at the given level.
std::vector<Bytes> Deflate(const std::vector<Bytes>& data, int level);

class ZlibInflater {
public:
    ZlibInflater();
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;
    // Throws unless the stream inflates to exactly size bytes.
    void Inflate(const Bytes& stream, uint8_t* out, size_t size);

private:
    z_stream_s* stream_;
};

class Libdeflate {
public:
    Libdeflate();
    ~Libdeflate();
    Libdeflate(const Libdeflate&) = delete;
    Libdeflate& operator=(const Libdeflate&) = delete;
    void Inflate(const Bytes& stream, uint8_t* out, size_t size);

private:
    libdeflate_decompressor* decompressor_;
};

}  // namespace bench
