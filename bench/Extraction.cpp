/*
 * Drives the library's extract and test calls on whole archives, runs shell commands and loads the
 * cores with a spinning child process. InitLibrary comes first, as it installs the callbacks.
 * Extract and Test hand back the library's code for the caller to check, while InitLibrary and Run
 * throw on failure.
 */
#include "Extraction.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "EntryPoints.h"

namespace bench {
namespace {

int32_t Answer0(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }

int32_t AnswerRequest(AceCallbackRecord* record) {
    if (record->Code == ACE_REQUEST_PASSWORD) record->Global->DecryptPassword = kPassword;
    return ACE_CALLBACK_RETURN_OK;
}

[[noreturn]] void Spin() {
    // volatile makes each write a side effect, so the compiler cannot drop the endless loop.
    volatile uint64_t n = 0;
    for (;;) n = n + 1;
}

}  // namespace

void InitLibrary() {
    static char comment[8192], temp[] = "/tmp/";
    AceInitRecord init{};
    init.CommentBuffer = comment;
    init.CommentBufferSize = sizeof comment - 1;
    init.TempDir = temp;
    init.InfoCallback = init.ErrorCallback = init.StateCallback = Answer0;
    init.RequestCallback = AnswerRequest;
    if (ACEInitDll(&init) != 0) throw std::runtime_error("ACEInitDll failed");
}

int32_t Extract(const std::string& archive, const std::string& destination) {
    static char outputPath[ACE_OUTPUT_PATH_BUFFER_SIZE];
    AceExtractRecord record{};
    record.FileList = "";
    record.ExcludeList = "";
    record.OutputPathBuffer = outputPath;
    record.DestinationDir = destination.c_str();
    record.SubFolder = "";
    record.OverwriteMode = ACE_OVERWRITE_ALWAYS;
    return ACEExtract(archive.c_str(), &record);
}

int32_t Test(const std::string& archive) {
    AceExtractRecord record{};
    record.FileList = "";
    record.ExcludeList = "";
    return ACETest(archive.c_str(), &record);
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

BusyCores::BusyCores() : child_(fork()) {
    // Throwing here keeps the destructor from running, where kill with -1 would signal every
    // process it may.
    if (child_ < 0) throw std::runtime_error("cannot fork the busy child");
    if (child_ > 0) return;
    std::vector<std::thread> threads;
    // The child's first thread spins too, so 8 cores need 7 more; it never returns from this
    // constructor.
    for (unsigned i = 1; i < std::thread::hardware_concurrency(); ++i) threads.emplace_back(Spin);
    Spin();
}

BusyCores::~BusyCores() {
    kill(child_, SIGKILL);
    // Reaping adds the child's CPU time to RUSAGE_CHILDREN, which CpuSeconds reads, so destroy the
    // object outside timed work.
    waitpid(child_, nullptr, 0);
}

}  // namespace bench
