#pragma once
// Splits a stream of multiview frames into its two views: frames of the second view go to the
// right output, all others to the left; the parameters, the end of the video stream and the
// end of the pipe go to both. The process ends after the end of the pipe.

#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"

namespace qb::transcode {

class MVCSplit : public qb::runtime::CSPProc {
public:
    MVCSplit(const qb::Value& parameters, qb::runtime::PipeIn input, qb::runtime::PipeOut left,
             qb::runtime::PipeOut right);
    void Run() override;

private:
    qb::runtime::PipeIn inputChan_;
    qb::runtime::PipeOut leftChan_, rightChan_;
};

}  // namespace qb::transcode
