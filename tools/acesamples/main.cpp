// acesamples OUTDIR [--archives-only]: writes every archive of the sample
// catalogue into OUTDIR and, unless told otherwise, beside each archive a
// folder NAME.expected holding the files it should extract to and, when it
// has comments, a folder NAME.comments holding them.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Samples.h"

namespace {

void MakeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Comments are kept apart from the files: NAME.comments/main for the
// archive's, NAME.comments/<member index> for each member's.
void WriteComments(const std::string& dir, const acesamples::Sample& sample) {
    bool any = sample.options.comment.has_value();
    for (const acewriter::Member& m : sample.members) any |= m.comment.has_value();
    if (!any) return;
    MakeDirs(dir);
    if (sample.options.comment) WriteText(dir + "/main", *sample.options.comment);
    for (size_t i = 0; i < sample.members.size(); ++i)
        if (sample.members[i].comment)
            WriteText(dir + "/" + std::to_string(i), *sample.members[i].comment);
}

void WriteExpected(const std::string& dir, const acesamples::Sample& sample) {
    MakeDirs(dir);
    for (const acewriter::Member& m : sample.members) {
        std::string name = m.name;
        for (char& c : name)
            if (c == '\\') c = '/';
        std::string path = dir + "/" + name;
        if (m.directory) {
            MakeDirs(path);
            continue;
        }
        MakeDirs(path.substr(0, path.find_last_of('/')));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(m.data.data()), std::streamsize(m.data.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: acesamples OUTDIR [--archives-only]\n");
        return 2;
    }
    std::string out = argv[1];
    bool archivesOnly = argc > 2 && std::strcmp(argv[2], "--archives-only") == 0;
    try {
        MakeDirs(out);
        for (const acesamples::Sample& sample : acesamples::Catalogue()) {
            acewriter::WriteArchive(out + "/" + sample.name + ".ace", sample.members,
                                    sample.options);
            if (archivesOnly) continue;
            WriteExpected(out + "/" + sample.name + ".expected", sample);
            WriteComments(out + "/" + sample.name + ".comments", sample);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "acesamples: %s\n", e.what());
        return 1;
    }
    return 0;
}
