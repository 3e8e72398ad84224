// Archive layout: main headers, file headers and data, split over volumes.
#include "AceWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace acewriter {
namespace {

using Bytes = std::vector<uint8_t>;

void Put8(Bytes& b, uint8_t v) { b.push_back(v); }
// Low byte first: 0x1234 is stored as 34 12. The wider versions build on this one and keep the
// same order.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}
void Put64(Bytes& b, uint64_t v) {
    Put32(b, uint32_t(v));
    Put32(b, uint32_t(v >> 32));
}
void PutBytes(Bytes& b, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    b.insert(b.end(), p, p + size);
}

// Prefixes a header body (from its type byte on) with its CRC and size.
Bytes SealHeader(const Bytes& body) {
    // The size field has 16 bits, so a longer body could not be described. This also catches an
    // oversized comment, whose own length field was already narrowed by the time it gets here.
    if (body.size() > 0xFFFF) throw std::runtime_error("header larger than 65535 bytes");
    Bytes header;
    // The CRC covers the body alone, not itself or the size that follows it.
    Put16(header, AceCrc16(body.data(), body.size()));
    Put16(header, uint16_t(body.size()));
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

// The advert depends on its flag but the comment on the pointer, so a caller must pass a comment
// exactly when kFlagComment is set, as StartVolume does. Otherwise a reader would misjudge the
// fields at the end.
Bytes MainHeader(const ArchiveOptions& options, int volume, uint16_t flags, const Bytes* comment) {
    Bytes body;
    Put8(body, kHeaderMain);
    Put16(body, flags);
    PutBytes(body, kMagic, kMagicSize);
    Put8(body, uint8_t(options.version));  // version needed to extract
    Put8(body, uint8_t(options.version));  // version that made it
    Put8(body, uint8_t(options.host));
    Put8(body, uint8_t(volume));
    Put32(body, options.dosTime);
    body.insert(body.end(), 8, 0);  // reserved
    if (flags & kFlagAdvert) {
        // The length is stored in a single byte.
        if (options.advert->size() > 255) throw std::runtime_error("advert longer than 255 bytes");
        Put8(body, uint8_t(options.advert->size()));
        PutBytes(body, options.advert->data(), options.advert->size());
    }
    if (comment) {
        Put16(body, uint16_t(comment->size()));
        body.insert(body.end(), comment->begin(), comment->end());
    }
    return SealHeader(body);
}

// A member ready to be laid out: its stored bytes and the facts its headers need.
struct PackedMember {
    Bytes bytes;
    // Size before packing; the packed size is that of bytes.
    uint64_t size = 0;
    // Directories keep this value, since Pack returns before computing a checksum for them.
    uint32_t crc = 0xFFFFFFFFu;
    Bytes comment;
};

Bytes FileHeader(const Member& m, const PackedMember& packed, const ArchiveOptions& options,
                 uint64_t segmentSize, uint16_t continuation, bool withComment) {
    const uint64_t packedSize = m.declaredPackedSize.value_or(segmentSize);
    const uint64_t size = m.declaredSize.value_or(packed.size);
    // Sizes of 4 GiB and more need the wide form; the narrow one would wrap.
    const bool wide = m.sizes64 || packedSize > UINT32_MAX || size > UINT32_MAX;
    uint16_t flags = kFlagAddSize | continuation | m.extraFlags;
    if (wide) flags |= kFlag64Bit;
    if (withComment) flags |= kFlagComment;
    if (options.solid && !m.directory) flags |= kFlagSolid;

    Bytes body;
    Put8(body, wide ? kHeaderFile64 : kHeaderFile32);
    Put16(body, flags);
    if (wide) {
        Put64(body, packedSize);
        Put64(body, size);
    } else {
        Put32(body, uint32_t(packedSize));
        Put32(body, uint32_t(size));
    }
    Put32(body, m.dosTime);
    Put32(body, m.attributes.value_or(m.directory ? kAttrDirectory : kAttrArchive));
    Put32(body, m.declaredCrc.value_or(packed.crc));
    Put8(body, m.declaredMethod.value_or(uint8_t(m.method)));
    Put8(body, m.quality);
    Put16(body, m.declaredParams.value_or(uint16_t(options.dictionaryBits - kMinDictionaryBits)));
    Put16(body, 0);  // reserved
    if (m.name.size() > 0xFFFF) throw std::runtime_error("member name too long");
    Put16(body, uint16_t(m.name.size()));
    PutBytes(body, m.name.data(), m.name.size());
    if (withComment) {
        Put16(body, uint16_t(packed.comment.size()));
        body.insert(body.end(), packed.comment.begin(), packed.comment.end());
    }
    return SealHeader(body);
}

// In one piece of the file's size where it has one: growing a buffer by
// doubling would take twice a large file's size, and byte by byte is slow.
Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        in.clear();
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (static_cast<uint64_t>(size) != static_cast<size_t>(size)) {
        throw std::runtime_error(path + " is larger than this build can hold");
    }
    in.seekg(0);
    Bytes data(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(data.data()), size) || in.peek() != EOF) {
        throw std::runtime_error("cannot read " + path + " whole (did it change?)");
    }
    return data;
}

// Where the bytes of the volumes go.
class Sink {
public:
    virtual ~Sink() = default;
    // Called once the new volume's entry is at the back of archive.volumes; both sinks rely on
    // that entry.
    virtual void StartVolume(int index) = 0;
    virtual void Write(const uint8_t* data, size_t size) = 0;
    // Called at the end of each volume, including the last, so errors that appear on closing can
    // still be thrown.
    virtual void Finish() = 0;
};

class MemorySink : public Sink {
public:
    explicit MemorySink(WrittenArchive& archive) : archive_(archive) {}
    void StartVolume(int) override {}
    void Write(const uint8_t* data, size_t size) override {
        // Looked up on each write because adding a volume may move the entries of the vector.
        Bytes& bytes = archive_.volumes.back().bytes;
        bytes.insert(bytes.end(), data, data + size);
    }
    void Finish() override {}

private:
    WrittenArchive& archive_;
};

class FileSink : public Sink {
public:
    FileSink(WrittenArchive& archive, std::string path)
        : archive_(archive), path_(std::move(path)) {}
    // Closes the file when an exception ends the writing early.
    ~FileSink() override { Close(); }
    void StartVolume(int index) override {
        Close();
        std::string name = VolumeFileName(path_, index);
        archive_.volumes.back().path = name;
        file_ = std::fopen(name.c_str(), "wb");
        if (!file_) throw std::runtime_error("cannot create " + name);
    }
    void Write(const uint8_t* data, size_t size) override {
        // Directories and empty members come through with size 0 and possibly a null pointer, so
        // fwrite is skipped for them.
        if (size > 0 && std::fwrite(data, 1, size, file_) != size)
            throw std::runtime_error("cannot write " + archive_.volumes.back().path);
    }
    void Finish() override {
        // fclose flushes buffered data, so a full disk may show up only here. file_ is cleared
        // before the throw because the stream is gone either way and the destructor must not close
        // it again.
        if (file_ && std::fclose(file_) != 0) {
            file_ = nullptr;
            throw std::runtime_error("cannot write " + archive_.volumes.back().path);
        }
        file_ = nullptr;
    }

private:
    // Ignores the result of fclose, since the destructor uses it and must not throw.
    void Close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    WrittenArchive& archive_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Turns members into their stored bytes, keeping one encoder for the archive
// so that a solid archive's window runs through all members.
class Packer {
public:
    explicit Packer(const ArchiveOptions& options) : options_(options) {}

    PackedMember Pack(const Member& m) {
        PackedMember packed;
        if (m.comment) packed.comment = CompressComment(*m.comment);
        if (m.directory) return packed;
        Bytes loaded;
        if (!m.sourceFile.empty()) loaded = ReadWholeFile(m.sourceFile);
        const Bytes& data = m.sourceFile.empty() ? m.data : loaded;
        packed.size = data.size();
        packed.crc = AceCrc32(data.data(), data.size());
        if (m.method == Method::Stored) {
            // The decoder's dictionary takes stored members in too.
            if (options_.solid) Encoder().AddToWindow(data.data(), data.size());
            // A file read whole is not copied once more.
            if (m.sourceFile.empty()) {
                packed.bytes = m.data;
            } else {
                packed.bytes = std::move(loaded);
            }
        } else {
            Lz77Encoder& encoder = Encoder();
            encoder.BeginMember(options_.solid);
            if (m.streamHook) {
                m.streamHook(encoder, data.data(), data.size());
            } else {
                encoder.Encode(data.data(), data.size());
            }
            packed.bytes = encoder.FinishMember();
        }
        if (m.packedHook) m.packedHook(packed.bytes);
        return packed;
    }

private:
    // Made on first use, so an archive of stored members that is not solid never creates an
    // encoder.
    Lz77Encoder& Encoder() {
        if (!encoder_)
            encoder_ = std::make_unique<Lz77Encoder>(options_.dictionaryBits, options_.lz77);
        return *encoder_;
    }
    const ArchiveOptions& options_;
    std::unique_ptr<Lz77Encoder> encoder_;
};

// Places headers and data into volumes, starting a new volume whenever the
// next header and at least one byte of data would not fit.
class Layout {
public:
    Layout(Sink& sink, WrittenArchive& archive, const ArchiveOptions& options, bool anyBlocked)
        : sink_(sink), archive_(archive), options_(options) {
        mainFlags_ = options.extraMainFlags;
        if (options.comment) mainFlags_ |= kFlagComment;
        if (!options.sfxStub.empty()) mainFlags_ |= kFlagSfx;
        if (options.volumeSize > 0) mainFlags_ |= kFlagMultiVolume;
        if (options.advert) mainFlags_ |= kFlagAdvert;
        if (options.solid) mainFlags_ |= kFlagSolid;
        if (anyBlocked) mainFlags_ |= kFlagV20Format;
        // Must be ready before StartVolume, which writes it into the first main header. Opening
        // the volume here means that even an archive without members gets a main header.
        if (options.comment) mainComment_ = CompressComment(*options.comment);
        StartVolume();
    }

    void Add(int index, const Member& m, const PackedMember& packed) {
        uint64_t remaining = packed.bytes.size();
        uint64_t offset = 0;
        bool first = true;
        for (;;) {
            bool withComment = first && m.comment.has_value();
            // The whole rest's size may need the wide form.
            uint64_t headerSize = FileHeader(m, packed, options_, remaining, 0, withComment).size();
            uint64_t need = headerSize + (remaining > 0 ? 1 : 0);
            if (options_.volumeSize > 0 && used_ + need > options_.volumeSize && !VolumeEmpty())
                StartVolume();
            uint64_t take = remaining;
            if (options_.volumeSize > 0 && used_ + headerSize + take > options_.volumeSize) {
                uint64_t room = options_.volumeSize > used_ + headerSize
                                    ? options_.volumeSize - used_ - headerSize
                                    : 0;
                take = std::max<uint64_t>(room, remaining > 0 ? 1 : 0);
            }
            uint16_t continuation = 0;
            if (!first) continuation |= kFlagContinuedFromPrevious;
            if (take < remaining) continuation |= kFlagContinuedToNext;
            Bytes header = FileHeader(m, packed, options_, take, continuation, withComment);

            HeaderInfo info;
            info.kind = HeaderKind::File;
            info.member = index;
            info.offset = used_;
            info.size = header.size();
            info.dataOffset = used_ + header.size();
            info.dataSize = take;
            info.flags = uint16_t(header[5] | (header[6] << 8));
            Emit(header.data(), header.size());
            Emit(packed.bytes.data() + offset, size_t(take));
            archive_.volumes.back().headers.push_back(info);

            offset += take;
            remaining -= take;
            first = false;
            if (remaining == 0) break;
            StartVolume();
        }
    }

    void Finish() {
        sink_.Finish();
        archive_.volumes.back().size = used_;
    }

private:
    // The main header is the first entry, so a count of one means that no member has been placed
    // yet.
    bool VolumeEmpty() const { return archive_.volumes.back().headers.size() <= 1; }

    void StartVolume() {
        int index = int(archive_.volumes.size());
        // The volume number is one byte, which allows 256 volumes, 0 to 255.
        if (index > 255) throw std::runtime_error("more volumes than the volume number can count");
        if (index > 0) {
            sink_.Finish();
            archive_.volumes.back().size = used_;
        }
        // Must come before sink_.StartVolume, which already works on this entry.
        archive_.volumes.emplace_back();
        sink_.StartVolume(index);
        used_ = 0;
        if (index == 0 && !options_.sfxStub.empty())
            Emit(options_.sfxStub.data(), options_.sfxStub.size());
        // The comment and the stub belong to the first volume only.
        uint16_t flags = mainFlags_;
        if (index > 0) flags &= uint16_t(~(kFlagComment | kFlagSfx));
        Bytes header =
            MainHeader(options_, index, flags, flags & kFlagComment ? &mainComment_ : nullptr);
        HeaderInfo info;
        info.kind = HeaderKind::Main;
        // Taken before the header is emitted and after the stub, so a 3000-byte stub puts the
        // first main header at offset 3000.
        info.offset = used_;
        info.size = header.size();
        info.flags = flags;
        archive_.volumes.back().headers.push_back(info);
        Emit(header.data(), header.size());
    }

    void Emit(const uint8_t* data, size_t size) {
        sink_.Write(data, size);
        used_ += size;
    }

    Sink& sink_;
    WrittenArchive& archive_;
    const ArchiveOptions& options_;
    uint16_t mainFlags_ = 0;
    Bytes mainComment_;
    // Bytes written to the current volume, counting stub, headers and data; it doubles as the
    // offset of whatever comes next.
    uint64_t used_ = 0;
};

void CheckOptions(const ArchiveOptions& options) {
    if (options.dictionaryBits < kMinDictionaryBits || options.dictionaryBits > kMaxDictionaryBits)
        throw std::runtime_error("dictionary bits must be 10..22");
}

void Write(Sink& sink, WrittenArchive& archive, const std::vector<Member>& members,
           const ArchiveOptions& options) {
    // Comes before Layout is built, so bad options fail before a file is created.
    CheckOptions(options);
    // The main header carries this flag and is written before the first member is packed, so the
    // methods have to be looked through in advance.
    bool anyBlocked = false;
    for (const Member& m : members) anyBlocked |= m.method == Method::Blocked;
    Packer packer(options);
    Layout layout(sink, archive, options, anyBlocked);
    for (size_t i = 0; i < members.size(); ++i) {
        PackedMember packed = packer.Pack(members[i]);
        archive.packedSizes.push_back(packed.bytes.size());
        layout.Add(int(i), members[i], packed);
    }
    layout.Finish();
}

}  // namespace

WrittenArchive BuildArchive(const std::vector<Member>& members, const ArchiveOptions& options) {
    WrittenArchive archive;
    MemorySink sink(archive);
    Write(sink, archive, members, options);
    for (Volume& v : archive.volumes) v.size = v.bytes.size();
    return archive;
}

WrittenArchive WriteArchive(const std::string& path, const std::vector<Member>& members,
                            const ArchiveOptions& options) {
    WrittenArchive archive;
    FileSink sink(archive, path);
    Write(sink, archive, members, options);
    return archive;
}

// Later volumes replace the extension by a number one lower than their index: "out.ace" becomes
// "out.c00" for index 1 and "out.c100" for index 101.
std::string VolumeFileName(const std::string& firstVolume, int index) {
    if (index == 0) return firstVolume;
    std::string base = firstVolume;
    size_t slash = base.find_last_of('/');
    size_t dot = base.find_last_of('.');
    // Only a dot in the last path component starts an extension: "dir.x/out" with index 2 gives
    // "dir.x/out.c01".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    char ext[16];
    std::snprintf(ext, sizeof ext, ".c%02d", index - 1);
    return base + ext;
}

// Recomputes the CRC of the header at offset after its bytes were edited. The length comes from
// the header's own size field, so an edited size decides how much is covered.
void RefreshHeaderCrc(std::vector<uint8_t>& volume, size_t offset) {
    if (offset + 4 > volume.size()) throw std::runtime_error("no header at that offset");
    size_t size = volume[offset + 2] | (volume[offset + 3] << 8);
    if (offset + 4 + size > volume.size()) throw std::runtime_error("header runs past the end");
    uint16_t crc = AceCrc16(volume.data() + offset + 4, size);
    volume[offset] = uint8_t(crc);
    volume[offset + 1] = uint8_t(crc >> 8);
}

}  // namespace acewriter
