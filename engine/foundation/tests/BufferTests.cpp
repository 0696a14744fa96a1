/*
 * Checks the block-keeping rules of the generic, file and sample buffers: when Alloc reuses its
 * block, when it replaces it, and when it only wraps memory owned by the caller. An unchanged
 * pointer is the evidence for reuse. The file buffer tests add the arithmetic that widens a read
 * to whole blocks, and the last test separates what Clear resets from what it keeps.
 */
#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerGenericBuffer.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace QBMediaPlayerStatus;

namespace {
bool alignedTo(const void* p, std::uintptr_t a) { return reinterpret_cast<std::uintptr_t>(p) % a == 0; }
}  // namespace

TEST(GenericBuffer, KeepsFittingBlocksAndHonoursAlignment)
{
    QBMediaPlayerGenericBuffer b;
    ASSERT_EQ(b.Alloc(100, 16, nullptr), Success);
    void* first = b.Buffer();
    EXPECT_TRUE(alignedTo(first, 16));
    // 50 bytes at 8 fit in the block of 100 at 16, so the pointer stays and the byte count still
    // reports 100, not the 50 asked for.
    EXPECT_EQ(b.Alloc(50, 8, nullptr), Success);
    EXPECT_EQ(b.Buffer(), first);
    long long count = 0;
    b.GetByteCount(&count);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(b.Alloc(200, 64, nullptr), Success);  // too small and too loosely aligned: replaced
    EXPECT_TRUE(alignedTo(b.Buffer(), 64));
    EXPECT_EQ(b.BufferSize(), 200);

    EXPECT_EQ(b.Alloc(100, 2, nullptr), Success);  // kept: 200 bytes at 64 satisfy it
    QBMediaPlayerGenericBuffer two;
    EXPECT_EQ(two.Alloc(100, 2, nullptr), Success);
    // The alignment is reported as requested, although the address itself is aligned to at least
    // 4.
    EXPECT_EQ(two.BufferAlignment(), 2);
    EXPECT_TRUE(alignedTo(two.Buffer(), 4));
    QBMediaPlayerGenericBuffer three;
    // 3 is not a power of two; the failure leaves no block and a size of 0.
    EXPECT_EQ(three.Alloc(100, 3, nullptr), OutOfMemory);
    EXPECT_EQ(three.Buffer(), nullptr);
    EXPECT_EQ(three.BufferSize(), 0);

    QBMediaPlayerGenericBuffer zero;
    EXPECT_EQ(zero.Alloc(0, 16, nullptr), Success);
    EXPECT_EQ(zero.Buffer(), nullptr);
    EXPECT_EQ(zero.Alloc(-5, 16, nullptr), BadArgument);
    int dummy;
    // The int only lends a non-null address and must never be used as an allocator. The call is
    // refused even though this buffer holds no block.
    EXPECT_EQ(zero.SetAllocator(reinterpret_cast<QBMediaPlayerAllocator*>(&dummy)), AlreadyInitialised);
    EXPECT_EQ(zero.SetAllocator(nullptr), Success);
}

TEST(GenericBuffer, CallerMemoryIsWrappedNeverFreed)
{
    static char callerBytes[4096];
    QBMediaPlayerFileBuffer f;
    ASSERT_EQ(f.Alloc(4096, nullptr), Success);
    EXPECT_TRUE(alignedTo(f.Buffer(), 512));
    // Even with an own block that would fit, the caller's memory is what the buffer shows.
    ASSERT_EQ(f.Alloc(1000, callerBytes), Success);
    EXPECT_EQ(f.Buffer(), callerBytes);
    EXPECT_TRUE(f.IsCallerOwned());
    long long count = 0;
    f.GetByteCount(&count);
    EXPECT_EQ(count, 1000);
    // Back to an own block: the caller's memory is left alone (ASan would catch a free).
    ASSERT_EQ(f.Alloc(64, nullptr), Success);
    EXPECT_NE(f.Buffer(), callerBytes);

    // Nullify hands the block to whoever took it.
    QBMediaPlayerGenericBuffer g;
    ASSERT_EQ(g.Alloc(128, 0, nullptr), Success);
    void* taken = g.Buffer();
    EXPECT_EQ(g.Nullify(), Success);
    EXPECT_EQ(g.Buffer(), nullptr);
    // After Nullify the block belongs to the taker and is released with std::free, so memory from
    // this path must stay compatible with it.
    std::free(taken);
}

TEST(FileBuffer, BlockAlignedWindow)
{
    struct Case {
        long long size, position, block;
        unsigned status;
        long long offset, length;
    };
    // The offset is position modulo block, and the length is offset plus size rounded up to whole
    // blocks. For 1000 bytes at 700 the offset is 188, the end is 1188 and the length 1536. In the
    // last case adding 511 to round up would overflow, so it is refused.
    const Case cases[] = {
        {1000, 0, 512, Success, 0, 1024},
        {1000, 700, 512, Success, 188, 1536},
        {512, 1024, 512, Success, 0, 512},
        {10, 4095, 4096, Success, 4095, 8192},
        {-1, 0, 512, BadArgument, 0, 0},
        {10, -1, 512, BadArgument, 0, 0},
        {10, 0, 0, BadArgument, 0, 0},
        {10, 0, -512, BadArgument, 0, 0},
        {0x7FFFFFFFFFFFFF00ll, 0, 512, BadArgument, 0, 0},
    };
    for (const auto& c : cases) {
        QBMediaPlayerFileBuffer f;
        EXPECT_EQ(f.Alloc(c.size, c.position, c.block), c.status) << c.size << "@" << c.position;
        if (c.status != Success) continue;
        EXPECT_EQ(f.DataOffset(), c.offset);
        EXPECT_EQ(f.BlockLength(), c.length);
        // Buffer() points at the requested byte inside the window that starts at NakedBuffer().
        EXPECT_EQ(static_cast<char*>(f.Buffer()) - static_cast<char*>(f.NakedBuffer()), c.offset);
        EXPECT_TRUE(alignedTo(f.NakedBuffer(), 512));
        long long count = 0;
        f.GetByteCount(&count);
        EXPECT_EQ(count, c.size);
    }
}

// A block kept for reads grows with room to spare: the next slightly larger sample reuses it.
TEST(FileBuffer, GrowingReadsKeepTheirBlock)
{
    QBMediaPlayerFileBuffer f;
    ASSERT_EQ(f.Alloc(100000, 0, 512), Success);
    ASSERT_EQ(f.Alloc(200000, 300, 512), Success);
    // The 220000-byte read below needs 220672 bytes after rounding, against 200704 for the
    // 200000-byte one, so this block must have at least 19968 bytes to spare. The 50-byte read in
    // between must not shrink it.
    void* grown = f.NakedBuffer();
    for (long long size : {200100ll, 210000ll, 50ll, 220000ll}) {
        ASSERT_EQ(f.Alloc(size, 300, 512), Success);
        EXPECT_EQ(f.NakedBuffer(), grown) << size;
        EXPECT_EQ(f.DataOffset(), 300);
        EXPECT_EQ(f.BlockLength(), (size + 300 + 511) / 512 * 512);
        EXPECT_GE(f.BufferSize(), f.BlockLength());
    }
}

TEST(SampleBuffer, ClearKeepsBytesAndDropsUserData)
{
    QBMediaPlayerSampleBuffer s;
    ASSERT_EQ(s.Alloc(256, nullptr), Success);
    void* bytes = s.Buffer();
    // The buffer takes over the object from Create; nothing here deletes it.
    s.SetImporterUserData(QBMediaPlayerImporterUserDataQBHD::Create("ABCD", 4));
    const QBMediaPlayerCrossPlatformGUID guid;
    s.SetGUID(guid);
    s.playListFrameIndex = 7;
    EXPECT_EQ(s.Clear(), Success);
    EXPECT_EQ(s.GetImporterUserData(), nullptr);
    EXPECT_EQ(s.pixelAspectNumerator, 1u);
    EXPECT_EQ(s.pixelAspectDenominator, 1u);
    EXPECT_EQ(s.Buffer(), bytes);
    EXPECT_TRUE(s.GetGUID() == guid);
    EXPECT_EQ(s.playListFrameIndex, 7u);
}
