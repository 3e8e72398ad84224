#include "Session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Terminal.h"
#include "UnAceV2.h"

namespace {

// Unless told, the library asks: at a terminal the person answers, and
// otherwise the file is kept and counted, which the exit status tells.
Overwrite DefaultOverwrite(const CliOptions& options) {
    return options.overwrite.value_or(Overwrite::Ask);
}

}  // namespace

Session::Session(const CliOptions& given)
    : options(given),
      overwrite(DefaultOverwrite(given)),
      canAsk(CanAsk()),
      bar(!given.quiet && isatty(STDERR_FILENO) && given.command != Command::List &&
          given.command != Command::Info) {}

void ReportError(const std::string& text) {
    ClearStatusLine();
    if (CurrentSession != nullptr) CurrentSession->errorsReported = true;
    std::fprintf(stderr, "torvexa-cli: %s\n", text.c_str());
}

void FlushPendingMember() {
    Session* session = CurrentSession;
    if (session == nullptr || !session->member.active) return;
    PendingMember member = session->member;
    session->member = PendingMember();
    if (member.failed || session->options.quiet) return;
    const bool extracting = session->options.command == Command::Extract;
    if (member.folder && !extracting) return;
    ClearStatusLine();
    if (member.folder || member.crcOk) {
        if (extracting) {
            std::printf("extracted: %s%s\n", Printable(ExtractBuffer).c_str(),
                        member.folder ? "/" : "");
        } else {
            std::printf("tested: %s\n", Printable(ShownName(member.name)).c_str());
        }
    } else {
        std::printf("skipped: %s\n", Printable(ShownName(member.name)).c_str());
    }
    OutputStillOpen();
}

bool OutputStillOpen() {
    Session* session = CurrentSession;
    if (session != nullptr && session->outputError != 0) return false;
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    if (session != nullptr) session->outputError = errno != 0 ? errno : EIO;
    return false;
}

bool StopRequested() {
    return InterruptRequested || (CurrentSession != nullptr && CurrentSession->outputError != 0);
}
