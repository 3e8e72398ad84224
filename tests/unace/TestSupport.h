// Shared pieces of the library's tests: callbacks that record every notice
// and answer from a script, and running the entry points.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AceRecords.h"
#include "AceResults.h"
#include "AceWriter.h"
#include "EntryPoints.h"
#include "TestFiles.h"
#include "TestMembers.h"
#include "WriteSeam.h"

namespace unace_test {

using test_support::Bytes;
using test_support::FileMember;
using test_support::FolderMember;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::Text;

enum class Callback { Info, Error, Request, State };

struct Notice {
    Callback callback = Callback::Info;
    int32_t type = 0;
    int32_t code = 0;
    int32_t operation = 0;
    std::string file;     // the file record's name, when the kind carries one
    std::string archive;  // the archive record's name
    int32_t crcOk = -1;
    AceProgressRecord progress{};
};

// Whether a notice of this callback and type points to a file record.
bool CarriesFile(Callback callback, int32_t type);
// The answer to an unscripted notice: yes to the next volume, 0 to the rest.
int32_t DefaultAnswer(Callback callback, int32_t code);
const char* CallbackName(Callback callback);

// Records every notice of the library while it lives (one at a time).
// Unscripted answers: errors and state notices 0, next volume 1 (yes),
// overwrite 0 (yes), password 0 (yes, with password).
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Answers for the next notices of this callback and code, in order.
    void Script(Callback callback, int32_t code, std::vector<int32_t> answers);
    // Called for every notice after it is recorded; its answer is used when
    // it returns a value other than -1.
    std::function<int32_t(const Notice&)> onNotice;
    // Written to the global record's password field on request 835.
    std::string password;

    const std::vector<Notice>& All() const { return notices_; }
    std::vector<Notice> Of(Callback callback, int32_t code) const;
    int Count(Callback callback, int32_t code) const { return int(Of(callback, code).size()); }
    // Names of the members that got an operation notice.
    std::vector<std::string> OperatedNames() const;
    // A readable trace for failure messages.
    std::string Trace() const;

    int32_t Handle(Callback callback, AceCallbackRecord* record);

private:
    std::vector<Notice> notices_;
    std::map<std::pair<Callback, int32_t>, std::deque<int32_t>> script_;
};

// Hands the recording callbacks to the library (ACEInitDll) with a comment
// buffer of the program's size.
void InitLibrary();
// The same with other callbacks.
void InitLibraryWith(AceCallbackProc info, AceCallbackProc error, AceCallbackProc request,
                     AceCallbackProc state);
const char* CommentText();

// Every output write goes through function while this lives.
class WritesThrough {
public:
    explicit WritesThrough(unace::WriteFunction function) {
        unace::SetWriteFunctionForTesting(function);
    }
    ~WritesThrough() { unace::SetWriteFunctionForTesting(nullptr); }
    WritesThrough(const WritesThrough&) = delete;
    WritesThrough& operator=(const WritesThrough&) = delete;
};

// The locale variables the library reads for the code page of names, set
// for a test's lifetime: LC_ALL to the given name ("" leaves all three
// unset), LC_CTYPE and LANG unset. The locale need not be installed.
class LocaleVariables {
public:
    explicit LocaleVariables(const std::string& lcAll);
    ~LocaleVariables();
    LocaleVariables(const LocaleVariables&) = delete;
    LocaleVariables& operator=(const LocaleVariables&) = delete;
    void Set(const char* variable, const std::string& value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

struct ExtractOptions {
    int32_t overwriteMode = ACE_OVERWRITE_ASK;
    std::string fileList;
    std::string excludeList;
    std::string subFolder;
    bool excludePaths = false;
};

// The extract record of options, with destination (which must outlive it) and
// the shared output path buffer.
AceExtractRecord MakeRecord(const std::string& destination, const ExtractOptions& options);

int32_t Extract(const std::string& archive, const std::string& destination,
                const ExtractOptions& options = {});
int32_t TestArchive(const std::string& archive);
int32_t ListArchive(const std::string& archive);
// The path of the file last written, as the library left it.
std::string LastOutputPath();

// Every regular file beneath root, by relative path, with its contents;
// folders appear with a trailing '/' and no contents.
std::map<std::string, std::string> Tree(const std::string& root);

// "" when the trees are equal, else the paths that differ (contents are
// not printed: they can be large).
std::string TreeDiff(const std::map<std::string, std::string>& actual,
                     const std::map<std::string, std::string>& expected);

void WriteFile(const std::string& path, const std::string& contents);
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);

struct ChildOptions {
    // Without root's power to write anywhere, when the tests run as root.
    bool dropPrivileges = false;
    // A child still running after this many seconds is killed (0: never), so
    // that an operation that blocks fails the test instead of hanging it.
    unsigned killAfterSeconds = 0;
};

// Runs body in a child process; true when it returned true.
bool InChild(const std::function<bool()>& body, const ChildOptions& options = {});

// Writes the archive with the writer tool; returns the first volume's path.
acewriter::WrittenArchive MakeArchive(const std::string& path,
                                      const std::vector<acewriter::Member>& members,
                                      const acewriter::ArchiveOptions& options = {});

}  // namespace unace_test
