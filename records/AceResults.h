// Results of the library's entry points. 0 is success; every other value
// names why an operation did not run to a clean end. When several things
// went wrong the first one that ended the operation wins; an operation that
// reached the end of the archive with failed members returns
// ACE_RESULT_MEMBER_FAILED.
#pragma once

#include <cstdint>

enum : int32_t {
    // ACEExtract and ACETest: every member that the program did not choose to
    // skip was written (or checked) whole with a good CRC. ACEList and
    // ACEReadArchiveData: the archive was read.
    ACE_RESULT_OK = 0,
    // The program answered 2 (cancel) to a state notice, an error notice or a
    // request for overwriting or a password.
    ACE_RESULT_CANCELLED = 1,
    // The program did not answer 1 to the next-volume request (801).
    ACE_RESULT_VOLUME_REFUSED = 2,
    // The archive was read to its end, but at least one member could not be
    // extracted or tested: a bad CRC, undecodable data, an unknown method, a
    // name that cannot be used, or a file that could not be written; or a
    // damaged header, a cut or bytes that are no header were passed over
    // (error 556), and whatever members stood there are lost.
    ACE_RESULT_MEMBER_FAILED = 3,
    // The archive (or a volume) could not be opened (error 550).
    ACE_RESULT_OPEN_FAILED = 4,
    // Reading the archive failed (error 552).
    ACE_RESULT_READ_FAILED = 5,
    // No main header within the first MiB: not an archive (error 559).
    ACE_RESULT_NOT_ACE = 6,
    // Damage the operation could not go past: a member continued in a next
    // volume that does not continue it, or damage in solid data that left
    // the following members undecodable; the operation stopped there (error
    // 556). ACEReadArchiveData: the main header is damaged.
    ACE_RESULT_BROKEN = 7,
    // The archive needs a newer extractor than this library (error 561).
    ACE_RESULT_VERSION = 8,
    // Memory for the decoder could not be had (error 512).
    ACE_RESULT_NO_MEMORY = 9,
    // A null record or archive name was passed.
    ACE_RESULT_BAD_ARGUMENT = 10,
};
