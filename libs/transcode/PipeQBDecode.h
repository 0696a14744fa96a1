#pragma once
// The decode stage: turns frames holding intermediate-codec samples into decoded pictures.
// Each worker owns one codec decoder, configured from the first frame it receives.

#include <cstdint>

#include "codec/QBHDCodec.h"
#include "libs/common/Value.h"
#include "libs/runtime/PipeElement.h"
#include "libs/runtime/PipeWorker.h"

namespace qb::transcode {

class QBDecode : public qb::runtime::PipeWorker {
public:
    using PipeWorker::PipeWorker;
    ~QBDecode() override;

    void initParameters(const qb::runtime::PipePayload& parameters) override;
    qb::runtime::PipePayload processCreateFrame(qb::runtime::PipePayload frame) override;
    qb::runtime::PipePayload cleanup() override;

    // The decoded format for an encoding choice, given the decoder's first choice.
    static std::uint32_t decodedFormatFor(const qb::Value& parameters, std::uint32_t decodersFirstChoice);

private:
    bool configure(const std::uint8_t* sample, std::size_t size, std::uint32_t width, std::uint32_t height);
    void close();

    bool decoderConfigured_ = false;
    QBHD_Decoder* decoder_ = nullptr;
    QBHD_Metadata* decoderMetadata_ = nullptr;
    std::uint32_t width_ = 0, height_ = 0, pixelFormat_ = 0;
    qb::Value decodeParameters_;
    std::int32_t processPath_ = 47, activeChannel_ = 1, channelMix_ = 0, channelMixValue_ = 0;
};

class PipeQBDecode : public qb::runtime::PipeElement {
public:
    PipeQBDecode(const qb::Value& parameters, qb::runtime::PipeIn inp, qb::runtime::PipeOut outp, int threadsToSpawn);
};

}  // namespace qb::transcode
