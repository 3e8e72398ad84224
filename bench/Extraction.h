// The library as a program would use it, for the benchmarks' whole-path
// rows: initialised once with callbacks that answer OK, extracting whole
// archives; and what else those rows need of the system.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace bench {

// The password of the benchmarks' encrypted members.
inline constexpr char kPassword[] = "benchmark";

// Every request is answered yes, the password one with kPassword.
void InitLibrary();
// ACEExtract of the whole archive into destination, overwriting.
int32_t Extract(const std::string& archive, const std::string& destination);
// ACETest of the whole archive.
int32_t Test(const std::string& archive);
// Runs a shell command; throws when it fails.
void Run(const std::string& command);

// A child process whose threads spin, one for each core, until destroyed;
// its CPU time is not counted in any row's.
class BusyCores {
public:
    BusyCores();
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    pid_t child_;
};

}  // namespace bench
