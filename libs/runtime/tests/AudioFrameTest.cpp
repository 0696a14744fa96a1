// Audio packets: accumulating adds, completeness, slices and clearing.

#include <gtest/gtest.h>

#include <vector>

#include "libs/runtime/audioFrame.h"

namespace qb::runtime {
namespace {

// An empty packet of 16-bit stereo at 48000 samples a second; the flags choose between interleaved
// and separate channels.
audioFrame stereo16(std::uint32_t flags) {
    audioFrame a;
    a.setDepth(16);
    a.setSampleRate(48000);
    a.setNumberOfChannels(2, fourCC("lpcm"), flags);
    return a;
}

TEST(AudioFrame, DepthGivesBytesPerSample) {
    audioFrame a;
    a.setDepth(24);
    EXPECT_EQ(a.sampleSize(), 3u);
    // 12 bits do not fill two bytes, which checks the rounding up.
    a.setDepth(12);
    EXPECT_EQ(a.sampleSize(), 2u);
}

TEST(AudioFrame, ChannelsAccumulateUntilEveryChannelIsThere) {
    audioFrame a = stereo16(kAudioFlagNonInterleaved);
    std::vector<std::uint8_t> bytes(1000, 1);
    // One chunk for two channels is not yet complete. The second add brings 500 samples for both,
    // above the limit of 375.
    EXPECT_FALSE(a.addSampleBuffer(bytes, 5, 1));
    EXPECT_TRUE(a.addSampleBuffer(bytes, 5, 2));
    EXPECT_EQ(a.numberOfSamples(), 500u);
    EXPECT_EQ(a.frameNumber(), 5u);
    EXPECT_TRUE(a.addSampleBuffer(bytes, 5, 3));  // above the channel count: nothing stored, still complete
    EXPECT_EQ(a.chunks().size(), 2u);

    audioFrame i = stereo16(0);
    // 4000 bytes over two channels of two bytes each make 1000 samples, and interleaved data is
    // ready after one add.
    EXPECT_TRUE(i.addSampleBuffer(std::vector<std::uint8_t>(4000), kNoFrameNumber, kAllChannels));
    EXPECT_EQ(i.numberOfSamples(), 1000u);
}

TEST(AudioFrame, NoDepthCountsNothingInsteadOfDividingByZero) {
    audioFrame a;
    a.setNumberOfChannels(2, fourCC("lpcm"), kAudioFlagNonInterleaved);
    EXPECT_FALSE(a.addSampleBuffer(std::vector<std::uint8_t>(10), 1, 1));
    // Interleaved data reports ready even though no samples could be counted.
    EXPECT_TRUE(a.addSampleBuffer(std::vector<std::uint8_t>(10), kNoFrameNumber, kAllChannels));
    EXPECT_EQ(a.numberOfSamples(), 0u);
}

TEST(AudioFrame, PacketDoneAtOneSecond) {
    audioFrame a = stereo16(0);
    // The count argument decides here, not the four bytes: 47999 is one short of a second.
    a.addSampleBuffer(std::vector<std::uint8_t>(4), 0, kAllChannels, 47999);
    EXPECT_FALSE(a.audioPacketDone());
    audioFrame b = stereo16(0);
    b.addSampleBuffer(std::vector<std::uint8_t>(4), 0, kAllChannels, 48000);
    EXPECT_TRUE(b.audioPacketDone());
}

TEST(AudioFrame, SlicesStayInsideTheChunks) {
    audioFrame a = stereo16(kAudioFlagNonInterleaved);
    a.addSampleBuffer(std::vector<std::uint8_t>{1, 2, 3, 4}, 0, 1);
    a.addSampleBuffer(std::vector<std::uint8_t>{5, 6, 7, 8}, 0, 2);
    std::vector<std::uint8_t> slice(4);
    // Sample 1 starts at byte 2 of each chunk, so the slice joins 3, 4 from channel 1 with 7, 8
    // from channel 2.
    ASSERT_TRUE(a.getFrameSlice(slice, 1));
    EXPECT_EQ(slice, (std::vector<std::uint8_t>{3, 4, 7, 8}));
    // Sample 2 would start at byte 4, exactly the end of each chunk.
    EXPECT_FALSE(a.getFrameSlice(slice, 2));  // past the samples: nothing read
    audioFrame i = stereo16(0);
    i.addSampleBuffer(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, kNoFrameNumber, kAllChannels);
    // Interleaved samples of both channels lie together, so sample 1 starts at byte 4.
    ASSERT_TRUE(i.getFrameSlice(slice, 1));
    EXPECT_EQ(slice, (std::vector<std::uint8_t>{5, 6, 7, 8}));
    EXPECT_FALSE(i.getFrameSlice(slice, 2));
}

TEST(AudioFrame, AppendCopyDescriptionAndClear) {
    audioFrame a = stereo16(0);
    a.setTrackNumber(2);
    a.addSampleBuffer(std::vector<std::uint8_t>(8, 1), 0, kAllChannels, 2);
    audioFrame b = stereo16(0);
    b.addSampleBuffer(std::vector<std::uint8_t>(4, 2), 0, kAllChannels, 1);
    // Two samples in 8 bytes plus one in 4 give 3 samples in 12 bytes.
    EXPECT_TRUE(a.appendAudio(b, kAllChannels));
    EXPECT_EQ(a.numberOfSamples(), 3u);
    EXPECT_EQ(a.getAudioData()->size(), 12u);
    // The chunk is tagged as interleaved, so an append for channel 1 is refused.
    EXPECT_FALSE(a.appendAudio(b, 1));

    auto copy = audioFrame::withFormatOf(a);
    EXPECT_EQ(copy->trackNumber(), 2u);
    EXPECT_EQ(copy->numberOfSamples(), 3u);
    // The copy has the description but no chunk, hence the null pointer.
    EXPECT_EQ(copy->getAudio(), nullptr);

    a.clearBuffers();
    EXPECT_EQ(a.numberOfChannels(), 0u);
    // The sample size and the format code outlive clearing, while the channel count does not.
    EXPECT_EQ(a.sampleSize(), 2u);
    EXPECT_EQ(a.formatCode(), fourCC("lpcm"));
    EXPECT_EQ(a.numberOfTracks(), 1u);
    EXPECT_EQ(a.getAudio(), nullptr);
    tQBHD_AudioInfo info;
    a.getAudioInfo(&info);
    EXPECT_EQ(info.bytesPerSample, 2u);
    // Packing to 4 bytes puts the double straight after the 32-bit frame number, without padding;
    // this fixes that layout at compile time.
    static_assert(offsetof(tQBHD_AudioInfo, sampleRate) == 4);
}

}  // namespace
}  // namespace qb::runtime
