// Opening and parsing a movie of 60 frames per second with PCM sound, against ffprobe
// -show_streams on the same file in the same run, and random sample lookups per second. The
// movie (one hour with --full, a few minutes in quick mode) is made on the first run under the
// cache folder: our own atoms over a sparse media data atom, so it costs little disk. Two
// lengths run side by side, so that lookups per second show they do not grow with the movie.

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "libs/movie/FileIO.h"
#include "libs/movie/QuickTimeReader.h"

using namespace QuorbeamQuickTime64Atom;

namespace {

constexpr unsigned kFps = 60;
constexpr unsigned kRate = 48000;

unsigned MinutesFor(int64_t which) {
    if (which == 0) return 2;
    return qb::bench::fullSizes() ? 60 : 8;
}

// A movie of `minutes`, one chunk of video and one of sound per second.
std::string MovieOf(unsigned minutes) {
    const auto path = qb::bench::cacheDir() / ("movie_" + std::to_string(minutes) + "min_60fps_pcm.mov");
    if (std::filesystem::exists(path)) return path.string();
    MovieAtom movie;
    movie.movieHeader.timeScale = 600;
    if (movie.CreateVideoTrack(1920, 1080, 1, 1, 24, FourCC("jpeg"), 0, 0, "bench") != 0) return {};
    unsigned audio = 0;
    if (movie.CreateAudioTrack(2, 2, 16, kRate, SoundSampleDescription::kSowt, SoundSampleDescription::kLittleEndian,
                               &audio) != 0)
        return {};
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> sizeOf(2000, 60000);
    uint64_t at = 48;
    std::vector<uint32_t> sizes(kFps);
    for (unsigned second = 0; second < minutes * 60; ++second) {
        uint64_t bytes = 0;
        for (auto& s : sizes) bytes += (s = sizeOf(random));
        movie.SetVideoChunkRetrievalInformation(at, kFps, sizes.data(), 100u);
        at += bytes;
        movie.SetAudioFramesChunkRetrievalInformation(static_cast<int>(audio), at, kRate);
        at += uint64_t{kRate} * 4;
    }
    TrackAtom* video = movie.VideoTrack();
    video->media.mediaHeader.timeScale = kFps * 100;
    video->media.mediaHeader.duration = uint64_t{minutes} * 60 * kFps * 100;
    video->trackHeader.duration = uint64_t{minutes} * 60 * 600;
    movie.movieHeader.duration = video->trackHeader.duration;
    movie.FinalizeAudio();

    FtypAtom ftyp;
    ftyp.majorBrand = ftyp.compatibleBrands[0] = FourCC("qt  ");
    MdatAtomPrefix mdat;
    mdat.size = at - 32;
    FileBuffer head;
    head.Alloc(48, nullptr);
    ftyp.Write(head);
    mdat.Write(head);
    FileBuffer moov;
    if (moov.Alloc(movie.Size(), nullptr) != 0 || movie.Write(moov) != 0) return {};
    const std::string temporary = path.string() + ".tmp";
    FileIO file;
    if (file.openWrite(temporary.c_str(), FIO_Truncate) != 0 || file.write(head.Data(), 48, 0) != 0 ||
        file.write(moov.Data(), static_cast<uint64_t>(moov.Length()), static_cast<int64_t>(at)) != 0)
        return {};
    file.close();
    std::filesystem::rename(temporary, path);
    return path.string();
}

// ffprobe -show_streams on the same file: the best of a few runs, in milliseconds.
double FfprobeMilliseconds(const std::string& path) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(("ffprobe -v quiet -show_streams '" + path + "' > /dev/null").c_str()) != 0) return -1;
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void OpenMovie(benchmark::State& state) {
    const unsigned minutes = MinutesFor(state.range(0));
    const std::string path = MovieOf(minutes);
    if (path.empty()) return state.SkipWithError("cannot make the movie");
    for (auto _ : state) {
        QuickTimeReader<SyncFileReader> reader;
        if (reader.Open(path.c_str()) != 0) return state.SkipWithError("open failed");
        benchmark::DoNotOptimize(reader.MovieAtom().tracks.size());
    }
    // Our time per open is the Time column; ffprobe's beside it.
    state.counters["minutes"] = minutes;
    state.counters["ffprobe_show_streams_ms"] = FfprobeMilliseconds(path);
}

void RandomLookups(benchmark::State& state) {
    const unsigned minutes = MinutesFor(state.range(0));
    const std::string path = MovieOf(minutes);
    if (path.empty()) return state.SkipWithError("cannot make the movie");
    QuickTimeReader<SyncFileReader> reader;
    if (reader.Open(path.c_str()) != 0) return state.SkipWithError("open failed");
    const MovieAtom& movie = reader.MovieAtom();
    unsigned frames = 0;
    movie.GetNumberOfFrames(&frames);
    const uint64_t audioFrames = uint64_t{minutes} * 60 * kRate;
    std::mt19937_64 random(11);
    uint64_t sum = 0;
    for (auto _ : state) {
        unsigned long long offset = 0;
        unsigned size = 0;
        movie.GetVideoSampleRetrievalInformationFromSampleIndex(random() % frames, &offset, &size);
        sum += offset + size;
        movie.GetAudioFrameRetrievalInformationFromFrameIndex(0, random() % audioFrames, &offset, &size);
        sum += offset;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["minutes"] = minutes;
    state.counters["lookups/s"] =
        benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(OpenMovie)->Arg(0)->Arg(1)->ArgName("long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RandomLookups)->Arg(0)->Arg(1)->ArgName("long")->UseRealTime();

}  // namespace
