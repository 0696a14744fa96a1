#pragma once
// Audio packets of a conversion pipe: a stretch of samples of one track, held as chunks (one
// per channel, or one for all channels when interleaved). A packet belongs to one process at
// a time, like a video frame.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "libs/runtime/FourCC.h"

namespace qb::runtime {

inline constexpr std::uint32_t kAllChannels = 0xFFFFFFFF;  // interleaved samples
inline constexpr std::uint32_t kNoFrameNumber = 0xFFFFFFFF;
inline constexpr std::uint32_t kAudioFlagNonInterleaved = 0x20;

class audioChunk {
public:
    audioChunk() = default;
    audioChunk(std::span<const std::uint8_t> samples, std::uint32_t channel)
        : channelNumber_(channel), samples_(samples.begin(), samples.end()) {}
    const std::uint8_t* sampleBytes() const { return samples_.data(); }
    const std::vector<std::uint8_t>& sampleData() const { return samples_; }
    std::uint32_t channel() const { return channelNumber_; }
    bool appendBuffer(std::span<const std::uint8_t> samples, std::uint32_t channel);

private:
    std::uint32_t channelNumber_ = 0;
    std::vector<std::uint8_t> samples_;
};

#pragma pack(push, 4)
struct tQBHD_AudioInfo {
    std::uint32_t frameNumber;
    double sampleRate;
    std::uint32_t bitDepth, bytesPerSample, numberOfChannels, sampleCount, format, flags, trackNumber,
        numberOfTracks;
};
#pragma pack(pop)

class audioFrame {
public:
    audioFrame() = default;
    // The description of another packet, without its samples.
    static std::unique_ptr<audioFrame> withFormatOf(const audioFrame& other);

    void setSampleRate(double rate) { sampleRate_ = rate; }
    void setDepth(std::uint32_t bits);
    void setFrameNumber(std::uint32_t n) { frameNumber_ = n; }
    void setTrackNumber(std::uint32_t n) { trackNumber_ = n; }
    void setNumberOfTracks(std::uint32_t n) { numberOfTracks_ = n; }
    void setNumberOfChannels(std::uint32_t count, std::uint32_t format, std::uint32_t flags);

    // A new chunk for the channel; the sample count becomes `count`.
    bool addSampleBuffer(std::span<const std::uint8_t> data, std::uint32_t frameNumber, std::uint32_t channel,
                         std::int32_t count);
    // Accumulating add; true when the packet is ready to send on.
    bool addSampleBuffer(std::span<const std::uint8_t> data, std::uint32_t frameNumber, std::uint32_t channel);
    // Appends the other packet's first chunk when this one has exactly one chunk, of `channel`.
    bool appendAudio(const audioFrame& other, std::uint32_t channel);
    // One sample of every channel into `dst` (bytes per sample × channel count bytes); false,
    // copying nothing, when the index is past the samples a chunk holds.
    bool getFrameSlice(std::span<std::uint8_t> dst, std::uint32_t sampleIndex) const;
    const std::uint8_t* getAudio() const;
    const std::vector<std::uint8_t>* getAudioData() const;
    void getAudioInfo(tQBHD_AudioInfo* info) const;
    void clearBuffers();

    std::uint32_t frameNumber() const { return frameNumber_; }
    double sampleRate() const { return sampleRate_; }
    std::uint32_t sampleSize() const { return bytesPerSample_; }
    std::uint32_t bitDepth() const { return bitDepth_; }
    std::uint32_t numberOfChannels() const { return numberOfChannels_; }
    std::uint32_t numberOfTracks() const { return numberOfTracks_; }
    std::uint32_t trackNumber() const { return trackNumber_; }
    std::uint32_t numberOfSamples() const { return sampleCount_; }
    std::uint32_t formatCode() const { return format_; }
    // The flags word (the name callers know it by).
    std::uint32_t format() const { return flags_; }
    bool interleaved() const { return (flags_ & kAudioFlagNonInterleaved) == 0; }
    bool audioPacketDone() const;
    const std::vector<audioChunk>& chunks() const { return data_; }

private:
    std::uint32_t frameNumber_ = 0;
    double sampleRate_ = 0;
    std::uint32_t bitDepth_ = 0;
    std::uint32_t bytesPerSample_ = 0;
    std::uint32_t numberOfChannels_ = 0;
    std::uint32_t sampleCount_ = 0;
    std::uint32_t format_ = 0;
    std::uint32_t flags_ = 0;
    std::uint32_t trackNumber_ = 0;
    std::uint32_t numberOfTracks_ = 1;
    std::vector<audioChunk> data_;
};

}  // namespace qb::runtime
