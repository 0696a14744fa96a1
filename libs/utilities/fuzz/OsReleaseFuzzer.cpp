// libFuzzer: the os-release reader and its version split on any bytes. The input lives in an
// anonymous memory file, so the fuzzer touches no real file.
#include "libs/utilities/ZV_Mac_OSX_Version_Information.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("os-release", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        const qb::ZV_Mac_OSX_Version_Information info({"/proc/self/fd/" + std::to_string(fd)});
        (void)info.fullVersion();
    }
    ::close(fd);
    return 0;
}
