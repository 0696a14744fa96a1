/*
 * Builds the chain of stages that turns a source movie into H.264 and connects them by channels.
 * Video passes from source through decoder and resampler to the encoder, while audio goes from the
 * source straight to the writing end, where both meet. A pipe object runs once, and the outcome
 * object is shared with the source stage.
 */
#include "libs/transcode/H264RenderPipe.h"

#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/H264Encode.h"
#include "libs/transcode/PipeQBDecode.h"
#include "libs/transcode/QBMovieSource.h"
#include "libs/transcode/QBSpatialResample.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {
// The encoding choice whose decoded pictures are "2vuy", which the H.264 encoder takes; a
// job's own choice names an intermediate-codec format it would drop every frame of.
constexpr int kDecodeTo2vuy = 13;
}  // namespace

H264RenderPipe::H264RenderPipe() = default;

H264RenderPipe::H264RenderPipe(const qb::Value& configuration) : QBStagedConversionPipe(configuration) {}

H264RenderPipe::~H264RenderPipe() { endProcesses(); }

bool H264RenderPipe::startRender(int mode, const qb::Value& parameters) {
    QBConversionPipe::startRender(mode, parameters);
    if (started_) return false;
    started_ = true;
    outcome_ = std::make_shared<ConversionOutcome>();
    // Only the decoder is built from this value, with its encoding choice replaced; the other
    // stages get the caller's parameters.
    qb::Value decodeParameters = parameters.isDictionary() ? parameters : qb::Value(qb::Dictionary{});
    (*decodeParameters.dictionary())[kEncodeFormat] = kDecodeTo2vuy;

    auto channel = [&] { return newChannel(); };
    PipeChannel* command = channel();
    PipeChannel* sourceVideo = channel();
    PipeChannel* sourceAudio = channel();
    PipeChannel* decoded = channel();
    PipeChannel* resampled = channel();
    PipeChannel* encoded = channel();
    // Each stage reads the channel that the stage created after it writes, so the list runs from
    // encoder back to source.
    processes_.push_back(std::make_unique<H264Encode>(parameters, resampled->reader(), encoded->writer()));
    processes_.push_back(std::make_unique<QBPipeSpatialResample>(parameters, decoded->reader(), resampled->writer(), 1));
    processes_.push_back(std::make_unique<PipeQBDecode>(decodeParameters, sourceVideo->reader(), decoded->writer(), 1));
    processes_.push_back(std::make_unique<QBMovieSource>(parameters, command->reader(), sourceVideo->writer(),
                                                         sourceAudio->writer(), outcome_));
    // The command writer drives the source; the two readers bring audio and encoded video to be
    // merged.
    addWriterAndStart(parameters, {command->writer()}, {sourceAudio->reader(), encoded->reader()});
    return true;
}

std::optional<RgbaImage> H264RenderPipe::lastEncodedThumbnail() { return std::nullopt; }

}  // namespace qb::transcode
