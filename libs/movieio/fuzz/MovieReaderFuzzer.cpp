// Feeds arbitrary bytes to the movie reader library as a file and makes every read call over
// it: the movie info and start time code, the media starts, every video sample, the audio of
// each track and the camera's user-data fields. Pointers it hands out are touched to the end.
// Seeds: fuzz/seeds (small ffmpeg movies as the tests make them, one with the camera atoms);
// movie.dict names the atoms.

#include "libs/movieio/MovieReader64.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void touch(const void* p, size_t n)
{
    if (p && n) {
        const auto* bytes = static_cast<const volatile uint8_t*>(p);
        (void)bytes[0];
        (void)bytes[n - 1];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("movie_reader_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    CQuickTimeVideoReader* reader = nullptr;
    if (QTVFileOpen(&reader, path) != kQTVSuccess)
        return 0;

    uint32_t width, height, codec, hs, vs, flags, format, channels, bits, tracks = 0;
    long scale, duration;
    uint16_t depth, matrix;
    double rate;
    QBQT_RTimeCodeID tc{};
    QTVGetMovieInfo(reader, &width, &height, &scale, &duration, &codec, &hs, &vs, &depth, &matrix, &rate, &flags,
                    &format, &channels, &bits, &tc, &tracks);
    if (tc.reelName)
        touch(tc.reelName, 1);
    std::free(tc.reelName);

    uint32_t start = 0;
    QTVGetVideoMediaStart(reader, &start);
    QTVGetAudioMediaStart(reader, &start);

    uint32_t frames = 0;
    QTVGetVideoFrameCount(reader, &frames);
    for (int32_t i : {-1, int32_t(frames), int32_t(frames) + 1, INT32_MAX}) {
        uint8_t* sample = nullptr;
        uint32_t bytes = 0;
        if (QTVReadVideoSampleAtIndex(reader, i, &sample, &bytes) == kQTVSuccess)
            touch(sample, bytes);
        std::free(sample);
    }
    for (uint32_t i = 0; i < frames && i < 64; ++i) {
        uint8_t* sample = nullptr;
        uint32_t bytes = 0;
        if (QTVReadVideoSampleAtIndex(reader, int32_t(i), &sample, &bytes) == kQTVSuccess)
            touch(sample, bytes);
        std::free(sample);
    }

    for (int32_t track = -1; track <= int32_t(tracks) && track < 4; ++track) {
        int64_t at = 0;
        for (int step = 0; step < 16; ++step) {
            uint32_t got = 0;
            uint8_t* audio = nullptr;
            const QTVResult r = QTVReadAudioFramesAtIndex(reader, track, at, 2048, &got, &audio);
            touch(audio, 1);
            std::free(audio);
            if (r != kQTVSuccess || got == 0)
                break;
            at += got;
        }
        uint32_t got = 0;
        uint8_t* audio = nullptr;
        QTVReadAudioFramesAtIndex(reader, track, INT64_MAX - 1, 2, &got, &audio);
        std::free(audio);
        QTVReadAudioFramesAtIndex(reader, track, -5, 10, &got, &audio);
        std::free(audio);
    }

    QTVReadIsSupportedZorviSource(reader);
    char* firmware = nullptr;
    char* fov = nullptr;
    uint8_t *camera = nullptr, *lens = nullptr;
    uint32_t *settings = nullptr, cameraLength = 0, firstWord = 0, lensLength = 0, settingsLength = 0, fovLength = 0;
    if (QTVReadGetUserDataFields(reader, &firmware, &camera, &cameraLength, &firstWord, &lens, &lensLength, &settings,
                                 &settingsLength, &fov, &fovLength) == kQTVSuccess) {
        if (firmware)
            touch(firmware, 1);
        touch(camera, cameraLength);
        touch(lens, lensLength);
        touch(settings, settingsLength);  // the length counts bytes
        touch(fov, fovLength);
    }
    QTVReadFileClose(reader);
    return 0;
}
