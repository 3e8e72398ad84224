// The four routines the library calls, answered for a terminal or a script:
// questions go to the terminal when there is one; without one nothing is
// asked and a question that cannot be settled ends the run.
#include "Callbacks.h"

#include <cstdio>

#include "AceFormat.h"
#include "MemberPaths.h"
#include "Messages.h"
#include "Session.h"
#include "StdoutExtraction.h"
#include "Terminal.h"

// The callbacks receive only a record, so they find their run through this pointer. While it is
// null, the error, request and state callbacks answer CANCEL.
Session* CurrentSession = nullptr;
// The type is one that a signal handler may write. The flag is polled, so a run stops at the next
// state notice or failed password lookup, not at once.
volatile std::sig_atomic_t InterruptRequested = 0;

namespace {

// Empty when the record names no file, so callers can build messages without testing for null.
std::string NameOf(const AceCallbackRecord* record) {
    if (record->File == nullptr || record->File->FileName == nullptr) return std::string();
    return record->File->FileName;
}

std::string ArchiveOf(const AceCallbackRecord* record) {
    if (record->Archive == nullptr || record->Archive->ArchiveName == nullptr) return std::string();
    return record->Archive->ArchiveName;
}

bool IsFolder(const AceCallbackRecord& record) {
    return (record.File->Attributes & unace::kAttrDirectory) != 0;
}

// A record without a file counts as not encrypted.
bool Encrypted(const AceCallbackRecord* record) {
    return record->File != nullptr && (record->File->Flags & ACE_FILE_ENCRYPTED) != 0;
}

// Ends the run because a question would be needed and nobody can answer.
int32_t StopUnasked(const std::string& text) {
    ReportError(text);
    return ACE_CALLBACK_RETURN_CANCEL;
}

int32_t AnswerOverwrite(Session& session, AceCallbackRecord* record) {
    if (session.toStdout != nullptr) {
        // Two members of one name: the first is copied out before the second
        // takes its place.
        session.toStdout->MoveAside(
            MemberPath(session.destination, session.options, NameOf(record)));
        return ACE_CALLBACK_RETURN_OK;
    }
    const std::string name = Printable(ShownName(NameOf(record)));
    if (session.overwriteAll) return ACE_CALLBACK_RETURN_OK;
    if (session.overwriteNone) return ACE_CALLBACK_RETURN_NO;
    if (!session.canAsk) {
        if (!session.options.overwrite) {
            ++session.keptExisting;
            return ACE_CALLBACK_RETURN_NO;
        }
        return StopUnasked(name +
                           " exists, and without a terminal nothing is asked: "
                           "use --overwrite always or --overwrite never");
    }
    const std::optional<char> answer = AskChoice(
        "Overwrite " + name + "? [y]es, [n]o, [A]ll, [N]one, [q]uit (default n): ", "ynANq", 'n');
    switch (answer.value_or('q')) {
        case 'y':
            return ACE_CALLBACK_RETURN_OK;
        case 'A':
            session.overwriteAll = true;
            return ACE_CALLBACK_RETURN_OK;
        case 'N':
            session.overwriteNone = true;
            return ACE_CALLBACK_RETURN_NO;
        case 'n':
            return ACE_CALLBACK_RETURN_NO;
    }
    return ACE_CALLBACK_RETURN_CANCEL;
}

int32_t AnswerPassword(Session& session, AceCallbackRecord* record) {
    const std::string name = Printable(ShownName(NameOf(record)));
    std::string unavailable;
    const char* password = session.passwords.For(name, &unavailable);
    if (password == nullptr) {
        if (StopRequested()) return ACE_CALLBACK_RETURN_CANCEL;
        if (!session.canAsk) return StopUnasked(unavailable);
        ReportError(unavailable + ": skipped");
        session.member.declined = true;
        return ACE_CALLBACK_RETURN_NO;
    }
    if (record->Global != nullptr) record->Global->DecryptPassword = password;
    return ACE_CALLBACK_RETURN_OK;
}

// A volume that cannot be opened while the series goes on: on a terminal
// the person may bring it; otherwise the run ends.
int32_t AnswerMissingVolume(Session& session, AceCallbackRecord* record) {
    const std::string name = Printable(ArchiveOf(record));
    if (!session.canAsk) return StopUnasked("the next volume " + name + " is missing");
    const std::optional<char> answer = AskChoice(
        "The next volume " + name + " is missing. Put it in place and press Enter, or q to stop: ",
        "q", 'r');
    // The default 'r' stands for plain Enter and gives OK; 'q' or no answer gives CANCEL.
    return answer.value_or('q') == 'q' ? ACE_CALLBACK_RETURN_CANCEL : ACE_CALLBACK_RETURN_OK;
}

}  // namespace

int32_t InfoCallback(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }

int32_t ErrorCallback(AceCallbackRecord* record) {
    Session* session = CurrentSession;
    if (record == nullptr || session == nullptr) return ACE_CALLBACK_RETURN_CANCEL;
    // A quiet count goes past damage as the library does, and ends where a
    // volume is missing.
    if (session->probing) {
        return record->Type == ACE_ERROR_ARCHIVE && record->Code == ACE_ERROR_OPEN_ARCHIVE
                   ? ACE_CALLBACK_RETURN_CANCEL
                   : ACE_CALLBACK_RETURN_OK;
    }
    if (record->Type == ACE_ERROR_ARCHIVE && record->Code == ACE_ERROR_OPEN_ARCHIVE &&
        session->volumeRequested) {
        session->volumeRequested = false;
        return AnswerMissingVolume(*session, record);
    }
    switch (record->Type) {
        case ACE_ERROR_GENERAL:
            ReportError(GeneralErrorText(record->Code));
            return ACE_CALLBACK_RETURN_OK;
        case ACE_ERROR_ARCHIVE:
            if (record->Code == ACE_ERROR_BROKEN_ARCHIVE) {
                // The first one after a damaged member is its own, which was
                // named already; any other marks a damaged place the library
                // passed over.
                if (session->member.checkFailed && !session->member.damageNoted) {
                    session->member.damageNoted = true;
                    return ACE_CALLBACK_RETURN_OK;
                }
                NoteDamagedPlace(Printable(ArchiveOf(record)));
                return ACE_CALLBACK_RETURN_OK;
            }
            ReportError(ArchiveErrorText(record->Code, Printable(ArchiveOf(record))));
            return ACE_CALLBACK_RETURN_OK;
        case ACE_ERROR_FILE: {
            const bool afterFailedCheck = session->member.failed;
            session->member.failed = true;
            // The library reports a failed encrypted member as a write error
            // right after its failed check.
            if (afterFailedCheck && Encrypted(record)) return ACE_CALLBACK_RETURN_OK;
            ReportError(FileErrorText(record->Code, Printable(ShownName(NameOf(record)))));
            return ACE_CALLBACK_RETURN_OK;
        }
        default:
            ReportError("unknown error " + std::to_string(record->Code));
            return ACE_CALLBACK_RETURN_CANCEL;
    }
}

int32_t RequestCallback(AceCallbackRecord* record) {
    Session* session = CurrentSession;
    if (record == nullptr || session == nullptr) return ACE_CALLBACK_RETURN_CANCEL;
    if (record->Type == ACE_REQUEST_ARCHIVE && record->Code == ACE_REQUEST_NEXT_VOLUME) {
        // Volumes are taken as they come; one that is missing is asked for.
        session->volumeRequested = true;
        return ACE_CALLBACK_RETURN_NO;  // 1: go on with the next volume
    }
    if (session->probing) return ACE_CALLBACK_RETURN_CANCEL;
    if (record->Type == ACE_REQUEST_FILE && record->Code == ACE_REQUEST_OVERWRITE)
        return AnswerOverwrite(*session, record);
    if (record->Type == ACE_REQUEST_FILE && record->Code == ACE_REQUEST_PASSWORD)
        return AnswerPassword(*session, record);
    ReportError("unknown question " + std::to_string(record->Code) + " from the library");
    return ACE_CALLBACK_RETURN_CANCEL;
}

int32_t StateCallback(AceCallbackRecord* record) {
    Session* session = CurrentSession;
    if (session == nullptr || StopRequested()) return ACE_CALLBACK_RETURN_CANCEL;
    if (record == nullptr) return ACE_CALLBACK_RETURN_OK;
    session->volumeRequested = false;
    if (session->probing) {
        if (record->Type == ACE_STATE_OPERATION && record->File != nullptr && !IsFolder(*record))
            ++session->probedFiles;
        return ACE_CALLBACK_RETURN_OK;
    }
    switch (record->Type) {
        case ACE_STATE_OPERATION:
            if (record->File == nullptr) return ACE_CALLBACK_RETURN_OK;
            FlushPendingMember();
            if (StopRequested()) return ACE_CALLBACK_RETURN_CANCEL;
            ++session->announced;
            session->lastAnnounced = NameOf(record);
            if (!IsFolder(*record)) ++session->announcedFiles;
            if (record->Operation == ACE_OPERATION_LIST) {
                session->listed.push_back(EntryOf(*record->File));
            } else {
                session->member = {true, NameOf(record), IsFolder(*record), false, false};
            }
            if (session->toStdout != nullptr && !IsFolder(*record)) {
                session->toStdout->Announced(
                    MemberPath(session->destination, session->options, NameOf(record)));
            }
            return ACE_CALLBACK_RETURN_OK;
        case ACE_STATE_PROGRESS:
            if (record->Progress != nullptr)
                session->bar.Update(record->Progress->ProcessedBytes, record->Progress->TotalBytes);
            return ACE_CALLBACK_RETURN_OK;
        case ACE_STATE_CRC:
            if (record->CrcOk != 0) {
                session->member.crcOk = true;
                return ACE_CALLBACK_RETURN_OK;
            }
            session->member.failed = true;
            session->member.checkFailed = true;
            if (Encrypted(record)) {
                session->passwords.Failed();
                ReportError(Printable(ShownName(NameOf(record))) +
                            ": CRC check failed: wrong password or damaged data");
            } else {
                ReportError(Printable(ShownName(NameOf(record))) +
                            ": CRC check failed: damaged data");
            }
            return ACE_CALLBACK_RETURN_OK;
    }
    return ACE_CALLBACK_RETURN_OK;
}
