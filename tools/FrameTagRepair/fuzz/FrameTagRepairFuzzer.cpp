// libFuzzer: the repair's atom walk, tables and frame rewrites on any bytes. The input lives in
// an anonymous memory file, so the fuzzer touches no real file.
#include "tools/FrameTagRepair/QTRepairMovie.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("movie", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        qb::repair::QTRepairMovie repair;
        repair.repairGUIDandUFRMinFile("/proc/self/fd/" + std::to_string(fd), nullptr, true);
    }
    ::close(fd);
    return 0;
}
