/*
 * Runs the decode stage in three phases: wait for the init message, decode stills until the video
 * ends or a stop arrives, then flush and wait for the stop. Decoded pictures pass through a
 * JPEGDecoderWriter local to Run, which hands back those that may leave. Control messages and
 * frames share one input pipe, so running_ and EOS_ decide which phase reads next.
 */
#include "plugins/QB_JPG_Transcode/JPEGDecoder.h"

#include <cstdio>

#include "libs/runtime/FourCC.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/sources/JpegStill.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "plugins/QB_JPG_Transcode/JPEGDecoderWriter.h"

namespace qb::jpg {

using namespace qb::runtime;
using namespace qb::transcode;

// Parameters that are not a dictionary are replaced by an empty one, so the init message's entries
// have a dictionary to merge into.
JPEGDecoder::JPEGDecoder(const qb::Value& parameters, PipeIn videoIn, PipeOut videoOut)
    : videoIn_(videoIn), videoOut_(videoOut), parameters_(parameters.isDictionary() ? parameters : qb::Dictionary{}) {}

JPEGDecoder::~JPEGDecoder() = default;

void JPEGDecoder::initParameters(const qb::Value& p) {
    if (!entry(p, kInPointFrameNumber)) return;
    // In point 4 with handle 1 gives 3; in point 2 with handle 5 would be negative and becomes 0.
    startFrame_ = std::max<std::int64_t>(0, intEntry(p, kInPointFrameNumber).value_or(0) -
                                                intEntry(p, kInHandleSize).value_or(0));
}

void JPEGDecoder::decode(const videoFrame& still, JPEGDecoderWriter& writer) {
    tVFInfo info;
    still.getInfo(info, true);
    // The pictures carry the clip's metadata on to the encoder.
    info.metadata = qb::Dictionary{{kClipMetadata, info.metadata.isDictionary() ? info.metadata : qb::Dictionary{}}};
    info.interlaceMode = 0;
    info.preSync = 0;
    // The span only borrows the still's bytes, so the still must outlive the decode.
    const std::span<const std::uint8_t> bytes(still.getImage(), std::size_t(still.dataSize()));
    std::unique_ptr<videoFrame> out = qb::sources::decodeStill(bytes, k2vuy, info);
    if (!out) {
        char text[96];
        std::snprintf(text, sizeof text, "JPEGDecoder: still %u does not decode; no frame", still.getFrameNumber());
        runtimeLog(text);
        return;
    }
    // The writer numbers the frame from this time: still 3 with duration 1001 and no display time
    // of its own gets 3003, which becomes number 4.
    out->setDisplayTime(std::int64_t(still.getFrameNumber()) * info.frameDuration + still.displayTime());
    out->setCompletion(still.completed());
    // One still can release no frame, or several when it closes a gap.
    for (auto& frame : writer.writeFrame(std::move(out)))
        videoOut_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))), *this);
}

void JPEGDecoder::Run() {
    // Start phase: the init message, or the stop.
    while (running_) {
        PipeMessagePtr message = videoIn_.read(*this);
        if (message->messageTag() == kPipeInit) {
            if (const qb::Value* d = message->payload().get<qb::Value>()) mergeEntries(parameters_, *d);
            initParameters(parameters_);
            // Passed on before any picture, so the next stage sees the init first.
            videoOut_.write(message, *this);
            break;
        }
        // A stop here skips the decode loop and the final wait, but both end messages are still
        // written.
        if (message->messageTag() == kPipeEnd) running_ = false;
    }
    // Built after the init phase, because startFrame_ has its final value only then.
    JPEGDecoderWriter writer(startFrame_);
    while (running_ && !EOS_) {
        PipeMessagePtr message = videoIn_.read(*this);
        switch (message->messageTag()) {
        case kPipeFrame:
            if (const videoFrame* frame = message->payload().get<videoFrame>()) decode(*frame, writer);
            break;
        case kPipeEndVideo:
            runtimeLog("JPEGdecode end stream received");
            EOS_ = true;
            break;
        case kPipeEnd:
            running_ = false;
            break;
        default:
            break;
        }
    }
    // What waits behind a gap is still the clip's: it goes out before the end.
    for (auto& frame : writer.endStream())
        videoOut_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))), *this);
    runtimeLog("JPEGdecode Write endstream");
    videoOut_.write(PipeMessage::make(kPipeEndVideo), *this);
    // After a normal end of video, the stage stays alive until it is told to stop; if the stop has
    // already come, this loop is skipped.
    while (running_) {
        PipeMessagePtr message = videoIn_.read(*this);
        if (message->messageTag() == kPipeEnd) running_ = false;
    }
    videoOut_.write(PipeMessage::make(kPipeEnd), *this);
    runtimeLog("JPEGDecoder exit");
}

}  // namespace qb::jpg
