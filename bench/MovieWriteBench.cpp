// Movie writing and reading against the plain file loop they stand on: a movie of 1 MB video
// samples (200 MB, or 2 GB with --full) written through MovieWriter64 and read back in order
// through MovieReader64, each beside a sequential write()/read() loop of the same bytes on the
// same disk. Writes end with fdatasync and reads start with the file dropped from the page
// cache, for both, so the disk is measured. The figure is the movie/plain throughput ratio.
#include "BenchMain.h"

#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/MovieWriter64.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kSample = 1 << 20;

int sampleCount() { return qb::bench::fullSizes() ? 2048 : 200; }
std::string moviePath() { return (qb::bench::cacheDir() / "moviewrite.mov").string(); }
std::string plainPath() { return (qb::bench::cacheDir() / "moviewrite.bin").string(); }

const std::vector<uint8_t>& sample()
{
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kSample);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 131 + (i >> 9));
        return b;
    }();
    return bytes;
}

void syncFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        fdatasync(fd);
        close(fd);
    }
}

void dropCache(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool plainWrite()
{
    const int fd = open(plainPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0;
    for (int i = 0; ok && i < sampleCount(); ++i)
        ok = write(fd, sample().data(), kSample) == ssize_t(kSample);
    if (fd >= 0) {
        fdatasync(fd);
        close(fd);
    }
    return ok;
}

bool movieWrite()
{
    CQuickTimeVideoWriter* writer = nullptr;
    if (QTVFileCreate(&writer, moviePath().c_str(), 3840, 2160, 30000, 1001, 0, 0, 3840, 1, 1, 48000, 4,
                      0x6c70636d, 2, 16, nullptr, 0) != 0)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < sampleCount(); ++i)
        ok = QTVWriteVideoSample(writer, sample().data(), kSample) == 0;
    ok = QTVFileClose(writer) == 0 && ok;
    syncFile(moviePath());
    return ok;
}

bool plainRead(std::vector<uint8_t>& buffer)
{
    const int fd = open(plainPath().c_str(), O_RDONLY);
    bool ok = fd >= 0;
    for (int i = 0; ok && i < sampleCount(); ++i)
        ok = read(fd, buffer.data(), kSample) == ssize_t(kSample);
    if (fd >= 0)
        close(fd);
    return ok;
}

bool movieRead()
{
    CQuickTimeVideoReader* reader = nullptr;
    if (QTVFileOpen(&reader, moviePath().c_str()) != 0)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < sampleCount(); ++i) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        ok = QTVReadVideoSampleAtIndex(reader, i, &data, &size) == 0 && size == kSample;
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    QTVReadFileClose(reader);
    return ok;
}

void report(benchmark::State& state, double plainSeconds, double movieSeconds)
{
    const double megabytes = double(sampleCount()) * kSample / 1e6 * double(state.iterations());
    state.counters["plain_MB_per_s"] = megabytes / plainSeconds;
    state.counters["movie_MB_per_s"] = megabytes / movieSeconds;
    state.counters["ratio_to_plain"] = plainSeconds / movieSeconds;
}

// Each round writes the plain file and the movie one after the other, so both see the same
// state of the disk; the rounds are summed.
void BM_WriteMovieAgainstPlain(benchmark::State& state)
{
    double plain = 0, movie = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!plainWrite())
            state.SkipWithError("plain write failed");
        plain += seconds(start);
        start = std::chrono::steady_clock::now();
        if (!movieWrite())
            state.SkipWithError("movie write failed");
        movie += seconds(start);
    }
    report(state, plain, movie);
}

// Reads in order from a cold page cache; the files are those the write benchmark made.
void BM_ReadMovieAgainstPlain(benchmark::State& state)
{
    std::vector<uint8_t> buffer(kSample);
    double plain = 0, movie = 0;
    for (auto _ : state) {
        dropCache(plainPath());
        auto start = std::chrono::steady_clock::now();
        if (!plainRead(buffer))
            state.SkipWithError("plain read failed");
        plain += seconds(start);
        dropCache(moviePath());
        start = std::chrono::steady_clock::now();
        if (!movieRead())
            state.SkipWithError("movie read failed");
        movie += seconds(start);
    }
    report(state, plain, movie);
    // The files are the size of the run: none is kept.
    unlink(plainPath().c_str());
    unlink(moviePath().c_str());
}

BENCHMARK(BM_WriteMovieAgainstPlain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMovieAgainstPlain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
