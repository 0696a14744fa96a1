#pragma once
// Lowers a video stream's frame rate by a whole factor for time-lapse footage: keeps the first
// frame of every group of skip count + 1 frames, or averages each group into one frame. Output
// frames are numbered from 1; everything that is not a frame passes through.

#include <cstdint>
#include <memory>

#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/InverseLookupTable.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/videoFrame.h"

namespace qb::transcode {

class QBFrameBlendSkip : public qb::runtime::CSPProc {
public:
    QBFrameBlendSkip(const qb::Value& parameters, qb::runtime::PipeIn input, qb::runtime::PipeOut output);

    void Run() override;

    bool blendFrames() const { return blendFrames_; }
    std::int32_t skipCount() const { return skipCount_; }

private:
    // "com.zorvi.skipframes" (taken when above 0), then "com.zorvi.blendFrames".
    void readKeys(const qb::Value& parameters);
    void sendAverage();

    qb::runtime::PipeIn inputChan_;
    qb::runtime::PipeOut outputChan_;
    bool blendFrames_ = false;
    std::int32_t skipCount_ = 0;
    std::int32_t framesSkipped_ = 0;
    std::uint32_t framesDone_ = 0;
    std::shared_ptr<qb::runtime::videoFrame> accumulator_;
    // Made whenever blending is on, also when an init message turns it on mid-stream.
    std::unique_ptr<qb::runtime::InverseLookupTable> table_;
};

}  // namespace qb::transcode
