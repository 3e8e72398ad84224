#include "Run.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "AceResults.h"
#include "Messages.h"
#include "Session.h"
#include "UnAceV2.h"

namespace {

void OnInterrupt(int) { InterruptRequested = 1; }

// The first interrupt ends the operation at the library's next notice, so
// that no half-written file stays; a second one ends the program at once.
// Reads are not restarted, so a question being asked ends too.
void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that went away (`| head`) shows as a failed write, which
    // ends the run cleanly instead of killing it with a file half-written.
    signal(SIGPIPE, SIG_IGN);
}

std::string Lines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += item + "\n";
    return text;
}

int32_t OverwriteModeOf(Overwrite overwrite) {
    switch (overwrite) {
        case Overwrite::Always:
            return ACE_OVERWRITE_ALWAYS;
        case Overwrite::Never:
            return ACE_OVERWRITE_NEVER;
        case Overwrite::Ask:
            break;
    }
    return ACE_OVERWRITE_ASK;
}

// The library takes a relative destination from the archive's folder, as a
// desktop tool does; on the command line it is taken from the current
// folder, the empty one included. Empty when that folder cannot be told.
std::string DestinationFromHere(const std::string& named) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return {};
    return (here / named).string();
}

// list, test and extract: one call of the entry point with the record the
// options make.
int32_t Operate(Session& session) {
    const CliOptions& options = session.options;
    const std::string destination = DestinationFromHere(options.destination);
    if (destination.empty()) {
        ReportError("cannot tell the current folder, where the files would go");
        return ACE_RESULT_BAD_ARGUMENT;
    }
    const std::string fileList = Lines(options.names);
    const std::string excludeList = Lines(options.excludes);
    AceExtractRecord record;
    std::memset(&record, 0, sizeof record);
    record.FileList = fileList.c_str();
    record.OutputPathBuffer = ExtractBuffer;
    record.ExcludeList = excludeList.c_str();
    record.ExcludePaths = options.flat ? 1 : 0;
    record.DestinationDir = destination.c_str();
    record.OverwriteMode = OverwriteModeOf(session.overwrite);
    record.SubFolder = options.into.c_str();
    ExtractBuffer[0] = '\0';

    switch (options.command) {
        case Command::List:
            return ACEList(options.archive.c_str(), &record);
        case Command::Test:
            return ACETest(options.archive.c_str(), &record);
        case Command::Extract:
        case Command::Info:
            break;
    }
    return ACEExtract(options.archive.c_str(), &record);
}

int Info(const CliOptions& options) {
    AceArchiveRecord archive;
    std::memset(&archive, 0, sizeof archive);
    InitTextBuffer[0] = '\0';
    const int32_t result = ACEReadArchiveData(options.archive.c_str(), &archive);
    if (result != ACE_RESULT_OK) return result;
    archive.ArchiveName = options.archive.c_str();
    const std::string comment(InitTextBuffer, strnlen(InitTextBuffer, kInitTextBufferSize));
    if (options.json) {
        PrintInfoJson(archive, comment);
    } else {
        PrintInfo(archive, comment);
    }
    return ACE_RESULT_OK;
}

int Finish(Session& session, int32_t result) {
    // A member the run stopped at was neither done nor skipped.
    const PendingMember& last = session.member;
    if (result == ACE_RESULT_CANCELLED && !last.crcOk && !last.folder) session.member = {};
    FlushPendingMember();
    session.bar.Finish();
    const CliOptions& options = session.options;
    if (options.command == Command::Test && options.json)
        PrintTestJson(options.archive, session.outcomes, result);
    if (options.command == Command::List && result == ACE_RESULT_OK) {
        if (options.json) {
            PrintListJson(options.archive, session.listed);
        } else {
            PrintTable(session.listed);
        }
    }
    if (result == ACE_RESULT_OK && !options.names.empty() && session.announced == 0) {
        ReportError("no member of " + options.archive + " matches the names given");
        return kExitNoMatch;
    }
    if (!OutputStillOpen()) {
        ReportError(std::string("stopped: cannot write standard output: ") +
                    std::strerror(session.outputError));
        return ACE_RESULT_CANCELLED;
    }
    if (result == ACE_RESULT_CANCELLED && InterruptRequested) {
        ReportError("interrupted");
    } else if (result == ACE_RESULT_MEMBER_FAILED ||
               (result != ACE_RESULT_OK && !session.errorsReported)) {
        ReportError(ResultText(result));
    }
    if (session.keptExisting > 0 && result != ACE_RESULT_CANCELLED) {
        ReportError(std::to_string(session.keptExisting) +
                    (session.keptExisting == 1 ? " member was" : " members were") +
                    " not extracted: a file of that name exists (--overwrite always replaces, "
                    "--overwrite never keeps without this status)");
        if (result == ACE_RESULT_OK) return kExitKept;
    }
    return result;
}

}  // namespace

int RunCommand(const CliOptions& options) {
    if (!LoadAceLibrary(std::string())) {
        std::fprintf(stderr, "torvexa-cli: cannot load the library UnAceV2.Dll\n");
        return kExitNoLibrary;
    }
    if (const int32_t init = InitAceLibrary(); init != 0) {
        std::fprintf(stderr, "torvexa-cli: the library UnAceV2.Dll failed to start (%d)\n", init);
        FreeAceLibrary();
        return kExitNoLibrary;
    }
    Session session(options);
    std::string error;
    if (!session.passwords.Load(options.passwordFile, &error)) {
        ReportError(error);
        FreeAceLibrary();
        return kExitUsage;
    }
    CurrentSession = &session;
    CatchInterrupts();

    int status;
    if (options.command == Command::Info) {
        status = Info(options);
        if (status != ACE_RESULT_OK || !OutputStillOpen()) status = Finish(session, status);
    } else {
        status = Finish(session, Operate(session));
    }
    CurrentSession = nullptr;
    FreeAceLibrary();
    WipePasswords();
    std::fflush(stdout);
    return status;
}
