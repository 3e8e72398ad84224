#include "Preflight.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "AceResults.h"
#include "Listing.h"
#include "Session.h"
#include "UnAceV2.h"
#include "Volume.h"

namespace {

// The archive's facts, read without a word to the user; false when it cannot
// be read as an archive.
bool ReadQuietly(Session& session, const std::string& path, AceArchiveRecord* archive) {
    std::memset(archive, 0, sizeof *archive);
    session.probing = true;
    const int32_t result = ACEReadArchiveData(path.c_str(), archive);
    session.probing = false;
    return result == ACE_RESULT_OK;
}

bool IsLaterVolume(const AceArchiveRecord& archive) {
    return (archive.Flags & ACE_ARCHIVE_MULTIVOLUME) != 0 && archive.VolumeNumber > 0;
}

}  // namespace

bool ArchiveCanBeOpened(const std::string& archive) {
    struct stat st;
    if (stat(archive.c_str(), &st) != 0) {
        ReportError(Printable(archive) + ": cannot open the archive: " + std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        ReportError(Printable(archive) + " is a folder, not an archive");
        return false;
    }
    return true;
}

bool DestinationCanBeWritten(const std::string& destination) {
    // The nearest part of the path that exists says whether the rest can be
    // made there.
    std::string path = destination;
    for (;;) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                ReportError("cannot extract into " + Printable(destination) + ": " +
                            Printable(path) + " is a file, not a folder");
                return false;
            }
            if (access(path.c_str(), W_OK | X_OK) != 0) {
                ReportError("cannot extract into " + Printable(destination) + ": " +
                            Printable(path) + ": " + std::strerror(errno));
                return false;
            }
            return true;
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            ReportError("cannot extract into " + Printable(destination) + ": " +
                        std::strerror(errno));
            return false;
        }
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return true;  // the library says more
        path.resize(slash);
    }
}

int32_t StartFromTheFirstVolume(Session& session) {
    AceArchiveRecord named;
    if (!ReadQuietly(session, session.archive, &named) || !IsLaterVolume(named)) {
        return ACE_RESULT_OK;
    }
    const std::vector<std::string> names = unace::FirstVolumeNames(session.archive);
    for (const std::string& name : names) {
        AceArchiveRecord first;
        if (access(name.c_str(), F_OK) != 0 || !ReadQuietly(session, name, &first)) continue;
        if ((first.Flags & ACE_ARCHIVE_MULTIVOLUME) == 0 || first.VolumeNumber != 0) continue;
        if (!session.options.quiet) {
            ReportNote(Printable(session.archive) +
                       " is a later volume of a series: reading the series from its first "
                       "volume, " +
                       Printable(name));
        }
        session.archive = name;
        return ACE_RESULT_OK;
    }
    const std::string first = names.empty() ? std::string("its first volume")
                                            : "its first volume, " + Printable(names.front());
    ReportError(Printable(session.archive) + " is a later volume of a series: start from " + first +
                ", which is not beside it");
    return ACE_RESULT_OPEN_FAILED;
}
