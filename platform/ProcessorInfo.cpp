/*
 * Counts processors and reads memory use from what the kernel publishes. The thread count follows
 * the process's affinity mask and the core count walks the sysfs topology; each has fallbacks that
 * end at 1. The memory figures come from the page counts in statm.
 */
#include "ProcessorInfo.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace qb::platform {
namespace {

bool readNumber(const std::filesystem::path& file, long& out)
{
    std::ifstream in(file);
    return static_cast<bool>(in >> out);
}

}  // namespace

unsigned workerThreadCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A process pinned to 4 of 16 logical processors gets 4 here. The call fails if the kernel's
    // mask does not fit cpu_set_t, and the fallback below then answers.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        if (const int n = CPU_COUNT(&set); n > 0) return unsigned(n);
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

unsigned physicalProcessorCount(const std::filesystem::path& cpuRoot)
{
    // A core is a (package, core id) pair; offline CPUs have no topology folder.
    std::set<std::pair<long, long>> cores;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cpuRoot, ec)) {
        const std::string name = entry.path().filename().string();
        // Accepts cpu0 or cpu12 and skips neighbours such as cpufreq and cpuidle, which hold no
        // processor's topology.
        if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
            name.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        long package = 0, core = 0;
        // Hyper-threads of one core report the same pair and the set keeps one: 8 logical
        // processors on cores 0 to 3 of package 0 count as 4.
        if (readNumber(entry.path() / "topology/physical_package_id", package) &&
            readNumber(entry.path() / "topology/core_id", core))
            cores.emplace(package, core);
    }
    if (!cores.empty()) return static_cast<unsigned>(cores.size());
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

unsigned physicalProcessorCount()
{
    // Counted at the first call and kept, so processors that go online or offline later do not
    // change the answer.
    static const unsigned count = physicalProcessorCount("/sys/devices/system/cpu");
    return count;
}

namespace {

// Field `index` of /proc/self/statm (0 total size, 1 resident) in bytes; 0 when unknown.
std::uint64_t statmBytes(int index)
{
    std::ifstream in("/proc/self/statm");
    std::uint64_t pages[2] = {0, 0};
    if (!(in >> pages[0] >> pages[1])) return 0;
    return pages[index] * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

std::uint64_t residentMemoryBytes() { return statmBytes(1); }

std::uint64_t virtualMemoryBytes() { return statmBytes(0); }

}  // namespace qb::platform
