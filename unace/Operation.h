// One run of ACEList, ACETest or ACEExtract over one archive: walks the
// members of every volume in order, sends the notices, decodes and writes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "AceRecords.h"
#include "Crc32.h"
#include "Destination.h"
#include "Executor.h"
#include "FolderTimes.h"
#include "Headers.h"
#include "MemberJob.h"
#include "MemberSource.h"
#include "NameFilter.h"
#include "Notifier.h"
#include "Password.h"
#include "ProgressMeter.h"
#include "SolidLane.h"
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

    // Where an extracted file goes, as decided for it.
    struct Target {
        std::vector<std::string> components;
        std::shared_ptr<const OutputFolder> folder;
        bool inRoot = false;  // the folder is the destination itself
        Creation creation = Creation::None;
        bool ahead = false;  // decided before the member's operation notice
        // The folder's identity, to see that it is still the one its path
        // leads to.
        dev_t device = 0;
        ino_t inode = 0;
        // The destination's descriptor of it, and of which generation.
        int opened = -1;
        uint64_t generation = 0;
    };
    // A member job submitted and not yet finished by the walk.
    struct Pending {
        std::shared_ptr<MemberJob> job;
        uint64_t dataOffset;  // of its member, in the walk's volume
        Target target;
        Destination::SpaceMark space;  // before the job's claim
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
    // password was wrong and a new one came); job, when given, was submitted
    // for it already.
    Next ReadFile(const FileHeader& header, MemberSource& source, Target& target,
                  std::shared_ptr<MemberJob> job, bool* retry);
    // What the walk does with a job's outcome.
    // beside: it ran on a worker.
    Next Settle(const FileHeader& header, MemberSource& source, Target& target, MemberJob& job,
                bool beside, bool* retry);
    // An encrypted member failed its check (outcome: how), maybe for a wrong
    // password. Outside a solid archive the password is asked for again
    // (*retry when a new one came), a few times at most; in one, whose later
    // members rest on this one's data, it cannot be: the operation ends when
    // the password is taken to be wrong.
    Next WrongPassword(const FileHeader& header, MemberSource& source, Outcome outcome,
                       bool* retry);
    // Someone else made the name of a new file meanwhile: the overwrite rule
    // decides again (*retry: the member replaces it).
    Next NameTaken(const FileHeader& header, MemberSource& source, Target& target, bool* retry);
    // Goes past a member's data; in a solid archive its data is decoded
    // nonetheless, since later members build on it.
    Next Pass(const FileHeader& header, MemberSource& source);
    // Reports what went wrong with a member's data and says whether the walk
    // can go on.
    Next Failed(const FileHeader& header, MemberSource& source, Outcome outcome);
    Next SourceFailure(ChainStatus status);
    // Marks the member failed after the program was told (answer is its
    // answer to the report) and ends the operation when it answered 2.
    Next MemberFailed(int32_t answer);
    // Reports the current member's output error; one that every later
    // member would meet ends the operation.
    Next FileFailed(OutputError error);
    // Finishes the member's data and its progress and sends, when crcOk is
    // set, its CRC notice.
    Next EndMember(MemberSource& source, std::optional<bool> crcOk);
    // Where an extracted member goes; *skip (after a report or by the
    // program's choice) when it does not go anywhere.
    Next Decide(uint64_t size, Target* target, bool* skip);
    // Asks for the password when none is held; *skip when the program
    // declined. Begins the count of the member's tries.
    Next EnsurePassword(bool* skip);
    std::vector<std::string> Components(const std::string& name) const;

    // Jobs.
    std::shared_ptr<MemberJob> MakeJob(const FileHeader& header, const Target& target);
    // Runs job (for header's member) on this thread over source, with its
    // progress notices; a solid member's data may come decoded from the lane.
    void RunInLine(const FileHeader& header, MemberJob& job, MemberSource& source);
    // Waits for a submitted job, sending its progress notices.
    void Await(MemberJob& job);
    // Sends the progress notices of a member's bytes up to total; false when
    // the program cancelled.
    bool Replay(uint64_t total);
    // Sends the rest of a member's progress.
    Next EndProgress(uint64_t total);
    // The member's data can go to the executor: one segment, not solid.
    bool Executable(const FileHeader& header) const;

    // Members decided ahead of the walk, in archive order, while that takes
    // no notice: their jobs run while the walk is at the members before.
    // decided: the walk's member has been decided (and its job submitted).
    void Ahead(bool decided = false);
    enum class Foresight { Job, Nothing, Barrier };
    Foresight Foresee(const FileHeader& header, Target* target);
    // An earlier member decided ahead, or the walk's own job beside them,
    // has this path or one of its folders as its name.
    bool NamedByEarlier(const std::vector<std::string>& components) const;
    // Decides the members after the last one decided ahead while it can,
    // adding their jobs.
    void ForeseeMore(std::vector<std::shared_ptr<MemberJob>>* jobs);
    // The job the walk's member was decided for ahead, if any.
    std::optional<Pending> TakeForeseen(const FileHeader& header);
    // Stops and drops every job decided ahead (taking away what they
    // wrote and the folders made for them); deciding ahead resumes after
    // the walk's member.
    void DropAhead();
    // Makes the folders of parents that are missing, as the walk would for
    // the member decided ahead; false when one cannot be made (the walk
    // then makes it itself, with the error's notice).
    bool MakeAhead(const std::vector<std::string>& parents);
    // The walk is in path: the folders made ahead on the way are its own.
    void Reached(const std::vector<std::string>& path);
    // Sets target's folder to a descriptor of folder, which may outlive the
    // destination's; false when none can be had.
    bool FolderFor(int folder, Target* target);
    // The folder a member was decided for ahead is still where its path
    // leads (the program may have moved things meanwhile).
    bool StillThere(const Target& target);
    // Makes the reader of deciding ahead one of the walk's volume.
    bool AheadVolume();
    // The workers run (they start with the first job); false when none can.
    bool WorkersReady();

    // Solid members decoded on a worker ahead of the walk (SolidLane): the
    // lane decodes header's member, started here if need be.
    bool FromLane(const FileHeader& header);
    void StartLane();
    // Adds the members after the last one added, while the lane may decode
    // them: those the walk is certain to decode at their turn, as it would.
    void FeedLane();
    bool LaneTakes(const FileHeader& header) const;
    // Ends the lane, whose decoder is then the walk's own again.
    void EndLane();

    void FillFileRecord(const FileHeader& header);
    bool Solid(const FileHeader& header) const;
    bool Encrypted(const FileHeader& header) const { return header.Has(kFlagEncrypted); }
    // The walk passes over the member of this name: left out by the filter,
    // or a folder while the paths are left out.
    bool PassedOver(const std::string& name, bool folder) const;
    // The member's method is one this library decodes.
    static bool KnownMethod(const FileHeader& header);
    bool Writes() const { return mode_ == Mode::Extract; }
    // Sets the result and stops, unless a result is set already.
    Next Stop(int32_t result);
    // The program's answer to a notice: 2 ends the operation.
    bool Cancelled(int32_t answer) const { return answer == ACE_CALLBACK_RETURN_CANCEL; }
    Next ErrorAnswer(int32_t answer);
    void StoreOutputPath(const std::vector<std::string>& components);
    void TakePassword();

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

    std::unique_ptr<MemberDecoder> decoder_;  // of the walk's own thread
    std::vector<uint8_t> buffer_;
    std::optional<Executor> executor_;  // while testing or extracting with workers
    // The lane, with its reader of headers (of the walk's volume) and where
    // its next header is. Last of the three: it uses the decoder and a
    // worker until it ends.
    std::unique_ptr<Volume> laneVolume_;
    uint64_t laneOffset_ = 0;
    std::unique_ptr<SolidLane> lane_;
    // Deciding ahead: its own reader of the walk's volume, where its next
    // header is, and the member it waits at for the walk (a barrier).
    std::shared_ptr<Volume> aheadVolume_;
    std::string aheadPath_;  // of the volume it reads
    uint64_t aheadOffset_ = 0;
    std::optional<uint64_t> barrier_;  // the member's data offset
    uint64_t barrierNext_ = 0;         // the header after it
    bool aheadEnded_ = false;
    std::deque<Pending> pending_;
    std::unordered_multiset<std::string> pendingNames_;  // their paths, joined
    size_t aheadFolderCopies_ = 0;                       // distinct folder descriptors they hold
    size_t aheadPathBytes_ = 0;                          // of their paths
    // The folder of the member last decided ahead, within one run of them.
    struct ForeseenFolder {
        std::vector<std::string> parents;
        int fd;
        bool made;
        uint64_t generation;
    };
    std::optional<ForeseenFolder> foreseenFolder_;
    // Folders made ahead that the walk has not reached, in the order made.
    std::vector<std::vector<std::string>> aheadFolders_;
    uint64_t headerOffset_ = 0;  // of the walk's member
    uint64_t walkData_ = 0;      // where its data are
    // Of the walk's own job while it runs beside deciding ahead.
    const std::vector<std::string>* walkJob_ = nullptr;
    bool inLineNext_ = false;  // the member's next reading is the walk's own
    // Progress of the walk's member: original bytes told so far.
    uint64_t replayed_ = 0;
    // A copy of the folder last written to, shared by the jobs that go there.
    struct FolderCopy {
        std::shared_ptr<const OutputFolder> fd;
        int original = -1;
        uint64_t generation = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };
    FolderCopy folderCopy_;
    uint64_t finished_ = 0;  // members the walk is done with
    Password password_;
    // Of password_, while it is held.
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
