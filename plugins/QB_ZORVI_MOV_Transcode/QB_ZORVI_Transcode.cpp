/*
 * Builds the chain of stages for one conversion and starts it. startRender adds one eye's stages
 * for the right camera and, for a stereo job, a second set for the left, joined by a stereo mux;
 * the video and the right camera's audio then go to the writer. withSources must have filled the
 * readers beforehand for a stereo job, while a mono job can do without it.
 */
#include "plugins/QB_ZORVI_MOV_Transcode/QB_ZORVI_Transcode.h"

#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/transcode/QBAudioMergeAndResample.h"
#include "plugins/QB_ZORVI_MOV_Transcode/H264Decoder.h"

namespace qb::zorvi {

using namespace qb::runtime;
using namespace qb::transcode;

QB_ZORVI_Transcode::QB_ZORVI_Transcode() = default;

QB_ZORVI_Transcode::QB_ZORVI_Transcode(const qb::Value& configuration) : QBStagedConversionPipe(configuration) {}

std::unique_ptr<QB_ZORVI_Transcode> QB_ZORVI_Transcode::withSources(const MediaSources& sources) {
    if (sources.empty() || !sources[0]) return nullptr;
    auto pipe = std::make_unique<QB_ZORVI_Transcode>();
    pipe->rightReader_ = sources[0];
    if (sources.size() > 1) pipe->leftReader_ = sources[1];
    return pipe;
}

// Called here because this class's readers are released before the base destructor runs.
QB_ZORVI_Transcode::~QB_ZORVI_Transcode() { endProcesses(); }

bool QB_ZORVI_Transcode::startRender(int mode, const qb::Value& parameters) {
    QBConversionPipe::startRender(mode, parameters);
    // A pipe renders once; a second call is refused.
    if (started_) return false;
    started_ = true;
    outcome_ = std::make_shared<ConversionOutcome>();
    auto channel = [&] { return newChannel(); };
    if (!rightReader_) rightReader_ = std::make_shared<qb::sources::MovieSource>();
    // The maker holds its own share of the outcome, so the decoders of both eyes report to the
    // same object.
    const DecoderMaker decoder = [outcome = outcome_](const qb::Value& eye, PipeIn in, PipeOut out) {
        return std::make_unique<H264Decoder>(eye, in, out, outcome);
    };

    PipeChannel* rightCommand = channel();
    PipeChannel* audio = channel();
    PipeChannel* video = addEye(parameters, "right", *rightReader_, rightCommand, audio, decoder);
    std::vector<PipeOut> commands{rightCommand->writer()};
    std::vector<CSPProc*> sources{rightReader_.get()};
    // Stereo needs both the "left" parameters and a second source; with one of them missing the
    // job runs as mono.
    stereo_ = entry(parameters, "left") != nullptr && leftReader_ != nullptr;
    if (stereo_) {
        // The left camera's audio is not used.
        PipeChannel* leftCommand = channel();
        PipeChannel* leftVideo = addEye(parameters, "left", *leftReader_, leftCommand, nullptr, decoder);
        commands.insert(commands.begin(), leftCommand->writer());
        sources.push_back(leftReader_.get());
        video = addStereoMux(parameters, video, leftVideo);
    }

    // The right (or only) camera's audio is the movie's.
    PipeChannel* resampledAudio = channel();
    processes_.push_back(
        std::make_unique<QBAudioMergeAndResample>(parameters, PipeIn(), audio->reader(), resampledAudio->writer()));

    addWriterAndStart(parameters, std::move(commands), {video->reader(), resampledAudio->reader()}, sources);
    return true;
}

}  // namespace qb::zorvi
