#pragma once
// The deinterlace and pulldown removal stage: repairs interlaced 4:2:0 chroma, blends 4:2:0
// chroma to 4:2:2, deinterlaces, and removes pulldown. Repeated frames are found from a coarse
// luma sample of each frame; they are dropped, frames split over two fields are rebuilt from
// a held-back frame, and the survivors are retimed to 23.976 (or 47.952, 30) frames a second.
// A worker keeps a five-step cadence phase, so the stage runs with one worker where order
// matters.

#include <array>
#include <cstdint>
#include <memory>

#include "libs/common/Value.h"
#include "libs/runtime/PipeElement.h"
#include "libs/runtime/PipeWorker.h"

namespace qb::runtime {
class videoFrame;
}

namespace qb::transcode {

class QBDeinterlace : public qb::runtime::PipeWorker {
public:
    using PipeWorker::PipeWorker;

    void initParameters(const qb::runtime::PipePayload& parameters) override;
    // The frame to pass on, or droppedFrame().
    qb::runtime::PipePayload processCreateFrame(qb::runtime::PipePayload frame) override;
    qb::runtime::PipePayload cleanup() override;

    // Whether the frame repeats its predecessor; *sceneDetected receives the scene flag.
    bool IsRepeatedFrame(const qb::runtime::videoFrame& frame, bool* sceneDetected);

    std::uint32_t pullDownType() const { return pullDownType_; }
    bool deinterlacing() const { return doDeinterlace_; }
    bool cadenceLocked() const { return matchFound_; }

private:
    // Samples the frame's luma on the grid: the sum of squared differences to the previous
    // frame's samples, and the content measure. Frames too small for the grid give none.
    std::uint64_t sampleDifference(const qb::runtime::videoFrame& frame);
    void updateLevels(std::int64_t m);
    int smallestLevel() const;
    void adaptiveCadence(const qb::runtime::videoFrame& frame, bool& drop, bool& merge, bool& deinterlace,
                         bool& confirmedNow);
    // The held frame's field copied into `frame`; nothing when their geometry differs.
    void mergeField(qb::runtime::videoFrame& frame);
    void doubleField(qb::runtime::videoFrame& frame);

    std::array<float, 6> ratios_{};
    std::array<std::uint16_t, 8192> lastPixels_{};
    std::int64_t pixelTotal_ = 0;
    bool doDeinterlace_ = false, swapChroma_ = false, blendChroma_ = false;
    std::uint32_t pullDownType_ = 0;
    std::int32_t pullDownFrameCount_ = -1;
    std::int32_t framesTested_ = 0, framesDelivered_ = 0, framesRepeated_ = 0;
    bool matchFound_ = false, possibleSceneDetect_ = false;
    std::shared_ptr<qb::runtime::videoFrame> pullDownBuffer_;
    qb::Value convertParameters_;
};

class QBPipeDeinterlace : public qb::runtime::PipeElement {
public:
    QBPipeDeinterlace(const qb::Value& parameters, qb::runtime::PipeIn inp, qb::runtime::PipeOut outp,
                      int threadsToSpawn);
};

}  // namespace qb::transcode
