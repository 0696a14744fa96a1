// libFuzzer: registering the codec in a rules file of any bytes. A real file under $TMPDIR,
// because the patch replaces the file through a sibling and a rename.
#include "tools/CodecRulesPatcher/CodecRulesPatcher.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/codecrules-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return 0;
    const bool written = ::write(fd, data, size) == ssize_t(size);
    ::close(fd);
    if (written) {
        std::string message;
        (void)qb::rules::registerCodec(name, message);
    }
    ::unlink(name.c_str());
    return 0;
}
