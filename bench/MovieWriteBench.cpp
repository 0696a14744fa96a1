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

double gPlainWrite = 0, gPlainRead = 0;

void report(benchmark::State& state, double seconds, double* plain, bool isPlain)
{
    const double bytes = double(sampleCount()) * kSample;
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
    const double rate = bytes / seconds / 1e6;
    state.counters["MB_per_s"] = rate;
    if (isPlain)
        *plain = rate;
    else if (*plain > 0)
        state.counters["ratio_to_plain"] = rate / *plain;
}

void BM_PlainWrite(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = open(plainPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int i = 0; i < sampleCount(); ++i)
            if (write(fd, sample().data(), kSample) != ssize_t(kSample))
                state.SkipWithError("write failed");
        fdatasync(fd);
        close(fd);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds / double(state.iterations()), &gPlainWrite, true);
}

void BM_MovieWrite(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CQuickTimeVideoWriter* writer = nullptr;
        if (QTVFileCreate(&writer, moviePath().c_str(), 3840, 2160, 30000, 1001, 0, 0, 3840, 1, 1, 48000, 4,
                          0x6c70636d, 2, 16, nullptr, 0) != 0) {
            state.SkipWithError("create failed");
            return;
        }
        for (int i = 0; i < sampleCount(); ++i)
            if (QTVWriteVideoSample(writer, sample().data(), kSample) != 0)
                state.SkipWithError("write failed");
        QTVFileClose(writer);
        syncFile(moviePath());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds / double(state.iterations()), &gPlainWrite, false);
}

void BM_PlainRead(benchmark::State& state)
{
    std::vector<uint8_t> buffer(kSample);
    double seconds = 0;
    for (auto _ : state) {
        dropCache(plainPath());
        const auto start = std::chrono::steady_clock::now();
        const int fd = open(plainPath().c_str(), O_RDONLY);
        for (int i = 0; i < sampleCount(); ++i)
            if (read(fd, buffer.data(), kSample) != ssize_t(kSample))
                state.SkipWithError("read failed");
        close(fd);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds / double(state.iterations()), &gPlainRead, true);
}

void BM_MovieRead(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        dropCache(moviePath());
        const auto start = std::chrono::steady_clock::now();
        CQuickTimeVideoReader* reader = nullptr;
        if (QTVFileOpen(&reader, moviePath().c_str()) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (int i = 0; i < sampleCount(); ++i) {
            uint8_t* data = nullptr;
            uint32_t size = 0;
            if (QTVReadVideoSampleAtIndex(reader, i, &data, &size) != 0 || size != kSample)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(data);
            std::free(data);
        }
        QTVReadFileClose(reader);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, seconds / double(state.iterations()), &gPlainRead, false);
}

// Plain first, so that each movie figure has its peer from the same run.
BENCHMARK(BM_PlainWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
