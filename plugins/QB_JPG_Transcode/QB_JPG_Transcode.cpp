#include "plugins/QB_JPG_Transcode/QB_JPG_Transcode.h"

#include "libs/runtime/PipeMerge.h"
#include "libs/transcode/CapturePQTWrite.h"
#include "libs/transcode/CapturePipeQBEncode.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/transcode/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/transcode/QBCommandInjector.h"
#include "libs/transcode/QBFrameBlendSkip.h"
#include "libs/transcode/QBStereoMux.h"
#include "plugins/QB_JPG_Transcode/JPEGDecoder.h"

namespace qb::jpg {

using namespace qb::runtime;
using namespace qb::transcode;

namespace {
// The codec spreads each frame over every core; two frames in work keep the cores busy while
// one waits on its neighbours.
constexpr int kEncodeWorkers = 2;

qb::Value eyeParameters(const qb::Value& parameters, const char* eye) {
    const qb::Value* p = entry(parameters, eye);
    return p && p->isDictionary() ? *p : qb::Value(qb::Dictionary{});
}
}  // namespace

QB_JPG_Transcode::QB_JPG_Transcode() = default;

QB_JPG_Transcode::QB_JPG_Transcode(const qb::Value& configuration) : QBStagedConversionPipe(configuration) {}

std::unique_ptr<QB_JPG_Transcode> QB_JPG_Transcode::withSources(const MediaSources& sources) {
    auto pipe = std::make_unique<QB_JPG_Transcode>();
    if (!sources.empty()) pipe->rightReader_ = sources[0];
    if (sources.size() > 1) pipe->leftReader_ = sources[1];
    return pipe;
}

QB_JPG_Transcode::~QB_JPG_Transcode() { endProcesses(); }

std::string QB_JPG_Transcode::conversionError() const {
    return refusal_.empty() ? QBStagedConversionPipe::conversionError() : refusal_;
}

bool QB_JPG_Transcode::startRender(int mode, const qb::Value& parameters) {
    QBConversionPipe::startRender(mode, parameters);
    if (started_) return false;
    // A pipe made without a source has nothing to read (a pipe made for its class answers only).
    if (!rightReader_) {
        refusal_ = "No still sequence was given to convert.";
        return false;
    }
    started_ = true;
    outcome_ = std::make_shared<ConversionOutcome>();
    auto channel = [&] { return newChannel(); };

    // One eye: source, decode, blend or skip, encode. The source's audio output carries the
    // protocol messages into the merge.
    std::vector<std::shared_ptr<qb::sources::QBMediaSource>> sources;
    auto eye = [&](std::shared_ptr<qb::sources::QBMediaSource>& reader, const qb::Value& eyeParams,
                   PipeChannel* command, PipeChannel* audio) {
        PipeChannel* compressed = channel();
        PipeChannel* decoded = channel();
        PipeChannel* lowered = channel();
        PipeChannel* encoded = channel();
        reader->setParameters(eyeParams, command->reader(), compressed->writer(), audio->writer());
        sources.push_back(reader);
        processes_.push_back(std::make_unique<JPEGDecoder>(eyeParams, compressed->reader(), decoded->writer()));
        processes_.push_back(std::make_unique<QBFrameBlendSkip>(parameters, decoded->reader(), lowered->writer()));
        processes_.push_back(std::make_unique<CapturePipeQBEncode>(parameters, lowered->reader(), encoded->writer(),
                                                                   kEncodeWorkers, outcome_));
        return encoded;
    };

    PipeChannel* rightCommand = channel();
    PipeChannel* rightAudio = channel();
    PipeChannel* video = eye(rightReader_, eyeParameters(parameters, "right"), rightCommand, rightAudio);
    std::vector<PipeOut> commands{rightCommand->writer()};
    std::vector<PipeIn> mergeInputs{rightAudio->reader()};
    stereo_ = entry(parameters, "left") != nullptr && leftReader_ != nullptr;
    if (stereo_) {
        PipeChannel* leftCommand = channel();
        PipeChannel* leftAudio = channel();
        PipeChannel* leftVideo = eye(leftReader_, eyeParameters(parameters, "left"), leftCommand, leftAudio);
        commands.insert(commands.begin(), leftCommand->writer());
        mergeInputs.insert(mergeInputs.begin(), leftAudio->reader());
        // A pair mounted upside down has its eyes exchanged.
        const bool flipped = intEntry(parameters, kRDCImageFlipVertical) == 1 &&
                             intEntry(parameters, kRDCImageFlipHorizontal) == 1;
        PipeChannel* joined = channel();
        processes_.push_back(std::make_unique<QBStereoMux>(parameters, flipped ? video->reader() : leftVideo->reader(),
                                                           flipped ? leftVideo->reader() : video->reader(),
                                                           joined->writer()));
        video = joined;
    }
    mergeInputs.push_back(video->reader());

    PipeChannel* merged = channel();
    PipeChannel* written = channel();
    auto injector = std::make_unique<QBCommandInjector>(commands);
    injector_ = injector.get();
    auto status = std::make_unique<QBPipeStatusBuffer>(written->reader(), this);
    statusBuffer_ = status.get();
    processes_.push_back(std::move(status));
    processes_.push_back(std::make_unique<CapturePQTWrite>(parameters, merged->reader(), written->writer(), 1, outcome_));
    processes_.push_back(std::make_unique<PipeMerge>(PipePayload(), std::move(mergeInputs), merged->writer(), false));
    processes_.push_back(std::move(injector));

    barrier_ = std::make_unique<Barrier>(1);
    for (auto& s : sources) s->SpawnProcess(*barrier_);
    for (auto& p : processes_) p->SpawnProcess(*barrier_);
    injector_->startRender();
    return true;
}

}  // namespace qb::jpg
