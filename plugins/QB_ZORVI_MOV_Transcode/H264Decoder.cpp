/*
 * Turns the compressed H.264 frames read from one pipe into 2vuy pictures written to another. Run
 * waits for the init message, then hands each frame to submit, which files its info in pending_
 * under its presentation time and sends the packet. drain collects the pictures that are ready,
 * and emit joins each to its entry by that time. awaited_ holds the indexes of the range still
 * owed, and what is left there at the end of the video fails the conversion. The range must be set
 * before the first frame, since submit and emit both test against it.
 */
#include "plugins/QB_ZORVI_MOV_Transcode/H264Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "libs/runtime/FourCC.h"
#include "platform/ProcessorInfo.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::zorvi {

using namespace qb::runtime;
using namespace qb::transcode;

namespace {

// The presentation index of a display time: a time 1 tick short of a frame boundary belongs
// to the next frame.
std::int64_t frameIndex(std::int64_t t, std::uint32_t duration) {
    // Guards the division below; without a duration every time maps to index 0.
    if (duration == 0) return 0;
    std::int64_t n = t / duration;
    const std::int64_t rest = t % duration;
    // With a duration of 1001, time 2001 leaves a rest of 1000, 1 tick short, and becomes index 2;
    // time 2000 is 2 ticks short and stays at index 1.
    if (rest != 0 && std::int64_t(duration) - rest < 2) ++n;
    return n;
}

}  // namespace

H264Decoder::H264Decoder(const qb::Value& parameters, PipeIn videoIn, PipeOut videoOut,
                         std::shared_ptr<ConversionOutcome> outcome)
    : videoIn_(videoIn),
      videoOut_(videoOut),
      parameters_(parameters.isDictionary() ? parameters : qb::Dictionary{}),
      outcome_(std::move(outcome)) {}

H264Decoder::~H264Decoder() { closeDecoder(); }

void H264Decoder::initParameters(const qb::Value& p) {
    // Without an in point the range keeps its defaults, so an out point on its own does not limit
    // it.
    if (!entry(p, kInPointFrameNumber)) return;
    // In point 65 with a handle of 10 starts at 55; in point 5 with the same handle would give -5
    // and is held at 0.
    startFrame_ = std::max<std::int64_t>(0, intEntry(p, kInPointFrameNumber).value_or(0) -
                                                intEntry(p, kInHandleSize).value_or(0));
    // The same last picture as the movie source's, which reads the out point with an in point.
    lastFrame_.reset();
    if (entry(p, kOutPointFrameNumber))
        lastFrame_ = intEntry(p, kOutPointFrameNumber).value_or(0) + intEntry(p, kOutHandleSize).value_or(0);
}

// Can run on a half-built or already closed decoder: the first three calls accept null contents
// and reset the pointer. sws_freeContext takes its pointer by value, so scaler_ is cleared by hand
// to keep a second call from freeing it twice.
void H264Decoder::closeDecoder() {
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
}

// Builds the decoder from the first frame's size, time scale and configuration. On failure
// context_ is left null, which is what makes submit try again.
bool H264Decoder::createDecoder(const videoFrame& first) {
    if (!failedOnce_) runtimeLog("H264Decoder: no hardware decoder on this platform; decoding in software");
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return false;
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    picture_ = av_frame_alloc();
    if (!context_ || !packet_ || !picture_) {
        closeDecoder();
        return false;
    }
    const qb::Value& meta = first.metadata();
    if (const qb::Value* avcC = meta.find(kExtraDecodeData); avcC && avcC->data() && !avcC->data()->empty()) {
        const qb::Data& d = *avcC->data();
        // The buffer must come from libavutil's allocator, because avcodec_free_context frees it.
        // The zeroed padding is there because libavcodec's bit readers may read past the end of
        // the data.
        context_->extradata = static_cast<std::uint8_t*>(av_mallocz(d.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context_->extradata) {
            std::memcpy(context_->extradata, d.data(), d.size());
            context_->extradata_size = int(d.size());
        }
    }
    context_->width = int(first.width());
    context_->height = int(first.height());
    context_->thread_count = int(qb::platform::workerThreadCount());
    context_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Packet times are in ticks of the source's time scale; the maximum keeps the denominator from
    // being 0.
    context_->pkt_timebase = AVRational{1, int(std::max(1u, first.timeScale()))};
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        if (!failedOnce_) runtimeLog("H264Decoder: cannot open the decoder");
        // Keeps the retries on later frames from logging the same lines again.
        failedOnce_ = true;
        closeDecoder();
        return false;
    }
    return true;
}

void H264Decoder::emit(AVFrame* picture) {
    // This is the time submit put on the packet, which the decoder carries through its reordering.
    std::int64_t t = picture->pts != AV_NOPTS_VALUE ? picture->pts : picture->best_effort_timestamp;
    auto found = pending_.find(t);
    if (found == pending_.end()) {
        // A picture whose frame is unknown (the decoder changed its time): the oldest one.
        if (pending_.empty()) return;
        found = pending_.begin();
        t = found->first;
    }
    // Taken out of the table before the range test, so that a dropped picture leaves no entry
    // behind.
    Pending p = std::move(found->second);
    pending_.erase(found);
    const std::int64_t n = frameIndex(std::max<std::int64_t>(0, t), p.info.frameDuration);
    // Outside the range: only there to build references.
    if (startFrame_ > n || (lastFrame_ && n > *lastFrame_)) return;
    // Struck off before the pixel conversion: a picture the scaler cannot convert goes out black
    // and is not counted as lost.
    awaited_.erase(n);

    tVFInfo info = p.info;
    // Pictures are numbered by presentation index from 0, the numbering the time code counts
    // from: the first picture stands at the source's start time code.
    info.frameNumber = std::uint32_t(n);
    info.width = std::uint32_t(picture->width);
    info.height = std::uint32_t(picture->height);
    info.interlaceMode = 0;
    info.preSync = 0;
    info.secondFieldOffset = 0;
    auto out = std::make_unique<videoFrame>(info);
    out->setFrameNumber(info.frameNumber);
    const std::uint64_t size = out->bufferSizeFor(k2vuy);
    // The scaler writes every pixel: rows without padding need no zero-fill.
    const bool whole = videoFrame::rowIsAllPixels(k2vuy, info.width);
    std::vector<std::uint8_t> pixels = whole ? videoFrame::takeBuffer(size) : std::vector<std::uint8_t>(size);
    // The cached context is reused while size and format stay the same, and otherwise freed and
    // replaced, so the result must go back into scaler_. Source and target sizes are equal; just
    // the pixel format changes.
    scaler_ = sws_getCachedContext(scaler_, picture->width, picture->height, AVPixelFormat(picture->format),
                                   picture->width, picture->height, AV_PIX_FMT_UYVY422, SWS_POINT, nullptr, nullptr,
                                   nullptr);
    bool ok = scaler_ != nullptr;
    if (ok) {
        std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(out->rowSize()), 0, 0, 0};
        ok = sws_scale(scaler_, picture->data, picture->linesize, 0, picture->height, dst, dstStride) ==
             picture->height;
    }
    if (ok) out->addFieldNoCopy(std::move(pixels), k2vuy, whole);
    else out->blackFrameof(k2vuy);
    out->setDisplayTime(t);
    out->setCompletion(p.completion);
    videoOut_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(out))), *this);
}

// A flush sends the null packet, after which the decoder gives out everything it still holds and
// takes no further packets, so it belongs at the end of the stream. Without a context no frame was
// ever accepted and there is nothing to collect.
void H264Decoder::drain(bool flush) {
    if (!context_) return;
    if (flush) avcodec_send_packet(context_, nullptr);
    while (avcodec_receive_frame(context_, picture_) == 0) {
        emit(picture_);
        av_frame_unref(picture_);
    }
}

void H264Decoder::submit(videoFrame& frame) {
    if (!context_ && !createDecoder(frame)) return;  // tried again with the next frame
    tVFInfo info;
    frame.getInfo(info, true);
    // Frame numbers count from 1 in the order sent, and the display time adds the shift to
    // presentation order: number 4 with duration 1001 and shift 2002 gives 3 * 1001 + 2002 = 5005,
    // index 5.
    const std::int64_t t =
        std::int64_t(frame.getFrameNumber() ? frame.getFrameNumber() - 1 : 0) * info.frameDuration + frame.displayTime();
    Pending p;
    p.completion = frame.completed();
    // The pictures carry the clip's metadata on; the decoder's configuration stays here.
    qb::Dictionary clip;
    if (const qb::Dictionary* m = info.metadata.dictionary())
        for (const auto& [k, v] : *m)
            if (k != kExtraDecodeData) clip[k] = v;
    info.metadata = qb::Dictionary{{kClipMetadata, qb::Value(std::move(clip))}};
    const std::int64_t n = frameIndex(std::max<std::int64_t>(0, t), info.frameDuration);
    // The same test as in emit, on the same time and duration, so an index awaited here is one
    // that emit will strike off.
    if (n >= startFrame_ && (!lastFrame_ || n <= *lastFrame_)) {
        ++given_;
        awaited_.insert(n);
        if (info.frameDuration) rate_ = double(info.timeScale) / info.frameDuration;
    }
    // Moved last, because the index and the rate above still read it.
    p.info = std::move(info);
    pending_[t] = std::move(p);

    packet_->data = frame.getImage();
    packet_->size = int(frame.dataSize());
    packet_->pts = t;
    packet_->dts = AV_NOPTS_VALUE;
    const int sent = avcodec_send_packet(context_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent == AVERROR(EAGAIN)) {
        drain(false);
        avcodec_send_packet(context_, packet_);
    }
    drain(false);
    // Frames the decoder refused never come out: keep the table small.
    while (pending_.size() > 64) pending_.erase(pending_.begin());
}

void H264Decoder::reportLostFrames() {
    if (awaited_.empty() || !outcome_) return;
    std::string name = "the clip";
    if (const qb::Value* paths = entry(parameters_, kSourceFilePath); paths && paths->array() && !paths->array()->empty())
        if (const std::string* path = (*paths->array())[0].text())
            name = std::filesystem::path(*path).filename().string();
    std::string where;
    // Without a known rate the message leaves out the times. Frame 2000 at 30 a second is 66 whole
    // seconds, written as 1:06.
    if (rate_ > 0) {
        const auto at = [this](std::int64_t frame) {
            const auto seconds = std::int64_t(double(frame) / rate_);
            char text[32];
            std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                          static_cast<long long>(seconds % 60));
            return std::string(text);
        };
        where = ", between " + at(*awaited_.begin()) + " and " + at(*awaited_.rbegin());
    }
    outcome_->fail(std::to_string(awaited_.size()) + " of the " + std::to_string(given_) + " frames of " + name +
                   " could not be decoded" + where + ": the file is damaged there");
}

void H264Decoder::Run() {
    // Start phase: the init message, or the stop.
    while (running_) {
        PipeMessagePtr message = videoIn_.read(*this);
        if (message->messageTag() == kPipeInit) {
            if (const qb::Value* d = message->payload().get<qb::Value>()) mergeEntries(parameters_, *d);
            initParameters(parameters_);
            videoOut_.write(message, *this);
            break;
        }
        if (message->messageTag() == kPipeEnd) running_ = false;
    }
    while (running_ && !EOS_) {
        PipeMessagePtr message = videoIn_.read(*this);
        switch (message->messageTag()) {
        case kPipeFrame:
            if (videoFrame* frame = message->payload().get<videoFrame>()) submit(*frame);
            break;
        case kPipeEndVideo:
            runtimeLog("H264decode end stream received");
            EOS_ = true;
            drain(true);
            reportLostFrames();
            break;
        // A stop also drains the decoder, but reports no lost frames.
        case kPipeEnd:
            running_ = false;
            drain(true);
            break;
        default:
            break;
        }
    }
    // Reached after a stop as well, even one during the start phase, so the next stage is still
    // told that the video has ended.
    runtimeLog("H264decode Write endstream");
    videoOut_.write(PipeMessage::make(kPipeEndVideo), *this);
    // After the end of the video the process stays alive, reading and dropping messages, until the
    // stop arrives.
    while (running_) {
        PipeMessagePtr message = videoIn_.read(*this);
        if (message->messageTag() == kPipeEnd) running_ = false;
    }
    closeDecoder();
    videoOut_.write(PipeMessage::make(kPipeEnd), *this);
    runtimeLog("H264Decoder exit");
}

}  // namespace qb::zorvi
