// A camera movie's description from arbitrary bytes: the movie reader, the maker's user data
// (firmware, camera identity, lens, settings, field of view) and the description made of it.
// The input lives in an anonymous memory file, so the fuzzer touches no real file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/sources/MovieSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("ZORV0001.MOV", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        qb::sources::MovieSource source;
        (void)source.mutableDescriptionFor("/proc/self/fd/" + std::to_string(fd), std::string("REEL"));
    }
    ::close(fd);
    return 0;
}
