#include "Operation.h"

#include <algorithm>
#include <cstring>

#include "AceResults.h"
#include "Comment.h"
#include "Crc32.h"
#include "Names.h"
#include "codec/Crypto.h"

namespace unace {
namespace {

constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr int kNewestExtractVersion = 20;
constexpr uint8_t kNewestMethod = 2;

// Buffer sizes come from the program; they are kept within sane bounds so
// that memory stays fixed whatever it asks for.
constexpr size_t kMinBuffer = 16 * 1024;
constexpr size_t kMaxBuffer = 4 * 1024 * 1024;
constexpr size_t kDefaultReadBuffer = 128 * 1024;
constexpr size_t kDefaultWriteBuffer = 192 * 1024;

// A decoder that keeps reporting progress without producing anything is
// treated as stuck on damaged data.
constexpr int kIdleLimit = 1 << 16;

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
      buffer_(BufferSize(global.ReadBufferSize, kDefaultReadBuffer)),
      writeBuffer_(mode == Mode::Extract ? BufferSize(global.WriteBufferSize, kDefaultWriteBuffer)
                                         : 0) {
    if (record) {
        flatten_ = record->ExcludePaths != 0;
        overwriteMode_ = record->OverwriteMode;
        outputPath_ = record->OutputPathBuffer;
    }
    if (mode == Mode::Extract) {
        destination_.emplace(TextOrEmpty(record ? record->DestinationDir : nullptr),
                             SafeComponents(TextOrEmpty(record ? record->SubFolder : nullptr)));
    }
}

int32_t Operation::Run(const char* archiveName) {
    const int32_t opened = Open(archiveName);
    if (opened != ACE_RESULT_OK) return opened;
    Walk();
    FinishFolders();
    if (result_) return *result_;
    return memberFailed_ ? ACE_RESULT_MEMBER_FAILED : ACE_RESULT_OK;
}

int32_t Operation::ReadArchiveData(const char* archiveName, AceArchiveRecord* data) {
    const int32_t opened = Open(archiveName);
    if (opened != ACE_RESULT_OK) return opened;
    *data = archive_;
    data->ArchiveName = archiveName;
    return ACE_RESULT_OK;
}

int32_t Operation::Open(const char* archiveName) {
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
                SourceFailure(ChainStatus::Broken);
                return;
            case WalkStatus::ReadError:
                SourceFailure(ChainStatus::ReadError);
                return;
        }
    }
}

Operation::Next Operation::Member(const FileHeader& header) {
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
    if (!filter_.Takes(name_) || (folder && flatten_ && Writes())) return Pass(header, source);
    if (Cancelled(notifier_.Operation(OperationCode(mode_), &file_))) {
        return Stop(ACE_RESULT_CANCELLED);
    }
    if (mode_ == Mode::List) {
        if (!source.SkipRest()) return SourceFailure(source.Failure());
        progress_.Skip(source.TakeCount());
        return Next::Continue;
    }
    return folder ? Folder(header, source) : File(header, source);
}

Operation::Next Operation::Folder(const FileHeader& header, MemberSource& source) {
    if (Writes()) {
        const std::vector<std::string> components = SafeComponents(name_);
        const OutputError error =
            components.empty() ? OutputError::Create : destination_->MakeFolder(components);
        if (error != OutputError::None) {
            memberFailed_ = true;
            if (ErrorAnswer(notifier_.FileError(OutputErrorCode(error), &file_)) == Next::Stop) {
                return Next::Stop;
            }
        } else {
            folders_.push_back({components, header.time});
            StoreOutputPath(components);
        }
    }
    return EndMember(source, std::nullopt);
}

Operation::Next Operation::File(const FileHeader& header, MemberSource& source) {
    if (header.method > kNewestMethod) {
        memberFailed_ = true;
        if (ErrorAnswer(notifier_.FileError(ACE_ERROR_UNKNOWN_METHOD, &file_)) == Next::Stop) {
            return Next::Stop;
        }
        return Pass(header, source);
    }
    std::vector<std::string> components;
    int folder = -1;
    bool skip = false;
    if (Writes()) {
        if (Target(&components, &folder, &skip) == Next::Stop) return Next::Stop;
        if (skip) return Pass(header, source);
    }
    if (Encrypted(header)) {
        if (EnsurePassword(&skip) == Next::Stop) return Next::Stop;
        if (skip) return Pass(header, source);
    }
    std::unique_ptr<OutputFile> out;
    if (Writes()) {
        const OutputError error = OutputFile::Create(folder, components.back(), writeBuffer_.data(),
                                                     writeBuffer_.size(), &out);
        if (error != OutputError::None) {
            memberFailed_ = true;
            if (ErrorAnswer(notifier_.FileError(OutputErrorCode(error), &file_)) == Next::Stop) {
                return Next::Stop;
            }
            return Pass(header, source);
        }
    }
    const Data data = ReadData(header, source, out.get());
    if (data != Data::Ok) return Failed(header, data, source);
    OutputError committed = OutputError::None;
    if (out) {
        committed = out->Commit(header.time, (header.attributes & kAttrReadOnly) != 0);
        if (committed == OutputError::None) StoreOutputPath(components);
    }
    if (EndMember(source, true) == Next::Stop) return Next::Stop;
    if (committed == OutputError::None) return Next::Continue;
    memberFailed_ = true;
    return ErrorAnswer(notifier_.FileError(OutputErrorCode(committed), &file_));
}

Operation::Next Operation::Target(std::vector<std::string>* components, int* folder, bool* skip) {
    *components = SafeComponents(name_);
    if (flatten_ && components->size() > 1)
        components->erase(components->begin(), components->end() - 1);
    OutputError error = OutputError::None;
    if (components->empty()) {
        error = OutputError::Create;  // nothing of the name is left to use
    } else {
        const std::vector<std::string> parents(components->begin(), components->end() - 1);
        error = destination_->OpenFolder(parents, folder);
    }
    if (error == OutputError::None) {
        switch (Probe(*folder, components->back())) {
            case Existing::Nothing:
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
    memberFailed_ = true;
    *skip = true;
    return ErrorAnswer(notifier_.FileError(OutputErrorCode(error), &file_));
}

Operation::Next Operation::EnsurePassword(bool* skip) {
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
    const bool decodable =
        header.method <= kNewestMethod && (!Encrypted(header) || password_.Held());
    if (mode_ != Mode::List && Solid(header) && decodable) {
        switch (ReadData(header, source, nullptr)) {
            case Data::Ok:
            case Data::CrcMismatch:  // not this member's concern: it was not asked for
            case Data::WriteFailed:
                break;
            case Data::Broken:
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

Operation::Data Operation::ReadData(const FileHeader& header, MemberSource& raw, OutputFile* out) {
    std::optional<DecryptingSource> plain;
    ByteSource* source = &raw;
    if (Encrypted(header)) {
        // Prepared at the first encrypted member and shared by the rest.
        if (!key_) key_.emplace(password_.Data(), password_.Size());
        plain.emplace(raw, *key_);
        source = &*plain;
    }
    solid_ = Solid(header);
    writeError_ = OutputError::None;
    uint32_t crc = kCrcStart;
    // Stored data of a solid archive join its history, so they too pass
    // through the decoder; elsewhere they are copied straight.
    const Data data = header.method == uint8_t(Method::Stored) && !solid_
                          ? ReadStored(header, *source, raw, out, &crc)
                          : ReadDecoded(header, *source, raw, out, &crc);
    if (data != Data::Ok) return data;
    if (plain && plain->Truncated()) return Data::Broken;
    if (!raw.SkipRest()) return Data::SourceFailed;
    if (crc != raw.Crc()) return Data::CrcMismatch;
    if (writeError_ != OutputError::None) return Data::WriteFailed;
    return Data::Ok;
}

Operation::Data Operation::ReadStored(const FileHeader& header, ByteSource& source,
                                      MemberSource& raw, OutputFile* out, uint32_t* crc) {
    uint64_t remaining = header.originalSize;
    while (remaining > 0) {
        const size_t want = size_t(std::min<uint64_t>(buffer_.size(), remaining));
        const size_t got = source.Read(buffer_.data(), want);
        if (got == 0) return source.Failed() ? Data::SourceFailed : Data::Broken;
        remaining -= got;
        const Data data = Emit(buffer_.data(), got, remaining == 0, raw, out, crc);
        if (data != Data::Ok) return data;
    }
    return Data::Ok;
}

Operation::Data Operation::ReadDecoded(const FileHeader& header, ByteSource& source,
                                       MemberSource& raw, OutputFile* out, uint32_t* crc) {
    if (!decoder_) {
        decoder_ = MemberDecoder::Create();
        if (!decoder_) {
            notifier_.GeneralError(ACE_ERROR_MEMORY);
            return Data::NoMemory;
        }
    }
    decoder_->BeginMember(source, Method(header.method), header.originalSize, solid_);
    for (int idle = 0;;) {
        size_t produced = 0;
        const DecodeStatus status = decoder_->Produce(buffer_.data(), buffer_.size(), &produced);
        const Data data =
            Emit(buffer_.data(), produced, status == DecodeStatus::End, raw, out, crc);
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

Operation::Data Operation::Emit(const uint8_t* data, size_t size, bool last, MemberSource& raw,
                                OutputFile*& out, uint32_t* crc) {
    *crc = UpdateCrc32(*crc, data, size);
    if (out) {
        writeError_ = out->Write(data, size, last);
        if (writeError_ != OutputError::None) {
            // A solid archive's later members need this one decoded to its
            // end; elsewhere there is no point in going on.
            if (!solid_) return Data::WriteFailed;
            out = nullptr;
        }
    }
    if (Cancelled(progress_.Advance(size, raw.TakeCount()))) return Data::Cancelled;
    return Data::Ok;
}

Operation::Next Operation::Failed(const FileHeader& header, Data data, MemberSource& source) {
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
            memberFailed_ = true;
            // The check did not run to its end: no CRC notice.
            if (EndMember(source, std::nullopt) == Next::Stop) return Next::Stop;
            return ErrorAnswer(notifier_.FileError(OutputErrorCode(writeError_), &file_));
        case Data::CrcMismatch:
        case Data::Broken:
            break;
    }
    memberFailed_ = true;
    if (EndMember(source, false) == Next::Stop) return Next::Stop;
    int32_t answer;
    if (Encrypted(header)) {
        // Most likely the wrong password: ask again at the next encrypted
        // member.
        password_.Forget();
        key_.reset();
        answer = notifier_.FileError(ACE_ERROR_WRITE, &file_);
    } else {
        answer = notifier_.ArchiveError(ACE_ERROR_BROKEN_ARCHIVE);
    }
    if (ErrorAnswer(answer) == Next::Stop) return Next::Stop;
    // Undecodable data leave a solid archive's history unusable.
    if (data == Data::Broken && Solid(header)) return Stop(ACE_RESULT_BROKEN);
    return Next::Continue;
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
    name_ = NameToUtf8(header.rawName, archive_.Host);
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

void Operation::FinishFolders() {
    // Deepest last-listed first, so that setting a folder's time is not
    // undone by touching one inside it.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        destination_->SetFolderTime(it->components, it->time);
    }
}

}  // namespace unace
