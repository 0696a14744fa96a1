/*
 * Checks how an audio chunk sizes itself, copies from another chunk and generates a sine tone.
 * Each test starts with Alloc, because the byte counts, the copy and the tone rest on the frame
 * count, channels, rate and bit depth given there. Results are read back as raw samples through
 * Buffer(), and refused calls are pinned down by their status code.
 */
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace QBMediaPlayerStatus;
using E = QBMediaPlayerEnums;
using Chunk = QBMediaPlayerAudioChunk;

TEST(AudioChunk, SizesAndFrames)
{
    struct Case {
        unsigned long long frames;
        unsigned channels, bd;
        unsigned status;
        long long bytes;
        unsigned perFrame;
    };
    // A frame takes channels times the container size, not the bit depth: 24-bit samples sit in 4
    // bytes, so two channels give 8 bytes per frame and 1000 frames give 8000.
    const Case cases[] = {
        {1601, 2, 16, Success, 6404, 4},
        {1000, 2, 24, Success, 8000, 8},
        {1000, 6, 32, Success, 24000, 24},
        {1000, 1, 8, Success, 1000, 1},
        {1000, 2, 13, BadArgument, 0, 0},
        {1ull << 40, 2, 16, BadArgument, 0, 0},  // above the cap: refused, not wrapped
        {~0ull, 0xFFFFFFFFu, 32, BadArgument, 0, 0},
    };
    for (const auto& c : cases) {
        Chunk chunk;
        EXPECT_EQ(chunk.Alloc(c.frames, c.channels, 48000, static_cast<E::BitDepth>(c.bd), E::EndianLittle), c.status);
        if (c.status != Success) continue;
        long long bytes = 0;
        unsigned perFrame = 0;
        EXPECT_EQ(chunk.GetActualSizeOfContainedAudio(&bytes), Success);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(chunk.GetBytesPerFrame(&perFrame), Success);
        EXPECT_EQ(perFrame, c.perFrame);
    }
    Chunk chunk;
    ASSERT_EQ(chunk.Alloc(1601, 2, 48000, E::BitDepth16, E::EndianLittle), Success);
    // The actual count may fall below the 1601 allocated frames but not exceed them. With 800
    // frames of 4 bytes the chunk reports 3200.
    EXPECT_EQ(chunk.SetActualNumFrames(1602), BadArgument);
    EXPECT_EQ(chunk.SetActualNumFrames(800), Success);
    long long bytes = 0;
    chunk.GetActualSizeOfContainedAudio(&bytes);
    EXPECT_EQ(bytes, 3200);
}

TEST(AudioChunk, CopyIntoALargerBlock)
{
    Chunk big, small;
    ASSERT_EQ(big.Alloc(4000, 2, 48000, E::BitDepth16, E::EndianLittle), Success);
    ASSERT_EQ(small.Alloc(100, 2, 48000, E::BitDepth16, E::EndianLittle), Success);
    for (int i = 0; i < 200; ++i) static_cast<std::int16_t*>(small.Buffer())[i] = static_cast<std::int16_t>(i);
    small.SetPlayListFrameIndex(9);
    ASSERT_EQ(big.Copy(&small), Success);
    EXPECT_TRUE(big.IsSimilar(&small));
    EXPECT_EQ(std::memcmp(big.Buffer(), small.Buffer(), 400), 0);
    // Starts at 1 so that reading 0 proves the getter wrote it.
    unsigned index = 1;
    big.GetPlayListFrameIndex(&index);
    EXPECT_EQ(index, 0u);  // not copied
    EXPECT_EQ(big.Copy(nullptr), BadArgument);
}

TEST(AudioChunk, ToneWrapsPhaseClipsAndFollowsByteOrder)
{
    Chunk chunk;
    ASSERT_EQ(chunk.Alloc(2, 1, 48000, E::BitDepth16, E::EndianLittle), Success);
    unsigned next = 0;
    // At 48000 Hz the phase runs from 0 to 47999. The first frame uses 47999, the second wraps to
    // 0, and the next call should continue at 1.
    ASSERT_EQ(chunk.FillWithTone(1000, 1.0, 47999, &next), Success);
    EXPECT_EQ(next, 1u);
    const auto* s = static_cast<const std::int16_t*>(chunk.Buffer());
    EXPECT_EQ(s[1], 0);  // phase wrapped to 0 after one frame

    // An amplitude above 1 clips instead of wrapping to the opposite sign.
    Chunk loud;
    ASSERT_EQ(loud.Alloc(48, 2, 48000, E::BitDepth16, E::EndianLittle), Success);
    ASSERT_EQ(loud.FillWithTone(1000, 4.0, 0, nullptr), Success);
    const auto* l = static_cast<const std::int16_t*>(loud.Buffer());
    // A 1000 Hz tone at 48000 Hz has a period of 48 frames, so frame 12 is the peak and frame 36
    // the trough. The index is doubled because two channels are interleaved.
    EXPECT_EQ(l[2 * 12], 32767);  // the peak of the sine, both channels
    EXPECT_EQ(l[2 * 12 + 1], 32767);
    EXPECT_EQ(l[2 * 36], -32768);

    Chunk big;
    ASSERT_EQ(big.Alloc(48, 1, 48000, E::BitDepth16, E::EndianBig), Success);
    ASSERT_EQ(big.FillWithTone(1000, 0.5, 0, nullptr), Success);
    const auto* b = static_cast<const std::uint8_t*>(big.Buffer());
    const auto expected = static_cast<std::int16_t>(std::sin(2 * M_PI * 1000 * 5 / 48000.0) * 0.5 * 32767.0);
    // Frame 5 occupies bytes 10 and 11, high byte first.
    EXPECT_EQ(static_cast<std::int16_t>(b[10] << 8 | b[11]), expected);

    Chunk eight;
    ASSERT_EQ(eight.Alloc(4, 1, 48000, E::BitDepth8, E::EndianLittle), Success);
    eight.FillWithSilence();
    EXPECT_EQ(eight.FillWithTone(1000, 1.0, 0, &next), Success);
    EXPECT_EQ(static_cast<const std::uint8_t*>(eight.Buffer())[1], 0);
    Chunk noRate;
    noRate.Alloc(4, 1, 0, E::BitDepth16, E::EndianLittle);
    EXPECT_EQ(noRate.FillWithTone(1000, 1.0, 0, &next), NotValid);
}
