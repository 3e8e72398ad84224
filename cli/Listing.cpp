#include "Listing.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "AceFormat.h"

namespace {

using namespace unace::format;

bool IsFolder(const ListEntry& entry) { return (entry.attributes & kAttrDirectory) != 0; }

// A character a terminal would act on instead of showing.
bool IsControl(char c) {
    // Plain char may be signed, and a byte such as 0xE9 would then be negative, fall below 0x20
    // and count as a control character. With the cast, bytes from 0x80 up pass, so names outside
    // ASCII are kept.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

std::string DosTimeText(uint32_t time) {
    const DosDateTime t = SplitDosTime(time);
    char text[32];
    // With a four-digit year this gives 19 characters, the width PrintTable sets aside for the
    // date column.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Each attribute has a fixed place, so the column lines up and a reader can test by position: a
// read-only file with the archive bit gives "-R--A". Other bits are not shown.
std::string AttributeText(int32_t attributes) {
    std::string text = "-----";
    if (attributes & kAttrDirectory) text[0] = 'D';
    if (attributes & kAttrReadOnly) text[1] = 'R';
    if (attributes & kAttrHidden) text[2] = 'H';
    if (attributes & kAttrSystem) text[3] = 'S';
    if (attributes & kAttrArchive) text[4] = 'A';
    return text;
}

std::string MethodText(const ListEntry& entry) {
    if (IsFolder(entry)) return "-";  // a folder has no data, whatever its header says
    const int32_t method = entry.method;
    // The range is tested before the cast to Method, so a number outside the known methods is
    // shown as it is and does not drop through the switch to an empty text.
    if (method < 0 || method > kNewestMethod) return "method " + std::to_string(method);
    switch (Method(method)) {
        case Method::Stored:
            return "stored";
        case Method::Lz77:
            return "LZ77";
        case Method::Blocked:
            return "blocked";
    }
    // Reached only by a method within the range that has no case above, so raising kNewestMethod
    // calls for a new case here.
    return {};
}

// Packed size as a share of the original, in percent; 0 for empty members.
// Worked out in floating point, since sizes run up to 2^64 - 1; a header
// that lies may make it huge, so it stops at a million percent.
int Ratio(uint64_t size, uint64_t packed) {
    if (size == 0) return 0;
    const double percent = double(packed) * 100.0 / double(size);
    return percent >= 1e6 ? 1000000 : int(percent + 0.5);
}

// Sums of declared sizes stop at the largest value instead of wrapping.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The length of the well-formed UTF-8 sequence at text[at], 0 when there is
// none (a stray or cut byte, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8SequenceAt(std::string_view text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xbf;  // the bounds of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf)) return 0;
    }
    return length;
}

// A JSON string: always valid UTF-8, whatever the bytes (a path given on the
// command line may hold any), with U+FFFD for each byte that is not.
std::string JsonText(std::string_view text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceAt(text, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        const char c = text[at++];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (IsControl(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The bool parameter turns a masked flag word into true for any nonzero value, whichever bit the
// mask picks.
const char* JsonBool(bool value) { return value ? "true" : "false"; }

// A folder has no data and so no CRC, whatever its header holds.
std::string CrcJson(const ListEntry& entry) {
    if (IsFolder(entry)) return "null";
    char text[16];
    std::snprintf(text, sizeof text, "\"%08x\"", entry.crc);
    return text;
}

std::string HostText(int32_t host) {
    switch (host) {
        case ACE_HOST_MSDOS:
            return "MS-DOS";
        case ACE_HOST_OS2:
            return "OS/2";
        case ACE_HOST_WIN32:
            return "Win32";
        case ACE_HOST_UNIX:
            return "Unix";
    }
    return "host " + std::to_string(host);
}

std::string VersionText(int32_t version) {
    // The last decimal digit is the minor version: 20 gives "2.0".
    return std::to_string(version / 10) + "." + std::to_string(version % 10);
}

struct Totals {
    int files = 0;
    int folders = 0;
    uint64_t size = 0;
    uint64_t packed = 0;
};

Totals Sum(const std::vector<ListEntry>& entries) {
    Totals totals;
    for (const ListEntry& entry : entries) {
        (IsFolder(entry) ? totals.folders : totals.files) += 1;
        totals.size = SaturatingAdd(totals.size, entry.size);
        totals.packed = SaturatingAdd(totals.packed, entry.packed);
    }
    return totals;
}

}  // namespace

std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (IsControl(c)) c = '?';
    }
    return out;
}

std::string ShownName(const std::string& stored) {
    std::string shown = stored;
    for (char& c : shown) {
        // Only the returned copy changes; ListEntry keeps the name with its stored separators.
        if (c == '\\') c = '/';
    }
    return shown;
}

ListEntry EntryOf(const AceFileRecord& file) {
    ListEntry entry;
    entry.name = file.FileName ? file.FileName : "";
    // The record's signed fields carry the headers' unsigned sizes.
    entry.size = static_cast<uint64_t>(file.Size);
    entry.packed = static_cast<uint64_t>(file.CompressedSize);
    entry.time = file.Time;
    entry.attributes = file.Attributes;
    entry.method = file.Method;
    entry.flags = file.Flags;
    entry.crc = file.Crc32;
    return entry;
}

void PrintTable(const std::vector<ListEntry>& entries) {
    std::printf("%12s %12s %5s  %-19s  %-5s  %-7s  %-2s %s\n", "Size", "Packed", "Ratio",
                "Date Time", "Attr", "Method", "", "Name");
    for (const ListEntry& entry : entries) {
        // '*': encrypted; '+': solid, built on the members before it.
        const char marks[3] = {(entry.flags & ACE_FILE_ENCRYPTED) ? '*' : ' ',
                               (entry.flags & ACE_FILE_SOLID) ? '+' : ' ', '\0'};
        std::printf("%12llu %12llu %4d%%  %-19s  %-5s  %-7s  %-2s %s\n",
                    static_cast<unsigned long long>(entry.size),
                    static_cast<unsigned long long>(entry.packed), Ratio(entry.size, entry.packed),
                    DosTimeText(entry.time).c_str(), AttributeText(entry.attributes).c_str(),
                    MethodText(entry).c_str(), marks, Printable(ShownName(entry.name)).c_str());
    }
    const Totals totals = Sum(entries);
    std::printf("%12llu %12llu %4d%%  %d files, %d folders\n",
                static_cast<unsigned long long>(totals.size),
                static_cast<unsigned long long>(totals.packed), Ratio(totals.size, totals.packed),
                totals.files, totals.folders);
}

void PrintListJson(const std::string& archive, const std::vector<ListEntry>& entries,
                   bool complete) {
    std::printf("{\"archive\": %s, \"members\": [", JsonText(archive).c_str());
    const char* separator = "\n";
    for (const ListEntry& entry : entries) {
        std::printf(
            "%s  {\"name\": %s, \"size\": %llu, \"packed\": %llu, \"ratio\": %d, "
            "\"time\": \"%s\", \"attributes\": \"%s\", \"folder\": %s, \"method\": \"%s\", "
            "\"encrypted\": %s, \"solid\": %s, \"crc32\": %s}",
            separator, JsonText(ShownName(entry.name)).c_str(),
            static_cast<unsigned long long>(entry.size),
            static_cast<unsigned long long>(entry.packed), Ratio(entry.size, entry.packed),
            DosTimeText(entry.time).c_str(), AttributeText(entry.attributes).c_str(),
            JsonBool(IsFolder(entry)), MethodText(entry).c_str(),
            JsonBool(entry.flags & ACE_FILE_ENCRYPTED), JsonBool(entry.flags & ACE_FILE_SOLID),
            CrcJson(entry).c_str());
        separator = ",\n";
    }
    const Totals totals = Sum(entries);
    std::printf(
        "\n], \"total\": {\"files\": %d, \"folders\": %d, \"size\": %llu, \"packed\": %llu, "
        "\"ratio\": %d}, \"complete\": %s}\n",
        totals.files, totals.folders, static_cast<unsigned long long>(totals.size),
        static_cast<unsigned long long>(totals.packed), Ratio(totals.size, totals.packed),
        JsonBool(complete));
}

const char* TestStatusText(TestOutcome::Kind kind) {
    switch (kind) {
        case TestOutcome::Tested:
            return "tested";
        case TestOutcome::Damaged:
            return "damaged";
        case TestOutcome::Failed:
            return "failed";
        case TestOutcome::Lost:
        case TestOutcome::LostPlace:
            return "lost";
        case TestOutcome::Skipped:
            break;
    }
    return "skipped";
}

void PrintTestJson(const std::string& archive, const std::vector<TestOutcome>& outcomes,
                   int untested, int32_t result) {
    std::printf("{\"archive\": %s, \"members\": [", JsonText(archive).c_str());
    const char* separator = "\n";
    int counts[TestOutcome::LostPlace + 1] = {};
    for (const TestOutcome& outcome : outcomes) {
        ++counts[outcome.kind];
        const std::string name = JsonText(ShownName(outcome.name));
        if (outcome.kind == TestOutcome::LostPlace) {
            std::printf("%s  {\"lost_after\": %s}", separator,
                        outcome.name.empty() ? "null" : name.c_str());
        } else {
            std::printf("%s  {\"name\": %s, \"status\": \"%s\"}", separator, name.c_str(),
                        TestStatusText(outcome.kind));
        }
        separator = ",\n";
    }
    std::printf(
        "\n], \"total\": {\"tested\": %d, \"damaged\": %d, \"failed\": %d, \"lost\": %d, "
        "\"skipped\": %d, \"damaged_places\": %d, \"untested\": %d}, \"status\": %d}\n",
        counts[TestOutcome::Tested], counts[TestOutcome::Damaged], counts[TestOutcome::Failed],
        counts[TestOutcome::Lost], counts[TestOutcome::Skipped], counts[TestOutcome::LostPlace],
        untested, int(result));
}

void PrintInfo(const AceArchiveRecord& archive, const std::string& comment) {
    const auto yesNo = [](bool value) { return value ? "yes" : "no"; };
    std::printf("Archive:       %s\n",
                Printable(archive.ArchiveName ? archive.ArchiveName : "").c_str());
    std::printf("Version:       %s to extract, made by %s\n",
                VersionText(archive.ExtractVersion).c_str(),
                VersionText(archive.CreatorVersion).c_str());
    std::printf("Host:          %s\n", HostText(archive.Host).c_str());
    std::printf("Created:       %s\n", DosTimeText(archive.TimeCreated).c_str());
    std::printf("Solid:         %s\n", yesNo(archive.Flags & ACE_ARCHIVE_SOLID));
    std::printf("Multi-volume:  %s\n", yesNo(archive.Flags & ACE_ARCHIVE_MULTIVOLUME));
    std::printf("Volume number: %d\n", archive.VolumeNumber);
    std::printf("Locked:        %s\n", yesNo(archive.Flags & ACE_ARCHIVE_LOCKED));
    std::printf("Self-extract:  %s\n", yesNo(archive.Flags & ACE_ARCHIVE_SFX));
    std::printf("Recovery data: %s\n", yesNo(archive.Flags & ACE_ARCHIVE_RECOVERY));
    // Only the plain form says "none"; PrintInfoJson gives an empty string for the same case.
    if (comment.empty()) {
        std::printf("Comment:       none\n");
    } else {
        // Line breaks and tabs of the comment stay; other control characters
        // do not reach the terminal.
        std::string shown = comment;
        for (char& c : shown) {
            if (IsControl(c) && c != '\n' && c != '\t') c = '?';
        }
        std::printf("Comment:\n%s\n", shown.c_str());
    }
}

void PrintInfoJson(const AceArchiveRecord& archive, const std::string& comment) {
    // The host goes through JsonText, which adds the quotes, while versions and date are quoted in
    // the format itself. A value moved from one way to the other needs its quotes changed too.
    std::printf(
        "{\"archive\": %s, \"extract_version\": \"%s\", \"creator_version\": \"%s\", "
        "\"host\": %s, \"created\": \"%s\", \"solid\": %s, \"multi_volume\": %s, "
        "\"volume_number\": %d, \"locked\": %s, \"sfx\": %s, \"recovery\": %s, "
        "\"comment\": %s}\n",
        JsonText(archive.ArchiveName ? archive.ArchiveName : "").c_str(),
        VersionText(archive.ExtractVersion).c_str(), VersionText(archive.CreatorVersion).c_str(),
        JsonText(HostText(archive.Host)).c_str(), DosTimeText(archive.TimeCreated).c_str(),
        JsonBool(archive.Flags & ACE_ARCHIVE_SOLID),
        JsonBool(archive.Flags & ACE_ARCHIVE_MULTIVOLUME), archive.VolumeNumber,
        JsonBool(archive.Flags & ACE_ARCHIVE_LOCKED), JsonBool(archive.Flags & ACE_ARCHIVE_SFX),
        JsonBool(archive.Flags & ACE_ARCHIVE_RECOVERY), JsonText(comment).c_str());
}
