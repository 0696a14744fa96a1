/*
 * Runs an encoding stage that waits for its parameters, then turns each accepted frame into zero
 * or more encoded ones. The session is created by the first frame it can take, and display times
 * come from a count of submitted frames, not from the frames themselves. Since output may come
 * later and in another order, the display time is also the key that reunites an encoded frame with
 * its source's completion value. Whichever way the input ends, the session is drained first, then
 * the end of video and the final end message are written.
 */
#include "libs/transcode/H264Encode.h"

#include <string>

#include "libs/movie/H264Session.h"
#include "libs/movieio/MovieWriter32.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::transcode {

using namespace qb::runtime;
using qb::movie::H264EncodedFrame;
using qb::movie::H264Session;

H264Encode::H264Encode(const qb::Value& parameters, PipeIn videoIn, PipeOut videoOut)
    : videoIn_(videoIn), videoOut_(videoOut), parameters_(parameters.isDictionary() ? parameters : qb::Dictionary{}) {}

// Defined here because the header only declares H264Session, and destroying the unique_ptr needs
// the full type.
H264Encode::~H264Encode() = default;

void H264Encode::initParameters(const qb::Value& parameters) {
    insertFramePackingSEI_ = switchOn(parameters, kAppendFramePacking);
}

qb::Value H264Encode::encodeInformation() const {
    std::lock_guard lock(infoMutex_);
    return encodeInfo_ ? encodeInfo_->encodeInformation() : qb::Value();
}

// With duration 1001, time 3003 gives 3, 4002 gives 3 and 4003 gives 4, as its remainder 1000 is
// within 1 of a whole frame. Negative times give 0 and large results are capped at the 32-bit
// maximum.
std::uint32_t H264Encode::frameNumberFor(std::int64_t displayTime, std::uint32_t duration) {
    if (duration == 0 || displayTime < 0) return 0;
    std::int64_t number = displayTime / duration;
    if (displayTime % duration >= std::int64_t(duration) - 1) ++number;
    return std::uint32_t(std::min<std::int64_t>(number, UINT32_MAX));
}

void H264Encode::dropFrame(const char* why) {
    // Once per stream: a clip of the wrong kind would otherwise log every frame.
    if (reportedDrop_) return;
    // One flag serves all reasons, so after a first drop a different cause is not logged.
    reportedDrop_ = true;
    runtimeLog(std::string("H264Encoder drops frames: ") + why);
}

bool H264Encode::createSession(const videoFrame& first) {
    ICMEncodeInformation info(first, this);
    qb::movie::H264SessionSettings s;
    s.width = info.width;
    s.height = info.height;
    s.timeScale = info.scale;
    s.frameDuration = info.duration;
    s.keyFrameInterval = kKeyFrameInterval;
    s.frameReordering = true;
    s.averageBytesPerSecond = kAverageBytesPerSecond;
    s.framePackingSEI = insertFramePackingSEI_;
    std::string error;
    session_ = H264Session::Create(s, &error);
    if (!session_) {
        dropFrame(("cannot create the compression session: " + error).c_str());
        return false;
    }
    sampleDescription_ = session_->SampleDescription(false);
    frameNumber_ = 0;
    completions_.clear();
    // Published only once the session exists, so a session implies a record. The thread in Run()
    // is the only writer, which is why submit() and send() read it without the lock.
    std::lock_guard lock(infoMutex_);
    encodeInfo_ = std::move(info);
    return true;
}

void H264Encode::submit(const videoFrame& frame) {
    // The format is settled before a session is made, so a frame that cannot be encoded does not
    // fix the stream's size and rate.
    qb::movie::H264PixelFormat format;
    if (frame.isPixelFormat(k2vuy)) format = qb::movie::H264PixelFormat::YUV422;
    else if (frame.isPixelFormat(kBGRA)) format = qb::movie::H264PixelFormat::BGRA;
    else return dropFrame(("pixel format " + fourCCText(frame.getFrameFormat()) + " is not one it encodes").c_str());
    if (!session_ && !createSession(frame)) return;  // tried again with the next frame
    if (frame.width() != encodeInfo_->width || frame.height() != encodeInfo_->height)
        return dropFrame("the frame size changed in the stream");

    const std::int64_t displayTime = std::int64_t(frameNumber_) * encodeInfo_->duration;
    const qb::movie::H264Picture picture{frame.getImage(), std::size_t(frame.dataSize()), frame.rowSize(), format};
    std::vector<H264EncodedFrame> encoded;
    if (!session_->Encode(picture, displayTime, encoded)) return dropFrame(session_->lastError().c_str());
    // Counted only after a successful encode, so a dropped frame leaves no gap in the display
    // times.
    ++frameNumber_;
    // Must precede send(), as the encoder may return this very frame at once.
    completions_[displayTime] = frame.completed();
    send(encoded);
}

void H264Encode::send(std::vector<H264EncodedFrame>& encoded) {
    const ICMEncodeInformation& r = *encodeInfo_;
    for (H264EncodedFrame& e : encoded) {
        tVFInfo info;
        info.timeScale = r.scale;
        info.frameDuration = r.duration;
        // 4:2:0 needs even sizes: the movie stores the coded size.
        info.width = session_->codedWidth();
        info.height = session_->codedHeight();
        info.hSpacing = r.hSpacing;
        info.vSpacing = r.vSpacing;
        // Widens the track by the pixels the coded width adds: 1 when a 1919 wide source is coded
        // as 1920.
        info.trackWidth = r.trackWidth + (session_->codedWidth() - r.width);
        info.metadata = r.metadata;
        info.frameNumber = 0;
        info.interlaceMode = 0;
        info.secondFieldOffset = 0;
        auto out = std::make_unique<videoFrame>(info);
        out->setFrameNumber(frameNumberFor(e.displayTime, r.duration));
        out->setDisplayTime(e.displayTime);
        if (auto it = completions_.find(e.displayTime); it != completions_.end()) {
            out->setCompletion(it->second);
            completions_.erase(it);
        }
        out->setImageDescription(sampleDescription_, e.keyFrame ? 0 : kQTV32SampleNotSync, e.displayOffset());
        // Moves the data out of e, so this has to be the last use of it.
        out->addFieldNoCopy(std::move(e.data), fourCC("avc1"));
        videoOut_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(out))), *this);
    }
}

// Frames handed back are sent even if draining reports an error. send() reads the coded size from
// the session, so the reset comes after it; a second call then does nothing.
void H264Encode::completeFrames() {
    if (!session_) return;
    std::vector<H264EncodedFrame> encoded;
    if (!session_->CompleteFrames(encoded)) dropFrame(session_->lastError().c_str());
    send(encoded);
    session_.reset();
}

void H264Encode::Run() {
    // Until the parameters: frames are dropped; a stop ends the stage at once.
    bool stopped = false;
    PipeMessagePtr end;
    for (;;) {
        PipeMessagePtr message = videoIn_.read(*this);
        if (message->messageTag() == kPipeInit) {
            if (const qb::Value* d = message->payload().get<qb::Value>()) mergeEntries(parameters_, *d);
            initParameters(parameters_);
            // Passed on before any frame, so the next stage gets its parameters first.
            videoOut_.write(message, *this);
            break;
        }
        if (message->messageTag() == kPipeEnd) {
            end = std::move(message);
            stopped = true;
            break;
        }
    }
    while (!stopped && !EOS_) {
        PipeMessagePtr message = videoIn_.read(*this);
        switch (message->messageTag()) {
        case kPipeFrame:
            if (const videoFrame* frame = message->payload().get<videoFrame>()) submit(*frame);
            break;
        case kPipeEndVideo:
            runtimeLog("H264Encoder end stream received");
            EOS_ = true;
            completeFrames();
            break;
        case kPipeEnd:
            // Stopped before the end of the stream: what was encoded still goes out.
            completeFrames();
            end = std::move(message);
            stopped = true;
            break;
        default:
            break;
        }
    }
    videoOut_.write(PipeMessage::make(kPipeEndVideo), *this);
    // After the end of the video the input is still read until the final end message arrives. A
    // stop has already supplied that message, so the loop is skipped.
    while (!end && EOS_) {
        PipeMessagePtr message = videoIn_.read(*this);
        if (message->messageTag() == kPipeEnd) end = std::move(message);
    }
    if (!end) end = PipeMessage::make(kPipeEnd);
    videoOut_.write(end, *this);
    runtimeLog("H264Encoder exit");
}

}  // namespace qb::transcode
