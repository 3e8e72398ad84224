// One run of ACEList, ACETest or ACEExtract over one archive: walks the
// members of every volume in order, sends the notices, decodes and writes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AceRecords.h"
#include "Crc32.h"
#include "DecodeAhead.h"
#include "Destination.h"
#include "FolderTimes.h"
#include "Headers.h"
#include "MemberSource.h"
#include "NameFilter.h"
#include "Notifier.h"
#include "OutputWriter.h"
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
    // Again: the member is to be read once more from its start, in line.
    enum class Data {
        Ok,
        CrcMismatch,
        Broken,
        SourceFailed,
        WriteFailed,
        Cancelled,
        NoMemory,
        Again
    };

    // The member whose data are being read, and what became of them so far.
    struct MemberData {
        const FileHeader& header;
        MemberSource& raw;
        bool solid;
        // The writer's ticket of the member's file; 0 when nothing is
        // written, and once writing failed in a solid archive (whose
        // decoding goes on).
        uint64_t ticket;
        bool writeFailed = false;
        OutputError writeError = OutputError::None;
        uint32_t crc = kCrcStart;
        bool crcAhead = false;  // crc comes with the bytes decoded ahead
    };

    // With salvage, an archive whose main header is damaged is opened for
    // the walk to salvage its members.
    int32_t Open(const char* archiveName, bool salvage);
    void Walk();
    // Reports the damaged header the walk stands at and moves the walk on
    // to the next member whose header holds, or to the volume's end.
    Next Salvage();
    Next Member(const FileHeader& header);
    Next Folder(const FileHeader& header, MemberSource& source);
    Next File(const FileHeader& header, MemberSource& source);
    // Reads the data of a file member (once more when *retry is set: the
    // password was wrong and a new one came).
    Next ReadFile(const FileHeader& header, MemberSource& source,
                  const std::vector<std::string>& components, int folder, bool* retry);
    // An encrypted member failed its check (data: how), maybe for a wrong
    // password. Outside a solid archive the password is asked for again
    // (*retry when a new one came), a few times at most; in one, whose later
    // members rest on this one's data, it cannot be: the operation ends when
    // the password is taken to be wrong.
    Next WrongPassword(const MemberData& member, Data data, bool* retry);
    // Goes past a member's data; in a solid archive its data is decoded
    // nonetheless, since later members build on it.
    Next Pass(const FileHeader& header, MemberSource& source);
    Data ReadData(MemberData& member);
    Data ReadStored(MemberData& member, ByteSource& source);
    Data ReadDecoded(MemberData& member, ByteSource& source);
    // Emits the member's bytes decoded ahead, as ReadDecoded would have.
    Data EmitDecoded(MemberData& member, const DecodeAhead::Decoded& decoded);
    // The member's bytes from the look-ahead's stream; Again when it fell short.
    Data EmitStream(MemberData& member);
    // Emits what next hands out, piece after piece (DecodeAhead::NextPiece's
    // way), as ReadDecoded would have.
    template <typename NextPiece>
    Data EmitPieces(MemberData& member, NextPiece next);
    // Where the member's next data are put.
    uint8_t* Space(const MemberData& member, size_t* capacity);
    Data Emit(MemberData& member, const uint8_t* data, size_t size);
    // Reports what went wrong with a member's data and says whether the walk
    // can go on.
    Next Failed(const MemberData& member, Data data);
    Next SourceFailure(ChainStatus status);
    // Marks the member failed after the program was told (answer is its
    // answer to the report) and ends the operation when it answered 2.
    Next MemberFailed(int32_t answer);
    // Reports the current member's output error, after the outcomes of the
    // members before it; one that every later member would meet ends the
    // operation.
    Next FileFailed(OutputError error);
    Next ReportFileError(OutputError error, AceFileRecord* file);
    // Hands the member's file to the writer; *ticket stays 0 when that
    // failed (and was reported).
    Next BeginOutput(const std::vector<std::string>& components, int folder, uint64_t* ticket);
    // Takes the outcomes the writer has (with wait: every one due) and
    // reports each failed file that was complete when handed over, for its
    // own member. Once the operation has ended, nothing more is reported.
    Next Collect(bool wait);
    Next Settle() { return Collect(true); }
    // A member not yet settled goes to the file components name.
    bool InFlight(const std::vector<std::string>& components) const;
    // Finishes the member's data and its progress and sends, when crcOk is
    // set, its CRC notice.
    Next EndMember(MemberSource& source, std::optional<bool> crcOk);
    // Where an extracted member goes; *skip (after a report or by the
    // program's choice) when it does not go anywhere.
    // *folder belongs to the destination.
    Next Target(std::vector<std::string>* components, int* folder, bool* skip);
    // Asks for the password when none is held; *skip when the program
    // declined. Begins the count of the member's tries.
    Next EnsurePassword(bool* skip);

    void FillFileRecord(const FileHeader& header);
    bool Solid(const FileHeader& header) const;
    bool Encrypted(const FileHeader& header) const { return header.Has(kFlagEncrypted); }
    // The member's method is one this library decodes.
    static bool KnownMethod(const FileHeader& header);
    bool Writes() const { return mode_ == Mode::Extract; }
    // Sets the result and stops, unless a result is set already.
    Next Stop(int32_t result);
    // The program's answer to a notice: 2 ends the operation.
    bool Cancelled(int32_t answer) const { return answer == ACE_CALLBACK_RETURN_CANCEL; }
    Next ErrorAnswer(int32_t answer);
    void StoreOutputPath(const std::vector<std::string>& components);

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
    std::string destinationDir_;  // as the program gave it
    std::vector<std::string> subFolder_;
    std::optional<Destination> destination_;  // while extracting

    std::unique_ptr<MemberDecoder> decoder_;
    std::optional<DecodeAhead> ahead_;  // while walking, when testing or extracting
    std::vector<uint8_t> buffer_;

    // A member handed to the writer and not yet settled.
    struct InWriter {
        std::vector<std::string> components;
        AceFileRecord file;
        std::string name;  // what file.FileName points to once reported
        bool inRoot;       // its folder is the destination itself
        // Its data were all checked: a failure is reported when it is known.
        bool committed = false;
    };
    std::optional<OutputWriter> writer_;  // while extracting
    std::deque<InWriter> inWriter_;
    uint64_t collected_ = 0;  // outcomes taken: members 1 to this one are settled
    // Members handed to the writer so far, the last one's number.
    uint64_t Begun() const { return collected_ + inWriter_.size(); }
    // The writer's copy of the folder last written to, shared by the
    // members that go there.
    struct FolderCopy {
        std::shared_ptr<const UniqueFd> fd;
        int original = -1;
        uint64_t generation = 0;
    };
    FolderCopy folderCopy_;
    OutputError ownOutcome_ = OutputError::None;  // of the last member not committed
    Password password_;
    // Of password_, while it is held; shared with the look-ahead.
    std::shared_ptr<const KeySchedule> key_;
    // What the checks of members deciphered with password_ said so far: a
    // pass shows it right; Failed: a solid archive's member failed and none
    // has passed yet.
    enum class PasswordCheck { None, Failed, Passed };
    PasswordCheck passwordCheck_ = PasswordCheck::None;
    int passwordTries_ = 0;  // failed checks of the current member

    AceFileRecord file_{};
    std::string name_;                        // what file_.FileName points to
    std::optional<FolderTimes> folderTimes_;  // of destination_

    bool memberFailed_ = false;
    // A member was lost to damage since the last member that is not solid:
    // the solid members after it cannot be decoded.
    bool historyLost_ = false;
    std::optional<int32_t> result_;
};

}  // namespace unace
