#pragma once
// The audio stage of the camera pipes: one audio stream from the second ("right") input, or
// from both inputs (even channels from the first, odd from the second); 16-bit PCM resampled
// by linear interpolation when the clip's speed changes; no audio at all while frames are
// skipped for a time-lapse.

#include <cstdint>
#include <optional>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/audioFrame.h"

namespace qb::transcode {

// Linear interpolation of interleaved 16-bit samples: `rate` input samples are consumed per
// output sample. `position` (the fractional read position) and `previous` (the last sample of
// each channel) carry from one call to the next. A rate that is not a positive number gives
// the samples back unchanged.
std::vector<std::int16_t> resampleLinear(const std::int16_t* samples, std::uint32_t count, std::uint32_t channels,
                                         double rate, double& position, std::vector<double>& previous);

class QBAudioMergeAndResample : public qb::runtime::CSPProc {
public:
    // `left` may be empty.
    QBAudioMergeAndResample(const qb::Value& parameters, qb::runtime::PipeIn left, qb::runtime::PipeIn right,
                            qb::runtime::PipeOut output);

    void Run() override;

    double rateShift() const { return rateShift_; }
    bool stripAudio() const { return stripAudio_; }

private:
    void readKeys(const qb::Value& parameters);
    void send(std::unique_ptr<qb::runtime::audioFrame> frame);
    void passOn(qb::runtime::PipeMessagePtr& message);
    // A new frame of the second input's description with these samples.
    std::unique_ptr<qb::runtime::audioFrame> resampled(const qb::runtime::audioFrame& description,
                                                       const std::int16_t* samples, std::uint32_t count,
                                                       std::uint32_t channels);
    void drainUntil(const qb::runtime::PipeIn& input, qb::runtime::PipeMessageTag tag);

    qb::runtime::PipeIn leftChan_, rightChan_;
    qb::runtime::PipeOut outputChan_;
    bool leftEOS_ = false, rightEOS_ = false;
    bool stripAudio_ = false;
    double slopeCount_ = 0.0;
    double rateShift_ = 1.0;
    std::int32_t maxTrackCount_ = 1;
    std::vector<double> prevSample_;
};

}  // namespace qb::transcode
