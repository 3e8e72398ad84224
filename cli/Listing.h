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
// complete: false when damage ended the listing after the entries given.
void PrintListJson(const std::string& archive, const std::vector<ListEntry>& entries,
                   bool complete);

// What test found, in archive order: a member (tested, damaged: its check
// failed, failed otherwise, lost, or skipped), or a damaged place whose
// members are lost (name: the member before it, empty at the archive's
// start).
struct TestOutcome {
    enum Kind { Tested, Damaged, Failed, Lost, Skipped, LostPlace } kind;
    std::string name;
};
// "tested", "damaged", "failed", "lost" or "skipped".
const char* TestStatusText(TestOutcome::Kind kind);

// test --json: each member with what became of it and each damaged place,
// whose members are lost, as {"lost_after": the member before it, or null
// at the archive's start}; the totals, with the files a run that ended early
// left untested, and the library's result.
void PrintTestJson(const std::string& archive, const std::vector<TestOutcome>& outcomes,
                   int untested, int32_t result);

void PrintInfo(const AceArchiveRecord& archive, const std::string& comment);
void PrintInfoJson(const AceArchiveRecord& archive, const std::string& comment);

// A stored name as shown: folders separated by '/' whatever the archive's
// host used.
std::string ShownName(const std::string& stored);

// A name made safe to print on a terminal: control characters become '?',
// so that a hostile name cannot send escape sequences.
std::string Printable(const std::string& text);
