// libFuzzer target: arbitrary bytes are an archive. Each input is written to
// a file and run through the library's entry points as the program would use
// them (read the archive's facts, list, test, extract), with callbacks that
// answer 0 and, for some inputs, cancel. An input holding several main
// headers is cut before each of them into volumes (in.ace, in.c00, ...). The
// destination is emptied after each input, and anything that appeared
// outside it fails the run.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EntryPoints.h"
#include "Headers.h"
#include "Samples.h"

namespace {

// How the callbacks answer for the current input.
struct Script {
    int cancelStateAfter = -1;  // answer 2 to this state notice; -1: never
    bool cancelOnError = false;
    int notices = 0;
    // "Go on with the next volume" is answered yes this many times, so that
    // a missing volume, which is asked for again, cannot loop for ever.
    int volumeYesLeft = 0;
};
Script script;

char commentBuffer[8192];
char outputPath[ACE_OUTPUT_PATH_BUFFER_SIZE];
char tempDir[256];
const char* const kPassword = acesamples::kSamplePassword;  // the seeds' encrypted members

int32_t Info(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }

int32_t Error(AceCallbackRecord*) {
    return script.cancelOnError ? ACE_CALLBACK_RETURN_CANCEL : ACE_CALLBACK_RETURN_OK;
}

int32_t Request(AceCallbackRecord* record) {
    if (record->Code == ACE_REQUEST_PASSWORD && record->Global)
        record->Global->DecryptPassword = kPassword;
    if (record->Code == ACE_REQUEST_NEXT_VOLUME && script.volumeYesLeft > 0) {
        --script.volumeYesLeft;
        return ACE_CALLBACK_RETURN_NO;  // 1: yes, open the next volume
    }
    return ACE_CALLBACK_RETURN_OK;
}

int32_t State(AceCallbackRecord*) {
    return script.notices++ == script.cancelStateAfter ? ACE_CALLBACK_RETURN_CANCEL
                                                       : ACE_CALLBACK_RETURN_OK;
}

// base/1/2/.../8 holds the input and the destination, so that a name that
// climbs out of the destination still lands under base, where it is seen.
std::string base, work, archivePath, destination;
std::vector<std::string> volumePaths;

void Fail(const char* what, const char* path) {
    std::fprintf(stderr, "fuzz_archive: %s: %s\n", what, path);
    std::abort();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    if (std::remove(path) != 0) Fail("cannot remove", path);
    return 0;
}

void RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Only the folder chain and the input may remain once the destination is gone.
void CheckNothingEscaped() {
    std::string dir = base;
    for (int level = 1; level <= 9; ++level) {
        DIR* d = opendir(dir.c_str());
        if (!d) Fail("cannot read", dir.c_str());
        std::string next = level <= 8 ? std::to_string(level) : "";
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || name == next) continue;
            if (level == 9 && name.rfind("in.", 0) == 0) continue;
            Fail("a file appeared outside the destination", (dir + "/" + name).c_str());
        }
        closedir(d);
        dir += "/" + next;
    }
}

void SetUp() {
    char pattern[] = "/tmp/torvexa-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) Fail("cannot create", pattern);
    base = pattern;
    work = base;
    for (int level = 1; level <= 8; ++level) {
        work += "/" + std::to_string(level);
        mkdir(work.c_str(), 0700);
    }
    archivePath = work + "/in.ace";
    destination = work + "/out";
    std::snprintf(tempDir, sizeof tempDir, "%s/", base.c_str());

    AceInitRecord init{};
    init.CommentBuffer = commentBuffer;
    init.CommentBufferSize = sizeof commentBuffer - 1;
    init.TempDir = tempDir;
    init.InfoCallback = Info;
    init.ErrorCallback = Error;
    init.RequestCallback = Request;
    init.StateCallback = State;
    ACEInitDll(&init);
    std::atexit([] { RemoveTree(base); });
}

// Where the volumes start: at 0, and before every main header after the
// first (the first may follow a stub).
std::vector<size_t> VolumeStarts(const uint8_t* data, size_t size) {
    using unace::kMagic, unace::kMagicOffset, unace::kMagicSize;
    std::vector<size_t> starts = {0};
    bool first = true;
    for (size_t at = kMagicOffset; at + kMagicSize <= size; ++at) {
        if (std::memcmp(data + at, kMagic, kMagicSize) != 0) continue;
        if (!first && at - kMagicOffset > starts.back()) starts.push_back(at - kMagicOffset);
        first = false;
    }
    return starts;
}

std::string VolumePath(size_t index) {
    if (index == 0) return archivePath;
    char ext[16];
    std::snprintf(ext, sizeof ext, ".c%02zu", index - 1);
    return work + "/in" + ext;
}

void WriteVolumes(const uint8_t* data, size_t size) {
    std::vector<size_t> starts = VolumeStarts(data, size);
    starts.push_back(size);
    for (size_t v = 0; v + 1 < starts.size(); ++v) {
        std::string path = VolumePath(v);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) Fail("cannot write", path.c_str());
        size_t n = starts[v + 1] - starts[v];
        if (n > 0 && std::fwrite(data + starts[v], 1, n, f) != n)
            Fail("cannot write", path.c_str());
        std::fclose(f);
        volumePaths.push_back(path);
    }
}

uint32_t Hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (SetUp(), true);
    (void)ready;

    WriteVolumes(data, size);

    // Most inputs run to the end; some are cancelled at a state notice or
    // at the first error, so that those paths are fuzzed too.
    const uint32_t h = Hash(data, size);
    script = {};
    if (h % 4 == 1) script.cancelStateAfter = int((h >> 8) % 16);
    if (h % 4 == 2) script.cancelOnError = true;
    script.volumeYesLeft = int(volumePaths.size()) * 4 + 2;

    AceArchiveRecord facts{};
    ACEReadArchiveData(archivePath.c_str(), &facts);

    AceExtractRecord record{};
    record.FileList = "";
    record.ExcludeList = "";
    record.OutputPathBuffer = outputPath;
    record.DestinationDir = destination.c_str();
    record.SubFolder = "";
    ACEList(archivePath.c_str(), &record);
    ACETest(archivePath.c_str(), &record);

    record.ExcludePaths = (h >> 4) % 5 == 0;
    record.OverwriteMode = int32_t((h >> 6) % 3);
    ACEExtract(archivePath.c_str(), &record);
    // A second extraction over the first finds every file existing.
    if ((h >> 12) % 4 == 0) ACEExtract(archivePath.c_str(), &record);

    RemoveTree(destination);
    for (const std::string& path : volumePaths) std::remove(path.c_str());
    volumePaths.clear();
    CheckNothingEscaped();
    return 0;
}
