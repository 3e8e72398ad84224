// One blocked-method mode for a whole member, named as acewrite's -M takes
// it, so that each of the decoder's modes can be tried on real files from
// the command line:
//
//   exe | exe16                       calls made absolute, 32- or 16-bit
//   delta[:PLANES[:LENGTH]]           blocks of LENGTH bytes (default 4 and
//                                     65536) in planes; the tail short of a
//                                     block stays plain LZ77
//   sound8 | sound16 | sound32a | sound32b
//                                     the sound modes; a tail that is not a
//                                     whole group of four stays plain LZ77
//   picture:WIDTH[:PLANES]            rows of WIDTH bytes, PLANES (default
//                                     3) interleaved
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "ModeFilters.h"

namespace acewriter {

struct WholeMemberMode {
    int mode = kModeLz77;
    int exeMode = 1;
    int deltaPlanes = 4;
    int deltaLength = 65536;
    int pictureWidth = 0;
    int picturePlanes = 3;
};

// Throws std::invalid_argument for a name or parameters it does not know.
WholeMemberMode ParseWholeMemberMode(const std::string& spec);

// The filter segments that code size bytes in an EXE or DELTA mode.
std::vector<FilterSegment> FilterPlan(const WholeMemberMode& mode, size_t size);

// A Member::streamHook (method Blocked) coding the whole member in mode.
StreamHook WholeMemberHook(const WholeMemberMode& mode);

}  // namespace acewriter
