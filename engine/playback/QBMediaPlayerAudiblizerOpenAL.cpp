/*
 * Streams PCM chunks and silence through one OpenAL source and tells when a group of queued chunks
 * has been heard. Audio is cut into buffers and queued; Reclaim, run before each piece is queued
 * and on wait polls, takes played buffers off the source and sorts them into pools for reuse.
 * Buffers queued while a time delta is open belong to it, and closing it also notes the running
 * frame position where it ends. The waits compare that end with the position heard or, when no
 * position can be read, look at the buffers played. A delta must be started before its chunks are
 * queued and ended before it is waited on. The lock guards the source, pools and deltas; only the
 * flag that cuts waits short is used without it.
 */
#include "engine/playback/QBMediaPlayerAudiblizerOpenAL.h"

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

using namespace QBMediaPlayerStatus;

namespace {

// Makes the output's context this thread's for one operation, so that several outputs (or
// another library's context) on other threads never receive our calls, and gives the thread
// back its own after: a thread must not end with our context current (OpenAL warns of a leak).
class ThreadContext {
public:
    explicit ThreadContext(ALCcontext* context) : previous_(alcGetThreadContext()) { alcSetThreadContext(context); }
    ~ThreadContext() { alcSetThreadContext(previous_); }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

private:
    // Null when the thread had no context of its own; setting null back returns the thread to the
    // process-wide one.
    ALCcontext* previous_;
};

// All bits set, so it cannot collide with identifiers, which count up from 0.
constexpr std::uint64_t kNoDelta = ~std::uint64_t(0);
// Internal answer of CompleteIfPlayed for audio still to be heard. The waits turn it into another
// poll or into Success and do not pass it on.
constexpr unsigned kNotYet = QueueEmpty;
constexpr unsigned kSilenceRate = 48000;
// Two channels of 16 bits, matching the stereo format given to the silence.
constexpr unsigned kSilenceBytesPerFrame = 4;
// Every wait gives up after this much real time: a stalled device must not hang playback.
constexpr std::chrono::milliseconds kWaitGuard{10000};
// How often a wait looks at the source again; the device reports played buffers per mixing
// period (several milliseconds), so polling faster only burns a core.
constexpr std::chrono::microseconds kPollPeriod{500};

// alGetError also clears the error it reports, so a second call does not see the same failure
// again. Operations clear leftovers first, so that a failure found here is their own.
bool alFailed() { return alGetError() != AL_NO_ERROR; }

}  // namespace

QBMediaPlayerAudiblizerOpenAL* QBMediaPlayerAudiblizerOpenAL::Create(unsigned fixedBuffers)
{
    // Tested before the device is opened, so there is nothing to close on this path.
    if (fixedBuffers == 0) return nullptr;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    return CreateOnDevice(device, nullptr, fixedBuffers);
}

// Takes over the device whatever the outcome: it is closed here when the allocation fails, and by
// the output's destructor otherwise. The caller must not close it after a null answer.
QBMediaPlayerAudiblizerOpenAL* QBMediaPlayerAudiblizerOpenAL::CreateOnDevice(ALCdevice* device,
                                                                             const ALCint* attributes,
                                                                             unsigned fixedBuffers)
{
    if (!device) return nullptr;
    auto* output = new (std::nothrow) QBMediaPlayerAudiblizerOpenAL;
    if (!output) {
        alcCloseDevice(device);
        return nullptr;
    }
    // From here the output owns the device, and its destructor closes it.
    if (output->Init(device, attributes, fixedBuffers) != Success) {
        delete output;
        return nullptr;
    }
    return output;
}

unsigned QBMediaPlayerAudiblizerOpenAL::Init(ALCdevice* device, const ALCint* attributes, unsigned fixedBuffers)
{
    // Stored before the first check, so the destructor closes the device even when Init refuses
    // its arguments.
    device_ = device;
    if (fixedBuffers == 0) return BadArgument;
    context_ = alcCreateContext(device_, attributes);
    if (!context_ || alcGetError(device_) != ALC_NO_ERROR) return Failed;
    ALCint refresh = 0;
    alcGetIntegerv(device_, ALC_REFRESH, 1, &refresh);
    // A refresh of 50 per second gives a period of 0.02 s. HeardFrames uses it to judge whether
    // the device moves in real time; a device that reports nothing leaves the initial value.
    if (alcGetError(device_) == ALC_NO_ERROR && refresh > 0) mixingPeriodSeconds_ = 1.0 / refresh;
    std::lock_guard<std::mutex> hold(lock_);
    const ThreadContext current(context_);
    alGetError();
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
    if (alFailed()) return Failed;
    fixedCount_ = fixedBuffers;
    fixedBuffers_.assign(fixedBuffers, 0);
    alGenBuffers(ALsizei(fixedBuffers), fixedBuffers_.data());
    if (alFailed()) {
        // Emptied so that the destructor does not delete names that were not generated.
        fixedBuffers_.clear();
        return Failed;
    }
    freeFixed_.insert(fixedBuffers_.begin(), fixedBuffers_.end());
    try {
        // One second of silence, 192000 bytes. QueuePieces queues at most one second a buffer, so
        // this one block serves silence of any length.
        silence_.assign(std::size_t(kSilenceRate) * kSilenceBytesPerFrame, 0);
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    silenceFormat_ = AL_FORMAT_STEREO16;
    if (alIsExtensionPresent("AL_SOFT_source_latency")) {
        // Offset and latency read together, so the play position is that of the sound heard
        // rather than of the last buffer the mixer finished.
        reader_ = [](ALuint source, double* frames, double* latencySeconds) {
            ALint64SOFT v[2] = {0, 0};
            alGetSourcei64vSOFT(source, AL_SAMPLE_OFFSET_LATENCY_SOFT, v);
            if (alGetError() != AL_NO_ERROR) return false;
            *frames = double(v[0]) / 4294967296.0;  // 32.32 fixed point
            *latencySeconds = double(v[1]) / 1e9;
            return true;
        };
    }
    valid_ = true;
    // The variant without locking, because the lock is already held here and is not recursive.
    return CreateSourceLocked();
}

QBMediaPlayerAudiblizerOpenAL::~QBMediaPlayerAudiblizerOpenAL()
{
    if (context_) {
        std::lock_guard<std::mutex> hold(lock_);
        // Set directly rather than through ThreadContext, because this context is about to be
        // destroyed and must not be current on the thread afterwards.
        alcSetThreadContext(context_);
        // OpenAL refuses to delete a buffer that is still attached to a source, so the source is
        // stopped, emptied and deleted before the buffers. The context follows, and the device
        // comes last.
        if (sourceExists_) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
        }
        DeleteExtraBuffers();
        if (!fixedBuffers_.empty()) alDeleteBuffers(ALsizei(fixedBuffers_.size()), fixedBuffers_.data());
        alGetError();
        alcSetThreadContext(nullptr);
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}


// Needs the lock held, the context current and the source already gone. A buffer sits in just one
// of the three collections at a time, so no name is deleted twice; the delta records only refer to
// those names and are dropped with them.
void QBMediaPlayerAudiblizerOpenAL::DeleteExtraBuffers()
{
    std::vector<ALuint> extra(extraInPlay_.begin(), extraInPlay_.end());
    extra.insert(extra.end(), extraPlayed_.begin(), extraPlayed_.end());
    extra.insert(extra.end(), spareExtra_.begin(), spareExtra_.end());
    if (!extra.empty()) alDeleteBuffers(ALsizei(extra.size()), extra.data());
    extraInPlay_.clear();
    extraPlayed_.clear();
    spareExtra_.clear();
    openDeltaBuffers_.clear();
    closedDeltas_.clear();
    ForgetPositions();
}

// Positions count from the start of a source's stream. The totals, the delta ends and the
// interpolation state must therefore be reset together, or new deltas would be compared with
// positions of the old stream.
void QBMediaPlayerAudiblizerOpenAL::ForgetPositions()
{
    queuedFrames_ = unqueuedFrames_ = 0;
    lastRate_ = 0;
    bufferFrames_.clear();
    deltaEnds_.clear();
    releaseWhenPlayed_.clear();
    havePosition_ = false;
    lastPosition_ = lastStep_ = 0;
}

// An empty reader is allowed: HeardFrames then answers false and deltas complete by their played
// buffers alone.
void QBMediaPlayerAudiblizerOpenAL::SetPositionReader(PositionReader reader)
{
    std::lock_guard<std::mutex> hold(lock_);
    reader_ = std::move(reader);
}

// An empty clock makes HeardFrames fall back to the steady clock.
void QBMediaPlayerAudiblizerOpenAL::SetInterpolationClock(MonotonicClock clock)
{
    std::lock_guard<std::mutex> hold(lock_);
    clock_ = std::move(clock);
}

// Works out how many frames of the stream have reached the listener: the source position, plus an
// estimate of the movement since it last changed, minus the output latency. At 48000 Hz a position
// of 49000 with 10 ms latency and no estimate gives 48520. Needs the lock held and the context
// current.
bool QBMediaPlayerAudiblizerOpenAL::HeardFrames(unsigned rate, double* heard)
{
    if (!reader_ || rate == 0) return false;
    double frames = 0, latency = 0;
    // Written as negated comparisons so that a NaN from the reader is refused as well as a
    // negative value.
    if (!reader_(source_, &frames, &latency) || !(frames >= 0) || !(latency >= 0)) return false;
    // The source's offset counts from the oldest buffer still queued and drops when Reclaim takes
    // buffers off. Adding the frames already taken off keeps the position continuous: 48000
    // unqueued and an offset of 1000 make 49000.
    const double position = double(unqueuedFrames_) + frames;
    const std::chrono::nanoseconds now =
        clock_ ? clock_() : std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    if (!havePosition_ || position != lastPosition_) {
        // The first reading, or a position that went back, leaves a step of 0, which switches the
        // estimate off until the next forward move.
        lastStep_ = havePosition_ && position > lastPosition_ ? position - lastPosition_ : 0;
        havePosition_ = true;
        lastPosition_ = position;
        movedAt_ = now;
    }
    // Never further than the last move: a device that stalls does not run the play head away.
    // Moves of more than a few mixing periods come from a device that does not play in real time
    // (a loopback rendered on demand): nothing is made up between those.
    double ahead = 0;
    // With a 0.02 s period at 48000 Hz, steps up to 3840 frames count as real time. After a step
    // of 960 frames, 5 ms without movement adds 240 frames, while 30 ms would add 1440 and is held
    // at 960.
    if (lastStep_ > 0 && lastStep_ <= 4 * mixingPeriodSeconds_ * rate && now > movedAt_ && SourcePlaying())
        ahead = std::min(std::chrono::duration<double>(now - movedAt_).count() * rate, lastStep_);
    *heard = position + ahead - latency * rate;
    return true;
}

unsigned QBMediaPlayerAudiblizerOpenAL::CreateSource()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> hold(lock_);
    const ThreadContext current(context_);
    return CreateSourceLocked();
}

// Needs the lock held and the context current. An existing source is kept, so calling it again
// changes nothing.
unsigned QBMediaPlayerAudiblizerOpenAL::CreateSourceLocked()
{
    if (sourceExists_) return Success;
    alGetError();
    alGenSources(1, &source_);
    if (alFailed()) return Failed;
    alSourcef(source_, AL_PITCH, 1.0f);
    // A new source starts at full gain, so the remembered volume is applied again each time the
    // source is replaced.
    alSourcef(source_, AL_GAIN, float(volume_));
    alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source_, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcei(source_, AL_LOOPING, AL_FALSE);
    // A movie's stereo goes to the speakers as it is, not re-panned as a point in space.
    if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    if (alFailed()) {
        alDeleteSources(1, &source_);
        alGetError();
        return Failed;
    }
    sourceExists_ = true;
    return Success;
}

// Removes the source with everything queued on it and renews the buffers, leaving the output
// without a source until CreateSource runs. Queueing in between answers NotValid.
unsigned QBMediaPlayerAudiblizerOpenAL::DestroySource()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> hold(lock_);
    const ThreadContext current(context_);
    alGetError();
    // A failure while deleting the source is only remembered, so that the buffers and positions
    // are still renewed before it is reported.
    unsigned status = Success;
    if (sourceExists_) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
        sourceExists_ = false;
        if (alFailed()) status = Failed;
    }
    // Fresh fixed buffers: a buffer still attached to a failed source must not be reused.
    alDeleteBuffers(ALsizei(fixedBuffers_.size()), fixedBuffers_.data());
    alGetError();
    freeFixed_.clear();
    alGenBuffers(ALsizei(fixedBuffers_.size()), fixedBuffers_.data());
    if (alFailed()) {
        // Zero names are ignored by alDeleteBuffers, so the destructor can still pass over this
        // list. With the output marked invalid, later queueing and waits answer NotValid.
        fixedBuffers_.assign(fixedBuffers_.size(), 0);
        valid_ = false;
        return OutOfMemory;
    }
    freeFixed_.insert(fixedBuffers_.begin(), fixedBuffers_.end());
    DeleteExtraBuffers();
    alGetError();
    return status;
}

unsigned QBMediaPlayerAudiblizerOpenAL::SetNormalizedVolume(double volume)
{
    if (!valid_) return NotValid;
    // Written as a negated range so that NaN is refused too.
    if (!(volume >= 0.0 && volume <= 1.0)) return BadArgument;
    std::lock_guard<std::mutex> hold(lock_);
    // Kept even without a source; CreateSourceLocked applies it to the next one.
    volume_ = volume;
    if (!sourceExists_) return Success;
    const ThreadContext current(context_);
    alGetError();
    alSourcef(source_, AL_GAIN, float(volume));
    return alFailed() ? Failed : Success;
}

unsigned QBMediaPlayerAudiblizerOpenAL::GetNormalizedVolume(double* volume)
{
    if (!valid_) return NotValid;
    if (!volume) return BadArgument;
    std::lock_guard<std::mutex> hold(lock_);
    *volume = volume_;
    return Success;
}

// DestroySource and CreateSource each take the lock themselves, so it is taken here only after
// both have returned. The volume survives; queued audio, open and closed deltas and the identifier
// count do not.
unsigned QBMediaPlayerAudiblizerOpenAL::ClearStream()
{
    if (!valid_) return NotValid;
    if (unsigned s = DestroySource(); s != Success) return s;
    if (unsigned s = CreateSource(); s != Success) return s;
    std::lock_guard<std::mutex> hold(lock_);
    openDelta_ = kNoDelta;
    deltaCounter_ = 0;
    return Success;
}

// Takes every buffer the source has finished off its queue and passes it on by kind. Needs the
// lock held, the context current and an existing source.
unsigned QBMediaPlayerAudiblizerOpenAL::Reclaim()
{
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    if (alFailed()) return Failed;
    if (processed <= 0) return Success;
    std::vector<ALuint> done;
    try {
        done.resize(std::size_t(processed));
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    alSourceUnqueueBuffers(source_, processed, done.data());
    if (alFailed()) return Failed;
    for (ALuint b : done) {
        // Moves the buffer's length from the source's own offset into the running total, which
        // HeardFrames relies on for a continuous position.
        if (auto it = bufferFrames_.find(b); it != bufferFrames_.end()) {
            unqueuedFrames_ += it->second;
            bufferFrames_.erase(it);
        }
        // A buffer of a delta waits among the played ones until CompleteIfPlayed has seen it. If
        // its delta was already counted as heard by position, nobody will ask for it again and it
        // is spare at once.
        if (extraInPlay_.erase(b)) {
            if (releaseWhenPlayed_.erase(b))
                spareExtra_.push_back(b);
            else
                extraPlayed_.insert(b);
        } else {
            freeFixed_.insert(b);
        }
    }
    return Success;
}

// Outside a delta buffers come from the fixed pool, and an empty pool answers Failed, which bounds
// how much can be queued. Inside a delta spare buffers are reused first and new ones generated as
// needed, so that pool grows with the audio queued ahead.
unsigned QBMediaPlayerAudiblizerOpenAL::TakeBuffer(ALuint* buffer, bool* extra)
{
    if (openDelta_ == kNoDelta) {
        if (freeFixed_.empty()) return Failed;
        *buffer = *freeFixed_.begin();
        freeFixed_.erase(freeFixed_.begin());
        *extra = false;
        return Success;
    }
    if (!spareExtra_.empty()) {
        *buffer = spareExtra_.front();
        spareExtra_.pop_front();
    } else {
        alGenBuffers(1, buffer);
        if (alFailed()) return Failed;
    }
    // Tied to the open delta, so TimeDeltaEnd can record which buffers its completion depends on.
    openDeltaBuffers_.insert(*buffer);
    extraInPlay_.insert(*buffer);
    *extra = true;
    return Success;
}

// Cuts the audio into pieces of at most one second: 100000 frames at 48000 Hz become 48000, 48000
// and 4000. The sample rate must not be 0, since a piece would then be empty and the offset would
// stand still.
unsigned QBMediaPlayerAudiblizerOpenAL::QueuePieces(const unsigned char* data, unsigned long long frames,
                                                    unsigned bytesPerFrame, unsigned sampleRate, ALenum format,
                                                    bool repeatData)
{
    // At most one second a buffer, and never beyond the data given.
    unsigned long long offset = 0;
    while (offset < frames) {
        const unsigned long long piece = std::min<unsigned long long>(sampleRate, frames - offset);
        // Run before each piece so that fixed buffers played in the meantime can be taken again.
        if (unsigned s = Reclaim(); s != Success) return s;
        ALuint buffer = 0;
        bool extra = false;
        if (unsigned s = TakeBuffer(&buffer, &extra); s != Success) return s;
        // Repeated data starts from its beginning for each piece, so it must hold a full second at
        // this rate, as the silence block does.
        const unsigned char* from = repeatData ? data : data + offset * bytesPerFrame;
        alBufferData(buffer, format, from, ALsizei(piece * bytesPerFrame), ALsizei(sampleRate));
        if (!alFailed()) alSourceQueueBuffers(source_, 1, &buffer);
        const bool failed = alFailed();
        if (!failed) {
            bufferFrames_[buffer] = piece;
            queuedFrames_ += piece;
            lastRate_ = sampleRate;
        }
        if (failed) {
            // Not queued: the buffer goes back where it came from, so no wait counts on it.
            if (extra) {
                extraInPlay_.erase(buffer);
                openDeltaBuffers_.erase(buffer);
                spareExtra_.push_back(buffer);
            } else {
                freeFixed_.insert(buffer);
            }
            return Failed;
        }
        offset += piece;
    }
    return Success;
}

// A source stops by itself when its queue runs dry, so each queueing ends here to set it going
// again. The state is tested because playing a source that already plays would restart it from its
// first queued buffer.
unsigned QBMediaPlayerAudiblizerOpenAL::StartIfStopped()
{
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (alFailed()) return Failed;
    if (state != AL_PLAYING) {
        alSourcePlay(source_);
        if (alFailed()) return Failed;
    }
    return Success;
}

unsigned QBMediaPlayerAudiblizerOpenAL::QueueAudioChunk(QBMediaPlayerAudioChunk* chunk)
{
    if (!valid_) return NotValid;
    if (!chunk) return BadArgument;
    long long bytes = 0;
    unsigned frames = 0, channels = 0, rate = 0, bytesPerFrame = 0;
    QBMediaPlayerEnums::BitDepth depth = QBMediaPlayerEnums::BitDepthNone;
    QBMediaPlayerEnums::Endian endian = QBMediaPlayerEnums::EndianNone;
    if (chunk->GetActualSizeOfContainedAudio(&bytes) != Success || chunk->GetNumFrames(&frames) != Success ||
        chunk->GetNumChannels(&channels) != Success || chunk->GetSampleRate(&rate) != Success ||
        chunk->GetBitDepth(&depth) != Success || chunk->GetEndian(&endian) != Success ||
        chunk->GetBytesPerFrame(&bytesPerFrame) != Success)
        return BadArgument;
    // A rate of 0 would make every piece empty and the queueing loop endless.
    if (bytes <= 0 || frames == 0 || rate == 0 || endian != QBMediaPlayerEnums::EndianLittle) return BadArgument;
    ALenum format = 0;
    if (channels == 1 && depth == QBMediaPlayerEnums::BitDepth8) format = AL_FORMAT_MONO8;
    else if (channels == 1 && depth == QBMediaPlayerEnums::BitDepth16) format = AL_FORMAT_MONO16;
    else if (channels == 2 && depth == QBMediaPlayerEnums::BitDepth8) format = AL_FORMAT_STEREO8;
    else if (channels == 2 && depth == QBMediaPlayerEnums::BitDepth16) format = AL_FORMAT_STEREO16;
    else return BadArgument;
    // The frame size must agree with the format, for example 4 bytes for stereo of 16 bits, and
    // the chunk must hold all its frames, because QueuePieces reads frames times frame size
    // without further checks. The product is taken in 64 bits so that it cannot wrap.
    if (bytesPerFrame != channels * (depth / 8u) || (unsigned long long)bytes < (unsigned long long)frames * bytesPerFrame ||
        !chunk->Buffer())
        return BadArgument;
    std::lock_guard<std::mutex> hold(lock_);
    if (!sourceExists_) return NotValid;
    const ThreadContext current(context_);
    alGetError();
    if (unsigned s = QueuePieces(static_cast<const unsigned char*>(chunk->Buffer()), frames, bytesPerFrame, rate,
                                 format, false);
        s != Success)
        return s;
    return StartIfStopped();
}

unsigned QBMediaPlayerAudiblizerOpenAL::PlaySilence(unsigned sampleRate, unsigned samples)
{
    if (!valid_) return NotValid;
    if (sampleRate == 0) return BadArgument;
    // Through whole milliseconds, as the playlist converts its audio lengths.
    const unsigned long long ms = (unsigned long long)samples * 1000ull / sampleRate;
    // Both divisions round down: 1000 samples at 44100 Hz are 22 ms, which become 1056 frames at
    // 48000 Hz.
    const unsigned long long frames = ms * kSilenceRate / 1000ull;
    std::lock_guard<std::mutex> hold(lock_);
    if (!sourceExists_) return NotValid;
    // Less than a millisecond queues nothing and still succeeds. A delta holding only such silence
    // has no buffers and counts as heard at once.
    if (frames == 0) return Success;
    const ThreadContext current(context_);
    alGetError();
    if (unsigned s = QueuePieces(silence_.data(), frames, kSilenceBytesPerFrame, kSilenceRate, silenceFormat_, true);
        s != Success)
        return s;
    return StartIfStopped();
}

// Only one delta can be open at a time. Identifiers rise in queueing order, which lets the set
// wait begin with the lowest.
unsigned QBMediaPlayerAudiblizerOpenAL::TimeDeltaStart(std::uint64_t* id)
{
    if (!valid_) return NotValid;
    if (!id) return BadArgument;
    std::lock_guard<std::mutex> hold(lock_);
    if (openDelta_ != kNoDelta) return Refused;
    *id = deltaCounter_++;
    openDelta_ = *id;
    openDeltaBuffers_.clear();
    return Success;
}

// Closes the delta by recording its buffers and the stream position where it ends. If deltas of
// 1600 frames each are queued from the start, the first ends at 1600 and the second at 3200.
unsigned QBMediaPlayerAudiblizerOpenAL::TimeDeltaEnd(std::uint64_t id)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> hold(lock_);
    if (openDelta_ == kNoDelta || id != openDelta_) return Refused;
    try {
        closedDeltas_[id] = openDeltaBuffers_;
        deltaEnds_[id] = {queuedFrames_, lastRate_};
    } catch (const std::bad_alloc&) {
        // Takes back the first record if the second could not be stored. The delta stays open, so
        // ending it can be tried again.
        closedDeltas_.erase(id);
        return OutOfMemory;
    }
    openDeltaBuffers_.clear();
    openDelta_ = kNoDelta;
    return Success;
}

// Answers Success once the delta has been heard and forgets it then, so asking again also
// succeeds. The heard position decides when it can be read; otherwise all of the delta's buffers
// must have been played. Needs the lock held and the context current.
unsigned QBMediaPlayerAudiblizerOpenAL::CompleteIfPlayed(std::uint64_t id)
{
    auto it = closedDeltas_.find(id);
    // A delta that is unknown (the stream was cleared) or queued nothing has nothing left to
    // play: it counts as heard, or the video it paces would run unpaced behind it.
    if (it == closedDeltas_.end() || it->second.empty()) {
        if (it != closedDeltas_.end()) closedDeltas_.erase(it);
        deltaEnds_.erase(id);
        return Success;
    }
    if (!sourceExists_) return Failed;
    if (unsigned s = Reclaim(); s != Success) return s;
    bool played = true;
    // True only when Reclaim has taken every buffer of the delta off the source.
    for (ALuint b : it->second) played = played && extraPlayed_.count(b);
    const auto end = deltaEnds_.find(id);
    double heard = 0;
    if (end != deltaEnds_.end() && HeardFrames(end->second.second, &heard)) {
        // A stopped source reports offset 0 once its queue ran out: what it played is heard.
        if (heard < double(end->second.first) && !(played && !SourcePlaying())) return kNotYet;
    } else if (!played) {
        return kNotYet;
    }
    // By position a delta can be heard while the source still holds its last buffer. Such a buffer
    // is marked so that Reclaim makes it spare later; the others can be reused now.
    for (ALuint b : it->second) {
        if (extraPlayed_.erase(b))
            spareExtra_.push_back(b);
        else
            releaseWhenPlayed_.insert(b);
    }
    closedDeltas_.erase(it);
    if (end != deltaEnds_.end()) deltaEnds_.erase(end);
    return Success;
}

// Clears any error of its own query, so that the next check does not take it for a failure of
// another call. A failed query reads as not playing.
bool QBMediaPlayerAudiblizerOpenAL::SourcePlaying()
{
    if (!sourceExists_) return false;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    alGetError();
    return state == AL_PLAYING;
}

// Success does not mean that the whole set was heard: it also comes when the limit has passed or
// the source has stopped. The caller tells by the identifiers left in the set.
unsigned QBMediaPlayerAudiblizerOpenAL::WaitOnCompletionOfTimeDeltaSet(std::set<std::uint64_t>* ids,
                                                                       const QBMediaPlayerOSUtilities::Time* limit)
{
    if (!valid_) return NotValid;
    if (!ids || ids->empty()) return BadArgument;
    const auto start = std::chrono::steady_clock::now();
    while (waitsEnabled_.load()) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed > kWaitGuard) return Failed;
        if (limit && elapsed > std::chrono::milliseconds(*limit)) return Success;
        const std::uint64_t id = *ids->begin();
        unsigned status;
        bool playing;
        {
            // Held for one look only and released before the sleep, so that other threads can
            // queue audio while this one waits.
            std::lock_guard<std::mutex> hold(lock_);
            const ThreadContext current(context_);
            alGetError();
            // Playing is read first: a source that stops between the two reads has then been seen
            // stopped by the check, which takes what it played as heard, rather than left waiting.
            playing = SourcePlaying();
            status = CompleteIfPlayed(id);
        }
        if (status == Success) {
            ids->erase(ids->begin());
            if (ids->empty()) return Success;
            // Goes on without sleeping, so deltas that are already heard leave the set in quick
            // succession.
            continue;
        }
        if (status != kNotYet) return status;
        // A stopped source plays nothing more until the next queueing: no use waiting. (Deltas
        // whose audio ran out before the wait came are taken out of the set above first.)
        if (!playing) return Success;
        std::this_thread::sleep_for(kPollPeriod);
        if (!waitsEnabled_.load()) break;
    }
    // Enabled again here, so one request cuts one wait short. A request made while nobody waits is
    // kept and ends the next wait at once.
    waitsEnabled_.store(true);
    return kWaitCutShort;
}

unsigned QBMediaPlayerAudiblizerOpenAL::WaitOnCompletionOfTimeDelta(std::uint64_t id)
{
    if (!valid_) return NotValid;
    const auto start = std::chrono::steady_clock::now();
    while (waitsEnabled_.load()) {
        // Running into the guard answers Success here, whereas the wait on a set answers Failed.
        if (std::chrono::steady_clock::now() - start > kWaitGuard) return Success;
        unsigned status;
        bool playing;
        {
            std::lock_guard<std::mutex> hold(lock_);
            const ThreadContext current(context_);
            alGetError();
            playing = SourcePlaying();
            status = CompleteIfPlayed(id);
        }
        // A stopped source with audio still unheard ends the wait as Success, since nothing will
        // move until more is queued. Real failures are passed on.
        if (status != kNotYet || !playing) return status == kNotYet ? Success : status;
        std::this_thread::sleep_for(kPollPeriod);
    }
    waitsEnabled_.store(true);
    return kWaitCutShort;
}

// Takes no lock, so it does not have to wait for a poll in progress. A sleeping wait notices the
// flag after its current poll period; false withdraws a request not yet noticed.
unsigned QBMediaPlayerAudiblizerOpenAL::ShortCircuitCurrentWait(bool yes)
{
    waitsEnabled_.store(!yes);
    return Success;
}
