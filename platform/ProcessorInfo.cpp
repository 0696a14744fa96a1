#include "ProcessorInfo.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace qb::platform {
namespace {

bool readNumber(const std::filesystem::path& file, long& out)
{
    std::ifstream in(file);
    return static_cast<bool>(in >> out);
}

}  // namespace

unsigned physicalProcessorCount(const std::filesystem::path& cpuRoot)
{
    // A core is a (package, core id) pair; offline CPUs have no topology folder.
    std::set<std::pair<long, long>> cores;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cpuRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
            name.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        long package = 0, core = 0;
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
    static const unsigned count = physicalProcessorCount("/sys/devices/system/cpu");
    return count;
}

std::uint64_t residentMemoryBytes()
{
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(in >> size >> resident)) return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace qb::platform
