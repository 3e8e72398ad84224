#include "Workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <string>

#include "Executor.h"

namespace unace {
namespace {

std::atomic<int> g_workers{-1};  // negative: the default

// The processors this process may run on.
size_t AffinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return size_t(std::max(1, CPU_COUNT(&set)));
}

// The processors a cgroup quota (cpu.max of this process's cgroup and its
// parents, cgroup v2) grants, rounded up; 0 when none is set.
size_t QuotaCpus() {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    std::string path;
    while (std::getline(self, line)) {
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    }
    if (path.empty()) return 0;
    size_t granted = 0;
    for (;;) {
        std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
        std::string quota;
        double period = 0;
        if (max >> quota >> period && quota != "max" && period > 0) {
            const double cpus = std::ceil(std::stod(quota) / period);
            if (cpus >= 1 && (granted == 0 || size_t(cpus) < granted)) granted = size_t(cpus);
        }
        if (path.empty() || path == "/") break;
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
    }
    return granted;
}

size_t DefaultWorkers() {
    size_t cpus = AffinityCpus();
    if (const size_t quota = QuotaCpus(); quota != 0) cpus = std::min(cpus, quota);
    // On one processor a worker only adds hand-overs to the work.
    return cpus <= 1 ? 0 : std::min(cpus, Executor::kMaxWorkers);
}

}  // namespace

size_t Workers() {
    const int workers = g_workers.load();
    if (workers >= 0) return size_t(workers);
    static const size_t cpus = DefaultWorkers();
    return cpus;
}

void SetWorkersForTesting(int workers) { g_workers.store(workers < 0 ? -1 : workers); }

}  // namespace unace
