#include "libs/transcode/QBHDReencodePipe.h"

#include "libs/runtime/PipeMerge.h"
#include "libs/transcode/CapturePQTWrite.h"
#include "libs/transcode/CapturePipeQBEncode.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/transcode/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/transcode/PipeQBDecode.h"
#include "libs/transcode/QBCommandInjector.h"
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
    PipeChannel* merged = channel();
    PipeChannel* written = channel();

    auto injector = std::make_unique<QBCommandInjector>(std::vector<PipeOut>{command->writer()});
    injector_ = injector.get();
    auto status = std::make_unique<QBPipeStatusBuffer>(written->reader(), this);
    statusBuffer_ = status.get();
    processes_.push_back(std::move(status));
    processes_.push_back(std::make_unique<CapturePQTWrite>(parameters, merged->reader(), written->writer(), 1, outcome_));
    processes_.push_back(std::make_unique<PipeMerge>(PipePayload(), std::vector<PipeIn>{encoded->reader(), sourceAudio->reader()},
                                                     merged->writer(), false));
    processes_.push_back(
        std::make_unique<CapturePipeQBEncode>(parameters, decoded->reader(), encoded->writer(), kEncodeWorkers, outcome_));
    processes_.push_back(std::make_unique<PipeQBDecode>(parameters, sourceVideo->reader(), decoded->writer(), kDecodeWorkers));
    processes_.push_back(std::make_unique<QBMovieSource>(parameters, command->reader(), sourceVideo->writer(),
                                                         sourceAudio->writer(), outcome_));
    processes_.push_back(std::move(injector));

    barrier_ = std::make_unique<Barrier>(1);
    for (auto& p : processes_) p->SpawnProcess(*barrier_);
    injector_->startRender();
    return true;
}

}  // namespace qb::transcode
