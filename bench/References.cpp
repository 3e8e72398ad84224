/*
 * Packs pieces into raw deflate streams with zlib and unpacks such streams with zlib or
 * libdeflate. Each class keeps one decoder state for its lifetime and reuses it in every Inflate
 * call, so an object serves one call at a time.
 */
#include "References.h"

#include <libdeflate.h>
#include <zlib.h>

#include <stdexcept>

namespace bench {

std::vector<Bytes> Deflate(const std::vector<Bytes>& data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::vector<Bytes> out;
    for (const Bytes& d : data) {
        // Room for the worst case, so that the single Z_FINISH call below can end the stream.
        Bytes packed(deflateBound(&z, uLong(d.size())));
        z.next_in = const_cast<Bytef*>(d.data());
        z.avail_in = uInt(d.size());
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
        packed.resize(z.total_out);
        out.push_back(std::move(packed));
        // Keeps the settings and memory but zeroes total_out, which the resize above needs to be
        // per piece.
        deflateReset(&z);
    }
    deflateEnd(&z);
    return out;
}

ZlibInflater::ZlibInflater() : stream_(new z_stream{}) {
    if (inflateInit2(stream_, -15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
}

ZlibInflater::~ZlibInflater() {
    inflateEnd(stream_);
    delete stream_;
}

void ZlibInflater::Inflate(const Bytes& stream, uint8_t* out, size_t size) {
    inflateReset(stream_);
    stream_->next_in = const_cast<Bytef*>(stream.data());
    stream_->avail_in = uInt(stream.size());
    stream_->next_out = out;
    stream_->avail_out = uInt(size);
    // With size 100, a 90-byte result ends the stream but fails the total_out test, and a 110-byte
    // one runs out of room before Z_STREAM_END.
    if (inflate(stream_, Z_FINISH) != Z_STREAM_END || stream_->total_out != size)
        throw std::runtime_error("zlib inflate failed");
}

Libdeflate::Libdeflate() : decompressor_(libdeflate_alloc_decompressor()) {
    if (!decompressor_) throw std::runtime_error("libdeflate_alloc_decompressor failed");
}

Libdeflate::~Libdeflate() { libdeflate_free_decompressor(decompressor_); }

void Libdeflate::Inflate(const Bytes& stream, uint8_t* out, size_t size) {
    // Given a place for the count, libdeflate accepts output shorter than size, hence the
    // comparison below.
    size_t got = 0;
    if (libdeflate_deflate_decompress(decompressor_, stream.data(), stream.size(), out, size,
                                      &got) != LIBDEFLATE_SUCCESS ||
        got != size)
        throw std::runtime_error("libdeflate failed");
}

}  // namespace bench
