/*
 * Reads a movie's compressed video samples and its audio and feeds them to two channels, under the
 * control of a command channel. Init messages build up the parameters, a frame message starts the
 * reading, and an end message stops it. While reading, audio is kept ahead of the picture and each
 * video sample gets its time code rewritten before it leaves. Current frame, end frame and audio
 * position are shared by the methods, and opening the movie must come first because it fixes the
 * end frame and the time scale that the others divide by. Failures are recorded in the shared
 * outcome, and the stream is still closed in order.
 */
#include "libs/transcode/QBMovieSource.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "libs/common/SampleWalk.h"
#include "libs/common/TimeCode.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/audioFrame.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {

// Codec metadata tuple tags are read as little-endian words of their four characters.
constexpr std::uint32_t tupleTag(const char (&s)[5]) {
    // Each character goes through an unsigned byte first, so that a negative char cannot spread
    // its sign over the higher bits. "TIMC" becomes 0x434D4954.
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Accepts four non-negative decimal numbers between colons. A fifth part, an empty part or
// trailing characters fail: in "01:00:00;00" the last part is "00;00" and the conversion stops at
// the semicolon. Fields read before a failure have already been written, so the caller must reset
// them.
bool parseFourFields(const std::string& text, std::array<std::int64_t, 4>& fields) {
    std::stringstream in(text);
    std::string part;
    int n = 0;
    while (std::getline(in, part, ':')) {
        if (n == 4 || part.empty()) return false;
        char* end = nullptr;
        const long long v = std::strtoll(part.c_str(), &end, 10);
        if (*end != '\0' || v < 0) return false;
        fields[n++] = v;
    }
    return n == 4;
}

// Pads each field to two digits; larger values are not cut to two.
std::string formatTimeCode(std::int64_t h, std::int64_t m, std::int64_t s, std::int64_t f) {
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", static_cast<long long>(h),
                  static_cast<long long>(m), static_cast<long long>(s), static_cast<long long>(f));
    return text;
}

// Buffers from the movie reader are released with free, so the owning pointer needs this deleter
// in place of delete.
struct MallocFree {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using MallocBytes = std::unique_ptr<std::uint8_t, MallocFree>;

}  // namespace

// Moves a start label on by a number of frames. With "01:00:00:00", base 24 and offset 30, the
// total is 86400 + 30 frames, which gives "01:00:01:06". A start that cannot be parsed counts as
// 00:00:00:01.
std::string movieSourceTimeCode(const std::string& start, std::optional<std::int64_t> base, bool dropFrame,
                                std::uint32_t timeScale, std::uint32_t frameDuration, std::int64_t offset) {
    std::array<std::int64_t, 4> f{0, 0, 0, 1};
    if (!parseFourFields(start, f)) f = {0, 0, 0, 1};
    std::int64_t B = base && *base > 0 ? *base : 0;
    if (B == 0) {
        const double rate = frameDuration ? double(timeScale) / double(frameDuration) : 0.0;
        // Without a positive base, the frame rate is rounded to a counting base: 24000/1001 gives
        // 24 and 30000/1001 gives 30. The small margins absorb rounding in the division, and a
        // zero frame duration ends up at 24.
        B = rate <= 24.01 ? 24 : rate <= 25.01 ? 25 : rate <= 30.01 ? 30 : rate <= 50.01 ? 50 : 60;
    }
    if (dropFrame) {
        // Drop frame scales with the base (2 labels a minute per 30 of base): the shared time
        // code helper counts it for every multiple of 30.
        const qb::TimeCode label{std::uint32_t(f[0] % 24), std::uint32_t(f[1]), std::uint32_t(f[2]),
                                 std::uint32_t(f[3])};
        std::int64_t frames = 0;
        qb::TimeCode out;
        // When the helper rejects the label or the base, control falls through to the plain count
        // below, so a text is still returned.
        if (qb::TimeCodeToFrames(label, std::uint32_t(B), true, &frames) == qb::TimeCodeStatus::ok &&
            qb::FramesToTimeCode(std::max<std::int64_t>(0, frames + offset), std::uint32_t(B), true, &out) ==
                qb::TimeCodeStatus::ok)
            return formatTimeCode(out.hours, out.minutes, out.seconds, out.frames);
    }
    // Plain counting: the label becomes a frame total, an offset reaching below zero stops at
    // zero, and the hours wrap at 24.
    std::int64_t total = (f[0] * 3600 + f[1] * 60 + f[2]) * B + f[3] + offset;
    if (total < 0) total = 0;
    return formatTimeCode((total / B / 3600) % 24, (total / B / 60) % 60, (total / B) % 60, total % B);
}

// Anything but a dictionary is replaced by an empty one, so later init messages have something to
// merge into.
QBMovieSource::QBMovieSource(const qb::Value& parameters, PipeIn commandIn, PipeOut videoOut, PipeOut audioOut,
                             std::shared_ptr<ConversionOutcome> outcome)
    : commandChannel_(commandIn),
      videoOut_(videoOut),
      audioOut_(audioOut),
      outcome_(std::move(outcome)),
      parameters_(parameters.isDictionary() ? parameters : qb::Value(qb::Dictionary{})) {}

QBMovieSource::~QBMovieSource() { closeMovie(); }

// Runs for each init message on the merged parameters, before the movie is opened. Path, pixel
// spacing and range keep their former values when their keys are absent, while the clip metadata
// is cleared.
void QBMovieSource::initParameters(const qb::Value& parameters) {
    if (const std::string* path = textEntry(parameters, kSourceFilePath)) sourceFileName_ = *path;
    if (const qb::Value* m = entry(parameters, kClipMetadata); m && m->isDictionary())
        metadata_ = *m;
    else
        metadata_.reset();
    if (auto h = intEntry(parameters, "VideoHSpacing")) hSpacing_ = std::uint32_t(*h);
    if (auto v = intEntry(parameters, "VideoVSpacing")) vSpacing_ = std::uint32_t(*v);
    if (auto in = intEntry(parameters, kInPointFrameNumber)) {
        // Handles widen the range on both sides: an in point of 100 with a handle of 10 starts at
        // frame 90, and an out point of 200 with a handle of 10 ends at 210, that frame included.
        // A handle reaching before the movie stops at frame 0. The out point counts only together
        // with an in point.
        const std::int64_t start = *in - intEntry(parameters, kInHandleSize).value_or(0);
        startFrame_ = std::uint32_t(std::max<std::int64_t>(0, start));
        if (auto out = intEntry(parameters, kOutPointFrameNumber))
            endFrame_ = std::uint32_t(std::max<std::int64_t>(0, *out + intEntry(parameters, kOutHandleSize).value_or(0)));
    }
    audioTrackNumber_ = std::uint32_t(intEntry(parameters, kAudioTrackBase).value_or(0));
    maxTrackCount_ = std::uint32_t(intEntry(parameters, kAudioTrackCount).value_or(8));
    interleaveAudio_ = boolEntry(parameters, kProcessAudioRemix, true);
    // Audio needs both the switch and a connected channel; opening the movie may still turn it
    // off.
    extractingAudio_ = switchOn(parameters, kConvertAudio) && bool(audioOut_);
    frameTemplate_ = tVFInfo{};
    currentVideoFrame_ = startFrame_;
    runtimeLog("Exit QBMovieSource initParams");
}

// Polls with a zero timeout, so the read happens only when a command is waiting and the frame loop
// is not held up. Commands other than the end are taken off the channel and dropped.
bool QBMovieSource::stopPending() {
    const std::array<ChannelCore*, 1> commands{commandChannel_.core()};
    while (ALT(commands, 0.0) == 0) {
        PipeMessagePtr command = commandChannel_.read(*this);
        if (command->messageTag() == kPipeEnd) return true;
    }
    return false;
}

// Blocks until the end command arrives. If the frame loop has already consumed that command,
// running_ is false and this returns at once; otherwise it would wait for a second one.
void QBMovieSource::waitForStop() {
    while (running_) {
        PipeMessagePtr command = commandChannel_.read(*this);
        if (command->messageTag() == kPipeEnd) running_ = false;
    }
}

// Clearing the handle makes repeated calls harmless: a failed open, the end of the run and the
// destructor can all come through here.
void QBMovieSource::closeMovie() {
    if (movie_) QTVReadFileClose(movie_);
    movie_ = nullptr;
}

// Opens the movie and settles what the frame loop relies on: a positive time scale and frame
// duration, and an end frame within the movie. On failure the outcome is marked and no handle
// stays open.
bool QBMovieSource::openMovie() {
    if (sourceFileName_.empty() || QTVFileOpen(&movie_, sourceFileName_.c_str()) != kQTVSuccess) {
        movie_ = nullptr;
        if (outcome_) outcome_->fail("cannot open the movie " + sourceFileName_);
        return false;
    }
    std::uint32_t width = 0, height = 0, codec = 0, h = 1, v = 1, format = 0, flags = 0, channels = 0, bits = 0,
                  tracks = 0;
    long scale = 0, duration = 0;
    double rate = 0;
    QBQT_RTimeCodeID timeCode{};
    const QTVResult err = QTVGetMovieInfo(movie_, &width, &height, &scale, &duration, &codec, &h, &v,
                                          &videoPixelDepth_, &colorMatrix_, &rate, &flags, &format, &channels, &bits,
                                          &timeCode, &tracks);
    // Nothing else of the movie's time code is used here; only its reel name has to be released.
    std::free(timeCode.reelName);
    char line[128];
    std::snprintf(line, sizeof line, "err %d videoDuration videoScale %ld %ld audioBitDepth %u", err, duration,
                  scale, bits);
    runtimeLog(line);
    std::uint32_t frames = 0;
    // Scale and duration are divisors in the audio arithmetic, so zero or negative values must be
    // refused here.
    if (err != kQTVSuccess || QTVGetVideoFrameCount(movie_, &frames) != kQTVSuccess || scale <= 0 || duration <= 0 ||
        width == 0 || height == 0) {
        if (outcome_) outcome_->fail("cannot read the movie " + sourceFileName_);
        closeMovie();
        return false;
    }
    videoScale_ = std::uint32_t(scale);
    videoDuration_ = std::uint32_t(duration);
    encodeFormat_ = codec;
    // Spacing stored in the movie wins over the parameters, provided both halves are nonzero.
    if (h && v) hSpacing_ = h, vSpacing_ = v;
    audioRate_ = rate;
    audioFlags_ = flags;
    audioFormat_ = format;
    audioChannels_ = channels;
    audioBitDepth_ = bits;
    trackCount_ = tracks;
    // Slices cannot be sized or timed without a rate, a bit depth and a channel count, so the
    // movie is then sent as pictures alone.
    if (audioRate_ <= 0 || audioBitDepth_ == 0 || audioChannels_ == 0) extractingAudio_ = false;

    // Without an out point the whole movie is sent; an end past the last sample stops there.
    const std::uint32_t last = frames ? frames - 1 : 0;
    // From here on the end frame holds a value, which the later dereferences depend on. It is the
    // index of the last frame sent, not one past it.
    endFrame_ = std::min(endFrame_.value_or(last), last);
    // An empty range skips the frame loop, yet the end messages still go out.
    if (frames == 0 || startFrame_ > *endFrame_) EOS_ = true;

    // Fields common to the whole stream are set once here; sending a frame fills in its number.
    frameTemplate_.width = width;
    frameTemplate_.height = height;
    frameTemplate_.hSpacing = hSpacing_;
    frameTemplate_.vSpacing = vSpacing_;
    frameTemplate_.trackWidth = width;
    frameTemplate_.timeScale = videoScale_;
    frameTemplate_.frameDuration = videoDuration_;
    qb::Dictionary meta;
    if (metadata_) meta[kClipMetadata] = *metadata_;
    frameTemplate_.metadata = std::move(meta);
    // The audio position counts samples and starts level with the first video frame. Frame 48 at
    // 24000/1001 and 48000 Hz gives 48 * 48000 * 1001 / 24000 = 96096.
    currentAudioTime_ = std::int64_t(startFrame_) * std::int64_t(audioRate_) * videoDuration_ / videoScale_;
    return true;
}

// Called before each video frame, and sends at most one slice per track or pair, which keeps the
// audio roughly a second ahead of the picture.
void QBMovieSource::sendAudioSlice() {
    const std::int64_t rate = std::int64_t(audioRate_);
    const std::int64_t fps = videoScale_ / videoDuration_;
    // At 48000 Hz and 24000/1001, fps is 23. For frame 0 the target is 46046 samples, so a slice
    // of 24000 is sent; frames 1 and 2 bring the position to 72000, and frame 3, with a target of
    // 52052, sends nothing.
    if ((std::int64_t(currentVideoFrame_) + fps) * videoDuration_ * rate / videoScale_ <= currentAudioTime_) return;
    // Audio runs to the end of the last frame sent.
    const std::int64_t audioEnd = (std::int64_t(*endFrame_) + 1) * videoDuration_ * rate / videoScale_;
    // A slice is half a second, shortened at the end of the range; once the range is used up
    // nothing is left to read.
    const std::int64_t n = std::min<std::int64_t>(std::int64_t(audioRate_ * 0.5), audioEnd - currentAudioTime_);
    if (n <= 0) return;
    // Depths are rounded up to whole bytes: 20 bits take 3 bytes.
    const std::uint32_t bytesPerSample = (audioBitDepth_ + 7) / 8;
    std::uint32_t largest = 0;

    auto makeFrame = [&](std::uint32_t channels, std::uint32_t tracks, std::uint32_t track) {
        auto frame = std::make_unique<audioFrame>();
        frame->setSampleRate(audioRate_);
        frame->setDepth(audioBitDepth_);
        frame->setNumberOfChannels(channels, audioFormat_, audioFlags_);
        frame->setNumberOfTracks(tracks);
        frame->setTrackNumber(track);
        frame->setFrameNumber(1);
        return frame;
    };
    auto send = [&](std::unique_ptr<audioFrame> frame) {
        audioOut_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))), *this);
    };
    auto read = [&](std::uint32_t track, std::uint32_t* count) -> MallocBytes {
        std::uint8_t* data = nullptr;
        if (QTVReadAudioFramesAtIndex(movie_, std::int32_t(track), currentAudioTime_, std::uint32_t(n), count, &data) !=
            kQTVSuccess) {
            // A failed read may still have handed over a buffer. It is freed and the count zeroed,
            // so callers see the track as having no samples.
            std::free(data);
            *count = 0;
            return nullptr;
        }
        return MallocBytes(data);
    };

    // An even number of mono tracks is joined in pairs into stereo: tracks 0 and 1 become one
    // frame, 2 and 3 the next. Other layouts go out track by track.
    if (interleaveAudio_ && audioChannels_ == 1 && trackCount_ % 2 == 0 && trackCount_ > 0) {
        for (std::uint32_t t = 0; t + 1 < trackCount_; t += 2) {
            std::uint32_t countA = 0, countB = 0;
            MallocBytes a = read(t, &countA);
            MallocBytes b = read(t + 1, &countB);
            // Half a pair cannot make a stereo frame, so the pair is left out of this slice.
            if (!a || !b) continue;
            // Tracks may end at different samples: join only what both hold.
            const std::uint32_t count = std::min(countA, countB);
            // Taken before the empty check and from the longer track, so the position moves past
            // samples that only one track holds.
            largest = std::max({largest, countA, countB});
            if (count == 0) continue;
            std::vector<std::uint8_t> joined(std::size_t{count} * 2 * bytesPerSample);
            for (std::uint32_t i = 0; i < count; ++i) {
                // Samples alternate left and right. With 3-byte samples, sample 1 of the first
                // track lands at byte 6 and that of the second at byte 9.
                std::memcpy(&joined[(2 * std::size_t{i}) * bytesPerSample], a.get() + std::size_t{i} * bytesPerSample,
                            bytesPerSample);
                std::memcpy(&joined[(2 * std::size_t{i} + 1) * bytesPerSample],
                            b.get() + std::size_t{i} * bytesPerSample, bytesPerSample);
            }
            // Track numbers are halved along with the count: with a base of 0, the pair starting
            // at track 2 is numbered 1.
            auto frame = makeFrame(2, trackCount_ / 2, (audioTrackNumber_ + t) / 2);
            frame->addSampleBuffer(joined, kNoFrameNumber, kAllChannels, std::int32_t(count));
            send(std::move(frame));
        }
    } else {
        for (std::uint32_t t = 0; t < trackCount_; ++t) {
            std::uint32_t count = 0;
            MallocBytes a = read(t, &count);
            if (!a || count == 0) continue;
            largest = std::max(largest, count);
            // Tracks beyond the limit are not sent, but their length has already counted towards
            // how far the position advances.
            if (t >= maxTrackCount_) continue;
            auto frame = makeFrame(audioChannels_, trackCount_, audioTrackNumber_ + t);
            frame->addSampleBuffer(std::span<const std::uint8_t>(a.get(), std::size_t{count} * bytesPerSample * audioChannels_),
                                   kNoFrameNumber, kAllChannels, std::int32_t(count));
            send(std::move(frame));
        }
    }
    // A slice no track could give would be asked for again forever.
    currentAudioTime_ += largest ? largest : n;
}

// Overwrites the time code tuple inside the compressed sample, so the frame carries a label
// counted from the first frame sent instead of the stored one. Without clip metadata, a start text
// or a tuple in the sample, the bytes stay as they were.
void QBMovieSource::restampTimeCode(std::uint8_t* sample, std::uint32_t size) const {
    if (!metadata_) return;
    const std::string* start = textEntry(*metadata_, "TIMC");
    if (!start) return;
    std::uint32_t tupleSize = 0;
    std::uint8_t type = 0;
    const unsigned char* at = MetaDataFindInSample(sample, std::int32_t(std::min<std::uint32_t>(size, INT32_MAX)),
                                                   tupleTag("TIMC"), &tupleSize, &type);
    if (!at) return;
    const std::string text = movieSourceTimeCode(*start, intEntry(*metadata_, "TIMB"), switchOn(*metadata_, "TIMD"),
                                                 videoScale_, videoDuration_,
                                                 std::int64_t(currentVideoFrame_) - std::int64_t(startFrame_));
    // The tuple keeps its size: a text that does not fit is not written.
    if (tupleSize < text.size()) return;
    // The terminator is copied only where there is room: an 11-character label fills an 11-byte
    // tuple exactly, while a 16-byte tuple gets 12 bytes. The cast is needed because the finder
    // returns a const pointer into this writable sample.
    std::memcpy(const_cast<unsigned char*>(at), text.c_str(), std::min<std::size_t>(tupleSize, text.size() + 1));
}

// Sends the current frame and returns false when it cannot be read, leaving the caller to record
// the failure and end the stream.
bool QBMovieSource::sendVideoFrame() {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (QTVReadVideoSampleAtIndex(movie_, std::int32_t(currentVideoFrame_), &data, &size) != kQTVSuccess || !data) {
        std::free(data);
        return false;
    }
    // Takes ownership at once, so the buffer is freed on every way out from here.
    MallocBytes owned(data);
    // Must come before the bytes are copied into the frame, or the old time code would go out.
    restampTimeCode(owned.get(), size);
    frameTemplate_.frameNumber = currentVideoFrame_;
    frameTemplate_.frameDuration = videoDuration_;
    auto frame = std::make_unique<videoFrame>(frameTemplate_);
    frame->addFieldNoCopy(std::vector<std::uint8_t>(owned.get(), owned.get() + size), kQBHD);
    if (videoPixelDepth_ == 32) frame->setAlpha(true);
    const std::uint32_t span = *endFrame_ - startFrame_;
    const std::uint32_t done = currentVideoFrame_ - startFrame_;
    // Progress runs in thousandths: for frames 10 to 20, frame 15 gives 5 * 1000 / 10 = 500. A
    // single-frame range has a span of 0 and reports 1000 instead of dividing by it. The product
    // is 64 bits wide because long ranges would overflow 32.
    frame->setCompletion(span == 0 ? 1000 : std::uint32_t(std::uint64_t{done} * 1000 / span));
    videoOut_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))), *this);
    return true;
}

// Goes through three phases: collecting init messages until a frame command starts the work,
// sending the range, then announcing the ends and waiting for the stop. An end command before the
// start goes straight to the final end messages.
void QBMovieSource::Run() {
    runtimeLog("QBMovieSource run");
    bool started = false;
    while (running_ && !started) {
        PipeMessagePtr command = commandChannel_.read(*this);
        switch (command->messageTag()) {
        case kPipeEnd:
            running_ = false;
            break;
        case kPipeInit: {
            qb::Value received = qb::Dictionary{};
            if (const qb::Value* d = command->payload().get<qb::Value>(); d && d->isDictionary()) received = *d;
            // Entries add up over several init messages, with the merged set kept for reading the
            // movie. The video channel gets the original message, the audio channel a new one
            // holding just the received entries.
            mergeEntries(parameters_, received);
            initParameters(parameters_);
            videoOut_.write(command, *this);
            if (audioOut_) audioOut_.write(PipeMessage::make(kPipeInit, PipePayload::make(received)), *this);
            break;
        }
        case kPipeFrame:
            // Here a frame message carries no picture; it is the signal to begin.
            started = true;
            break;
        default:
            break;
        }
    }
    if (started) {
        runtimeLog("Initialized");
        if (openMovie()) {
            while (running_ && !EOS_) {
                // A stop while frames flow ends the stream after this frame; so does a failure
                // further down, which makes the rest of the work useless.
                if (stopPending()) {
                    // Clearing running_ as well tells the later wait that the end command has
                    // already been taken from the channel.
                    running_ = false;
                    EOS_ = true;
                }
                // The stop is still to come: the source waits for it below.
                if (outcome_ && outcome_->failed()) EOS_ = true;
                // Audio goes first so that its lead is in place before the frame that it
                // accompanies.
                if (extractingAudio_) sendAudioSlice();
                if (!sendVideoFrame()) {
                    if (outcome_) outcome_->fail("cannot read frame " + std::to_string(currentVideoFrame_) + " of " +
                                                 sourceFileName_);
                    EOS_ = true;
                    break;
                }
                // The end frame is itself sent, so the stream ends only once the counter has
                // passed it.
                if (++currentVideoFrame_ > *endFrame_) EOS_ = true;
            }
        }
        // The ends are announced even for a movie that could not be opened, so that the owner
        // learns the stream is over and ends the pipe.
        videoOut_.write(PipeMessage::make(kPipeEndVideo), *this);
        if (audioOut_) audioOut_.write(PipeMessage::make(kPipeEndAudio), *this);
        // The final end messages below are held back until the owner asks for the stop.
        waitForStop();
    }
    // Sent on every path, including a stop before the start, so the following stages can finish
    // too.
    if (audioOut_) audioOut_.write(PipeMessage::make(kPipeEnd), *this);
    videoOut_.write(PipeMessage::make(kPipeEnd), *this);
    closeMovie();
}

}  // namespace qb::transcode
