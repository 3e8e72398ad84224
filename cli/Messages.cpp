/*
 * Maps the library's numeric codes to short English texts and returns them without printing. Error
 * notices have three functions, chosen by what the notice is about: nothing in particular, an
 * archive or a member. ResultText covers the separate set of codes that an operation returns at
 * its end. In all four, a code without a case still yields a text holding its number.
 */
#include "Messages.h"

#include "AceRecords.h"
#include "AceResults.h"

// Knows just the codes that concern neither archive nor member; an archive code passed here would
// come out as a bare number.
std::string GeneralErrorText(int32_t code) {
    switch (code) {
        case ACE_ERROR_MEMORY:
            return "not enough memory";
        case ACE_ERROR_NETWORK_SPACE:
            return "cannot tell the free space of the destination";
    }
    return "error " + std::to_string(code);
}

// The archive name goes in front exactly as passed, so any cleaning for the terminal has to happen
// outside this function.
std::string ArchiveErrorText(int32_t code, const std::string& archive) {
    switch (code) {
        case ACE_ERROR_AV:
            return archive + ": the archive's authenticity data are not valid";
        case ACE_ERROR_OPEN_ARCHIVE:
            return archive + ": cannot open the archive";
        case ACE_ERROR_READ_ARCHIVE:
            return archive + ": error reading the archive";
        case ACE_ERROR_BROKEN_ARCHIVE:
            return archive + ": the archive is damaged";
        case ACE_ERROR_NO_FILES:
            return archive + ": no files given";
        case ACE_ERROR_NOT_ACE:
            return archive + ": not an ACE archive";
        case ACE_ERROR_VERSION:
            return archive + ": the archive needs a newer extractor";
    }
    return archive + ": error " + std::to_string(code);
}

// A write error on "a/b.txt" gives "a/b.txt: error writing the file". The name is used as passed,
// as in ArchiveErrorText.
std::string FileErrorText(int32_t code, const std::string& member) {
    switch (code) {
        case ACE_ERROR_NAME_IS_DIRECTORY:
            return member + ": not extracted: a folder of that name is in the way";
        case ACE_ERROR_WRITE:
            return member + ": error writing the file";
        case ACE_ERROR_OPEN_WRITE:
            return member + ": cannot open the file for writing";
        case ACE_ERROR_UNKNOWN_METHOD:
            return member + ": compression method not known; skipped";
        case ACE_ERROR_DISK_FULL:
            return member + ": not enough space to extract it";
        case ACE_ERROR_CREATE:
            return member + ": cannot create it (a name that cannot be used, or no permission)";
    }
    return member + ": error " + std::to_string(code);
}

// Takes ACE_RESULT_ codes, not the ACE_ERROR_ codes of the functions above. Success has no case,
// so test for it before calling.
std::string ResultText(int32_t result) {
    switch (result) {
        case ACE_RESULT_CANCELLED:
            return "stopped before the end";
        case ACE_RESULT_VOLUME_REFUSED:
            return "stopped: the next volume was not taken";
        case ACE_RESULT_MEMBER_FAILED:
            return "some members could not be extracted or tested";
        case ACE_RESULT_OPEN_FAILED:
            return "the archive could not be opened";
        case ACE_RESULT_READ_FAILED:
            return "the archive could not be read";
        case ACE_RESULT_NOT_ACE:
            return "not an ACE archive";
        case ACE_RESULT_BROKEN:
            return "the archive is damaged";
        case ACE_RESULT_VERSION:
            return "the archive needs a newer extractor";
        case ACE_RESULT_NO_MEMORY:
            return "not enough memory";
        case ACE_RESULT_BAD_ARGUMENT:
            return "the library was called wrongly";
    }
    return "failed with result " + std::to_string(result);
}
