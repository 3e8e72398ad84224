// What list and info print: a table for people or JSON for scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AceRecords.h"

struct ListEntry {
    std::string name;
    // As the headers declare them: up to 2^64 - 1.
    uint64_t size = 0;
    uint64_t packed = 0;
    uint32_t time = 0;  // DOS date and time
    int32_t attributes = 0;
    int32_t method = 0;
    int32_t flags = 0;
    uint32_t crc = 0;
};

ListEntry EntryOf(const AceFileRecord& file);

void PrintTable(const std::vector<ListEntry>& entries);
void PrintListJson(const std::string& archive, const std::vector<ListEntry>& entries);

void PrintInfo(const AceArchiveRecord& archive, const std::string& comment);
void PrintInfoJson(const AceArchiveRecord& archive, const std::string& comment);

// A stored name as shown: folders separated by '/' whatever the archive's
// host used.
std::string ShownName(const std::string& stored);

// A name made safe to print on a terminal: control characters become '?',
// so that a hostile name cannot send escape sequences.
std::string Printable(const std::string& text);
