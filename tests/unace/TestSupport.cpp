#include "TestSupport.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace unace_test {
namespace {

Recorder* g_current = nullptr;
char g_comment[8192];
char g_outputPath[ACE_OUTPUT_PATH_BUFFER_SIZE];
const std::string kEmpty;  // the destination of operations that write nothing

// The four callbacks differ only in the tag they add, which is how Handle learns which kind of
// callback was made.
int32_t OnInfo(AceCallbackRecord* r) {
    return g_current ? g_current->Handle(Callback::Info, r) : 0;
}
int32_t OnError(AceCallbackRecord* r) {
    return g_current ? g_current->Handle(Callback::Error, r) : 0;
}
int32_t OnRequest(AceCallbackRecord* r) {
    return g_current ? g_current->Handle(Callback::Request, r) : 0;
}
int32_t OnState(AceCallbackRecord* r) {
    return g_current ? g_current->Handle(Callback::State, r) : 0;
}

}  // namespace

// Handle reads the file record only for the types accepted here. For others, progress among them,
// Notice::file stays empty.
bool CarriesFile(Callback callback, int32_t type) {
    switch (callback) {
        case Callback::Error:
            return type == ACE_ERROR_FILE;
        case Callback::Request:
            return type == ACE_REQUEST_FILE;
        case Callback::State:
            return type == ACE_STATE_OPERATION || type == ACE_STATE_CRC;
        case Callback::Info:
            break;
    }
    return false;
}

// Used only when neither onNotice nor the script gave an answer.
int32_t DefaultAnswer(Callback callback, int32_t code) {
    if (callback == Callback::Request && code == ACE_REQUEST_NEXT_VOLUME) {
        return ACE_CALLBACK_RETURN_NO;  // 1: yes, go on with the next volume
    }
    return ACE_CALLBACK_RETURN_OK;
}

const char* CallbackName(Callback callback) {
    switch (callback) {
        case Callback::Info:
            return "info";
        case Callback::Error:
            return "error";
        case Callback::Request:
            return "request";
        case Callback::State:
            return "state";
    }
    return "?";
}

Recorder::Recorder() { g_current = this; }
Recorder::~Recorder() { g_current = nullptr; }

// Later calls add to the queue and do not replace it. With {1, 0} the first matching notice gets
// 1, the second 0, and later ones the default.
void Recorder::Script(Callback callback, int32_t code, std::vector<int32_t> answers) {
    auto& queue = script_[{callback, code}];
    queue.insert(queue.end(), answers.begin(), answers.end());
}

// Records the notice first, then looks for an answer in a fixed order: onNotice, the script, the
// default. The password is filled in before that, so it is in place whichever of them answers.
int32_t Recorder::Handle(Callback callback, AceCallbackRecord* record) {
    Notice n;
    n.callback = callback;
    n.type = record->Type;
    n.code = record->Code;
    n.operation = record->Operation;
    if (record->Archive && record->Archive->ArchiveName) n.archive = record->Archive->ArchiveName;
    if (CarriesFile(callback, record->Type) && record->File && record->File->FileName) {
        n.file = record->File->FileName;
    }
    if (callback == Callback::State && record->Type == ACE_STATE_PROGRESS && record->Progress) {
        // A copy, so this notice keeps its own figures whatever later happens to the library's
        // record.
        n.progress = *record->Progress;
    }
    // Stays -1 for other kinds of notice, which Trace relies on to leave the CRC out.
    if (callback == Callback::State && record->Type == ACE_STATE_CRC) n.crcOk = record->CrcOk;
    notices_.push_back(n);

    if (callback == Callback::Request && record->Code == ACE_REQUEST_PASSWORD) {
        // Points into this recorder's own string, so password must not be changed, nor the
        // recorder destroyed, while the library still uses it.
        record->Global->DecryptPassword = password.c_str();
    }
    if (onNotice) {
        const int32_t answer = onNotice(n);
        // An answer given here leaves the script queue untouched, so the scripted answer waits for
        // the next matching notice.
        if (answer != -1) return answer;
    }
    auto it = script_.find({callback, record->Code});
    if (it != script_.end() && !it->second.empty()) {
        const int32_t answer = it->second.front();
        it->second.pop_front();
        return answer;
    }
    return DefaultAnswer(callback, record->Code);
}

// Returns copies in order of arrival, so back() is the latest. It matches on code and not on type.
std::vector<Notice> Recorder::Of(Callback callback, int32_t code) const {
    std::vector<Notice> out;
    for (const auto& n : notices_) {
        if (n.callback == callback && n.code == code) out.push_back(n);
    }
    return out;
}

std::vector<std::string> Recorder::OperatedNames() const {
    std::vector<std::string> names;
    for (const auto& n : Of(Callback::State, ACE_STATE_CODE_OPERATION)) names.push_back(n.file);
    return names;
}

std::string Recorder::Trace() const {
    std::ostringstream out;
    for (const auto& n : notices_) {
        out << CallbackName(n.callback) << " kind " << n.type << " code " << n.code;
        if (!n.file.empty()) out << " file '" << n.file << "'";
        if (n.crcOk >= 0) out << " crc " << n.crcOk;
        if (n.code == ACE_STATE_CODE_PROGRESS) {
            out << " " << n.progress.ProcessedBytes << "/" << n.progress.TotalBytes << " "
                << n.progress.SecondProcessedBytes << "/" << n.progress.SecondTotalBytes;
        }
        out << "\n";
    }
    return out.str();
}

void InitLibraryWith(AceCallbackProc info, AceCallbackProc error, AceCallbackProc request,
                     AceCallbackProc state) {
    AceInitRecord init;
    std::memset(&init, 0, sizeof init);
    init.ReadBufferSize = 131071;
    init.WriteBufferSize = 196607;
    init.CommentBuffer = g_comment;
    init.CommentBufferSize = sizeof g_comment - 1;
    char tempDir[256] = "/tmp/";
    init.TempDir = tempDir;
    init.InfoCallback = info;
    init.ErrorCallback = error;
    init.RequestCallback = request;
    init.StateCallback = state;
    if (ACEInitDll(&init) != 0) throw std::runtime_error("ACEInitDll failed");
}

void InitLibrary() { InitLibraryWith(OnInfo, OnError, OnRequest, OnState); }

const char* CommentText() { return g_comment; }

LocaleVariables::LocaleVariables(const std::string& lcAll) {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(variable);
        // nullopt marks a variable that was not set, as distinct from one set to an empty string,
        // so the destructor can restore either state.
        saved_[variable] = value ? std::optional<std::string>(value) : std::nullopt;
        unsetenv(variable);
    }
    // Has to follow the loop, which would otherwise save and then remove the new value.
    if (!lcAll.empty()) Set("LC_ALL", lcAll);
}

LocaleVariables::~LocaleVariables() {
    for (const auto& [variable, value] : saved_) {
        if (value) {
            setenv(variable.c_str(), value->c_str(), 1);
        } else {
            unsetenv(variable.c_str());
        }
    }
}

// Only the three variables saved by the constructor are restored; one set here under another name
// would outlast the object.
void LocaleVariables::Set(const char* variable, const std::string& value) {
    setenv(variable, value.c_str(), 1);
}

AceExtractRecord MakeRecord(const std::string& destination, const ExtractOptions& options) {
    AceExtractRecord record;
    std::memset(&record, 0, sizeof record);
    record.FileList = options.fileList.c_str();
    record.OutputPathBuffer = g_outputPath;
    record.ExcludeList = options.excludeList.c_str();
    record.ExcludePaths = options.excludePaths ? 1 : 0;
    record.DestinationDir = destination.c_str();
    record.OverwriteMode = options.overwriteMode;
    record.SubFolder = options.subFolder.c_str();
    return record;
}

int32_t Extract(const std::string& archive, const std::string& destination,
                const ExtractOptions& options) {
    // The record borrows its text pointers from destination and options, which stay alive until
    // ACEExtract returns.
    AceExtractRecord record = MakeRecord(destination, options);
    return ACEExtract(archive.c_str(), &record);
}

int32_t TestArchive(const std::string& archive) {
    const ExtractOptions options;
    AceExtractRecord record = MakeRecord(kEmpty, options);
    return ACETest(archive.c_str(), &record);
}

int32_t ListArchive(const std::string& archive) {
    const ExtractOptions options;
    AceExtractRecord record = MakeRecord(kEmpty, options);
    return ACEList(archive.c_str(), &record);
}

std::string LastOutputPath() { return g_outputPath; }

// Throws if root does not exist, so callers first assert that the extraction succeeded.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string rel = std::filesystem::relative(it->path(), root).string();
        // Checked first because is_directory follows links: a link to a folder would be listed as
        // a folder, and one to a file would be read.
        if (it->is_symlink()) {
            tree[rel + "@"] = "";
        } else if (it->is_directory()) {
            tree[rel + "/"] = "";
        } else {
            tree[rel] = ReadFile(it->path().string());
        }
    }
    return tree;
}

// The first pass finds extra and differing paths, the second only missing ones, so a path is
// reported once. Equal sizes in a "different" line mean that only the contents differ.
std::string TreeDiff(const std::map<std::string, std::string>& actual,
                     const std::map<std::string, std::string>& expected) {
    std::string diff;
    for (const auto& [path, contents] : actual) {
        auto it = expected.find(path);
        if (it == expected.end()) {
            diff += "unexpected " + path + "\n";
        } else if (it->second != contents) {
            diff += "different " + path + " (" + std::to_string(contents.size()) +
                    " bytes, expected " + std::to_string(it->second.size()) + ")\n";
        }
    }
    for (const auto& [path, contents] : expected) {
        if (!actual.count(path)) diff += "missing " + path + "\n";
    }
    return diff;
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes with any standard
// library.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// Only the exit status comes back: what body changes in memory, such as notices in a Recorder,
// stays in the child.
bool InChild(const std::function<bool()>& body, const ChildOptions& options) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (options.killAfterSeconds > 0) alarm(options.killAfterSeconds);
        // The group goes first, because after setuid the process would no longer be allowed to
        // change it. If either call fails, the child exits with 3 and the result is false.
        if (options.dropPrivileges && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        // _exit runs no destructors, so the child does not delete temporary folders that the
        // parent still uses.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, such as the one from alarm, did not exit normally and counts as
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

acewriter::WrittenArchive MakeArchive(const std::string& path,
                                      const std::vector<acewriter::Member>& members,
                                      const acewriter::ArchiveOptions& options) {
    return acewriter::WriteArchive(path, members, options);
}

}  // namespace unace_test
