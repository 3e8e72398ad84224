/*
 * Turns archive and member records into text on stdout, as an aligned listing or as JSON. EntryOf
 * copies a library record into a ListEntry; the two list printers take a whole vector of these,
 * pass every entry through the same small text helpers and end with the totals from Sum. The two
 * info printers do likewise for a single archive header. Text taken from the archive goes through
 * a filter that fits the output: control characters become '?' in the plain form and escapes in
 * JSON.
 */
#include "Listing.h"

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
int Ratio(int64_t size, int64_t packed) {
    // Adding half the size before dividing rounds to the nearest percent: size 3 and packed 2 give
    // (200 + 1) / 3 = 67, where plain division gives 66. The result passes 100 when the packed
    // data are larger than the original.
    return size > 0 ? int((packed * 100 + size / 2) / size) : 0;
}

// The result includes its surrounding quotes, so format strings must place it with a bare %s.
std::string JsonText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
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
    int64_t size = 0;
    int64_t packed = 0;
};

Totals Sum(const std::vector<ListEntry>& entries) {
    Totals totals;
    for (const ListEntry& entry : entries) {
        (IsFolder(entry) ? totals.folders : totals.files) += 1;
        // Folders are counted apart from files, but whatever sizes their entries carry go into the
        // same sums.
        totals.size += entry.size;
        totals.packed += entry.packed;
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
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    entry.name = file.FileName ? file.FileName : "";
    entry.size = file.Size;
    entry.packed = file.CompressedSize;
    entry.time = file.Time;
    entry.attributes = file.Attributes;
    entry.method = file.Method;
    entry.flags = file.Flags;
    entry.crc = file.Crc32;
    return entry;
}

void PrintTable(const std::vector<ListEntry>& entries) {
    // The widths here must match the row format below; "%5s" stands over "%4d%%", which is also
    // five wide.
    std::printf("%12s %12s %5s  %-19s  %-5s  %-7s  %-2s %s\n", "Size", "Packed", "Ratio",
                "Date Time", "Attr", "Method", "", "Name");
    for (const ListEntry& entry : entries) {
        // '*': encrypted; '+': solid, built on the members before it.
        const char marks[3] = {(entry.flags & ACE_FILE_ENCRYPTED) ? '*' : ' ',
                               (entry.flags & ACE_FILE_SOLID) ? '+' : ' ', '\0'};
        std::printf("%12lld %12lld %4d%%  %-19s  %-5s  %-7s  %-2s %s\n",
                    static_cast<long long>(entry.size), static_cast<long long>(entry.packed),
                    Ratio(entry.size, entry.packed), DosTimeText(entry.time).c_str(),
                    AttributeText(entry.attributes).c_str(), MethodText(entry).c_str(), marks,
                    Printable(ShownName(entry.name)).c_str());
    }
    const Totals totals = Sum(entries);
    std::printf("%12lld %12lld %4d%%  %d files, %d folders\n", static_cast<long long>(totals.size),
                static_cast<long long>(totals.packed), Ratio(totals.size, totals.packed),
                totals.files, totals.folders);
}

void PrintListJson(const std::string& archive, const std::vector<ListEntry>& entries) {
    std::printf("{\"archive\": %s, \"members\": [", JsonText(archive).c_str());
    // Each member prints the separator before itself, and it turns into a comma only after the
    // first. So no comma trails the last member, and an empty list still gives a valid array.
    const char* separator = "\n";
    for (const ListEntry& entry : entries) {
        // Time, attributes and method stand between plain quotes because their helpers yield
        // nothing that needs escaping. The CRC is a string of eight digits, zero-padded, as JSON
        // has no hexadecimal numbers.
        std::printf(
            "%s  {\"name\": %s, \"size\": %lld, \"packed\": %lld, \"ratio\": %d, "
            "\"time\": \"%s\", \"attributes\": \"%s\", \"folder\": %s, \"method\": \"%s\", "
            "\"encrypted\": %s, \"solid\": %s, \"crc32\": \"%08x\"}",
            separator, JsonText(ShownName(entry.name)).c_str(), static_cast<long long>(entry.size),
            static_cast<long long>(entry.packed), Ratio(entry.size, entry.packed),
            DosTimeText(entry.time).c_str(), AttributeText(entry.attributes).c_str(),
            JsonBool(IsFolder(entry)), MethodText(entry).c_str(),
            JsonBool(entry.flags & ACE_FILE_ENCRYPTED), JsonBool(entry.flags & ACE_FILE_SOLID),
            entry.crc);
        separator = ",\n";
    }
    const Totals totals = Sum(entries);
    std::printf(
        "\n], \"total\": {\"files\": %d, \"folders\": %d, \"size\": %lld, \"packed\": %lld, "
        "\"ratio\": %d}}\n",
        totals.files, totals.folders, static_cast<long long>(totals.size),
        static_cast<long long>(totals.packed), Ratio(totals.size, totals.packed));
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
