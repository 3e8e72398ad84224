// acewrite: makes an ACE archive from files, for trying readers by hand.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "Encrypt.h"
#include "FileTimes.h"
#include "WholeMemberModes.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: acewrite [-s] [-d BITS] [-v VOLSIZE] [-m 0|1|2] [-M MODE] [-V 10|20]\n"
                 "                [-c COMMENT] [-p PASSWORD] out.ace files...\n"
                 "  -s          solid archive\n"
                 "  -d BITS     dictionary bits, 10..22 (default 20)\n"
                 "  -v VOLSIZE  split into volumes of at most VOLSIZE bytes\n"
                 "  -m METHOD   0 stored, 1 LZ77 (default), 2 blocked (plain LZ77 mode)\n"
                 "  -M MODE     blocked method, every file in one mode:\n"
                 "              exe, exe16 (x86 calls made absolute, 32- or 16-bit);\n"
                 "              delta[:PLANES[:LENGTH]] (blocks of LENGTH bytes in PLANES\n"
                 "              planes, default 4 and 65536; the tail short of a block\n"
                 "              stays plain LZ77);\n"
                 "              sound8, sound16, sound32a, sound32b;\n"
                 "              picture:WIDTH[:PLANES] (rows of WIDTH bytes, PLANES\n"
                 "              interleaved, default 3)\n"
                 "  -V VERSION  10 or 20 (default 20)\n"
                 "  -c COMMENT  main comment\n"
                 "  -p PASSWORD encrypt every file with PASSWORD (a test password: it\n"
                 "              shows in the process list)\n"
                 "  -h, --help  show this text\n"
                 "Directories are added with their contents; names use '\\' separators.\n"
                 "Symbolic links and special files are left out, with a warning. Every\n"
                 "member is dated with its file's modification time; when\n"
                 "SOURCE_DATE_EPOCH is set, no date is later than it and the archive\n"
                 "itself is dated with it (otherwise with the time it is made).\n");
}

// Adds path (a file or a directory with everything below it) under the name
// given, folders separated by backslashes as the format's Windows hosts do.
// Links are not followed, so that a link to a folder above cannot make the
// walk endless; they and special files (which may block a read) are left out.
void AddPath(const std::string& path, const std::string& name, acewriter::Method method,
             const acewriter::StreamHook& hook, std::optional<time_t> epoch,
             std::vector<acewriter::Member>& members) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    if (S_ISLNK(st.st_mode) || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
        std::fprintf(stderr, "acewrite: %s: left out: %s\n", path.c_str(),
                     S_ISLNK(st.st_mode) ? "a symbolic link" : "not a file or a folder");
        return;
    }
    acewriter::Member m;
    m.name = name;
    std::replace(m.name.begin(), m.name.end(), '/', '\\');
    m.method = method;
    m.dosTime = acewriter::DosTimeOf(acewriter::MemberTime(st.st_mtime, epoch));
    if (!S_ISDIR(st.st_mode)) {
        m.sourceFile = path;
        m.streamHook = hook;
        members.push_back(m);
        return;
    }
    m.directory = true;
    members.push_back(m);
    DIR* dir = opendir(path.c_str());
    if (!dir) throw std::runtime_error("cannot read " + path);
    std::vector<std::string> entries;
    while (dirent* e = readdir(dir)) {
        std::string entry = e->d_name;
        if (entry != "." && entry != "..") entries.push_back(entry);
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries)
        AddPath(path + "/" + entry, name + "/" + entry, method, hook, epoch, members);
}

// Turns a command-line path into a relative member name by dropping trailing slashes, then leading
// "./" parts, then leading slashes: "./src/" becomes "src" and "/usr/lib" becomes "usr/lib". A
// leading "../" stays.
std::string NameFor(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    while (path.rfind("./", 0) == 0) path.erase(0, 2);
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    acewriter::ArchiveOptions options;
    acewriter::Method method = acewriter::Method::Lz77;
    const char* password = nullptr;
    acewriter::StreamHook hook;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            Usage(stdout);
            return 0;
        }
    }
    int opt;
    while ((opt = getopt(argc, argv, "sd:v:m:M:V:c:p:h")) != -1) {
        switch (opt) {
            case 's':
                options.solid = true;
                break;
            case 'd':
                options.dictionaryBits = std::atoi(optarg);
                break;
            case 'v':
                options.volumeSize = std::strtoull(optarg, nullptr, 10);
                break;
            case 'm':
                method = acewriter::Method(std::atoi(optarg));
                break;
            case 'M':
                try {
                    hook = acewriter::WholeMemberHook(acewriter::ParseWholeMemberMode(optarg));
                } catch (const std::invalid_argument& e) {
                    std::fprintf(stderr, "acewrite: -M %s: %s\n", optarg, e.what());
                    return 2;
                }
                break;
            case 'V':
                options.version = std::atoi(optarg);
                break;
            case 'c':
                options.comment = optarg;
                break;
            case 'p':
                password = optarg;
                break;
            case 'h':
                Usage(stdout);
                return 0;
            default:
                Usage(stderr);
                return 2;
        }
    }
    if (argc - optind < 2 || int(method) > 2) {
        Usage(stderr);
        return 2;
    }
    if (hook) method = acewriter::Method::Blocked;
    try {
        const std::optional<time_t> epoch =
            acewriter::SourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
        options.dosTime = acewriter::DosTimeOf(epoch.value_or(std::time(nullptr)));
        std::vector<acewriter::Member> members;
        for (int i = optind + 1; i < argc; ++i)
            AddPath(argv[i], NameFor(argv[i]), method, hook, epoch, members);
        if (password) {
            for (acewriter::Member& m : members)
                if (!m.directory) acewriter::EncryptMember(m, password);
        }
        acewriter::WrittenArchive archive = acewriter::WriteArchive(argv[optind], members, options);
        for (const acewriter::Volume& v : archive.volumes)
            std::printf("%s: %llu bytes\n", v.path.c_str(), (unsigned long long)v.size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "acewrite: %s\n", e.what());
        return 1;
    }
    return 0;
}
