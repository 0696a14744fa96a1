// Opens and parses a movie from the fuzzer's bytes: the top-level walk, the 'moov' parse, the
// dump, a write-back and every sample lookup. Seed it with the movies the tests make:
//   cmake --workflow --preset test && cmake --preset fuzz && cmake --build --preset fuzz
//   mkdir corpus && cp build/test/libs/movie/tests/fixtures/*.mov build/test/libs/movie/tests/fixtures/*.mp4 corpus
//   build/fuzz/fuzz/movie_fuzz -max_len=300000 corpus

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "libs/movie/QuickTimeReader.h"

using namespace QuorbeamQuickTime64Atom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An anonymous in-memory file: no folder of the machine is assumed.
    static const int fd = memfd_create("movie_fuzz", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

    QuickTimeReader<SyncFileReader> reader;
    if (reader.Open(path) != 0) return 0;
    MovieAtom& movie = reader.MovieAtom();
    std::string text;
    movie.Cat(&text, 0);

    QuickTimeMediaSampleBuffer sample;
    unsigned int frames = 0;
    if (movie.GetNumberOfFrames(&frames) == 0) {
        for (unsigned int i = 0; i < frames && i < 64; ++i) reader.ReadVideoSampleAtSampleIndex(i, sample);
    }
    unsigned int tracks = 0;
    movie.GetNumAudioTracks(&tracks);
    for (unsigned int a = 0; a < tracks && a < 4; ++a) {
        long long at = 0;
        unsigned int got = 0;
        for (int step = 0; step < 64 && reader.ReadAudioFramesAtFrameIndex(a, at, 4096, &got, sample) == 0; ++step)
            at += got;
    }
    QuickTime64TimeCodeRecord record;
    reader.GetVideoTimeCode(&record);
    bool supported = false;
    reader.IsSupportedZorviSourceFile(&supported);

    FileBuffer out;
    if (out.Alloc(movie.Size(), nullptr) == 0) movie.Write(out);
    return 0;
}
