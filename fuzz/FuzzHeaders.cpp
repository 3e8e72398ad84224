// libFuzzer target: arbitrary bytes are one archive volume held in memory
// (a memfd, opened through /proc/self/fd). The library reads its facts and
// lists its members, and for some inputs tests them, as its entry points
// do; it writes nothing. Most inputs first get the right CRC in every header that the walk
// from the main header finds, so that mutated sizes, flags, names and
// comments get past the header check and reach what reads them: the header
// parsers, the walk over the volume, names, comments and the progress
// counters.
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
size_t MainHeaderOffset(const std::vector<uint8_t>& bytes) {
    for (size_t at = unace::kMagicOffset; at + unace::kMagicSize <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, unace::kMagic, unace::kMagicSize) == 0)
            return at - unace::kMagicOffset;
    }
    return std::string::npos;
}

// Sets the CRC of the main header and of every header after it, following
// each header's size and the size of the data it announces.
void RepairCrcs(std::vector<uint8_t>& bytes) {
    size_t at = MainHeaderOffset(bytes);
    if (at == std::string::npos) return;
    while (at + unace::kHeaderPrefixSize <= bytes.size()) {
        const size_t body = bytes[at + 2] | bytes[at + 3] << 8;
        if (body > bytes.size() - at - unace::kHeaderPrefixSize) return;
        acewriter::RefreshHeaderCrc(bytes, at);
        const auto head =
            unace::ParseHeaderHead(bytes.data() + at + unace::kHeaderPrefixSize, body);
        if (!head) return;
        const size_t next = at + unace::kHeaderPrefixSize + body;
        if (head->addSize > bytes.size() - next) return;
        at = next + size_t(head->addSize);
    }
}

void Load(const std::vector<uint8_t>& bytes) {
    if (ftruncate(memoryFile, 0) != 0 ||
        pwrite(memoryFile, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) {
        Fail("cannot write the memory file");
    }
}

}  // namespace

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
