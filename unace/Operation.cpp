#include "Operation.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AceResults.h"
#include "Comment.h"
#include "Crc32.h"
#include "Names.h"
#include "Resync.h"
#include "Workers.h"
#include "codec/Crypto.h"

namespace unace {
namespace {

constexpr int kNewestExtractVersion = 20;

// Buffer sizes come from the program; they are kept within sane bounds so
// that memory stays fixed whatever it asks for.
constexpr size_t kMinBuffer = 16 * 1024;
constexpr size_t kMaxBuffer = 4 * 1024 * 1024;
constexpr size_t kDefaultReadBuffer = 128 * 1024;

// A decoder that keeps reporting progress without producing anything is
// treated as stuck on damaged data.
constexpr int kIdleLimit = 1 << 16;

// As at a login: a few tries of a password for one member, then the member
// fails, so that a caller answering with wrong passwords cannot keep the
// operation going without end.
constexpr int kPasswordTries = 3;

// Whole pages, so that the writes of a large member stay page-aligned in its
// file; rounded up, since the program asks for one byte less than a power of
// two and means that power.
size_t BufferSize(int32_t requested, size_t fallback) {
    if (requested <= 0) return fallback;
    return (std::clamp(size_t(requested), kMinBuffer, kMaxBuffer) + 4095) / 4096 * 4096;
}

int32_t OperationCode(Mode mode) {
    switch (mode) {
        case Mode::List:
            return ACE_OPERATION_LIST;
        case Mode::Test:
            return ACE_OPERATION_TEST;
        case Mode::Extract:
            break;
    }
    return ACE_OPERATION_EXTRACT;
}

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

Operation::Operation(Mode mode, AceGlobalRecord& global, const AceExtractRecord* record)
    : mode_(mode),
      global_(global),
      notifier_(&global, &archive_),
      progress_(notifier_),
      chain_(notifier_, archive_, progress_),
      filter_(record ? record->FileList : nullptr, record ? record->ExcludeList : nullptr),
      buffer_(BufferSize(global.ReadBufferSize, kDefaultReadBuffer)) {
    if (record) {
        flatten_ = record->ExcludePaths != 0;
        overwriteMode_ = record->OverwriteMode;
        outputPath_ = record->OutputPathBuffer;
    }
    if (record) {
        destinationDir_ = TextOrEmpty(record->DestinationDir);
        subFolder_ = SafeComponents(TextOrEmpty(record->SubFolder));
    }
}

int32_t Operation::Run(const char* archiveName) {
    const int32_t opened = Open(archiveName, true);
    if (opened != ACE_RESULT_OK) return opened;
    if (Writes()) {
        destination_.emplace(DestinationPath(destinationDir_, archiveName), std::move(subFolder_));
        folderTimes_.emplace(*destination_);
        writer_.emplace(WriterThreads());
    }
    Walk();
    ahead_.reset();  // ends with the walk, whose members it served
    Settle();
    if (!result_ && Cancelled(progress_.Finish())) Stop(ACE_RESULT_CANCELLED);
    if (folderTimes_) folderTimes_->Finish();
    if (result_) return *result_;
    return memberFailed_ ? ACE_RESULT_MEMBER_FAILED : ACE_RESULT_OK;
}

int32_t Operation::ReadArchiveData(const char* archiveName, AceArchiveRecord* data) {
    const int32_t opened = Open(archiveName, false);
    if (opened != ACE_RESULT_OK) return opened;
    *data = archive_;
    data->ArchiveName = archiveName;
    return ACE_RESULT_OK;
}

int32_t Operation::Open(const char* archiveName, bool salvage) {
    switch (chain_.OpenFirst(archiveName)) {
        case VolumeStatus::Ok:
            break;
        case VolumeStatus::CannotOpen:
            notifier_.ArchiveError(ACE_ERROR_OPEN_ARCHIVE);
            return ACE_RESULT_OPEN_FAILED;
        case VolumeStatus::ReadError:
            notifier_.ArchiveError(ACE_ERROR_READ_ARCHIVE);
            return ACE_RESULT_READ_FAILED;
        case VolumeStatus::NotAce:
            notifier_.ArchiveError(ACE_ERROR_NOT_ACE);
            return ACE_RESULT_NOT_ACE;
        case VolumeStatus::Broken:
            // The walk meets the damaged main header first and reports it.
            if (salvage) return ACE_RESULT_OK;
            notifier_.ArchiveError(ACE_ERROR_BROKEN_ARCHIVE);
            return ACE_RESULT_BROKEN;
    }
    PublishComment(global_, chain_.Current().Main());
    if (chain_.Current().Main().extractVersion > kNewestExtractVersion) {
        notifier_.ArchiveError(ACE_ERROR_VERSION);
        return ACE_RESULT_VERSION;
    }
    return ACE_RESULT_OK;
}

void Operation::Walk() {
    FileHeader header;
    for (;;) {
        switch (chain_.Current().NextFile(&chain_.Offset(), &header)) {
            case WalkStatus::File:
                if (Member(header) == Next::Stop) return;
                break;
            case WalkStatus::End:
                // A series may also break between two members.
                if (chain_.MultiVolume() && chain_.NextBelongs()) {
                    const ChainStatus status = chain_.Advance();
                    if (status != ChainStatus::Ok) {
                        SourceFailure(status);
                        return;
                    }
                    break;
                }
                return;
            case WalkStatus::Broken:
                if (Salvage() == Next::Stop) return;
                break;
            case WalkStatus::ReadError:
                SourceFailure(ChainStatus::ReadError);
                return;
        }
    }
}

Operation::Next Operation::Salvage() {
    // After the outcomes of the members before the damage.
    if (Settle() == Next::Stop) return Next::Stop;
    if (MemberFailed(notifier_.ArchiveError(ACE_ERROR_BROKEN_ARCHIVE)) == Next::Stop) {
        return Next::Stop;
    }
    const uint64_t damaged = chain_.Offset();
    uint64_t found = 0;
    if (FindNextMember(chain_.Current(), damaged + 1, &found) == ResyncStatus::ReadError) {
        return SourceFailure(ChainStatus::ReadError);
    }
    // Unless only a damaged main header was passed over, a member may have
    // been lost with the damage.
    if (damaged != chain_.Current().FirstHeader() || found != chain_.Current().DamagedMainEnd()) {
        historyLost_ = true;
    }
    progress_.Skip(found - damaged);
    chain_.Offset() = found;
    return Next::Continue;
}

Operation::Next Operation::Member(const FileHeader& header) {
    if (Collect(false) == Next::Stop) return Next::Stop;
    FillFileRecord(header);
    MemberSource source(chain_, header);
    // The rest of a member whose start is in a volume before the one opened.
    if (header.Has(kFlagContinuedFromPrevious)) {
        if (!source.SkipRest()) return SourceFailure(source.Failure());
        progress_.Skip(source.TakeCount());
        return Next::Continue;
    }
    const bool folder = (header.attributes & kAttrDirectory) != 0;
    progress_.BeginMember(folder ? 0 : header.originalSize);
    if (!folder && !Solid(header)) historyLost_ = false;
    // A solid run that lost a member to damage cannot be decoded past it;
    // stored members need no history. Such a member is named, and not
    // checked, as one the program skips.
    const bool lost = !folder && historyLost_ && header.method != uint8_t(Method::Stored);
    if (!filter_.Takes(name_) || (folder && flatten_ && Writes())) {
        return lost ? EndMember(source, std::nullopt) : Pass(header, source);
    }
    if (Cancelled(notifier_.Operation(OperationCode(mode_), &file_))) {
        return Stop(ACE_RESULT_CANCELLED);
    }
    if (mode_ == Mode::List) {
        if (!source.SkipRest()) return SourceFailure(source.Failure());
        progress_.Skip(source.TakeCount());
        return Next::Continue;
    }
    if (lost) return EndMember(source, std::nullopt);
    return folder ? Folder(header, source) : File(header, source);
}

Operation::Next Operation::Folder(const FileHeader& header, MemberSource& source) {
    if (Writes()) {
        const std::vector<std::string> components = SafeComponents(name_);
        const OutputError error =
            components.empty() ? OutputError::Create : destination_->MakeFolder(components);
        if (error != OutputError::None) {
            if (FileFailed(error) == Next::Stop) return Next::Stop;
        } else {
            folderTimes_->Remember(components, header.time, Begun());
            if (folderTimes_->Crowded() && Settle() == Next::Stop) return Next::Stop;
            StoreOutputPath(components);
        }
    }
    return EndMember(source, std::nullopt);
}

Operation::Next Operation::File(const FileHeader& header, MemberSource& source) {
    if (!KnownMethod(header)) {
        const int32_t answer = notifier_.FileError(ACE_ERROR_UNKNOWN_METHOD, &file_);
        if (MemberFailed(answer) == Next::Stop) return Next::Stop;
        return Pass(header, source);
    }
    std::vector<std::string> components;
    int folder = -1;
    bool skip = false;
    if (Writes()) {
        if (Target(&components, &folder, &skip) == Next::Stop) return Next::Stop;
        if (skip) return Pass(header, source);
        // Known before the first write: filling the disk to its last byte
        // first would only disturb everything else on it.
        if (!destination_->RoomFor(folder, header.originalSize)) {
            if (FileFailed(OutputError::DiskFull) == Next::Stop) return Next::Stop;
            return Pass(header, source);
        }
    }
    if (Encrypted(header)) {
        if (EnsurePassword(&skip) == Next::Stop) return Next::Stop;
        if (skip) return Pass(header, source);
    }
    // Its data can be read again when the password turns out wrong.
    const VolumeChain::Place start = chain_.Here();
    std::optional<MemberSource> again;
    for (MemberSource* data = &source;; data = &again.emplace(chain_, header)) {
        bool retry = false;
        const Next next = ReadFile(header, *data, components, folder, &retry);
        if (!retry) return next;
        const ChainStatus back = chain_.Return(start);
        if (back != ChainStatus::Ok) return SourceFailure(back);
        progress_.RestartMember();
    }
}

Operation::Next Operation::ReadFile(const FileHeader& header, MemberSource& source,
                                    const std::vector<std::string>& components, int folder,
                                    bool* retry) {
    uint64_t ticket = 0;
    if (Writes()) {
        if (BeginOutput(components, folder, &ticket) == Next::Stop) return Next::Stop;
        if (ticket == 0) return Pass(header, source);
    }
    MemberData member{header, source, Solid(header), ticket};
    const Data data = ReadData(member);
    if (ticket != 0) {
        if (data == Data::Ok) {
            // Checked whole: the writer puts it in place, and a failure is
            // reported once known.
            writer_->Commit(header.time, (header.attributes & kAttrReadOnly) != 0);
            inWriter_.back().committed = true;
        } else {
            writer_->Abort();  // nothing of a failed or wrong decoding stays
            if (data == Data::WriteFailed) {
                if (Settle() == Next::Stop) return Next::Stop;
                member.writeError = ownOutcome_;
            }
        }
    }
    if (data == Data::Again) {
        *retry = true;
        return Next::Continue;
    }
    // Once a member passed with the password, a solid archive's failures are
    // damage.
    const bool damaged = member.solid && passwordCheck_ == PasswordCheck::Passed;
    if (Encrypted(header) && (data == Data::CrcMismatch || data == Data::Broken) && !damaged) {
        return WrongPassword(member, data, retry);
    }
    if (data != Data::Ok) return Failed(member, data);
    if (Encrypted(header)) passwordCheck_ = PasswordCheck::Passed;
    return EndMember(source, true);
}

Operation::Next Operation::BeginOutput(const std::vector<std::string>& components, int folder,
                                       uint64_t* ticket) {
    // The writer's own descriptor: the destination may close its own before
    // the writer gets to this member.
    if (!folderCopy_.fd || folderCopy_.original != folder ||
        folderCopy_.generation != destination_->Generation()) {
        const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return FileFailed(CreateError(errno));
        folderCopy_ = {std::make_shared<const UniqueFd>(copy), folder, destination_->Generation()};
    }
    inWriter_.push_back({components, file_, name_, destination_->IsRoot(folder)});
    *ticket = writer_->Begin(folderCopy_.fd, components.back());
    return Next::Continue;
}

Operation::Next Operation::Collect(bool wait) {
    OutputError error = OutputError::None;
    while (writer_ && writer_->TakeOutcome(wait, &error)) {
        InWriter done = std::move(inWriter_.front());
        inWriter_.pop_front();
        ++collected_;
        folderTimes_->Date(collected_);
        if (done.inRoot && error == OutputError::NoPermission) error = OutputError::Unwritable;
        if (!done.committed) {
            ownOutcome_ = error == OutputError::None ? OutputError::Write : error;
            continue;
        }
        if (result_) continue;
        if (error == OutputError::None) {
            StoreOutputPath(done.components);
            continue;
        }
        done.file.FileName = done.name.c_str();
        ReportFileError(error, &done.file);
    }
    return result_ ? Next::Stop : Next::Continue;
}

bool Operation::InFlight(const std::vector<std::string>& components) const {
    for (const InWriter& member : inWriter_) {
        if (member.components == components) return true;
    }
    return false;
}

Operation::Next Operation::WrongPassword(const MemberData& member, Data data, bool* retry) {
    if (member.solid) {
        if (EndMember(member.raw, false) == Next::Stop) return Next::Stop;
        memberFailed_ = true;
        // The format has no check of the password of its own. A wrong one
        // fails every member after this one too, damage mostly this one
        // alone: the second failure in a row ends the operation, and so does
        // data that could not be decoded to its end (the later members' history
        // is lost either way).
        if (data == Data::Broken || passwordCheck_ == PasswordCheck::Failed) {
            return Stop(ACE_RESULT_MEMBER_FAILED);
        }
        passwordCheck_ = PasswordCheck::Failed;
        return Next::Continue;
    }
    if (Cancelled(notifier_.Crc(false, &file_))) return Stop(ACE_RESULT_CANCELLED);
    if (++passwordTries_ < kPasswordTries) {
        switch (notifier_.FileRequest(ACE_REQUEST_PASSWORD, &file_)) {
            case ACE_CALLBACK_RETURN_OK:
                if (!password_.Same(global_.DecryptPassword)) {
                    password_.Take(global_.DecryptPassword);
                    key_.reset();
                    passwordCheck_ = PasswordCheck::None;
                    *retry = true;
                    return Next::Continue;
                }
                break;  // the same password fails the same way
            case ACE_CALLBACK_RETURN_NO:
                break;
            default:
                return Stop(ACE_RESULT_CANCELLED);
        }
    }
    // Checked and not extracted: declined, the same password again, or out of
    // tries.
    memberFailed_ = true;
    // The next encrypted member asks afresh.
    password_.Forget();
    key_.reset();
    passwordCheck_ = PasswordCheck::None;
    return EndMember(member.raw, std::nullopt);
}

Operation::Next Operation::Target(std::vector<std::string>* components, int* folder, bool* skip) {
    *components = SafeComponents(name_);
    if (flatten_ && components->size() > 1)
        components->erase(components->begin(), components->end() - 1);
    OutputError error = OutputError::None;
    bool made = false;
    if (components->empty()) {
        error = OutputError::Create;  // nothing of the name is left to use
    } else {
        const std::vector<std::string> parents(components->begin(), components->end() - 1);
        // The folders left are dated once the files begun in them are in place.
        folderTimes_->Enter(parents, Begun());
        if (folderTimes_->Crowded() && Settle() == Next::Stop) return Next::Stop;
        error = destination_->OpenFolder(parents, folder, &made);
    }
    // Whether the name is taken is known once an earlier member of the same
    // name is in place.
    if (error == OutputError::None && InFlight(*components) && Settle() == Next::Stop) {
        return Next::Stop;
    }
    if (error == OutputError::None) {
        // In a folder of its own making the extraction knows what is there,
        // without asking the file system (whose lock it would take from the
        // writers).
        const Existing existing = made && destination_->Unclaimed(*components)
                                      ? Existing::Nothing
                                      : Probe(*folder, components->back());
        switch (existing) {
            case Existing::Nothing:
                if (made) destination_->Claim(*components);
                return Next::Continue;
            case Existing::Directory:
                error = OutputError::NameIsDirectory;
                break;
            case Existing::File:
                if (overwriteMode_ == ACE_OVERWRITE_ALWAYS) return Next::Continue;
                if (overwriteMode_ == ACE_OVERWRITE_NEVER) {
                    *skip = true;
                    return Next::Continue;
                }
                switch (notifier_.FileRequest(ACE_REQUEST_OVERWRITE, &file_)) {
                    case ACE_CALLBACK_RETURN_OK:
                        return Next::Continue;
                    case ACE_CALLBACK_RETURN_NO:
                        *skip = true;
                        return Next::Continue;
                    default:
                        return Stop(ACE_RESULT_CANCELLED);
                }
        }
    }
    *skip = true;
    return FileFailed(error);
}

Operation::Next Operation::EnsurePassword(bool* skip) {
    passwordTries_ = 0;
    if (password_.Held()) return Next::Continue;
    switch (notifier_.FileRequest(ACE_REQUEST_PASSWORD, &file_)) {
        case ACE_CALLBACK_RETURN_OK:
            password_.Take(global_.DecryptPassword);
            return Next::Continue;
        case ACE_CALLBACK_RETURN_NO:
            *skip = true;
            return Next::Continue;
        default:
            return Stop(ACE_RESULT_CANCELLED);
    }
}

Operation::Next Operation::Pass(const FileHeader& header, MemberSource& source) {
    const bool decodable = KnownMethod(header) && (!Encrypted(header) || password_.Held());
    if (mode_ != Mode::List && Solid(header) && decodable) {
        MemberData member{header, source, true, 0};
        switch (ReadData(member)) {
            case Data::Ok:
            case Data::CrcMismatch:  // not this member's concern: it was not asked for
            case Data::WriteFailed:
                break;
            case Data::Broken:
            case Data::Again:  // solid members are not decoded ahead
                return SourceFailure(ChainStatus::Broken);
            case Data::SourceFailed:
                return SourceFailure(source.Failure());
            case Data::Cancelled:
                return Stop(ACE_RESULT_CANCELLED);
            case Data::NoMemory:
                return Stop(ACE_RESULT_NO_MEMORY);
        }
    }
    return EndMember(source, std::nullopt);
}

Operation::Data Operation::ReadData(MemberData& member) {
    std::optional<DecryptingSource> plain;
    ByteSource* source = &member.raw;
    if (Encrypted(member.header)) {
        // Prepared at the first encrypted member and shared by the rest.
        if (!key_) key_ = std::make_shared<const KeySchedule>(password_.Data(), password_.Size());
        plain.emplace(member.raw, *key_);
        source = &*plain;
    }
    // Stored data of a solid archive join its history, so they too pass
    // through the decoder; elsewhere they are copied straight.
    const Data data = member.header.method == uint8_t(Method::Stored) && !member.solid
                          ? ReadStored(member, *source)
                          : ReadDecoded(member, *source);
    if (data != Data::Ok) return data;
    if (plain && plain->Truncated()) return Data::Broken;
    if (!member.raw.SkipRest()) return Data::SourceFailed;
    if (member.crc != member.raw.Crc()) return Data::CrcMismatch;
    if (member.writeFailed) return Data::WriteFailed;
    return Data::Ok;
}

Operation::Data Operation::ReadStored(MemberData& member, ByteSource& source) {
    uint64_t remaining = member.header.originalSize;
    while (remaining > 0) {
        size_t capacity = 0;
        uint8_t* space = Space(member, &capacity);
        const size_t want = size_t(std::min<uint64_t>(capacity, remaining));
        const size_t got = source.Read(space, want);
        if (got == 0) return source.Failed() ? Data::SourceFailed : Data::Broken;
        remaining -= got;
        const Data data = Emit(member, space, got);
        if (data != Data::Ok) return data;
    }
    return Data::Ok;
}

Operation::Data Operation::ReadDecoded(MemberData& member, ByteSource& source) {
    if (!decoder_) {
        decoder_ = MemberDecoder::Create();
        if (!decoder_) {
            notifier_.GeneralError(ACE_ERROR_MEMORY);
            return Data::NoMemory;
        }
    }
    if (!member.solid) {
        // Started after the caller's own decoder is there, which comes first
        // when memory is short; the walk ahead starts after this member.
        if (!ahead_) ahead_.emplace(chain_.Current(), chain_.Offset(), Workers(), key_);
        DecodeAhead::Decoded decoded;
        if (ahead_->Take(member.header, chain_.Offset(), key_, &decoded)) {
            return decoded.data ? EmitDecoded(member, decoded) : EmitStream(member);
        }
    }
    const FileHeader& header = member.header;
    decoder_->BeginMember(source, Method(header.method), header.originalSize, member.solid);
    for (int idle = 0;;) {
        size_t capacity = 0;
        uint8_t* space = Space(member, &capacity);
        size_t produced = 0;
        const DecodeStatus status = decoder_->Produce(space, capacity, &produced);
        const Data data = Emit(member, space, produced);
        if (data != Data::Ok) return data;
        switch (status) {
            case DecodeStatus::End:
                return Data::Ok;
            case DecodeStatus::Broken:
                return Data::Broken;
            case DecodeStatus::SourceFailed:
                return Data::SourceFailed;
            case DecodeStatus::Ok:
                idle = produced == 0 ? idle + 1 : 0;
                if (idle > kIdleLimit) return Data::Broken;
                break;
        }
    }
}

template <typename NextPiece>
Operation::Data Operation::EmitPieces(MemberData& member, NextPiece next) {
    // The packed bytes were read ahead; they count as read with the first
    // bytes emitted. The bytes go out cut into the writer's pieces as when
    // decoded in line, so that progress goes alike: a piece is emitted once
    // full and more bytes follow, or at the end. A member of no bytes emits
    // once.
    if (!member.raw.SkipRest()) return Data::SourceFailed;
    size_t capacity = 0;
    uint8_t* space = Space(member, &capacity);
    size_t filled = 0;
    DecodeAhead::Decoded piece;
    for (size_t at = 0;;) {
        if (at == piece.size) {
            const DecodeAhead::Piece got = next(&piece);
            at = 0;
            if (got == DecodeAhead::Piece::End) return Emit(member, space, filled);
            if (got == DecodeAhead::Piece::Failed) {
                // Up to where decoding in line fails too, if it does.
                const Data data = Emit(member, space, filled);
                return data == Data::Ok ? Data::Again : data;
            }
            continue;
        }
        if (filled == capacity) {
            const Data data = Emit(member, space, filled);
            if (data != Data::Ok) return data;
            space = Space(member, &capacity);
            filled = 0;
        }
        const size_t size = std::min(capacity - filled, piece.size - at);
        std::memcpy(space + filled, piece.data + at, size);
        at += size;
        filled += size;
    }
}

Operation::Data Operation::EmitDecoded(MemberData& member, const DecodeAhead::Decoded& decoded) {
    // Its CRC was taken on the thread that decoded it.
    member.crc = decoded.crc;
    member.crcAhead = true;
    bool given = false;
    return EmitPieces(member, [&](DecodeAhead::Decoded* piece) {
        if (given) return DecodeAhead::Piece::End;
        given = true;
        *piece = decoded;
        return DecodeAhead::Piece::Data;
    });
}

Operation::Data Operation::EmitStream(MemberData& member) {
    // The stream's thread is the one the rest wait for while a large member
    // goes out; the caller, which mostly waits for it, takes the CRC.
    return EmitPieces(member,
                      [this](DecodeAhead::Decoded* piece) { return ahead_->NextPiece(piece); });
}

uint8_t* Operation::Space(const MemberData& member, size_t* capacity) {
    if (member.ticket != 0) return writer_->Space(capacity);
    *capacity = buffer_.size();
    return buffer_.data();
}

Operation::Data Operation::Emit(MemberData& member, const uint8_t* data, size_t size) {
    if (!member.crcAhead) member.crc = UpdateCrc32(member.crc, data, size);
    if (member.ticket != 0) {
        writer_->Filled(size);
        if (writer_->Failed(member.ticket)) {
            member.writeFailed = true;
            // A solid archive's later members need this one decoded to its
            // end; elsewhere there is no point in going on.
            if (!member.solid) return Data::WriteFailed;
            member.ticket = 0;
        }
    }
    if (Cancelled(progress_.Advance(size, member.raw.TakeCount()))) return Data::Cancelled;
    return Data::Ok;
}

Operation::Next Operation::Failed(const MemberData& member, Data data) {
    MemberSource& source = member.raw;
    switch (data) {
        case Data::Ok:
            return Next::Continue;
        case Data::Cancelled:
            return Stop(ACE_RESULT_CANCELLED);
        case Data::NoMemory:
            return Stop(ACE_RESULT_NO_MEMORY);
        case Data::SourceFailed:
            return SourceFailure(source.Failure());
        case Data::WriteFailed:
            // The check did not run to its end: no CRC notice.
            if (EndMember(source, std::nullopt) == Next::Stop) return Next::Stop;
            return FileFailed(member.writeError);
        case Data::CrcMismatch:
        case Data::Broken:
        case Data::Again:  // taken care of by the caller
            break;
    }
    // A stop here sets its own result, which wins over the member's failure.
    if (EndMember(source, false) == Next::Stop) return Next::Stop;
    if (MemberFailed(notifier_.ArchiveError(ACE_ERROR_BROKEN_ARCHIVE)) == Next::Stop) {
        return Next::Stop;
    }
    // Undecodable data leave a solid archive's history unusable.
    if (data == Data::Broken && member.solid) return Stop(ACE_RESULT_BROKEN);
    return Next::Continue;
}

Operation::Next Operation::FileFailed(OutputError error) {
    if (Settle() == Next::Stop) return Next::Stop;
    return ReportFileError(error, &file_);
}

Operation::Next Operation::ReportFileError(OutputError error, AceFileRecord* file) {
    const Next next = MemberFailed(notifier_.FileError(OutputErrorCode(error), file));
    if (next == Next::Continue && Lasting(error)) return Stop(ACE_RESULT_MEMBER_FAILED);
    return next;
}

Operation::Next Operation::MemberFailed(int32_t answer) {
    memberFailed_ = true;
    return ErrorAnswer(answer);
}

Operation::Next Operation::SourceFailure(ChainStatus status) {
    switch (status) {
        case ChainStatus::Ok:
            return Next::Continue;
        case ChainStatus::Refused:
            return Stop(ACE_RESULT_VOLUME_REFUSED);
        case ChainStatus::Cancelled:
            return Stop(ACE_RESULT_CANCELLED);
        case ChainStatus::ReadError:
            notifier_.ArchiveError(ACE_ERROR_READ_ARCHIVE);
            return Stop(ACE_RESULT_READ_FAILED);
        case ChainStatus::Broken:
            break;
    }
    notifier_.ArchiveError(ACE_ERROR_BROKEN_ARCHIVE);
    return Stop(ACE_RESULT_BROKEN);
}

Operation::Next Operation::EndMember(MemberSource& source, std::optional<bool> crcOk) {
    if (!source.SkipRest()) return SourceFailure(source.Failure());
    progress_.Skip(source.TakeCount());
    if (Cancelled(progress_.EndMember())) return Stop(ACE_RESULT_CANCELLED);
    if (crcOk && Cancelled(notifier_.Crc(*crcOk, &file_))) return Stop(ACE_RESULT_CANCELLED);
    return Next::Continue;
}

Operation::Next Operation::ErrorAnswer(int32_t answer) {
    return Cancelled(answer) ? Stop(ACE_RESULT_CANCELLED) : Next::Continue;
}

Operation::Next Operation::Stop(int32_t result) {
    if (!result_) result_ = result;
    return Next::Stop;
}

void Operation::FillFileRecord(const FileHeader& header) {
    name_ = NameToUtf8(header.rawName);
    std::memset(&file_, 0, sizeof file_);
    file_.FileName = name_.c_str();
    file_.Method = header.method;
    file_.Attributes = int32_t(header.attributes);
    file_.Time = header.time;
    file_.Crc32 = header.crc32;
    file_.Flags = header.flags;
    file_.Size = int64_t(header.originalSize);
    file_.CompressedSize = int64_t(header.packedSize);
}

bool Operation::KnownMethod(const FileHeader& header) { return header.method <= kNewestMethod; }

bool Operation::Solid(const FileHeader& header) const {
    return (archive_.Flags & ACE_ARCHIVE_SOLID) != 0 || header.Has(kFlagSolid);
}

void Operation::StoreOutputPath(const std::vector<std::string>& components) {
    if (outputPath_ == nullptr) return;
    const std::string path = destination_->PathOf(components);
    const size_t n = std::min(path.size(), size_t(ACE_OUTPUT_PATH_BUFFER_SIZE) - 1);
    std::memcpy(outputPath_, path.data(), n);
    outputPath_[n] = '\0';
}

}  // namespace unace
