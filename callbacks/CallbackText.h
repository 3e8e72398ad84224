// Names the library hands to the callbacks, read defensively: a null record
// or a null name pointer gives the empty name.
#pragma once

#include <string>

#include "AceRecords.h"

std::string TextOrEmpty(const char* text);
std::string ArchiveNameOf(const AceCallbackRecord* record);
std::string FileNameOf(const AceCallbackRecord* record);
