#include "Run.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "AceResults.h"
#include "Messages.h"
#include "Preflight.h"
#include "Session.h"
#include "StdoutExtraction.h"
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

// Names one per line, as the library takes them. A folder's name takes what
// is in it too, as with tar: the folder named whole ("docs") or by its last
// component ("deeper" for docs/deeper), with or without a separator at its
// end.
std::string Patterns(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        const size_t end = name.find_last_not_of("/\\");
        if (end == std::string::npos) {
            text += name + "\n";
            continue;
        }
        const std::string folder = name.substr(0, end + 1);
        text += folder + "\n" + folder + "/*\n*/" + folder + "/*\n";
    }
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

// The entry point of the command with the record the options make.
int32_t CallLibrary(Session& session, Command command) {
    const CliOptions& options = session.options;
    const std::string fileList = Patterns(options.names);
    const std::string excludeList = Patterns(options.excludes);
    AceExtractRecord record;
    std::memset(&record, 0, sizeof record);
    record.FileList = fileList.c_str();
    record.OutputPathBuffer = ExtractBuffer;
    record.ExcludeList = excludeList.c_str();
    record.ExcludePaths = options.flat ? 1 : 0;
    record.DestinationDir = session.destination.c_str();
    record.OverwriteMode = OverwriteModeOf(session.overwrite);
    record.SubFolder = options.into.c_str();
    ExtractBuffer[0] = '\0';

    const char* archive = session.archive.c_str();
    switch (command) {
        case Command::List:
            return ACEList(archive, &record);
        case Command::Test:
            return ACETest(archive, &record);
        case Command::Extract:
        case Command::Info:
            break;
    }
    return ACEExtract(archive, &record);
}

// After a run that ended early: how many of the files it would have taken
// up it did not reach, counted by listing the archive quietly.
int FilesLeft(Session& session) {
    session.probing = true;
    session.probedFiles = 0;
    CallLibrary(session, Command::List);
    session.probing = false;
    return session.probedFiles - session.announcedFiles;
}

// list, test and extract.
int32_t Operate(Session& session) {
    const CliOptions& options = session.options;
    std::unique_ptr<StdoutExtraction> toStdout;
    if (options.toStdout) {
        toStdout = std::make_unique<StdoutExtraction>();
        std::string error;
        if (!toStdout->Begin(&error)) {
            ReportError(error);
            return ACE_RESULT_BAD_ARGUMENT;
        }
        session.destination = toStdout->Destination();
        session.toStdout = toStdout.get();
    } else {
        session.destination = DestinationFromHere(options.destination);
        if (session.destination.empty()) {
            ReportError("cannot tell the current folder, where the files would go");
            return ACE_RESULT_BAD_ARGUMENT;
        }
        if (options.command == Command::Extract &&
            !DestinationCanBeWritten(session.destination +
                                     (options.into.empty() ? "" : "/" + options.into))) {
            return kExitDestination;
        }
    }
    if (const int32_t first = StartFromTheFirstVolume(session); first != ACE_RESULT_OK) {
        return first;
    }
    session.deferMessages = options.command == Command::List;
    int32_t result = CallLibrary(session, options.command);
    if (toStdout) {
        if (result != ACE_RESULT_CANCELLED && !InterruptRequested) {
            if (const int error = toStdout->CopyOut(); error != 0) session.outputError = error;
        }
        session.toStdout = nullptr;
    }
    // Damage that ends a run early (in solid data, say) or a failure that
    // would hold for every member leaves the members after it unread: say
    // how many.
    if (options.command != Command::List && result != ACE_RESULT_OK &&
        result != ACE_RESULT_CANCELLED && session.announced > 0 && !StopRequested()) {
        if (const int left = FilesLeft(session); left > 0) {
            session.filesLeft = left;
            ReportError(
                "stopped early: " + std::to_string(left) +
                (left == 1 ? " more file was" : " more files were") +
                (options.command == Command::Test ? " left untested" : " left unextracted"));
        }
    }
    return result;
}

int Info(Session& session) {
    AceArchiveRecord archive;
    std::memset(&archive, 0, sizeof archive);
    InitTextBuffer[0] = '\0';
    const int32_t result = ACEReadArchiveData(session.archive.c_str(), &archive);
    if (result != ACE_RESULT_OK) return result;
    archive.ArchiveName = session.archive.c_str();
    const std::string comment(InitTextBuffer, strnlen(InitTextBuffer, kInitTextBufferSize));
    if (session.options.json) {
        PrintInfoJson(archive, comment);
    } else {
        PrintInfo(archive, comment);
    }
    return ACE_RESULT_OK;
}

// A listing is printed once the library is done: whole, or as much of it as
// damage left readable.
void PrintListing(const Session& session, int32_t result) {
    const bool whole = result == ACE_RESULT_OK;
    if (!whole && (session.listed.empty() || result == ACE_RESULT_CANCELLED)) return;
    if (session.options.json) {
        PrintListJson(session.archive, session.listed, whole);
    } else {
        PrintTable(session.listed);
    }
}

int Finish(Session& session, int32_t result) {
    // A member the run stopped at was neither done nor skipped.
    const PendingMember& last = session.member;
    if (result == ACE_RESULT_CANCELLED && !last.crcOk && !last.folder) session.member = {};
    FlushPendingMember();
    session.bar.Finish();
    const CliOptions& options = session.options;
    if (options.command == Command::Test && options.json)
        PrintTestJson(session.archive, session.outcomes, session.filesLeft, result);
    if (options.command == Command::List) {
        PrintListing(session, result);
        OutputStillOpen();
        ReportDeferred();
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
    } else if ((result == ACE_RESULT_MEMBER_FAILED && options.command != Command::List) ||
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

// -O writes bytes that are not text; on a terminal they would garble it.
bool StdoutMayTakeData(const CliOptions& options) {
    if (!options.toStdout || options.force || !isatty(STDOUT_FILENO)) return true;
    std::fprintf(stderr,
                 "torvexa-cli: standard output is a terminal: -O would print the members' "
                 "bytes there; redirect it, or add --force\n");
    return false;
}

}  // namespace

int RunCommand(const CliOptions& options) {
    if (!StdoutMayTakeData(options)) return kExitUsage;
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
    if (!ArchiveCanBeOpened(options.archive)) {
        status = ACE_RESULT_OPEN_FAILED;
    } else if (options.command == Command::Info) {
        status = Info(session);
        if (status != ACE_RESULT_OK || !OutputStillOpen()) status = Finish(session, status);
    } else {
        status = Operate(session);
        // Refused before the library ran: nothing more to say.
        if (status != kExitDestination) status = Finish(session, status);
    }
    CurrentSession = nullptr;
    FreeAceLibrary();
    WipePasswords();
    std::fflush(stdout);
    return status;
}
