/*
 * Turns a stream of audio and video frames into a movie file. CaptureQTWrite starts two processes
 * joined by channels: QtQueque holds frames back and puts audio ahead of video, and QTWriteProc
 * creates the movie and writes the samples. Init, frame and end messages travel that same path,
 * with the end message last. The movie grows under a temporary name and gets its final one only
 * after a close with no failure and no cancellation. The first failure goes to the shared
 * ConversionOutcome, after which frames are read and dropped. cleanup() waits for both processes
 * before it reads their result.
 */
#include "libs/transcode/CapturePQTWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "libs/runtime/RuntimeLog.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {

// A file-size limit and an exhausted quota count as a full disk too, so they also set the
// disk-full flag in the result.
bool isDiskFull(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

// The four numbers of a "HH:MM:SS:FF" text.
bool parseTimeCode(const std::string& text, std::array<std::int64_t, 4>& f) {
    std::stringstream in(text);
    std::string part;
    int n = 0;
    while (std::getline(in, part, ':')) {
        // Each part must have one to four digits. "01:02:03:04" gives 1, 2, 3, 4, while
        // "01:02:03;04" fails because its third part, "03;04", has five characters. The length
        // limit also keeps stoll from overflowing.
        if (n == 4 || part.empty() || part.size() > 4 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
        f[n++] = std::stoll(part);
    }
    return n == 4;
}

// The first of the dictionaries that has `key`.
const qb::Value* firstWith(std::initializer_list<const qb::Value*> places, const char* key) {
    for (const qb::Value* place : places)
        if (place)
            if (const qb::Value* v = place->find(key)) return v;
    return nullptr;
}

// True when `path` lies on the file system mounted at "/".
bool onStartupVolume(const std::filesystem::path& path) {
    struct stat here{}, root{};
    std::filesystem::path p = path;
    while (!p.empty() && ::stat(p.c_str(), &here) != 0) p = p.parent_path();
    return ::stat("/", &root) == 0 && !p.empty() && here.st_dev == root.st_dev;
}

}  // namespace

// The reserve in bytes that roomToWrite leaves untouched: 5 GB on the startup volume, 1 GB on
// large others, a tenth on smaller ones, so 4 GB keeps 400 MB. The limit makes no jump, since
// 10,000,000,009 / 10 is already 1,000,000,000.
std::int64_t spaceToKeepFree(bool startupVolume, std::uint64_t total) {
    if (startupVolume) return 5'000'000'000;
    return total >= 10'000'000'010ull ? 1'000'000'000 : std::int64_t(total / 10);
}

// Each pair is time scale and frame duration, so code 1 is 24000/1001 = 23.976 frames a second,
// code 8 is 600/40 = 15 and code 13 is 600/3000 = one frame in five seconds. The codes are stored
// values, so the order of the table must not change.
std::optional<std::pair<std::uint32_t, std::uint32_t>> forcedRate(std::int32_t code) {
    static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 17> rates{{
        {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {600, 40}, {600, 50},
        {600, 60}, {600, 600}, {600, 1200}, {600, 3000}, {90000, 1875}, {90000, 750}, {600, 120}, {600, 300},
    }};
    if (code < 1 || code > 17) return std::nullopt;
    return rates[std::size_t(code - 1)];
}

// Tries the wanted name first, then numbered ones: /v/clip.mov, /v/clip_1.mov, /v/clip_2.mov.
// RENAME_NOREPLACE makes test and rename one step, so a file that appears in between is not
// overwritten. On failure the temporary keeps its name and *error holds the errno.
std::optional<std::string> moveToFreeName(const std::string& temporary, const std::string& path, int* error) {
    const std::filesystem::path p(path);
    const std::string folder = p.parent_path().string(), stem = p.stem().string();
    std::string ext = p.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::string candidate = path;
    for (unsigned counter = 1; counter != 0; ++counter) {
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EINVAL || errno == ENOSYS) {
            // No flags on this file system: a name is taken with O_EXCL, then renamed over.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            // If the open fails instead, errno now comes from it, and the EEXIST test below
            // decides on that value: a taken name leads to the next number here as well.
            if (fd >= 0) {
                ::close(fd);
                if (::rename(temporary.c_str(), candidate.c_str()) == 0) return candidate;
                *error = errno;
                ::unlink(candidate.c_str());
                return std::nullopt;
            }
        }
        // Only a taken name moves the search on: any other failure would repeat for every name.
        if (errno != EEXIST) {
            *error = errno;
            return std::nullopt;
        }
        candidate = folder + "/" + stem + "_" + std::to_string(counter) + (ext.empty() ? "" : "." + ext);
    }
    *error = EEXIST;
    return std::nullopt;
}

// ---------------------------------------------------------------- QtQueque

void QtQueque::send(PipePayload payload) { outChan_.write(PipeMessage::make(kPipeFrame, std::move(payload)), *this); }

void QtQueque::video(std::shared_ptr<videoFrame> frame) {
    if (frame->dataSize() == 0) return;
    // A frame with preSync() set is not queued, but it still drives the release steps below.
    if (!frame->preSync()) videoFrames_.push_back(frame);
    for (const auto& a : audioFrames_)
        if (a->sampleRate() != audioSampleRate_ && a->sampleRate() > 0) audioSampleRate_ = a->sampleRate();
    // Half a second of samples, 24,000 at 48 kHz, in the last queued entry makes the audio worth
    // sending.
    const bool ready = !audioFrames_.empty() && audioFrames_.back()->numberOfSamples() >= audioSampleRate_ / 2;
    // The whole number of frames in a second, 24000 / 1001 = 23, so without enough audio the 24th
    // queued frame starts the output. That lets a clip without sound through. A zero duration
    // gives 0 and starts at once.
    const std::size_t second = frame->frameDuration() ? frame->timeScale() / frame->frameDuration() : 0;
    // Once set, the flag stays set: from then on at most one video frame leaves for each one that
    // arrives, which keeps the queue at its starting delay.
    if (audioStarted_ || videoFrames_.size() > second || ready) audioStarted_ = true;
    if (!audioStarted_) return;
    // Audio leaves before the video frame, so QTWriteProc already holds it when its first video
    // frame makes it create the movie and describe the sound.
    if (ready) {
        // The older half (rounded up) goes now; the rest keeps growing.
        std::size_t sent = 0;
        while (!audioFrames_.empty() && sent < audioFrames_.size()) {
            send(PipePayload(audioFrames_.front()));
            audioFrames_.pop_front();
            ++sent;
        }
    }
    if (!videoFrames_.empty()) {
        send(PipePayload(videoFrames_.front()));
        videoFrames_.pop_front();
    }
}

// The queue keeps one entry per track and appends new samples to it. An entry without samples is
// replaced instead, and the replacement goes to the back. erase() invalidates the iterator, so the
// return must follow without another loop step.
void QtQueque::audio(std::shared_ptr<audioFrame> frame) {
    for (auto it = audioFrames_.begin(); it != audioFrames_.end(); ++it) {
        if ((*it)->trackNumber() != frame->trackNumber()) continue;
        if ((*it)->numberOfSamples() > 0) {
            (*it)->appendAudio(*frame, kAllChannels);
        } else {
            audioFrames_.erase(it);
            audioFrames_.push_back(std::move(frame));
        }
        return;
    }
    audioFrames_.push_back(std::move(frame));
}

void QtQueque::Run() {
    for (;;) {
        PipeMessagePtr message = inChan_.read(*this);
        switch (message->messageTag()) {
        case kPipeInit:
            if (const qb::Value* p = message->payload().get<qb::Value>())
                if (auto rate = realEntry(*p, kRDCSpeedChangeRate)) frameRate_ = *rate;
            outChan_.write(message, *this);
            break;
        case kPipeFrame:
            if (auto v = message->payload().share<videoFrame>())
                video(std::move(v));
            else if (auto a = message->payload().share<audioFrame>())
                audio(std::move(a));
            break;
        case kPipeEnd:
            // Whatever is still held back goes out before the end message, because the writer
            // closes the movie as soon as it sees that message.
            while (!audioFrames_.empty()) {
                send(PipePayload(audioFrames_.front()));
                audioFrames_.pop_front();
            }
            while (!videoFrames_.empty()) {
                send(PipePayload(videoFrames_.front()));
                videoFrames_.pop_front();
            }
            outChan_.write(message, *this);
            return;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------- QTWriteProc

QTWriteProc::QTWriteProc(PipeIn in, std::shared_ptr<ConversionOutcome> outcome)
    : inChan_(in), outcome_(std::move(outcome)) {}

// The two file libraries have separate close functions, so use32Bit_ must still have the value it
// had when the movie was created.
QTWriteProc::~QTWriteProc() {
    // Still open here only when the process was stopped before the end of the pipe.
    if (movie_) use32Bit_ ? QTV32FileClose(movie_) : QTVFileClose(movie_);
    movie_ = nullptr;
    discardMovie();
}

void QTWriteProc::discardMovie() { temporary_.discard(); }

bool QTWriteProc::publishMovie() {
    // The movie's bytes reach the disk before its name does.
    int error = 0;
    if (!temporary_.sync(&error)) {
        writeFailed(error, "the movie could not be finished");
        return false;
    }
    const auto name = moveToFreeName(temporary_.path(), filePath_, &error);
    if (!name) {
        writeFailed(error, "cannot name the movie " + filePath_);
        return false;
    }
    // keep() follows only a successful rename; on each earlier return the temporary is still there
    // for discardMovie() to remove. filePath_ then takes the name really used, which may carry a
    // number.
    temporary_.keep();
    filePath_ = *name;
    return true;
}

void QTWriteProc::closeMovie() {
    if (!movie_) return;
    const QTVResult result = use32Bit_ ? QTV32FileClose(movie_) : QTVFileClose(movie_);
    // errno is saved at once, before another call can change it. movie_ is cleared even when the
    // close failed, so the destructor does not close it a second time.
    const int error = errno;
    movie_ = nullptr;
    if (result != kQTVSuccess) writeFailed(error, "the movie could not be finished");
}

void QTWriteProc::init(const qb::Value& p) {
    if (const std::string* path = textEntry(p, kDestinationFolder)) filePath_ = *path;
    auto rate = intEntry(p, kRDCSpeedChangeRate);
    // The rate is overridden only when the switch is on and a code is present; forcedRate checks
    // the code later.
    if (switchOn(p, kRDCSpeedChangeEnable) && rate) {
        rateChange_ = true;
        overrideRate_ = std::int32_t(*rate);
    }
    interleaveAudio_ = boolEntry(p, kProcessAudioRemix, interleaveAudio_);
    if (auto count = intEntry(p, kAudioTrackCount)) {
        // This is the highest track index, not a count. With interleaving, an even count above 2
        // is halved into pairs: 6 gives 6 / 2 - 1 = 2, tracks 0 to 2. A count of 5 gives 4, and 2
        // stays at 1.
        maxAudioTrack_ = std::int32_t(*count - 1);
        if (interleaveAudio_ && *count > 2 && *count % 2 == 0) maxAudioTrack_ = std::int32_t(*count / 2 - 1);
    }
    if (const qb::Value* m = entry(p, kClipMetadata)) clipMetadata_ = *m;
}

// Only the first failure is logged, stored and passed to the outcome, since later ones tend to
// follow from it. A later disk-full error still sets its flag.
void QTWriteProc::writeFailed(int error, const std::string& what) {
    if (isDiskFull(error)) diskFullError_ = true;
    if (!failed_) {
        error_ = what + (error ? std::string(": ") + std::strerror(error) : std::string());
        runtimeLog("QTWrite: " + error_);
        if (outcome_) outcome_->fail(error_);
    }
    failed_ = true;
}

bool QTWriteProc::roomToWrite(std::uint64_t bytes) {
    struct statvfs fs{};
    if (::statvfs(destination_.c_str(), &fs) != 0) return true;  // no answer: the write itself will tell
    // f_bavail counts the blocks open to unprivileged users, so space reserved for root is not
    // counted as free.
    const std::uint64_t available = std::uint64_t{fs.f_bavail} * fs.f_frsize;
    if (available >= bytes + std::uint64_t(reduction_)) return true;
    diskFullError_ = true;
    writeFailed(ENOSPC, "the destination is full");
    return false;
}

bool QTWriteProc::createMovieRef(const videoFrame& frame) {
    int error = 0;
    std::string path = filePath_;
    if (path.size() > 1 && path[0] == '~' && path[1] == '/')
        if (const char* home = std::getenv("HOME")) path = home + path.substr(1);
    if (path.empty()) {
        writeFailed(0, "no destination was given");
        return false;
    }
    filePath_ = path;
    temporary_ = qb::MovieTemporary::create(path, qb::MovieJob::conversion, &error);
    if (!temporary_.valid()) {
        writeFailed(error, "cannot create " + path);
        return false;
    }

    // Audio description from the first kept audio frame.
    double rate = 48000;
    // These values describe the sound when no audio came before the first video frame; the track
    // count is then 0.
    std::uint32_t flags = 4, format = fourCC("lpcm"), channels = 2, bits = 16, tracks = 0;
    if (!audioFrames_.empty()) {
        // Run has already called setNumberOfTracks on the held frames, so numberOfTracks() covers
        // all the tracks seen or announced so far.
        const audioFrame& a = *audioFrames_.front();
        rate = a.sampleRate();
        flags = a.format();
        format = a.formatCode();
        channels = a.numberOfChannels();
        bits = a.bitDepth();
        tracks = a.numberOfTracks();
    }

    // Start time code.
    const qb::Value& meta = frame.metadata();
    const qb::Value* frameClip = meta.find(kClipMetadata);
    std::optional<QBQT_TimeCodeID> timeCode;
    // tc.reelName points into this string, so it has to live outside the block below, until the
    // create call has returned.
    std::string reel;
    if (const qb::Value* timc = firstWith({&clipMetadata_, frameClip, &meta}, "TIMC"); timc && timc->text()) {
        QBQT_TimeCodeID tc{0, 0, 0, 1, 0, nullptr};
        std::array<std::int64_t, 4> f{};
        if (parseTimeCode(*timc->text(), f)) {
            std::int64_t base = 24;
            if (const qb::Value* b = firstWith({&meta, frameClip, &clipMetadata_}, "TIMB"))
                base = std::max<std::int64_t>(1, b->toInt64().value_or(24));
            // Start time and frame number are added as frames and split again. "01:00:00:10" at
            // base 24 with frame number 5 gives 10 + 5 + 3600 * 24 = 86415, which becomes
            // 01:00:00:15. Carries into seconds and minutes follow by themselves, and hours wrap
            // at 24.
            std::int64_t frames = f[3] + frame.getFrameNumber() + (f[0] * 3600 + f[1] * 60 + f[2]) * base;
            tc.frames = std::uint8_t(frames % base);
            tc.seconds = std::uint8_t(frames / base % 60);
            tc.minutes = std::uint8_t(frames / base / 60 % 60);
            tc.hours = std::uint8_t(frames / base / 3600 % 24);
        }
        if (const qb::Value* r = firstWith({frameClip, &meta}, "REEL"); r && r->text()) reel = *r->text();
        if (frameClip && switchOn(*frameClip, "TIMD")) tc.flags = 1;
        tc.reelName = reel.empty() ? nullptr : reel.c_str();
        timeCode = tc;
    }

    std::uint32_t scale = frame.timeScale(), duration = frame.frameDuration();
    if (rateChange_) {
        // An unknown code leaves the rate of the frames in place.
        if (auto forced = forcedRate(overrideRate_)) std::tie(scale, duration) = *forced;
    } else if (scale == 48000 && duration == 2002) {
        scale = 24000;
        duration = 1001;
    }
    if (scale == 0 || duration == 0) {
        writeFailed(0, "the frames carry no frame rate");
        discardMovie();
        return false;
    }

    const FourCC pixels = frame.getFrameFormat();
    QBQT_EncoderFormat encoder = kQBQTFormatQBHD;
    QBQT_FCP_Optimize optimize = 1;
    // The spacing pair is the pixel shape, so the track gets its display width: 1440 stored pixels
    // at 4 to 3 become 1920. Zero spacings count as 1, which avoids a division by zero, and the
    // product is formed in 64 bits.
    long trackWidth = long(std::uint64_t{frame.width()} * std::max(1u, frame.hSpacing()) / std::max(1u, frame.vSpacing()));
    if (pixels == kQBHD) {
        optimize = frame.hasAlpha() ? 2 : 1;
    } else if (pixels == fourCC("apch")) {
        encoder = kQBQTFormatProRes422HQ;
    } else if (pixels == fourCC("apcn")) {
        encoder = kQBQTFormatProRes422;
    } else if (pixels == fourCC("hdv3")) {
        encoder = kQBQTFormatDVCPROHD;
    } else if (pixels == kV210) {
        encoder = kQBQTFormatV210;
        trackWidth = frame.width();
    } else if (pixels == fourCC("avc1")) {
        encoder = kQBQTFormatH264;
        trackWidth = frame.width();
        // Set before `create` is chosen below; the sample writers and both close calls follow the
        // same flag for the rest of the movie.
        use32Bit_ = true;
    } else {
        writeFailed(0, "frames of " + fourCCText(pixels) + " cannot be written to a movie");
        discardMovie();
        return false;
    }
    auto create = use32Bit_ ? &QTV32FileCreate : &QTVFileCreate;
    const QTVResult result = create(&movie_, temporary_.path().c_str(), frame.width(), frame.height(), scale, duration, encoder,
                                    optimize, trackWidth, frame.hSpacing(), frame.vSpacing(), rate, flags, format,
                                    channels, bits, timeCode ? &*timeCode : nullptr, tracks);
    if (result != kQTVSuccess) {
        // errno is taken before discardMovie(), whose own system calls could replace it.
        const int e = errno;
        movie_ = nullptr;
        discardMovie();
        writeFailed(e, "cannot create the movie " + filePath_);
        return false;
    }
    return true;
}

bool QTWriteProc::writeVideo(const videoFrame& frame) {
    if (!roomToWrite(frame.dataSize())) return false;
    QTVResult result;
    // Cleared first, so a failure that sets no errno is not reported with the reason of some
    // earlier call.
    errno = 0;
    if (use32Bit_) {
        // The first description seen is remembered and serves later frames that bring none; a
        // frame with its own uses that one.
        if (!frame.imageDescription().empty() && suppliedImageDesc_.empty()) suppliedImageDesc_ = frame.imageDescription();
        const auto& description = frame.imageDescription().empty() ? suppliedImageDesc_ : frame.imageDescription();
        if (description.empty()) return true;  // undecodable without one: skipped
        result = QTV32WriteH264Sample(movie_, frame.getImage(), std::uint32_t(frame.dataSize()), description.data(),
                                      frame.mediaFlags(), frame.mediaOffset());
    } else {
        result = QTVWriteVideoSample(movie_, frame.getImage(), std::uint32_t(frame.dataSize()));
    }
    if (result != kQTVSuccess) {
        writeFailed(errno, "a video sample could not be written");
        return false;
    }
    temporary_.startWriteback();
    return true;
}

void QTWriteProc::writeAudio(const audioFrame& frame) {
    // The number of tracks was fixed when the movie was created, so audio for a higher track index
    // is dropped.
    if (failed_ || frame.numberOfSamples() == 0 || std::int64_t(frame.trackNumber()) > maxAudioTrack_) return;
    const std::vector<std::uint8_t>* samples = frame.getAudioData();
    if (!samples) return;
    const std::uint64_t bytes =
        std::uint64_t{frame.sampleSize()} * frame.numberOfChannels() * frame.numberOfSamples();
    // A frame that announces more samples than its data holds is skipped, as writing it would read
    // past the vector. For example, 1024 samples of 2 channels at 2 bytes need 4096 bytes.
    if (bytes > samples->size() || !roomToWrite(bytes)) return;
    errno = 0;
    const QTVResult result =
        use32Bit_ ? QTV32WriteAudioSample(movie_, samples->data(), std::uint32_t(bytes), frame.numberOfSamples(),
                                          frame.trackNumber())
                  : QTVWriteAudioSample(movie_, samples->data(), std::uint32_t(bytes), frame.numberOfSamples(),
                                        frame.trackNumber());
    if (result != kQTVSuccess) writeFailed(errno, "an audio sample could not be written");
}

void QTWriteProc::Run() {
    for (;;) {
        PipeMessagePtr message = inChan_.read(*this);
        switch (message->messageTag()) {
        case kPipeInit:
            if (const qb::Value* p = message->payload().get<qb::Value>())
                init(*p);
            else
                runtimeLog("QTWrite init no param");
            break;
        case kPipeFrame: {
            // After a failure or cancellation, frames are still taken from the channel and
            // dropped, so the loop reaches the end message and can tidy up there.
            if (failed_ || (outcome_ && (outcome_->failed() || outcome_->cancelled()))) break;
            if (auto a = message->payload().share<audioFrame>()) {
                if (movie_) {
                    writeAudio(*a);
                } else {
                    // Audio that comes before the movie exists is held, and it raises the highest
                    // index: a frame announcing 4 tracks gives 3, which becomes a count again as 3
                    // + 1 below.
                    maxAudioTrack_ = std::max({maxAudioTrack_, std::int32_t(a->trackNumber()),
                                               std::int32_t(a->numberOfTracks()) - 1});
                    audioFrames_.push_back(std::move(a));
                }
                break;
            }
            auto v = message->payload().share<videoFrame>();
            if (!v) break;
            if (!movie_) {
                for (auto& a : audioFrames_) a->setNumberOfTracks(std::uint32_t(maxAudioTrack_ + 1));
                destination_ = std::filesystem::path(filePath_).parent_path();
                if (destination_.empty()) destination_ = ".";
                struct statvfs fs{};
                reduction_ = ::statvfs(destination_.c_str(), &fs) == 0
                                 ? spaceToKeepFree(onStartupVolume(destination_), std::uint64_t{fs.f_blocks} * fs.f_frsize)
                                 : 0;
                // createMovieRef has already called writeFailed when it answers false, so failed_
                // keeps the next video frame from trying again.
                if (!createMovieRef(*v)) break;
            }
            // The held audio goes in ahead of the first video sample, and only now, since movie_
            // did not exist before.
            for (auto& a : audioFrames_) writeAudio(*a);
            audioFrames_.clear();
            writeVideo(*v);
            break;
        }
        case kPipeEnd: {
            runtimeLog("Close movie");
            const bool stopped = outcome_ && outcome_->cancelled();
            // A failure from elsewhere in the conversion is taken over directly, not through
            // writeFailed, because the outcome already knows it.
            if (outcome_ && outcome_->failed() && !failed_) failed_ = true, error_ = outcome_->error();
            // Noted before closeMovie() clears movie_. The close can itself set failed_, so the
            // decision to publish has to come after it.
            const bool made = movie_ != nullptr;
            closeMovie();
            if (made && !failed_ && !stopped && publishMovie()) {
                filePathCreated_ = filePath_;
            } else if (made) {
                // Not every frame went in: no movie is left to look whole.
                discardMovie();
            } else if (!failed_ && !stopped) {
                writeFailed(0, "no video reached the writer");
            }
            destination_.clear();
            return;
        }
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------- CaptureQTWrite

CaptureQTWrite::CaptureQTWrite(PipeIn in, PipeOut out, std::shared_ptr<ConversionOutcome> outcome)
    : PipeWorker(in, out), outcome_(std::move(outcome)) {}

CaptureQTWrite::~CaptureQTWrite() {
    // A worker torn down before its end message stops its processes and waits for them.
    if (barrier_) {
        barrier_->stop();
        barrier_->BarrierSync(nullptr);
    }
}

void CaptureQTWrite::initParameters(const PipePayload& parameters) {
    // The processes are built on the first call only; a repeated init just sends new parameters
    // down the channel. barrier_ also serves as the sign that they are running, which
    // processCreateFrame and cleanup test.
    if (!barrier_) {
        barrier_ = std::make_unique<Barrier>(1);
        frameBuffer_ = std::make_unique<QtQueque>(toBuffer_.reader(), toWriter_.writer());
        writeProc_ = std::make_unique<QTWriteProc>(toWriter_.reader(), outcome_);
        frameBuffer_->SpawnProcess(*barrier_);
        writeProc_->SpawnProcess(*barrier_);
    }
    const qb::Value* p = parameters.get<qb::Value>();
    // An init message is sent even without parameters, with an empty value in their place.
    toBuffer_.writer().write(PipeMessage::make(kPipeInit, PipePayload::make(p ? *p : qb::Value())), *this);
}

// The same payload goes to the movie and back to the caller, so the next stage sees the frame as
// it came.
PipePayload CaptureQTWrite::processCreateFrame(PipePayload frame) {
    if (barrier_) toBuffer_.writer().write(PipeMessage::make(kPipeFrame, frame), *this);
    return frame;
}

PipePayload CaptureQTWrite::cleanup() {
    if (!barrier_) return PipePayload::make(makeConversionResult("", false));
    // The end message passes through QtQueque, which empties its queues first, and then ends
    // QTWriteProc. The sync waits for both, so the path and the disk-full flag are final when they
    // are read below.
    toBuffer_.writer().write(PipeMessage::make(kPipeEnd), *this);
    barrier_->BarrierSync(nullptr);
    // With the barrier gone, the destructor has nothing left to stop, and a second cleanup returns
    // the empty result.
    barrier_.reset();
    qb::Value result = makeConversionResult(writeProc_->filePathCreated(), writeProc_->diskFullError());
    frameBuffer_.reset();
    writeProc_.reset();
    return PipePayload::make(std::move(result));
}

// The unnamed int is ignored and 1 is passed on in its place. The factory captures the outcome by
// value, so a worker created later still shares ownership of it.
CapturePQTWrite::CapturePQTWrite(const qb::Value& parameters, PipeIn inp, PipeOut outp, int,
                                 std::shared_ptr<ConversionOutcome> outcome)
    : PipeElement(PipePayload::make(parameters), inp, outp, 1,
                  [outcome](PipeIn in, PipeOut out) { return std::make_unique<CaptureQTWrite>(in, out, outcome); },
                  "CaptureQTWrite") {}

}  // namespace qb::transcode
