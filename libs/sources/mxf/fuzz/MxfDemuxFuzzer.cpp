// A whole MXF file as outside input, through libavformat's MXF demuxer and our reading of
// its packets: the picture route (with the fall-back to our own index reading) and the push
// route. The input lives in an anonymous memory file, so the fuzzer touches no real file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "libs/sources/mxf/MxfDemuxParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("clip.mxf", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (auto parser = qb::sources::MxfDemuxParser::open(path)) {
            (void)parser->videoParameters();
            for (int i = 0; i < 4096 && parser->nextEditUnit() > 0; ++i) {
                const auto unit = parser->takeVideo();
                if (!unit || unit->fileOffset < 0 || std::uint64_t(unit->fileOffset) + std::uint64_t(unit->size) > size)
                    __builtin_trap();
            }
        }
        if (auto parser = qb::sources::MxfDemuxParser::open(path)) {
            for (int i = 0; i < 4096 && parser->pushPipe() > 0; ++i) {
                (void)parser->currentVideoCopy();
                (void)parser->currentAudioCopy();
            }
        }
    }
    ::close(fd);
    return 0;
}
