// libFuzzer: the install-history plist that picks the download. The input lives in an
// anonymous memory file, so the fuzzer touches no real file.
#include "tools/StereoMenuAgent/InstalledComponents.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("receipts", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == ssize_t(size))
        (void)qb::agent::downloadElementForNewestReceipt("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    return 0;
}
