/*
 * Builds the stages of a still-sequence conversion and starts them. startRender wires each eye's
 * reader and decoder with addEye, joins two eyes through a stereo mux, and gives the result to
 * addWriterAndStart.
 */
#include "plugins/QB_JPG_Transcode/QB_JPG_Transcode.h"

#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "plugins/QB_JPG_Transcode/JPEGDecoder.h"

namespace qb::jpg {

using namespace qb::runtime;
using namespace qb::transcode;

QB_JPG_Transcode::QB_JPG_Transcode() = default;

QB_JPG_Transcode::QB_JPG_Transcode(const qb::Value& configuration) : QBStagedConversionPipe(configuration) {}

std::unique_ptr<QB_JPG_Transcode> QB_JPG_Transcode::withSources(const MediaSources& sources) {
    auto pipe = std::make_unique<QB_JPG_Transcode>();
    if (!sources.empty()) pipe->rightReader_ = sources[0];
    if (sources.size() > 1) pipe->leftReader_ = sources[1];
    return pipe;
}

// Ends the processes while the readers still exist: the stages were given plain pointers to them,
// and the members are destroyed after this body.
QB_JPG_Transcode::~QB_JPG_Transcode() { endProcesses(); }

// A refusal to start takes precedence over the base class's error.
std::string QB_JPG_Transcode::conversionError() const {
    return refusal_.empty() ? QBStagedConversionPipe::conversionError() : refusal_;
}

bool QB_JPG_Transcode::startRender(int mode, const qb::Value& parameters) {
    QBConversionPipe::startRender(mode, parameters);
    // A pipe starts once; a second call changes none of the stages.
    if (started_) return false;
    // A pipe made without a source has nothing to read (a pipe made for its class answers only).
    if (!rightReader_) {
        // Set before started_, so a refused pipe does not count as started.
        refusal_ = "No still sequence was given to convert.";
        return false;
    }
    started_ = true;
    outcome_ = std::make_shared<ConversionOutcome>();
    auto channel = [&] { return newChannel(); };
    const DecoderMaker decoder = [](const qb::Value& eye, PipeIn in, PipeOut out) {
        return std::make_unique<JPEGDecoder>(eye, in, out);
    };

    // Each sequence's audio output carries the protocol messages into the merge.
    PipeChannel* rightCommand = channel();
    PipeChannel* rightAudio = channel();
    PipeChannel* video = addEye(parameters, "right", *rightReader_, rightCommand, rightAudio, decoder);
    std::vector<PipeOut> commands{rightCommand->writer()};
    std::vector<PipeIn> mergeInputs{rightAudio->reader()};
    std::vector<CSPProc*> sources{rightReader_.get()};
    // Stereo needs both a "left" entry and a second reader; if either is absent, the right
    // sequence is converted as mono.
    stereo_ = entry(parameters, "left") != nullptr && leftReader_ != nullptr;
    if (stereo_) {
        PipeChannel* leftCommand = channel();
        PipeChannel* leftAudio = channel();
        PipeChannel* leftVideo = addEye(parameters, "left", *leftReader_, leftCommand, leftAudio, decoder);
        // Left goes ahead of right in the commands and merge inputs, while sources keeps right
        // first.
        commands.insert(commands.begin(), leftCommand->writer());
        mergeInputs.insert(mergeInputs.begin(), leftAudio->reader());
        sources.push_back(leftReader_.get());
        video = addStereoMux(parameters, video, leftVideo);
    }
    // Video comes last, behind the audio inputs: one eye's output, or the mux's in stereo.
    mergeInputs.push_back(video->reader());
    addWriterAndStart(parameters, std::move(commands), std::move(mergeInputs), sources);
    return true;
}

}  // namespace qb::jpg
