/*
 * Merges two 16-bit PCM inputs into one track, or handles the right input alone, and can change
 * the speed by linear interpolation. Run reads one message from each input per turn while two
 * tracks are wanted and the left has not ended; the tag of the right message then decides what
 * happens. Frames to be altered go through resampled, and the others are passed on as they came.
 * The interpolation position and the last input sample of each channel are kept between frames, so
 * frames must be resampled in stream order for the joins to be smooth.
 */
#include "libs/transcode/QBAudioMergeAndResample.h"

#include <array>
#include <cmath>
#include <cstring>

#include "libs/runtime/FourCC.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {

constexpr char kAudioSpeedChangeResample[] = "AudioSpeedChangeResample";
constexpr std::uint32_t kSignedInteger = 4;

// Also rejects NaN and infinity. Zero or a negative rate would keep the loops in resampleLinear
// from ending, as they step by it until they pass 1.
bool usableRate(double r) { return std::isfinite(r) && r > 0; }

bool is16BitSignedPCM(const audioFrame& f) {
    // samplesOf reinterprets the bytes as 16-bit values without checking, so its samples may be
    // used only for frames that pass this test.
    return f.bitDepth() == 16 && f.formatCode() == fourCC("lpcm") && (f.format() & kSignedInteger) != 0 &&
           f.interleaved();
}

// The interleaved samples of a frame's first chunk, as many as it really holds.
const std::int16_t* samplesOf(const audioFrame& f, std::uint32_t* count) {
    const std::vector<std::uint8_t>* data = f.getAudioData();
    const std::uint32_t channels = f.numberOfChannels();
    if (!data || channels == 0) {
        *count = 0;
        return nullptr;
    }
    *count = std::min<std::uint64_t>(f.numberOfSamples(), data->size() / (2ull * channels));
    // The pointer refers to the frame's own buffer and lasts no longer than it. The count is
    // limited by the bytes present: 1000 samples claimed for stereo with 3200 bytes gives 3200 / 4
    // = 800.
    return reinterpret_cast<const std::int16_t*>(data->data());
}

std::int16_t to16(double v) {
    // Truncation goes toward zero, so 1.9 gives 1 and -1.9 gives -1; the clamp turns 40000 into
    // 32767 instead of letting it wrap.
    v = std::trunc(v);
    return std::int16_t(std::clamp(v, -32768.0, 32767.0));
}

}  // namespace

// Walks the input in steps of r, where s is the distance from the left sample of the current
// interval. With r = 2, position 0 and four samples it emits prev, x[1] and x[3] and leaves
// position at 2; the next block then starts with its own x[1], again two samples on. A rate of 2
// therefore halves the sample count.
std::vector<std::int16_t> resampleLinear(const std::int16_t* x, std::uint32_t n, std::uint32_t channels, double r,
                                         double& position, std::vector<double>& prev) {
    if (!usableRate(r) || channels == 0) return std::vector<std::int16_t>(x, x + std::size_t(n) * channels);
    // Channels not seen before start from 0, so the very first interval ramps up from silence.
    prev.resize(channels, 0.0);
    // Must come before the last sample is saved below, which would otherwise index before the
    // start of x. The position stays as it was.
    if (n == 0) return {};
    std::vector<std::int16_t> out;
    out.reserve((std::size_t((n + position) / r) + 2) * channels);
    double s = position;
    // Positions first, then every channel at them: the channels stay in step.
    std::vector<std::pair<std::uint32_t, double>> at;  // (j, weight of x[j + 1]); j = -1 as n
    // The limit is inclusive: s = 1 falls exactly on the right-hand sample. What remains after the
    // subtraction is above 0, so that point is not produced again in the next interval.
    while (s <= 1.0) {
        at.emplace_back(n, s);  // between the previous frame's last sample and x[0]
        s += r;
    }
    s -= 1.0;
    // These n - 1 intervals and the one before x[0] take 1 off s for each of the n input samples.
    // With r above 1, s may still exceed 1 here, and the interval then yields nothing.
    for (std::uint32_t j = 0; j + 1 < n; ++j) {
        while (s <= 1.0) {
            at.emplace_back(j, s);
            s += r;
        }
        s -= 1.0;
    }
    out.resize(at.size() * channels);
    for (std::size_t k = 0; k < at.size(); ++k) {
        const auto [j, w] = at[k];
        for (std::uint32_t c = 0; c < channels; ++c) {
            // j == n marks the interval that reaches back into the previous block; it cannot clash
            // with a real index, as those end at n - 2.
            const double v = j == n ? (1 - w) * prev[c] + w * x[c]
                                    : x[std::size_t(j + 1) * channels + c] * w + x[std::size_t(j) * channels + c] * (1 - w);
            out[k * channels + c] = to16(v);
        }
    }
    for (std::uint32_t c = 0; c < channels; ++c) prev[c] = x[std::size_t(n - 1) * channels + c];
    position = s;
    return out;
}

QBAudioMergeAndResample::QBAudioMergeAndResample(const qb::Value& parameters, PipeIn left, PipeIn right, PipeOut output)
    : leftChan_(left), rightChan_(right), outputChan_(output) {
    readKeys(parameters);
    // Set only here and not in readKeys, so a later kPipeInit does not change it.
    if (auto n = intEntry(parameters, kFrameSkipCount); n && *n > 0) stripAudio_ = true;
}

// Runs at construction and again for a kPipeInit dictionary; a key that is absent leaves the
// earlier value alone.
void QBAudioMergeAndResample::readKeys(const qb::Value& p) {
    if (auto n = intEntry(p, kAudioTrackCount)) maxTrackCount_ = std::int32_t(*n);
    if (auto r = realEntry(p, kAudioSpeedChangeResample)) {
        // A rate that is not a positive number would never advance: the audio keeps its pace.
        if (usableRate(*r)) rateShift_ = *r;
        else runtimeLog("QBAudioMergeAndResample: rate " + std::to_string(*r) + " ignored");
    }
}

void QBAudioMergeAndResample::send(std::unique_ptr<audioFrame> frame) {
    if (stripAudio_) return;
    outputChan_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))), *this);
}

void QBAudioMergeAndResample::passOn(PipeMessagePtr& message) {
    // Only frames are withheld, so the next stage still gets the init and end messages.
    if (stripAudio_ && message->messageTag() == kPipeFrame) return;
    outputChan_.write(message, *this);
}

std::unique_ptr<audioFrame> QBAudioMergeAndResample::resampled(const audioFrame& description, const std::int16_t* x,
                                                               std::uint32_t count, std::uint32_t channels) {
    // At a rate of exactly 1.0 the samples are copied and the carried position and previous
    // samples are not touched.
    const std::vector<std::int16_t> y = rateShift_ != 1.0
                                            ? resampleLinear(x, count, channels, rateShift_, slopeCount_, prevSample_)
                                            : std::vector<std::int16_t>(x, x + std::size_t(count) * channels);
    auto out = audioFrame::withFormatOf(description);
    out->setFrameNumber(description.frameNumber());
    // Counted from what was really produced, since the resampled length varies from block to
    // block. The max avoids dividing by zero channels.
    const std::uint32_t made = std::uint32_t(y.size() / std::max(1u, channels));
    out->addSampleBuffer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(y.data()), y.size() * 2),
                         kNoFrameNumber, kAllChannels, std::int32_t(made));
    return out;
}

void QBAudioMergeAndResample::drainUntil(const PipeIn& input, PipeMessageTag tag) {
    for (;;) {
        // Blocks until the tag arrives; the tagged message is consumed as well, and nothing read
        // here is forwarded.
        PipeMessagePtr m = input.read(*this);
        if (m->messageTag() == tag) return;
    }
}

void QBAudioMergeAndResample::Run() {
    for (;;) {
        PipeMessagePtr first, second;
        // Evaluated anew each turn, because an init message can change the track count and the
        // left input can end.
        const bool both = maxTrackCount_ >= 2 && leftChan_ && !leftEOS_;
        if (both) {
            const std::array<ChannelCore*, 2> inputs{leftChan_.core(), rightChan_.core()};
            // Takes the ready input first, but both are read before going on. Messages are thus
            // paired by order of arrival on each side, not by frame number.
            if (ALT(inputs) == 0) {
                first = leftChan_.read(*this);
                second = rightChan_.read(*this);
            } else {
                second = rightChan_.read(*this);
                first = leftChan_.read(*this);
            }
            if (first->messageTag() == kPipeEnd) leftEOS_ = true;
        } else {
            second = rightChan_.read(*this);
        }
        switch (second->messageTag()) {
        case kPipeInit:
            // The new keys apply before the next frame is read. Only the right input's init is
            // forwarded; a left message read with it is dropped.
            if (const qb::Value* d = second->payload().get<qb::Value>(); d && d->isDictionary()) readKeys(*d);
            outputChan_.write(second, *this);
            break;
        case kPipeEnd:
            // The left input is read out to its own end unless that has been seen already. This
            // also covers a left input that was never read because fewer than two tracks were
            // wanted. One end message goes out for both.
            if (leftChan_ && !leftEOS_ && (!first || first->messageTag() != kPipeEnd)) drainUntil(leftChan_, kPipeEnd);
            leftEOS_ = rightEOS_ = true;
            outputChan_.write(second, *this);
            return;
        case kPipeFrame: {
            audioFrame* b = second->payload().get<audioFrame>();
            if (!b) break;
            if (!first) {
                if (maxTrackCount_ < 2) {
                    if (b->frameNumber() == 0) {
                        char text[48];
                        std::snprintf(text, sizeof text, "Frame number == 0 %08x", 0u);
                        runtimeLog(text);
                        break;
                    }
                    std::uint32_t n = 0;
                    const std::int16_t* x = samplesOf(*b, &n);
                    // Other sample formats, and a rate of 1.0, go through as the original message.
                    if (rateShift_ != 1.0 && is16BitSignedPCM(*b) && n > 0) send(resampled(*b, x, n, b->numberOfChannels()));
                    else passOn(second);
                } else {
                    passOn(second);
                }
                break;
            }
            if (first->messageTag() == kPipeEndAudio) {
                // Once the left audio has ended, this right frame and all that follow up to the
                // right's own kPipeEndAudio are discarded.
                drainUntil(rightChan_, kPipeEndAudio);
                break;
            }
            audioFrame* a = first->payload().get<audioFrame>();
            // With no left frame to merge, for instance when the left has just sent kPipeEnd, the
            // right frame goes on alone.
            if (first->messageTag() != kPipeFrame || !a) {
                passOn(second);
                break;
            }
            if (b->frameNumber() == 0) break;
            std::uint32_t na = 0, nb = 0;
            const std::int16_t* xa = samplesOf(*a, &na);
            const std::int16_t* xb = samplesOf(*b, &nb);
            if (!is16BitSignedPCM(*a) || !is16BitSignedPCM(*b)) {
                passOn(second);
                break;
            }
            // The shorter input sets the length: 1024 against 1000 samples gives 1000, and the
            // last 24 are dropped.
            const std::uint32_t n = std::min(na, nb);
            const std::uint32_t channels = b->numberOfChannels(), channelsA = a->numberOfChannels();
            if (n == 0) {
                passOn(second);
                break;
            }
            std::vector<std::int16_t> merged(std::size_t(n) * channels);
            // Even channels come from the left and odd ones from the right, each from its own
            // channel number: a stereo result has the left input's channel 0 and the right input's
            // channel 1. With a mono left and four channels on the right, channel 2 comes from the
            // right.
            for (std::uint32_t i = 0; i < n; ++i)
                for (std::uint32_t c = 0; c < channels; ++c)
                    // A first input with fewer channels gives only those it has.
                    merged[std::size_t(i) * channels + c] = (c % 2 == 0 && c < channelsA)
                                                                ? xa[std::size_t(i) * channelsA + c]
                                                                : xb[std::size_t(i) * channels + c];
            auto out = resampled(*b, merged.data(), n, channels);
            out->setTrackNumber(0);
            // Only now may the buffers go, since xa and xb point into them until the merge is
            // done.
            a->clearBuffers();
            b->clearBuffers();
            send(std::move(out));
            break;
        }
        default:
            break;  // 3, 4, 8: dropped
        }
    }
}

}  // namespace qb::transcode
