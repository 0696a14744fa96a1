// Engine foundation: keyed queue against a plain locked deque, image pool against fresh aligned
// allocations, and the serialization tree's nested-array form.

#include "BenchMain.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/foundation/QBMediaPlayerKeyedQueueEntry.h"
#include "engine/foundation/QBMediaPlayerKeyedQueueHeapObjects.h"
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- Keyed queue: every thread pushes one element and takes the oldest one, 8 threads ----

struct Element : QBMediaPlayerKeyedQueueEntry<unsigned long long> {
    // Written only before the push; another thread may take the element afterwards, so its owner
    // leaves the key alone until the ring comes round to it.
    unsigned long long key = 0;
    unsigned long long GetKey() const override { return key; }
};

// Elements per thread: one is used again, under a new key, 1024 iterations after its last use.
constexpr int kRing = 1024;

// Shared by the benchmark's threads; lives for the whole process.
QBMediaPlayerKeyedQueueHeapObjects<unsigned long long, Element> gKeyed;

// Eight threads share one queue, so the element a thread takes may belong to another thread's
// ring. Only its address is used afterwards, never its contents.
void BM_KeyedQueuePushPop(benchmark::State& state)
{
    // Built before the timed loop, so allocating the elements is not measured, and kept outlasting
    // it because other threads can receive pointers into it.
    std::vector<Element> ring(kRing);
    unsigned long long seq = 0;
    // The thread index sits above bit 39, so keys of different threads stay distinct while seq is
    // below 2^40: thread 3 at seq 5 gets 3 * 2^40 + 5 = 3298534883333.
    const unsigned long long base = static_cast<unsigned long long>(state.thread_index()) << 40;
    for (auto _ : state) {
        Element* e = &ring[seq % kRing];
        e->key = base | seq++;
        gKeyed.PushBack(e, true);
        Element* out = nullptr;
        gKeyed.GetFront(&out, true, false);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
// Rates use wall time, so time a thread spends blocked on the queue counts too.
BENCHMARK(BM_KeyedQueuePushPop)->Threads(8)->UseRealTime();

std::mutex gDequeLock;
std::deque<Element*> gDeque;

void BM_MutexDequePushPop(benchmark::State& state)
{
    std::vector<Element> ring(kRing);
    unsigned long long seq = 0;
    for (auto _ : state) {
        Element* e = &ring[seq++ % kRing];
        Element* out = nullptr;
        {
            // Push and pop lock separately, as two calls on a queue would, so other threads can
            // get in between them.
            std::lock_guard<std::mutex> g(gDequeLock);
            gDeque.push_back(e);
        }
        {
            std::lock_guard<std::mutex> g(gDequeLock);
            // Each thread pops at most once per push of its own, so its element or another's is
            // still here; the test keeps front() from ever running on an empty deque.
            if (!gDeque.empty()) {
                out = gDeque.front();
                gDeque.pop_front();
            }
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexDequePushPop)->Threads(8)->UseRealTime();

// ---- Image pool: borrow, allocate, touch every page, return ----

void touchPages(void* p, std::size_t bytes)
{
    // Volatile keeps the compiler from dropping stores that nothing reads back.
    auto* c = static_cast<volatile char*>(p);
    // One store per 4096 bytes: a 1920x1080 frame of 8294400 bytes takes 2025.
    for (std::size_t i = 0; i < bytes; i += 4096) c[i] = 1;
}

void BM_ImagePoolBorrowReturn(benchmark::State& state)
{
    const auto w = static_cast<unsigned>(state.range(0)), h = static_cast<unsigned>(state.range(1));
    // Kept across iterations so that a returned image can be lent again; a pool made inside the
    // loop would start afresh each time.
    QBMediaPlayerImageManager pool;
    for (auto _ : state) {
        QBMediaPlayerImage* image = nullptr;
        pool.AcquireAvailableImage(&image);
        image->Alloc(w, h, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1);
        // Four bytes a pixel for 8-bit BGRA, the same count the fresh allocation touches.
        touchPages(image->Buffer(), static_cast<std::size_t>(w) * h * 4);
        pool.ReleaseImage(image);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(w) * h * 4);
}
BENCHMARK(BM_ImagePoolBorrowReturn)->Args({1920, 1080})->Args({3840, 2160});

void BM_FreshAlignedAlloc(benchmark::State& state)
{
    const auto w = static_cast<std::size_t>(state.range(0)), h = static_cast<std::size_t>(state.range(1));
    // Both registered sizes are multiples of the 64-byte alignment, as aligned_alloc expects: 1920
    // * 1080 * 4 is 129600 * 64.
    const std::size_t bytes = w * h * 4;
    for (auto _ : state) {
        void* p = std::aligned_alloc(64, bytes);
        touchPages(p, bytes);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes));
}
BENCHMARK(BM_FreshAlignedAlloc)->Args({1920, 1080})->Args({3840, 2160});

// ---- Serialization tree: 10,000 nodes (100,000 with --full) to the nested array and back ----

std::unique_ptr<QBMediaPlayerSerializationObject> makeTree(int nodes)
{
    using SO = QBMediaPlayerSerializationObject;
    std::unique_ptr<SO> root(SO::Create());
    SO::NumericMapType groups;
    const int perGroup = 99;
    // A group counts as a node along with its 99 leaves, so 10000 nodes make 100 groups, with the
    // root on top. Other counts round up to a whole group.
    for (int g = 0; g * (perGroup + 1) < nodes; ++g) {
        SO* group = SO::Create();
        SO::NumericMapType leaves;
        for (int i = 0; i < perGroup; ++i) {
            SO* leaf = SO::Create();
            // Leaf kinds alternate, 33 of each per group: leaf 3 holds 0.75, leaf 4 holds 4000,
            // leaf 5 holds "entry 5".
            switch (i % 3) {
            case 0: leaf->SetDouble(i * 0.25); break;
            case 1: leaf->SetInt32(i * 1000); break;
            default: leaf->SetString("entry " + std::to_string(i)); break;
            }
            // Leaf keys run from 1025 to 1123 and repeat in every group, each group having its own
            // map.
            leaves[static_cast<unsigned long long>(1025 + i)] = leaf;
        }
        group->SetMap(leaves);
        group->SetSerializedClassName("QBMediaPlayerBenchNode");
        groups[static_cast<unsigned long long>(g)] = group;
    }
    root->SetMap(groups);
    root->SetSerializedClassName("QBMediaPlayerBenchTree");
    return root;
}

void BM_SerializationNestedArrayRoundTrip(benchmark::State& state)
{
    const int nodes = qb::bench::fullSizes() ? 100000 : 10000;
    const auto tree = makeTree(nodes);
    // Measured once, outside the timing. The JSON benchmark builds the same tree, so the two byte
    // rates compare directly.
    const auto bytes = static_cast<long long>(SerializationObjectToJson(tree.get())->size());
    for (auto _ : state) {
        auto array = SerializationObjectToNSArray(tree.get());
        // A new target each time, so nothing is left over from the previous pass; creating and
        // destroying it is part of the measured time.
        std::unique_ptr<QBMediaPlayerSerializationObject> back(QBMediaPlayerSerializationObject::Create());
        benchmark::DoNotOptimize(NSArrayToSerializationObject(&*array, back.get()));
    }
    // Throughput counted in bytes of the tree's JSON text.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_SerializationNestedArrayRoundTrip)->Unit(benchmark::kMillisecond);

void BM_SerializationJsonRoundTrip(benchmark::State& state)
{
    const int nodes = qb::bench::fullSizes() ? 100000 : 10000;
    const auto tree = makeTree(nodes);
    long long bytes = 0;
    for (auto _ : state) {
        const auto json = SerializationObjectToJson(tree.get());
        std::unique_ptr<QBMediaPlayerSerializationObject> back(QBMediaPlayerSerializationObject::Create());
        benchmark::DoNotOptimize(JsonToSerializationObject(*json, back.get()));
        // The tree never changes, so each pass yields the same length and the last one stands for
        // all.
        bytes = static_cast<long long>(json->size());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_SerializationJsonRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
