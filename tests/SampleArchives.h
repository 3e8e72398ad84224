// The real archives of the shared test data (../shared/testdata) and what
// each holds, for the library's tests and the end-to-end tests.
#pragma once

#include <sys/stat.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace samples {

struct Sample {
    const char* file;
    std::vector<std::string> storedNames;  // in archive order, as the notices show them
    // Extracted: relative path and contents; folders end in '/' and hold "".
    std::map<std::string, std::string> tree;
};

inline const std::vector<Sample>& Samples() {
    // The three archives with ace.txt hold these eight bytes (a blank, no
    // line feed), which their stored CRCs confirm.
    static const std::string kWow = "wow .ace";
    static const std::vector<Sample> samples = {
        {"winace-stored-dir.ace", {"t", "t\\t.txt"}, {{"t/", ""}, {"t/t.txt", "42"}}},
        {"winace-stored-plain.ace", {"ace.txt"}, {{"ace.txt", kWow}}},
        {"winace-stored-nested.ace",
         {"b00", "b00\\ace.txt"},
         {{"b00/", ""}, {"b00/ace.txt", kWow}}},
        {"winace-stored-nested2.ace",
         {"derp", "derp\\b00", "derp\\b00\\ace.txt"},
         {{"derp/", ""}, {"derp/b00/", ""}, {"derp/b00/ace.txt", kWow}}},
        {"winace-stored-hello.ace", {"HELLO"}, {{"HELLO", "Hello, world!\n"}}},
    };
    return samples;
}

inline std::string SamplePath(const char* file) {
    return std::string(TORVEXA_TESTDATA_DIR) + "/" + file;
}

inline bool SampleExists(const char* file) {
    struct stat st;
    return stat(SamplePath(file).c_str(), &st) == 0;
}

// Test names: the file name with '_' for every other character.
struct SampleName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.file;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    }
};

}  // namespace samples
