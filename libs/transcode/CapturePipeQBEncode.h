#pragma once
// The codec encode stage: compresses decoded frames into the intermediate codec. Each worker
// owns one encoder and one metadata block: from its first frame it prepares the encoder and
// fills the block with the clip's camera and colour metadata; for every frame it stamps the
// time code and frame number, encodes, and wraps the sample (padded to 512 bytes) in a new
// "QBHD" frame.

#include <cstdint>
#include <memory>
#include <string>

#include "codec/QBHDCodec.h"
#include "libs/common/Value.h"
#include "libs/runtime/PipeElement.h"
#include "libs/runtime/PipeWorker.h"
#include "libs/runtime/videoFrame.h"

namespace qb::transcode {

class ConversionOutcome;

class CaptureQBEncode : public qb::runtime::PipeWorker {
public:
    CaptureQBEncode(qb::runtime::PipeIn in, qb::runtime::PipeOut out, std::shared_ptr<ConversionOutcome> outcome = nullptr);
    ~CaptureQBEncode() override;

    void initParameters(const qb::runtime::PipePayload& parameters) override;
    // The encoded frame; nothing (which ends the worker) when the encoder cannot be prepared.
    qb::runtime::PipePayload processCreateFrame(qb::runtime::PipePayload frame) override;
    qb::runtime::PipePayload cleanup() override;

    // The "TIMC" text this worker stamps on a frame, given the start (frames) and base.
    static std::string timeCodeForFrame(std::uint32_t frameNumber, std::uint32_t start, std::uint32_t base);
    // The encoded sample padded with zeros to a multiple of 512 bytes (464 more for frame 1).
    static std::vector<std::uint8_t> paddedSample(const void* data, std::size_t size, std::uint32_t frameNumber);

private:
    bool configure(const qb::runtime::videoFrame& frame, std::uint32_t width, std::uint32_t height, bool interlaced);
    void fillMetadata();
    void close();

    std::shared_ptr<ConversionOutcome> outcome_;
    bool encoderConfigured_ = false;
    QBHD_Encoder* encoder_ = nullptr;
    QBHD_Metadata* encoderMetadata_ = nullptr;
    std::int32_t encodeQuality_ = 4;
    std::uint32_t timeCodeStart_ = 0xFFFFFFFF;
    std::int32_t timeCodeBase_ = 0;
    std::uint32_t width_ = 0, height_ = 0, format_ = 0;
    std::int32_t encodeFormat_ = 0;
    qb::Value encodeParameters_;
    qb::Dictionary clipMetadata_;
};

class CapturePipeQBEncode : public qb::runtime::PipeElement {
public:
    CapturePipeQBEncode(const qb::Value& parameters, qb::runtime::PipeIn inp, qb::runtime::PipeOut outp,
                        int threadsToSpawn, std::shared_ptr<ConversionOutcome> outcome = nullptr);
};

}  // namespace qb::transcode
