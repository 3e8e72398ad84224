/*
 * Builds a run's state from its options and prints what became of each member. Member lines go to
 * standard output and errors to standard error, both after the progress line is cleared. Both
 * printing functions reach the run through CurrentSession.
 */
#include "Session.h"

#include <unistd.h>

#include <cstdio>

#include "Terminal.h"
#include "UnAceV2.h"

namespace {

Overwrite DefaultOverwrite(const CliOptions& options, bool canAsk) {
    if (options.overwrite) return *options.overwrite;
    // Nothing existing is replaced unless somebody said so.
    return canAsk ? Overwrite::Ask : Overwrite::Never;
}

}  // namespace

Session::Session(const CliOptions& given)
    : options(given),
      overwrite(DefaultOverwrite(given, CanAsk())),
      canAsk(CanAsk()),
      bar(!given.quiet && isatty(STDERR_FILENO) && given.command != Command::List &&
          given.command != Command::Info) {}

void ReportError(const std::string& text) {
    ClearStatusLine();
    // Errors can come before CurrentSession is set, as when the password file fails to load.
    if (CurrentSession != nullptr) CurrentSession->errorsReported = true;
    std::fprintf(stderr, "torvexa-cli: %s\n", text.c_str());
}

void FlushPendingMember() {
    Session* session = CurrentSession;
    if (session == nullptr || !session->member.active) return;
    PendingMember member = session->member;
    // Reset ahead of the early returns, so a failed or quiet member cannot be reported by a later
    // flush.
    session->member = PendingMember();
    if (member.failed || session->options.quiet) return;
    const bool extracting = session->options.command == Command::Extract;
    if (member.folder && !extracting) return;
    ClearStatusLine();
    if (member.folder || member.crcOk) {
        if (extracting) {
            // The path comes from ExtractBuffer, so this must run before the buffer is reused.
            std::printf("extracted: %s%s\n", Printable(ExtractBuffer).c_str(),
                        member.folder ? "/" : "");
        } else {
            std::printf("tested: %s\n", Printable(ShownName(member.name)).c_str());
        }
    } else {
        std::printf("skipped: %s\n", Printable(ShownName(member.name)).c_str());
    }
    std::fflush(stdout);
}
