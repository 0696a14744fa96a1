#include "libs/transcode/QBHDReencodePipe.h"

#include "libs/transcode/CapturePipeQBEncode.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/transcode/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/transcode/PipeQBDecode.h"
#include "libs/transcode/QBMovieSource.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {
// The codec spreads each frame over every core; two frames in work keep the cores busy
// while one of them waits on its neighbours in the pipe.
constexpr int kDecodeWorkers = 2;
constexpr int kEncodeWorkers = 2;
}  // namespace

QBHDReencodePipe::QBHDReencodePipe() = default;

QBHDReencodePipe::QBHDReencodePipe(const qb::Value& configuration) : QBStagedConversionPipe(configuration) {}

QBHDReencodePipe::~QBHDReencodePipe() { endProcesses(); }

bool QBHDReencodePipe::startRender(int mode, const qb::Value& parameters) {
    QBConversionPipe::startRender(mode, parameters);
    if (started_) return false;
    started_ = true;
    outcome_ = std::make_shared<ConversionOutcome>();
    auto channel = [&] { return newChannel(); };
    PipeChannel* command = channel();
    PipeChannel* sourceVideo = channel();
    PipeChannel* sourceAudio = channel();
    PipeChannel* decoded = channel();
    PipeChannel* encoded = channel();
    processes_.push_back(
        std::make_unique<CapturePipeQBEncode>(parameters, decoded->reader(), encoded->writer(), kEncodeWorkers, outcome_));
    processes_.push_back(std::make_unique<PipeQBDecode>(parameters, sourceVideo->reader(), decoded->writer(), kDecodeWorkers));
    processes_.push_back(std::make_unique<QBMovieSource>(parameters, command->reader(), sourceVideo->writer(),
                                                         sourceAudio->writer(), outcome_));
    addWriterAndStart(parameters, {command->writer()}, {encoded->reader(), sourceAudio->reader()});
    return true;
}

}  // namespace qb::transcode
