// libFuzzer target: arbitrary bytes are one archive volume held in memory
// (a memfd, opened through /proc/self/fd). The library reads its facts and
// lists its members, and for one input in four tests them, as its entry
// points do; it writes nothing. Most inputs first get the right CRC in every
// header that the walk from the main header finds, so that mutated sizes,
// flags, names and comments get past the header check and reach what reads
// them: the header parsers, the walk over the volume, names, comments and
// the progress counters. Besides libFuzzer's mutations, sizes are set to
// the edges of their fields, and damaged regions (junk put before a header,
// or a header's first bytes overwritten) send the walk searching for the
// next member whose header holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "EntryPoints.h"
#include "Headers.h"
#include "Samples.h"

namespace {

char commentBuffer[8192];
char outputPath[ACE_OUTPUT_PATH_BUFFER_SIZE];
char tempDir[] = "/tmp/";
int memoryFile = -1;
std::string archivePath;

int32_t GoOn(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }

// Gives the seeds' password; every other question is answered 0 (the next
// volume is not wanted: it cannot be there).
int32_t Request(AceCallbackRecord* record) {
    if (record->Code == ACE_REQUEST_PASSWORD && record->Global)
        record->Global->DecryptPassword = acesamples::kSamplePassword;
    return ACE_CALLBACK_RETURN_OK;
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_headers: %s\n", what);
    std::abort();
}

void SetUp() {
    memoryFile = memfd_create("fuzz-archive.ace", 0);
    if (memoryFile < 0) Fail("memfd_create failed");
    archivePath = "/proc/self/fd/" + std::to_string(memoryFile);
    AceInitRecord init{};
    init.ReadBufferSize = 1;  // the smallest the library takes: less to clear per call
    init.CommentBuffer = commentBuffer;
    init.CommentBufferSize = sizeof commentBuffer - 1;
    init.TempDir = tempDir;
    init.InfoCallback = GoOn;
    init.ErrorCallback = GoOn;
    init.RequestCallback = Request;
    init.StateCallback = GoOn;
    ACEInitDll(&init);
}

// Where the main header starts: before the first magic (it may follow a
// stub); npos when there is none.
size_t MainHeaderOffset(const uint8_t* data, size_t size) {
    for (size_t at = unace::kMagicOffset; at + unace::kMagicSize <= size; ++at) {
        if (std::memcmp(data + at, unace::kMagic, unace::kMagicSize) == 0)
            return at - unace::kMagicOffset;
    }
    return std::string::npos;
}

// Where the main header and the headers after it start, following each
// header's size and the size of the data it announces, as far as whole
// headers lie in the input.
std::vector<size_t> HeaderOffsets(const uint8_t* data, size_t size) {
    std::vector<size_t> offsets;
    size_t at = MainHeaderOffset(data, size);
    if (at == std::string::npos) return offsets;
    while (at + unace::kHeaderPrefixSize <= size) {
        const size_t body = data[at + 2] | data[at + 3] << 8;
        if (body > size - at - unace::kHeaderPrefixSize) break;
        offsets.push_back(at);
        const auto head = unace::ParseHeaderHead(data + at + unace::kHeaderPrefixSize, body);
        if (!head) break;
        const size_t next = at + unace::kHeaderPrefixSize + body;
        if (head->addSize > size - next) break;
        at = next + size_t(head->addSize);
    }
    return offsets;
}

void RepairCrcs(std::vector<uint8_t>& bytes) {
    for (size_t at : HeaderOffsets(bytes.data(), bytes.size()))
        acewriter::RefreshHeaderCrc(bytes, at);
}

// Sets a size field of a file header to a value at the edge of what it can
// hold or of what the counters can take: the mutation that finds faults in
// sizes, and one a byte-wise mutator seldom makes.
void MutateSizeField(uint8_t* data, size_t size, uint32_t random) {
    static constexpr uint64_t kEdges[] = {0,
                                          1,
                                          0x7FFFFFFF,
                                          0x80000000,
                                          0xFFFFFFFF,
                                          uint64_t(1) << 32,
                                          uint64_t(1) << 62,
                                          (uint64_t(1) << 63) - 1,
                                          uint64_t(1) << 63,
                                          ~uint64_t(0)};
    std::vector<size_t> files;
    for (size_t at : HeaderOffsets(data, size)) {
        const uint8_t type = data[at + unace::kHeaderPrefixSize];
        if (type == unace::kHeaderFile32 || type == unace::kHeaderFile64) files.push_back(at);
    }
    if (files.empty()) return;
    const size_t at = files[random % files.size()];
    const size_t width = data[at + unace::kHeaderPrefixSize] == unace::kHeaderFile64 ? 8 : 4;
    const size_t body = data[at + 2] | data[at + 3] << 8;
    // The packed size comes first, then the original size.
    const size_t field = (random >> 8) % 2;
    if (body < 3 + 2 * width) return;
    uint64_t value = kEdges[(random >> 9) % (sizeof kEdges / sizeof kEdges[0])];
    if ((random >> 13) % 2) value -= (random >> 14) % 4096;  // just below the edge
    uint8_t* p = data + at + unace::kHeaderPrefixSize + 3 + field * width;
    for (size_t i = 0; i < width; ++i) p[i] = uint8_t(value >> (8 * i));
}

// Damages the input where a header starts: junk inserted before it, or its
// CRC and size overwritten. Either breaks the chain of headers there, so the
// CRCs after it are left as they are, and the walk has to find its way on.
size_t DamageRegion(uint8_t* data, size_t size, size_t maxSize, uint32_t random) {
    const std::vector<size_t> offsets = HeaderOffsets(data, size);
    if (offsets.empty()) return size;
    const size_t at = offsets[random % offsets.size()];
    const size_t length = 1 + (random >> 8) % 64;
    uint32_t junk = random * 2654435761u;
    if ((random >> 16) % 2 == 0 && size + length <= maxSize) {
        std::memmove(data + at + length, data + at, size - at);
        for (size_t i = 0; i < length; ++i, junk = junk * 1103515245u + 12345u)
            data[at + i] = uint8_t(junk >> 16);
        return size + length;
    }
    for (size_t i = 0; i < unace::kHeaderPrefixSize && at + i < size; ++i)
        data[at + i] ^= uint8_t(1 + (junk >> (8 * i)) % 255);
    return size;
}

void Load(const std::vector<uint8_t>& bytes) {
    if (ftruncate(memoryFile, 0) != 0 ||
        pwrite(memoryFile, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) {
        Fail("cannot write the memory file");
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// libFuzzer's own mutations, and for one input in four a size field set to
// an edge, for another one in four a damaged region.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 == 0) MutateSizeField(data, size, seed >> 2);
    if (seed % 4 == 1) size = DamageRegion(data, size, maxSize, seed >> 2);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (SetUp(), true);
    (void)ready;

    std::vector<uint8_t> bytes(data, data + size);
    // One input in eight keeps its CRCs as they are; one in four is also
    // tested (decoding costs more than all the rest).
    const uint8_t last = size > 0 ? data[size - 1] : 0;
    if (last % 8 != 7) RepairCrcs(bytes);
    Load(bytes);

    AceArchiveRecord facts{};
    ACEReadArchiveData(archivePath.c_str(), &facts);
    AceExtractRecord record{};
    record.FileList = "";
    record.ExcludeList = "";
    record.OutputPathBuffer = outputPath;
    record.DestinationDir = "";
    record.SubFolder = "";
    ACEList(archivePath.c_str(), &record);
    if (last / 8 % 4 == 0) ACETest(archivePath.c_str(), &record);
    return 0;
}
