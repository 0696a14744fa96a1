// Parse and write of a typical clip's codec metadata: about 60 tags and a keyframe list of 100
// keyframes, on one core. Throughput is the stream's bytes per second.
#include "libs/metadata/MetadataDictionary.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The range constructor makes each element from a double, so whole numbers such as {1, 1, 1} are
// stored as reals and not as integers.
qb::Array reals(std::initializer_list<double> v) { return qb::Array(v.begin(), v.end()); }

// Builds the same dictionary for the same count, so the parse and the write benchmark work on
// equal content. With a count of 0 the keyframe list is still present, but empty.
qb::Dictionary typicalClip(int keyframes)
{
    qb::Dictionary tags{
        {"PRCS", 1}, {"UFRM", 86400}, {"TIMC", "01:00:00:00"}, {"TIMA", "01:00:00:00"}, {"TIMB", 30},
        {"TIMD", 0}, {"REEL", "A001"}, {"REEA", "A001_C002"}, {"DATE", "2026-12-12"}, {"TIME", "18:00:00"},
        {"SDAT", "2026-12-11"}, {"STIM", "09:41:07"}, {"CAML", "Left rig"}, {"CMDL", "Action cam 4K"},
        {"FIRM", "2.14.0"}, {"NAME", "Surf session"}, {"LOGC", "Morning light, offshore wind"},
        {"LOOK", "Warm Sunset"}, {"LCRC", 0x7BF43926}, {"DTAG", "QBHD"}, {"SUBT", 2}, {"PIXR", 1},
        {"BFMT", 0}, {"CAMR", 1}, {"PROJ", 3}, {"SCEN", 12}, {"SHOT", 4}, {"TAKE", 2}, {"GAIN", 6},
        {"SHUT", 250}, {"CLSY", 1}, {"CLSR", 1}, {"ECRV", 4}, {"DCRV", 4}, {"CCRV", 1}, {"PCRV", 3},
        {"CACT", 0}, {"CMIX", 1}, {"CMVL", 0}, {"TOOL", 0}, {"OVER", 0}, {"SATU", 1.1}, {"EXPS", 0.25},
        {"CTRS", 1.05}, {"BLSH", 0.0}, {"ZOOM", 1.0}, {"OFFX", 0.0}, {"OFFY", 0.0}, {"OFFR", 0.0},
        {"HOFF", 0.01}, {"VOFF", 0.0}, {"DZOM", 1.0}, {"WBAL", reals({1.02, 1, 1, 0.97})},
        {"RGBG", reals({1, 1, 1})}, {"RGBO", reals({0, 0, 0})}, {"GAMT", reals({1, 1, 1})},
        {"ASCM", reals({1, 1, 1, 0, 0, 0, 1, 1, 1})}, {"ASCS", 1.0},
        {"COLM", reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})}, {"GUID", qb::Data(16, 0x5A)},
        {"COL1", qb::Dictionary{{"SATU", 1.0}, {"EXPS", 0.1}}},
    };
    qb::Array list;
    for (int i = 0; i < keyframes; ++i) {
        // Only UFRM and SATU change from one keyframe to the next: keyframe 0 has 86400 and 1.0,
        // keyframe 99 has 87390 and 1.099.
        list.push_back(qb::Dictionary{
            {"CTLPData", qb::Array{qb::Value(0x52505043), qb::Value(0)}},
            {"UFRM", 86400 + 10 * i},
            {"RGBG", reals({1, 1.01, 0.99})},
            {"GAMT", reals({1, 1, 1})},
            {"RGBO", reals({0, 0, 0.01})},
            {"SATU", 1.0 + i * 0.001},
            {"EXPS", 0.1},
            {"CTRS", 1.0},
            {"BLSH", 0.0},
        });
    }
    tags["CTLp"] = std::move(list);
    return tags;
}

void BM_ParseClipMetadata(benchmark::State& state)
{
    qb::MetadataDictionary md;
    md.setMetadata(typicalClip(100));
    // Serialized once before the loop, so the timing covers parsing alone and each pass reads the
    // same bytes.
    const qb::Data stream = md.metaDataData().value();
    for (auto _ : state) {
        std::error_code ec;
        auto read = qb::MetadataDictionary::initWithData(stream, ec);
        // Keeps the compiler from dropping a parse whose result is otherwise unused.
        benchmark::DoNotOptimize(read);
    }
    // Total bytes over the run, from which the library derives the rate: 1,000 passes over an
    // 8,000-byte stream count as 8,000,000. The 64-bit casts keep long runs from overflowing.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
    state.counters["stream_bytes"] = double(stream.size());
}

void BM_WriteClipMetadata(benchmark::State& state)
{
    qb::MetadataDictionary md;
    md.setMetadata(typicalClip(100));
    // Declared outside the loop because the totals below need it; it holds the size from the last
    // pass.
    std::size_t size = 0;
    for (auto _ : state) {
        auto data = md.metaDataData();
        size = data->size();
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
    state.counters["stream_bytes"] = double(size);
}

}  // namespace

BENCHMARK(BM_ParseClipMetadata);
BENCHMARK(BM_WriteClipMetadata);
