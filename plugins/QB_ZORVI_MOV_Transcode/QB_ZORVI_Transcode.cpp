#include "plugins/QB_ZORVI_MOV_Transcode/QB_ZORVI_Transcode.h"

#include "libs/transcode/ConversionOutcome.h"
#include "libs/transcode/ConversionParameterKeys.h"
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

QB_ZORVI_Transcode::~QB_ZORVI_Transcode() { endProcesses(); }

bool QB_ZORVI_Transcode::startRender(int mode, const qb::Value& parameters) {
    QBConversionPipe::startRender(mode, parameters);
    if (started_) return false;
    started_ = true;
    outcome_ = std::make_shared<ConversionOutcome>();
    auto channel = [&] { return newChannel(); };
    if (!rightReader_) rightReader_ = std::make_shared<qb::sources::MovieSource>();

    // One eye: source, then decode, blend or skip, encode. The source's audio goes out on
    // `audio` when given.
    std::vector<std::shared_ptr<qb::sources::QBMediaSource>> sources;
    auto eye = [&](std::shared_ptr<qb::sources::QBMediaSource>& reader, const char* side, PipeChannel* command,
                   PipeChannel* audio) {
        const qb::Value eyeParams = dictionaryEntry(parameters, side);
        PipeChannel* compressed = channel();
        reader->setParameters(eyeParams, command->reader(), compressed->writer(), audio ? audio->writer() : PipeOut());
        sources.push_back(reader);
        return addEyeStages(parameters, compressed, [&](PipeIn in, PipeOut out) {
            return std::make_unique<H264Decoder>(eyeParams, in, out);
        });
    };

    PipeChannel* rightCommand = channel();
    PipeChannel* audio = channel();
    PipeChannel* video = eye(rightReader_, "right", rightCommand, audio);
    std::vector<PipeOut> commands{rightCommand->writer()};
    stereo_ = entry(parameters, "left") != nullptr && leftReader_ != nullptr;
    if (stereo_) {
        // The left camera's audio is not used.
        PipeChannel* leftCommand = channel();
        PipeChannel* leftVideo = eye(leftReader_, "left", leftCommand, nullptr);
        commands.insert(commands.begin(), leftCommand->writer());
        video = addStereoMux(parameters, video, leftVideo);
    }

    // The right (or only) camera's audio is the movie's.
    PipeChannel* resampledAudio = channel();
    processes_.push_back(
        std::make_unique<QBAudioMergeAndResample>(parameters, PipeIn(), audio->reader(), resampledAudio->writer()));

    std::vector<CSPProc*> shared;
    for (auto& s : sources) shared.push_back(s.get());
    addWriterAndStart(parameters, std::move(commands), {video->reader(), resampledAudio->reader()}, shared);
    return true;
}

}  // namespace qb::zorvi
