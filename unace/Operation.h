// One run of ACEList, ACETest or ACEExtract over one archive: walks the
// members of every volume in order, sends the notices, decodes and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AceRecords.h"
#include "Headers.h"
#include "MemberSource.h"
#include "NameFilter.h"
#include "Notifier.h"
#include "Output.h"
#include "Password.h"
#include "ProgressMeter.h"
#include "VolumeChain.h"
#include "codec/Crypto.h"
#include "codec/MemberDecoder.h"

namespace unace {

enum class Mode { List, Test, Extract };

class Operation {
public:
    // record may be null (all files, nothing written beyond the current
    // folder); it is read during construction only.
    Operation(Mode mode, AceGlobalRecord& global, const AceExtractRecord* record);

    int32_t Run(const char* archiveName);
    // Opens the archive and copies its facts (and comment) out.
    int32_t ReadArchiveData(const char* archiveName, AceArchiveRecord* data);

private:
    // How a member ended, as far as the walk is concerned.
    enum class Next { Continue, Stop };
    // How its data went.
    enum class Data { Ok, CrcMismatch, Broken, SourceFailed, WriteFailed, Cancelled, NoMemory };

    int32_t Open(const char* archiveName);
    void Walk();
    Next Member(const FileHeader& header);
    Next Folder(const FileHeader& header, MemberSource& source);
    Next File(const FileHeader& header, MemberSource& source);
    // Goes past a member's data; in a solid archive its data is decoded
    // nonetheless, since later members build on it.
    Next Pass(const FileHeader& header, MemberSource& source);
    Data ReadData(const FileHeader& header, MemberSource& source, OutputFile* out);
    Data ReadStored(const FileHeader& header, ByteSource& source, MemberSource& raw,
                    OutputFile* out, uint32_t* crc);
    Data ReadDecoded(const FileHeader& header, ByteSource& source, MemberSource& raw,
                     OutputFile* out, uint32_t* crc);
    // last: no more data of the member follow.
    Data Emit(const uint8_t* data, size_t size, bool last, MemberSource& raw, OutputFile*& out,
              uint32_t* crc);
    // Reports what went wrong with a member's data and says whether the walk
    // can go on.
    Next Failed(const FileHeader& header, Data data, MemberSource& source);
    Next SourceFailure(ChainStatus status);
    // Finishes the member's data and sends its closing progress notice and,
    // when crcOk is set, its CRC notice.
    Next EndMember(MemberSource& source, std::optional<bool> crcOk);
    // Where an extracted member goes; *skip (after a report or by the
    // program's choice) when it does not go anywhere.
    // *folder belongs to the destination.
    Next Target(std::vector<std::string>* components, int* folder, bool* skip);
    // Asks for the password when none is held; *skip when the program
    // declined.
    Next EnsurePassword(bool* skip);

    void FillFileRecord(const FileHeader& header);
    bool Solid(const FileHeader& header) const;
    bool Encrypted(const FileHeader& header) const { return header.Has(kFlagEncrypted); }
    bool Writes() const { return mode_ == Mode::Extract; }
    // Sets the result and stops, unless a result is set already.
    Next Stop(int32_t result);
    // The program's answer to a notice: 2 ends the operation.
    bool Cancelled(int32_t answer) const { return answer == ACE_CALLBACK_RETURN_CANCEL; }
    Next ErrorAnswer(int32_t answer);
    void StoreOutputPath(const std::vector<std::string>& components);
    void FinishFolders();

    Mode mode_;
    AceGlobalRecord& global_;
    AceArchiveRecord archive_{};
    Notifier notifier_;
    ProgressMeter progress_;
    VolumeChain chain_;
    NameFilter filter_;
    bool flatten_ = false;
    int32_t overwriteMode_ = ACE_OVERWRITE_ASK;
    char* outputPath_ = nullptr;
    std::optional<Destination> destination_;

    std::unique_ptr<MemberDecoder> decoder_;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> writeBuffer_;  // shared by the output files, one at a time
    Password password_;
    std::optional<KeySchedule> key_;  // of password_, while it is held

    AceFileRecord file_{};
    std::string name_;  // what file_.FileName points to
    struct FolderTime {
        std::vector<std::string> components;
        uint32_t time;
    };
    std::vector<FolderTime> folders_;

    bool solid_ = false;  // of the member being read
    OutputError writeError_ = OutputError::None;
    bool memberFailed_ = false;
    std::optional<int32_t> result_;
};

}  // namespace unace
