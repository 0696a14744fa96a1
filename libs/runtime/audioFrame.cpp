/*
 * Collects audio sample bytes into chunks tagged with a channel, and reads them back as raw bytes
 * or as one sample across the channels. One way of adding takes the sample count from the caller;
 * the other merges bytes by channel and derives the count from their length. That derivation needs
 * the depth and channel count to be set first. The flags decide whether a reader sees a single
 * interleaved chunk or separate channels, and the format code decides when a packet counts as
 * done.
 */
#include "libs/runtime/audioFrame.h"

#include <algorithm>
#include <cstring>

namespace qb::runtime {

// A chunk holds the bytes of one channel tag, so bytes for another are refused and nothing is
// added.
bool audioChunk::appendBuffer(std::span<const std::uint8_t> samples, std::uint32_t channel) {
    if (channel != channelNumber_) return false;
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    return true;
}

// The sample count is copied along with the rest, so the new packet can report samples while it
// holds no chunk.
std::unique_ptr<audioFrame> audioFrame::withFormatOf(const audioFrame& other) {
    auto f = std::make_unique<audioFrame>();
    tQBHD_AudioInfo info{};
    other.getAudioInfo(&info);
    f->frameNumber_ = info.frameNumber;
    f->sampleRate_ = info.sampleRate;
    f->bitDepth_ = info.bitDepth;
    f->bytesPerSample_ = info.bytesPerSample;
    f->numberOfChannels_ = info.numberOfChannels;
    f->sampleCount_ = info.sampleCount;
    f->format_ = info.format;
    f->flags_ = info.flags;
    f->trackNumber_ = info.trackNumber;
    f->numberOfTracks_ = info.numberOfTracks;
    return f;
}

void audioFrame::setDepth(std::uint32_t bits) {
    bitDepth_ = bits;
    // Rounds up to whole bytes, so 12 bits take 2. The sum is made in 64 bits so that adding 7
    // cannot wrap.
    bytesPerSample_ = static_cast<std::uint32_t>((std::uint64_t{bits} + 7) / 8);
}

void audioFrame::setNumberOfChannels(std::uint32_t count, std::uint32_t format, std::uint32_t flags) {
    numberOfChannels_ = count;
    format_ = format;
    flags_ = flags;
}

// Does not look for an existing chunk of the channel, and the given count replaces the former one
// instead of adding to it.
bool audioFrame::addSampleBuffer(std::span<const std::uint8_t> data, std::uint32_t, std::uint32_t channel,
                                 std::int32_t count) {
    data_.emplace_back(data, channel);
    sampleCount_ = static_cast<std::uint32_t>(count);
    return true;
}

bool audioFrame::addSampleBuffer(std::span<const std::uint8_t> data, std::uint32_t frameNumber, std::uint32_t channel) {
    if (channel == kAllChannels || channel <= numberOfChannels_) {
        std::uint64_t length = data.size();
        bool found = false;
        for (audioChunk& c : data_) {
            if (c.channel() == channel) {
                c.appendBuffer(data, channel);
                // The count below is taken from all the bytes the channel now has, not just from
                // those added here.
                length = c.sampleData().size();
                found = true;
                break;
            }
        }
        if (!found) data_.emplace_back(data, channel);
        // Bytes per sample 0 (no depth set) counts no samples rather than dividing by zero.
        if (frameNumber != kNoFrameNumber) {
            // With a frame number the length is taken as one channel's bytes, and the count only
            // grows, so the longest chunk sets it.
            if (bytesPerSample_ != 0) {
                const std::uint64_t samples = length / bytesPerSample_;
                if (samples > sampleCount_) sampleCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, 0xFFFFFFFF));
            }
            frameNumber_ = frameNumber;
        } else if (numberOfChannels_ != 0 && bytesPerSample_ != 0) {
            // Without a frame number the length is taken to span all channels: 4000 bytes of
            // 16-bit stereo make 1000 samples.
            sampleCount_ = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(length / (std::uint64_t{numberOfChannels_} * bytesPerSample_), 0xFFFFFFFF));
        }
    }
    if (channel == kAllChannels) return true;
    // Separate channels are complete only with as many chunks as channels.
    if (data_.size() != numberOfChannels_ || bytesPerSample_ == 0) return false;
    for (const audioChunk& c : data_) {
        // Channels may differ somewhat in length, but each must hold more than three quarters of
        // the count: of 500 samples, 375 are too few and 376 enough.
        if (c.sampleData().size() / bytesPerSample_ <= std::uint64_t{sampleCount_} * 3 / 4) return false;
    }
    return true;
}

bool audioFrame::appendAudio(const audioFrame& other, std::uint32_t channel) {
    if (data_.size() != 1 || data_[0].channel() != channel || other.data_.empty()) return false;
    data_[0].appendBuffer(other.data_[0].sampleData(), channel);
    sampleCount_ += other.sampleCount_;
    return true;
}

bool audioFrame::getFrameSlice(std::span<std::uint8_t> dst, std::uint32_t i) const {
    // A packet without chunks succeeds and leaves dst as it was.
    if (data_.empty()) return true;
    const std::uint64_t bps = bytesPerSample_, channels = numberOfChannels_;
    if (dst.size() < bps * channels) return false;
    if (interleaved()) {
        const std::uint64_t frame = bps * channels, at = std::uint64_t{i} * frame;
        const auto& s = data_[0].sampleData();
        // Comparing with what remains after the offset avoids a sum that could wrap.
        if (at > s.size() || frame > s.size() - at) return false;
        if (frame) std::memcpy(dst.data(), s.data() + at, frame);
        return true;
    }
    const std::uint64_t at = std::uint64_t{i} * bps;
    // All chunks are checked before any is copied, so a failure leaves dst untouched.
    for (const audioChunk& c : data_) {
        if (c.channel() < 1 || c.channel() > channels) continue;
        if (at > c.sampleData().size() || bps > c.sampleData().size() - at) return false;
    }
    for (const audioChunk& c : data_) {
        if (c.channel() < 1 || c.channel() > channels) continue;
        // Channels count from 1, so channel 2 of 16-bit audio lands at byte 2.
        if (bps) std::memcpy(dst.data() + (c.channel() - 1) * bps, c.sampleData().data() + at, bps);
    }
    return true;
}

const std::uint8_t* audioFrame::getAudio() const { return data_.empty() ? nullptr : data_[0].sampleBytes(); }

// Gives the first chunk only, which for separate channels is a single channel. The pointer refers
// into the packet and must not be used after its chunks change.
const std::vector<std::uint8_t>* audioFrame::getAudioData() const {
    return data_.empty() ? nullptr : &data_[0].sampleData();
}

void audioFrame::getAudioInfo(tQBHD_AudioInfo* info) const {
    if (!info) return;
    info->frameNumber = frameNumber_;
    info->sampleRate = sampleRate_;
    info->bitDepth = bitDepth_;
    info->bytesPerSample = bytesPerSample_;
    info->numberOfChannels = numberOfChannels_;
    info->sampleCount = sampleCount_;
    info->format = format_;
    info->flags = flags_;
    info->trackNumber = trackNumber_;
    info->numberOfTracks = numberOfTracks_;
}

// Bytes per sample, format code and flags keep their values, while the bit depth is zeroed.
void audioFrame::clearBuffers() {
    data_.clear();
    numberOfChannels_ = 0;
    sampleCount_ = 0;
    trackNumber_ = 0;
    sampleRate_ = 0;
    frameNumber_ = 0;
    bitDepth_ = 0;
    numberOfTracks_ = 1;
}

bool audioFrame::audioPacketDone() const {
    // For these formats a packet is done once it holds one second, as many samples as the rate.
    // Other formats are done with any sample at all.
    if (format_ == fourCC("fl32") || format_ == fourCC("lpcm") || format_ == fourCC("twos"))
        return sampleCount_ >= sampleRate_;
    return sampleCount_ != 0;
}

}  // namespace qb::runtime
