// Feeds arbitrary bytes to the AVI reader as a file and walks every frame and the audio.
#include "libs/movie/AVIReader.h"

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// A failed open, a refused frame or a refused audio read just ends that part of the run, since for
// arbitrary input an error code is a normal result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("avi_fuzz", 0);
    // The static descriptor outlives the call, so the file is cut to zero first; otherwise the
    // tail of a longer earlier input would stay behind this one.
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    AVIFileReader reader;
    if (reader.OpenFile(path) != AVI_S_OK)
        return 0;
    std::vector<uint8_t> block;
    for (uint32_t frame = 0; frame < 64; ++frame) {
        uint32_t frameSize = 0, alignedSize = 0;
        int32_t leading = 0;
        uint64_t alignedPosition = 0;
        if (reader.video.GetSampleParameters(frame, 0, &frameSize, &leading, &alignedPosition, &alignedSize) != AVI_S_OK)
            break;
        reader.Video_IsKeyFrame(frame);
        // Sizes above 16 MiB come from made-up index entries; skipping them bounds the allocation
        // while later frames still get their turn.
        if (alignedSize > (1u << 24))
            continue;
        block.resize(alignedSize);
        uint64_t got = 0;
        reader.video.ReadSample(reader.BlockFile(), alignedPosition, alignedSize, block.data(), &got);
    }
    uint8_t audio[4096];
    uint32_t delivered = 0;
    // A header may state a sample size of 0, which would divide by zero below.
    const uint32_t unit = reader.audio.header.dwSampleSize ? reader.audio.header.dwSampleSize : 1;
    if (unit <= 64 && reader.audio.SetReadPointerToStart() == AVI_S_OK) {
        int64_t position = 0;
        for (int i = 0; i < 64; ++i) {
            if (reader.audio.GetDataFromPosition(position, audio, sizeof audio / unit, unit, &delivered) != AVI_S_OK)
                break;
            position += delivered;
        }
    }
    uint32_t units = 0;
    reader.audio.SetReadPointerToSampleForVideoFrame(3, 25.0f, &units, unit);
    return 0;
}
