#include "Operation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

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

// Members decided ahead of the walk at most: enough to keep every worker
// busy with runs of small members, each in a folder of its own where
// folders hold a thousand files.
constexpr size_t kAheadMembers = 4096;
constexpr size_t kAheadRun = 32;
// Folders the members decided ahead may hold open at once: descriptors are
// the program's as much as the library's, and an archive may have a folder
// for every file.
constexpr size_t kAheadFolders = 64;
// Bytes of paths the members decided ahead may hold (each some three times
// over), so that their memory is bounded also where names are long.
constexpr size_t kAheadPathBytes = 512 * 1024;

// Solid members the lane is given ahead of the walk at most (their decoded
// bytes are bounded by the lane itself).
constexpr size_t kLaneMembers = 64;

// Progress notices of a member go out at each step of its original bytes,
// whichever thread decodes it, so that they are the same in line and beside.
constexpr uint64_t kProgressStep = 1024 * 1024;

// Buffer sizes come from the program; they are kept within sane bounds so
// that memory stays fixed whatever it asks for.
constexpr size_t kMinBuffer = 16 * 1024;
constexpr size_t kMaxBuffer = 4 * 1024 * 1024;
constexpr size_t kDefaultReadBuffer = 128 * 1024;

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

// One text for a path of components (which hold no slash).
std::string Joined(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& name : components) {
        path += name;
        path += '/';
    }
    return path;
}

size_t PathBytes(const std::vector<std::string>& components) {
    size_t bytes = 0;
    for (const std::string& name : components) bytes += name.size() + 1;
    return bytes;
}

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
    }
    if (mode_ != Mode::List && Workers() > 0) executor_.emplace(Workers());
    Walk();
    DropAhead();  // what the walk did not get to leaves nothing behind
    EndLane();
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
        headerOffset_ = chain_.Offset();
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
    // The members before the damage are all settled: the walk takes each
    // one's outcome at its turn.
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
    DropAhead();  // deciding ahead goes on from there
    return Next::Continue;
}

Operation::Next Operation::Member(const FileHeader& header) {
    FillFileRecord(header);
    walkData_ = header.dataOffset;
    // The folders left before are dated once the members up to here are in place.
    if (folderTimes_) folderTimes_->Date(finished_);
    MemberSource source(chain_, header);
    Ahead();
    const Next next = [&] {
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
        if (PassedOver(name_, folder)) {
            return lost ? EndMember(source, std::nullopt) : Pass(header, source);
        }
        // A small member decided ahead is finished before the program hears
        // of it, so that whatever it does to that name meanwhile is seen.
        if (!pending_.empty() && pending_.front().dataOffset == header.dataOffset &&
            header.originalSize <= kProgressStep) {
            executor_->Wait(*pending_.front().job, UINT64_MAX);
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
    }();
    ++finished_;
    return next;
}

Operation::Next Operation::Folder(const FileHeader& header, MemberSource& source) {
    if (Writes()) {
        const std::vector<std::string> components = SafeComponents(name_);
        Reached(components);
        const OutputError error =
            components.empty() ? OutputError::Create : destination_->MakeFolder(components);
        if (error != OutputError::None) {
            if (FileFailed(error) == Next::Stop) return Next::Stop;
        } else {
            folderTimes_->Remember(components, header.time, finished_ + 1);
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
    Target target;
    std::shared_ptr<MemberJob> job;
    std::optional<Pending> foreseen = TakeForeseen(header);
    if (foreseen && Writes() && !StillThere(foreseen->target)) {
        // Decided for a folder that is gone: decided again, as now.
        foreseen->job->abort = true;
        foreseen.reset();
    }
    if (foreseen) {
        // Decided ahead, without a notice: what the walk would decide now.
        target = std::move(foreseen->target);
        job = std::move(foreseen->job);
        if (Writes()) {
            const std::vector<std::string> parents(target.components.begin(),
                                                   target.components.end() - 1);
            folderTimes_->Enter(parents, finished_ + 1);
            Reached(parents);
        }
    } else {
        bool skip = false;
        if (Writes()) {
            if (Decide(header.originalSize, &target, &skip) == Next::Stop) return Next::Stop;
            if (skip) return Pass(header, source);
        }
        if (Encrypted(header)) {
            if (EnsurePassword(&skip) == Next::Stop) return Next::Stop;
            if (skip) return Pass(header, source);
        }
    }
    // Its data can be read again when the password turns out wrong.
    const VolumeChain::Place start = chain_.Here();
    std::optional<MemberSource> again;
    inLineNext_ = false;
    passwordTries_ = 0;
    for (MemberSource* data = &source;; data = &again.emplace(chain_, header)) {
        bool retry = false;
        const Next next = ReadFile(header, *data, target, std::move(job), &retry);
        if (!retry) return next;
        const ChainStatus back = chain_.Return(start);
        if (back != ChainStatus::Ok) return SourceFailure(back);
        progress_.RestartMember();
    }
}

Operation::Next Operation::ReadFile(const FileHeader& header, MemberSource& source, Target& target,
                                    std::shared_ptr<MemberJob> job, bool* retry) {
    replayed_ = 0;
    bool beside = true;
    if (job) {
        Await(*job);
    } else {
        job = MakeJob(header, target);
        if (executor_ && Executable(header) && !inLineNext_ && AheadVolume() && WorkersReady()) {
            job->volume = aheadVolume_;
            executor_->Submit({job});
            walkJob_ = &target.components;
            Ahead(true);
            Await(*job);
            walkJob_ = nullptr;
        } else {
            // Alone: a member read again after a full disk is written after
            // the members before it only, as in line.
            beside = false;
            inLineNext_ = false;
            RunInLine(header, *job, source);
            Ahead(true);
        }
    }
    return Settle(header, source, target, *job, beside, retry);
}

Operation::Next Operation::Settle(const FileHeader& header, MemberSource& source, Target& target,
                                  MemberJob& job, bool beside, bool* retry) {
    if (result_) return Next::Stop;  // cancelled while its progress went out
    switch (job.outcome) {
        case Outcome::Ok:
            if (target.ahead && job.creation == Creation::New && !job.file->Untouched()) {
                // Written over by someone else after it was made, before the
                // member's turn: that name was taken, as far as the program
                // can tell.
                job.file->Abandon();
                return NameTaken(header, source, target, retry);
            }
            if (EndProgress(job.produced.load()) == Next::Stop) return Next::Stop;
            if (job.file) {
                const OutputError error = job.file->Publish();
                if (error != OutputError::None) {
                    if (EndMember(source, std::nullopt) == Next::Stop) return Next::Stop;
                    return FileFailed(error);
                }
            }
            if (Writes()) StoreOutputPath(target.components);
            if (Encrypted(header)) passwordCheck_ = PasswordCheck::Passed;
            return EndMember(source, true);
        case Outcome::Existed:
            return NameTaken(header, source, target, retry);
        case Outcome::WriteFailed:
            if (beside && !Solid(header) &&
                (job.writeError == OutputError::NoSpace ||
                 job.writeError == OutputError::DiskFull)) {
                // Members written beside this one may have taken its room:
                // it is written once more after the members before it alone.
                DropAhead();
                inLineNext_ = true;
                *retry = true;
                return Next::Continue;
            }
            // The check did not run to its end: no CRC notice.
            if (EndMember(source, std::nullopt) == Next::Stop) return Next::Stop;
            return FileFailed(target.inRoot && job.writeError == OutputError::NoPermission
                                  ? OutputError::Unwritable
                                  : job.writeError);
        case Outcome::CrcMismatch:
        case Outcome::Broken:
            // Once a member passed with the password, a solid archive's
            // failures are damage.
            if (Encrypted(header) && !(Solid(header) && passwordCheck_ == PasswordCheck::Passed)) {
                return WrongPassword(header, source, job.outcome, retry);
            }
            return Failed(header, source, job.outcome);
        case Outcome::SourceFailed:
            return SourceFailure(beside ? ChainStatus::ReadError : source.Failure());
        case Outcome::Cancelled:
            return Stop(ACE_RESULT_CANCELLED);
        case Outcome::NoMemory:
            if (beside) {
                // The walk's own decoder may still be had.
                inLineNext_ = true;
                *retry = true;
                return Next::Continue;
            }
            notifier_.GeneralError(ACE_ERROR_MEMORY);
            return Stop(ACE_RESULT_NO_MEMORY);
    }
    return Next::Continue;
}

Operation::Next Operation::NameTaken(const FileHeader& header, MemberSource& source, Target& target,
                                     bool* retry) {
    bool replace = overwriteMode_ == ACE_OVERWRITE_ALWAYS;
    if (overwriteMode_ != ACE_OVERWRITE_ALWAYS && overwriteMode_ != ACE_OVERWRITE_NEVER) {
        switch (notifier_.FileRequest(ACE_REQUEST_OVERWRITE, &file_)) {
            case ACE_CALLBACK_RETURN_OK:
                replace = true;
                break;
            case ACE_CALLBACK_RETURN_NO:
                break;
            default:
                return Stop(ACE_RESULT_CANCELLED);
        }
    }
    if (!replace) return Pass(header, source);
    target.creation = Creation::Replace;
    target.ahead = false;
    *retry = true;
    return Next::Continue;
}

Operation::Next Operation::WrongPassword(const FileHeader& header, MemberSource& source,
                                         Outcome outcome, bool* retry) {
    if (Solid(header)) {
        if (EndMember(source, false) == Next::Stop) return Next::Stop;
        memberFailed_ = true;
        // The format has no check of the password of its own. A wrong one
        // fails every member after this one too, damage mostly this one
        // alone: the second failure in a row ends the operation, and so does
        // data that could not be decoded to its end (the later members' history
        // is lost either way).
        if (outcome == Outcome::Broken || passwordCheck_ == PasswordCheck::Failed) {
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
                    TakePassword();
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
    DropAhead();
    return EndMember(source, std::nullopt);
}

std::vector<std::string> Operation::Components(const std::string& name) const {
    std::vector<std::string> components = SafeComponents(name);
    if (flatten_ && components.size() > 1)
        components.erase(components.begin(), components.end() - 1);
    return components;
}

Operation::Next Operation::Decide(uint64_t size, Target* target, bool* skip) {
    target->components = Components(name_);
    OutputError error = OutputError::None;
    bool made = false;
    int folder = -1;
    if (target->components.empty()) {
        error = OutputError::Create;  // nothing of the name is left to use
    } else {
        const std::vector<std::string> parents(target->components.begin(),
                                               target->components.end() - 1);
        // The folders left are dated once the files begun in them are in place.
        folderTimes_->Enter(parents, finished_ + 1);
        Reached(parents);
        error = destination_->OpenFolder(parents, &folder, &made);
    }
    if (error == OutputError::None) {
        // In a folder of its own making the extraction knows what is there,
        // without asking the file system; should someone else put a file
        // there meanwhile, creating it tells, and the rule decides again.
        const Existing existing = made && destination_->Unclaimed(target->components)
                                      ? Existing::Nothing
                                      : Probe(folder, target->components.back());
        switch (existing) {
            case Existing::Nothing:
                if (made) destination_->Claim(target->components);
                target->creation = Creation::New;
                break;
            case Existing::Directory:
                error = OutputError::NameIsDirectory;
                break;
            case Existing::File:
                if (overwriteMode_ == ACE_OVERWRITE_ALWAYS) {
                    target->creation = Creation::Replace;
                    break;
                }
                if (overwriteMode_ == ACE_OVERWRITE_NEVER) {
                    *skip = true;
                    return Next::Continue;
                }
                switch (notifier_.FileRequest(ACE_REQUEST_OVERWRITE, &file_)) {
                    case ACE_CALLBACK_RETURN_OK:
                        target->creation = Creation::Replace;
                        break;
                    case ACE_CALLBACK_RETURN_NO:
                        *skip = true;
                        return Next::Continue;
                    default:
                        return Stop(ACE_RESULT_CANCELLED);
                }
                break;
        }
    }
    if (error == OutputError::None) {
        target->inRoot = destination_->IsRoot(folder);
        if (!FolderFor(folder, target)) error = CreateError(errno);
    }
    if (error == OutputError::None) {
        // Known before the first write: filling the disk to its last byte
        // first would only disturb everything else on it.
        switch (destination_->RoomFor(folder, size)) {
            case Destination::Room::Fits:
            case Destination::Room::Unknown:
                return Next::Continue;
            case Destination::Room::TooLarge:
                error = OutputError::DiskFull;
                break;
            case Destination::Room::Full:
                error = OutputError::NoSpace;
                break;
        }
    }
    *skip = true;
    return FileFailed(error);
}

Operation::Next Operation::EnsurePassword(bool* skip) {
    if (password_.Held()) return Next::Continue;
    switch (notifier_.FileRequest(ACE_REQUEST_PASSWORD, &file_)) {
        case ACE_CALLBACK_RETURN_OK:
            TakePassword();
            return Next::Continue;
        case ACE_CALLBACK_RETURN_NO:
            *skip = true;
            return Next::Continue;
        default:
            return Stop(ACE_RESULT_CANCELLED);
    }
}

void Operation::TakePassword() {
    password_.Take(global_.DecryptPassword);
    // Prepared once and shared by every member it deciphers.
    key_ = std::make_shared<const KeySchedule>(password_.Data(), password_.Size());
    DropAhead();  // decided with the key before
}

Operation::Next Operation::Pass(const FileHeader& header, MemberSource& source) {
    const bool decodable = KnownMethod(header) && (!Encrypted(header) || password_.Held());
    if (mode_ != Mode::List && Solid(header) && decodable) {
        replayed_ = 0;
        const std::shared_ptr<MemberJob> job = MakeJob(header, Target());
        RunInLine(header, *job, source);
        if (result_) return Next::Stop;
        switch (job->outcome) {
            case Outcome::Ok:
            case Outcome::CrcMismatch:  // not this member's concern: it was not asked for
            case Outcome::WriteFailed:
            case Outcome::Existed:
                break;
            case Outcome::Broken:
                return SourceFailure(ChainStatus::Broken);
            case Outcome::SourceFailed:
                return SourceFailure(source.Failure());
            case Outcome::Cancelled:
                return Stop(ACE_RESULT_CANCELLED);
            case Outcome::NoMemory:
                notifier_.GeneralError(ACE_ERROR_MEMORY);
                return Stop(ACE_RESULT_NO_MEMORY);
        }
        if (job->outcome == Outcome::Ok && EndProgress(job->produced.load()) == Next::Stop) {
            return Next::Stop;
        }
    }
    return EndMember(source, std::nullopt);
}

std::shared_ptr<MemberJob> Operation::MakeJob(const FileHeader& header, const Target& target) {
    auto job = std::make_shared<MemberJob>();
    job->method = Method(header.method);
    job->originalSize = header.originalSize;
    job->storedCrc = header.crc32;
    job->solid = Solid(header);
    if (Encrypted(header)) job->key = key_;
    job->creation = target.folder ? target.creation : Creation::None;
    job->folder = target.folder;
    if (!target.components.empty()) job->name = target.components.back();
    job->dosTime = header.time;
    job->readOnly = (header.attributes & kAttrReadOnly) != 0;
    job->dataOffset = header.dataOffset;
    job->packedSize = header.packedSize;
    return job;
}

namespace {

// The walk's own run of a job: its progress notices go out as it goes.
class InLineProgress final : public JobProgress {
public:
    explicit InLineProgress(std::function<bool(uint64_t)> replay) : replay_(std::move(replay)) {}
    bool Produced(uint64_t total) override { return replay_(total); }

private:
    std::function<bool(uint64_t)> replay_;
};

}  // namespace

void Operation::RunInLine(const FileHeader& header, MemberJob& job, MemberSource& source) {
    InLineProgress progress([this](uint64_t total) { return Replay(total); });
    const auto finish = [&](uint32_t* crc) {
        if (!source.SkipRest()) return false;
        *crc = source.Crc();
        return true;
    };
    if (FromLane(header)) {
        SolidLane::Pieces pieces(*lane_);
        job.Run(pieces, progress, finish);
        // The lane's reader failed where the walk's would have.
        if (job.outcome == Outcome::SourceFailed) source.Fail(ChainStatus::ReadError);
        return;
    }
    EndLane();
    if (!decoder_ && (job.method != Method::Stored || job.solid)) {
        decoder_ = MemberDecoder::Create();
    }
    job.Run(source, decoder_.get(), buffer_.data(), buffer_.size(), progress, finish);
}

bool Operation::FromLane(const FileHeader& header) {
    if (!executor_ || historyLost_ || !LaneTakes(header)) return false;
    if (!lane_ || !lane_->Serves(header.dataOffset)) {
        EndLane();
        StartLane();
        if (!lane_) return false;
    }
    FeedLane();
    return lane_->Serves(header.dataOffset);
}

void Operation::StartLane() {
    if (!decoder_) decoder_ = MemberDecoder::Create();
    if (!decoder_) return;  // the walk reports it, in line
    laneVolume_ = chain_.Current().Twin();
    std::unique_ptr<ArchiveFile> reader = laneVolume_ ? laneVolume_->File().Reopen() : nullptr;
    if (reader) lane_ = SolidLane::Create(std::move(reader), *decoder_, buffer_.size());
    if (lane_ && !lane_->Start(*executor_)) lane_.reset();
    // From the walk's member on.
    laneOffset_ = headerOffset_;
}

void Operation::FeedLane() {
    while (!lane_->Closed() && lane_->Waiting() < kLaneMembers) {
        FileHeader header;
        if (laneVolume_->NextFile(&laneOffset_, &header) != WalkStatus::File) {
            lane_->Close();  // the walk finds out for itself
            return;
        }
        // A folder's data (none) go through the decoder only as the walk
        // passes over it.
        const bool folder = (header.attributes & kAttrDirectory) != 0;
        if (folder && !PassedOver(NameToUtf8(header.rawName), true)) continue;
        if (!LaneTakes(header)) {
            lane_->Close();
            return;
        }
        lane_->Add({header.dataOffset, header.packedSize, header.originalSize,
                    Method(header.method), Encrypted(header) ? key_ : nullptr});
    }
}

bool Operation::LaneTakes(const FileHeader& header) const {
    // Every member it takes is decoded by the walk at its turn (filtered
    // out or not, written or not) while the history holds; a member in
    // several volumes, of an unknown method or without its key is decided
    // by the walk alone.
    return Solid(header) && KnownMethod(header) && !header.Has(kFlagContinuedFromPrevious) &&
           !header.Has(kFlagContinuedToNext) && (!Encrypted(header) || key_);
}

void Operation::EndLane() {
    lane_.reset();
    laneVolume_.reset();
}

void Operation::Await(MemberJob& job) {
    for (;;) {
        executor_->Wait(job, replayed_ + kProgressStep);
        const bool done = job.done.load();
        if (!Replay(job.produced.load())) {
            job.abort = true;
            return;
        }
        if (done) return;
    }
}

bool Operation::Replay(uint64_t total) {
    while (total - replayed_ >= kProgressStep && total > replayed_) {
        replayed_ += kProgressStep;
        if (Cancelled(progress_.Advance(kProgressStep, 0))) {
            Stop(ACE_RESULT_CANCELLED);
            return false;
        }
    }
    return true;
}

Operation::Next Operation::EndProgress(uint64_t total) {
    const uint64_t rest = total > replayed_ ? total - replayed_ : 0;
    replayed_ = total;
    return Cancelled(progress_.Advance(rest, 0)) ? Stop(ACE_RESULT_CANCELLED) : Next::Continue;
}

bool Operation::Executable(const FileHeader& header) const {
    return !Solid(header) && !header.Has(kFlagContinuedFromPrevious) &&
           !header.Has(kFlagContinuedToNext);
}

void Operation::Ahead(bool decided) {
    if (!executor_ || result_ || !AheadVolume()) return;
    if (barrier_) {
        // Waits for the walk to decide the member it could not.
        if (*barrier_ > walkData_ || (*barrier_ == walkData_ && !decided)) return;
        barrier_.reset();
        aheadOffset_ = barrierNext_;
    }
    // Refilled in runs, which the workers take in runs.
    if (pending_.size() + kAheadRun > kAheadMembers) return;
    std::vector<std::shared_ptr<MemberJob>> jobs;
    ForeseeMore(&jobs);
    if (!jobs.empty()) executor_->Submit(std::move(jobs));
}

void Operation::ForeseeMore(std::vector<std::shared_ptr<MemberJob>>* jobs) {
    foreseenFolder_.reset();
    // A run at a time, so that the workers begin while the walk decides on.
    while (!aheadEnded_ && pending_.size() < kAheadMembers && jobs->size() < kAheadRun &&
           aheadFolderCopies_ < kAheadFolders && aheadPathBytes_ < kAheadPathBytes) {
        uint64_t next = aheadOffset_;
        FileHeader header;
        if (aheadVolume_->NextFile(&next, &header) != WalkStatus::File) {
            aheadEnded_ = true;  // the walk finds out for itself
            return;
        }
        const Destination::SpaceMark space = destination_ ? destination_->Space() : 0;
        Target target;
        switch (Foresee(header, &target)) {
            case Foresight::Barrier:
                barrier_ = header.dataOffset;
                barrierNext_ = next;
                return;
            case Foresight::Job: {
                if (!WorkersReady()) return;
                std::shared_ptr<MemberJob> job = MakeJob(header, target);
                job->volume = aheadVolume_;
                jobs->push_back(job);
                if (Writes()) pendingNames_.insert(Joined(target.components));
                aheadPathBytes_ += PathBytes(target.components);
                if (target.folder &&
                    (pending_.empty() || pending_.back().target.folder != target.folder)) {
                    ++aheadFolderCopies_;
                }
                pending_.push_back({std::move(job), header.dataOffset, target, space});
                break;
            }
            case Foresight::Nothing:
                break;
        }
        aheadOffset_ = next;
    }
}

Operation::Foresight Operation::Foresee(const FileHeader& header, Target* target) {
    if (!Executable(header)) return Foresight::Barrier;
    const std::string name = NameToUtf8(header.rawName);
    // Folders and members left out are the walk's alone.
    if ((header.attributes & kAttrDirectory) != 0 || !filter_.Takes(name) || !KnownMethod(header)) {
        return Foresight::Nothing;
    }
    if (Encrypted(header) && !key_) return Foresight::Barrier;
    if (!Writes()) return Foresight::Job;
    target->components = Components(name);
    if (target->components.empty()) return Foresight::Barrier;
    if (NamedByEarlier(target->components)) return Foresight::Barrier;
    std::vector<std::string> parents(target->components.begin(), target->components.end() - 1);
    // No notice went out since the last member's folder was checked in this
    // run: the same descriptor of the same generation is the same folder.
    if (!foreseenFolder_ || foreseenFolder_->parents != parents ||
        foreseenFolder_->generation != destination_->Generation()) {
        int opened = -1;
        bool openedMade = false;
        if (destination_->OpenFolder(parents, &opened, &openedMade, false) != OutputError::None &&
            (!MakeAhead(parents) ||
             destination_->OpenFolder(parents, &opened, &openedMade, false) != OutputError::None)) {
            return Foresight::Barrier;
        }
        foreseenFolder_ = {std::move(parents), opened, openedMade, destination_->Generation()};
    }
    const int folder = foreseenFolder_->fd;
    const bool made = foreseenFolder_->made;
    const Existing existing = made && destination_->Unclaimed(target->components)
                                  ? Existing::Nothing
                                  : Probe(folder, target->components.back());
    if (existing == Existing::Directory ||
        (existing == Existing::File && overwriteMode_ != ACE_OVERWRITE_ALWAYS)) {
        return Foresight::Barrier;
    }
    target->creation = existing == Existing::Nothing ? Creation::New : Creation::Replace;
    target->ahead = true;
    target->inRoot = destination_->IsRoot(folder);
    target->opened = folder;
    target->generation = destination_->Generation();
    if (!FolderFor(folder, target)) return Foresight::Barrier;
    // Free space is read again only by the walk, after the members before.
    if (destination_->RoomFor(folder, header.originalSize, false) != Destination::Room::Fits) {
        return Foresight::Barrier;
    }
    if (existing == Existing::Nothing && made) destination_->Claim(target->components);
    return Foresight::Job;
}

bool Operation::NamedByEarlier(const std::vector<std::string>& components) const {
    // Whether the name is taken is known once an earlier member of that name
    // is in place; and a folder may be made ahead only where no earlier
    // member may yet put a file of its name.
    std::string path;
    for (size_t depth = 1; depth <= components.size(); ++depth) {
        path += components[depth - 1];
        path += '/';
        if (pendingNames_.count(path) != 0) return true;
        if (walkJob_ != nullptr && walkJob_->size() == depth &&
            std::equal(walkJob_->begin(), walkJob_->end(), components.begin())) {
            return true;
        }
    }
    return false;
}

std::optional<Operation::Pending> Operation::TakeForeseen(const FileHeader& header) {
    if (pending_.empty() || pending_.front().dataOffset > header.dataOffset) return std::nullopt;
    if (pending_.front().dataOffset < header.dataOffset) {
        DropAhead();  // decided for members the walk did not take that way
        return std::nullopt;
    }
    Pending taken = std::move(pending_.front());
    pending_.pop_front();
    if (taken.target.folder &&
        (pending_.empty() || pending_.front().target.folder != taken.target.folder)) {
        --aheadFolderCopies_;
    }
    if (Writes()) pendingNames_.erase(pendingNames_.find(Joined(taken.target.components)));
    aheadPathBytes_ -= PathBytes(taken.target.components);
    return taken;
}

void Operation::DropAhead() {
    if (!executor_) return;
    if (!pending_.empty()) {
        for (const Pending& pending : pending_) pending.job->abort = true;
        executor_->Withdraw();
        if (destination_) destination_->RestoreSpace(pending_.front().space);
        pending_.clear();  // their files go with them
        aheadFolderCopies_ = 0;
        aheadPathBytes_ = 0;
        pendingNames_.clear();
    }
    // Deepest first; one that something was put in meanwhile stays.
    for (auto path = aheadFolders_.rbegin(); path != aheadFolders_.rend(); ++path) {
        int parent = -1;
        if (destination_->OpenFolder({path->begin(), path->end() - 1}, &parent, nullptr, false) ==
            OutputError::None) {
            unlinkat(parent, path->back().c_str(), AT_REMOVEDIR);
        }
    }
    aheadFolders_.clear();
    barrier_.reset();
    aheadEnded_ = false;
    aheadOffset_ = chain_.Offset();
}

bool Operation::MakeAhead(const std::vector<std::string>& parents) {
    // Level by level, to know which ones this made; deeper paths are left
    // to the walk rather than walked again from the top for each level.
    constexpr size_t kMaxDepth = 16;
    if (parents.size() > kMaxDepth) return false;
    for (size_t depth = 1; depth <= parents.size(); ++depth) {
        const std::vector<std::string> path(parents.begin(), parents.begin() + ptrdiff_t(depth));
        int folder = -1;
        bool made = false;
        if (destination_->OpenFolder(path, &folder, &made, false) == OutputError::None) continue;
        if (destination_->OpenFolder(path, &folder, &made) != OutputError::None) return false;
        if (made) aheadFolders_.push_back(path);
    }
    return true;
}

void Operation::Reached(const std::vector<std::string>& path) {
    std::erase_if(aheadFolders_, [&](const std::vector<std::string>& made) {
        return made.size() <= path.size() && std::equal(made.begin(), made.end(), path.begin());
    });
}

bool Operation::FolderFor(int folder, Target* target) {
    // The job's own descriptor: the destination may close its own before
    // the job gets to it.
    if (!folderCopy_.fd || folderCopy_.original != folder ||
        folderCopy_.generation != destination_->Generation()) {
        struct stat st;
        if (fstat(folder, &st) != 0) return false;
        // Another descriptor of the same folder shares the copy, so that the
        // members of one folder hold one descriptor between them.
        if (!folderCopy_.fd || st.st_dev != folderCopy_.device || st.st_ino != folderCopy_.inode) {
            const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
            if (copy < 0) return false;
            folderCopy_.fd =
                std::make_shared<const OutputFolder>(UniqueFd(copy), st.st_dev, st.st_ino);
            folderCopy_.device = st.st_dev;
            folderCopy_.inode = st.st_ino;
        }
        folderCopy_.original = folder;
        folderCopy_.generation = destination_->Generation();
    }
    target->folder = folderCopy_.fd;
    target->device = folderCopy_.device;
    target->inode = folderCopy_.inode;
    return true;
}

bool Operation::StillThere(const Target& target) {
    int folder = -1;
    if (destination_->OpenFolder({target.components.begin(), target.components.end() - 1},
                                 &folder) != OutputError::None) {
        return false;
    }
    // The same descriptor of the same generation is the same folder.
    if (folder == target.opened && destination_->Generation() == target.generation) return true;
    struct stat st;
    return fstat(folder, &st) == 0 && st.st_dev == target.device && st.st_ino == target.inode;
}

bool Operation::WorkersReady() {
    if (executor_->Ready()) return true;
    executor_.reset();  // everything in line from here on
    return false;
}

bool Operation::AheadVolume() {
    if (aheadVolume_ && aheadPath_ == chain_.Current().Path()) return true;

    // The walk went on to another volume, within a member or between two.
    DropAhead();
    aheadVolume_.reset();
    std::unique_ptr<Volume> twin = chain_.Current().Twin();
    if (!twin) return false;
    aheadVolume_ = std::move(twin);
    aheadPath_ = chain_.Current().Path();
    aheadOffset_ = headerOffset_;
    return true;
}

Operation::Next Operation::Failed(const FileHeader& header, MemberSource& source, Outcome outcome) {
    // A stop here sets its own result, which wins over the member's failure.
    if (EndMember(source, false) == Next::Stop) return Next::Stop;
    if (MemberFailed(notifier_.ArchiveError(ACE_ERROR_BROKEN_ARCHIVE)) == Next::Stop) {
        return Next::Stop;
    }
    // Undecodable data leave a solid archive's history unusable.
    if (outcome == Outcome::Broken && Solid(header)) return Stop(ACE_RESULT_BROKEN);
    return Next::Continue;
}

Operation::Next Operation::FileFailed(OutputError error) {
    const Next next = MemberFailed(notifier_.FileError(OutputErrorCode(error), &file_));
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

bool Operation::PassedOver(const std::string& name, bool folder) const {
    return !filter_.Takes(name) || (folder && flatten_ && Writes());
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
