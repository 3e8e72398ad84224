#include "Session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "MemberPaths.h"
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
          given.command != Command::Info),
      archive(given.archive) {}

void ReportError(const std::string& text) {
    if (CurrentSession != nullptr && !CurrentSession->probing)
        CurrentSession->errorsReported = true;
    ReportNote(text);
}

void ReportNote(const std::string& text) {
    Session* session = CurrentSession;
    if (session != nullptr && session->probing) return;
    if (session != nullptr && session->deferMessages) {
        session->deferred.push_back(text);
        return;
    }
    ClearStatusLine();
    std::fprintf(stderr, "torvexa-cli: %s\n", text.c_str());
    if (session != nullptr) session->bar.Redraw();
}

void ReportDeferred() {
    Session* session = CurrentSession;
    if (session == nullptr) return;
    session->deferMessages = false;
    for (const std::string& text : session->deferred) ReportNote(text);
    session->deferred.clear();
}

namespace {

// What a member that test took up came to. A member that was neither
// checked nor declined, after damage, is one of a solid run that cannot be
// decoded past a lost member.
TestOutcome::Kind OutcomeOf(const PendingMember& member, bool damageSeen) {
    if (member.checkFailed) return TestOutcome::Damaged;
    if (member.failed) return TestOutcome::Failed;
    if (member.crcOk) return TestOutcome::Tested;
    if (damageSeen && !member.declined) return TestOutcome::Lost;
    return TestOutcome::Skipped;
}

void Record(Session& session, TestOutcome outcome) {
    session.outcomes.push_back(outcome);
    if (session.options.quiet || session.options.json) return;
    ClearStatusLine();
    if (outcome.kind == TestOutcome::LostPlace) {
        const std::string where = outcome.name.empty()
                                      ? "at the start of the archive"
                                      : "after " + Printable(ShownName(outcome.name));
        std::printf("lost: whatever members stood %s (damaged archive)\n", where.c_str());
    } else {
        std::printf("%s: %s\n", TestStatusText(outcome.kind),
                    Printable(ShownName(outcome.name)).c_str());
    }
    if (OutputStillOpen()) session.bar.Redraw();
}

}  // namespace

void NoteDamagedPlace(const std::string& archive) {
    Session* session = CurrentSession;
    if (session == nullptr) return;
    FlushPendingMember();
    session->damageSeen = true;
    const std::string& before = session->lastAnnounced;
    ReportError(
        archive + ": the archive is damaged " +
        (before.empty() ? std::string("at its start") : "after " + Printable(ShownName(before))) +
        "; the members there are lost");
    if (session->options.command == Command::Test)
        Record(*session, {TestOutcome::LostPlace, before});
}

void FlushPendingMember() {
    Session* session = CurrentSession;
    if (session == nullptr || !session->member.active) return;
    PendingMember member = session->member;
    session->member = PendingMember();
    if (session->options.command == Command::Test && !member.folder) {
        Record(*session, {OutcomeOf(member, session->damageSeen), member.name});
        return;
    }
    if (member.failed || session->options.quiet || session->options.toStdout) return;
    const bool extracting = session->options.command == Command::Extract;
    if (member.folder && !extracting) return;
    ClearStatusLine();
    if (member.folder || member.crcOk) {
        if (extracting) {
            std::printf(
                "extracted: %s%s\n",
                Printable(MemberPath(session->destination, session->options, member.name)).c_str(),
                member.folder ? "/" : "");
        } else {
            std::printf("tested: %s\n", Printable(ShownName(member.name)).c_str());
        }
    } else {
        std::printf("skipped: %s\n", Printable(ShownName(member.name)).c_str());
    }
    if (OutputStillOpen()) session->bar.Redraw();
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
