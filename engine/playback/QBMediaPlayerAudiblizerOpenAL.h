#pragma once
// The audio output over OpenAL: one device, one context, one streaming source, a fixed set of
// buffers for plain queueing and a growing pool of extra buffers for queueing inside time
// deltas (a delta's buffers are recycled only once its wait has seen them all played).

#include "engine/playback/QBMediaPlayerAudiblizer.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class QBMediaPlayerAudiblizerOpenAL : public QBMediaPlayerAudiblizer {
public:
    // Returned by the waits when ShortCircuitCurrentWait(true) cut them short.
    static constexpr unsigned kWaitCutShort = 20;

    // On the default output device with `fixedBuffers` fixed buffers; null for 0 buffers or
    // when no device, context or source can be had.
    static QBMediaPlayerAudiblizerOpenAL* Create(unsigned fixedBuffers);
    // On a device the caller opened (a loopback device, say), which the output then owns and
    // closes; `attributes` are the context's (zero-terminated, may be null). The device is
    // closed when null is returned too.
    static QBMediaPlayerAudiblizerOpenAL* CreateOnDevice(ALCdevice* device, const ALCint* attributes,
                                                         unsigned fixedBuffers);

    QBMediaPlayerAudiblizerOpenAL(const QBMediaPlayerAudiblizerOpenAL&) = delete;
    QBMediaPlayerAudiblizerOpenAL& operator=(const QBMediaPlayerAudiblizerOpenAL&) = delete;
    ~QBMediaPlayerAudiblizerOpenAL() override;

    unsigned SetNormalizedVolume(double volume) override;
    unsigned GetNormalizedVolume(double* volume) override;
    unsigned ClearStream() override;
    unsigned QueueAudioChunk(QBMediaPlayerAudioChunk* chunk) override;
    unsigned PlaySilence(unsigned sampleRate, unsigned samples) override;
    unsigned TimeDeltaStart(std::uint64_t* id) override;
    unsigned TimeDeltaEnd(std::uint64_t id) override;
    unsigned WaitOnCompletionOfTimeDelta(std::uint64_t id) override;
    unsigned WaitOnCompletionOfTimeDeltaSet(std::set<std::uint64_t>* ids,
                                            const QBMediaPlayerOSUtilities::Time* limit) override;
    unsigned ShortCircuitCurrentWait(bool yes) override;

    ALCdevice* Device() const { return device_; }

    // Where the source has got to, as the listener hears it: `frames` played from the head of its
    // queue and `latencySeconds` before the device sounds them. False when unknown; a delta then
    // counts as heard once its buffers are played, which the device reports per mixing period.
    // The default reads the source's offset and the device latency (AL_SOFT_source_latency).
    using PositionReader = std::function<bool(ALuint source, double* frames, double* latencySeconds)>;
    void SetPositionReader(PositionReader reader);
    // The device moves the position once per mixing period; between two moves a playing source
    // is taken to go on at its rate for up to the size of the last move (when that is a few
    // mixing periods at most), timed on this clock (the steady clock unless set), so the play
    // head moves between periods.
    using MonotonicClock = std::function<std::chrono::nanoseconds()>;
    void SetInterpolationClock(MonotonicClock clock);

private:
    QBMediaPlayerAudiblizerOpenAL() = default;
    unsigned Init(ALCdevice* device, const ALCint* attributes, unsigned fixedBuffers);
    unsigned CreateSource();
    unsigned DestroySource();
    // The steps below expect the mutex held.
    unsigned CreateSourceLocked();
    void DeleteExtraBuffers();
    bool SourcePlaying();
    unsigned Reclaim();
    unsigned TakeBuffer(ALuint* buffer, bool* extra);
    // `repeatData`: every piece is filled from the start of `data` (the silence block).
    unsigned QueuePieces(const unsigned char* data, unsigned long long frames, unsigned bytesPerFrame,
                         unsigned sampleRate, ALenum format, bool repeatData);
    unsigned StartIfStopped();
    // 0 done, 24 not done yet; other statuses are failures.
    unsigned CompleteIfPlayed(std::uint64_t id);
    // True with the frames of the queue so far heard; false when the position is unknown.
    bool HeardFrames(unsigned rate, double* heard);
    void ForgetPositions();

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    ALuint source_ = 0;
    bool sourceExists_ = false;
    unsigned fixedCount_ = 0;
    std::vector<ALuint> fixedBuffers_;
    double volume_ = 1.0;
    std::set<ALuint> freeFixed_;
    std::vector<unsigned char> silence_;
    ALenum silenceFormat_ = AL_FORMAT_STEREO16;
    // Read without the mutex by every operation; cleared when buffers cannot be remade.
    std::atomic<bool> valid_{false};
    // Written by the thread that stops playback while another waits.
    std::atomic<bool> waitsEnabled_{true};
    std::uint64_t openDelta_ = ~std::uint64_t(0);
    std::uint64_t deltaCounter_ = 0;
    std::mutex lock_;
    std::map<std::uint64_t, std::set<ALuint>> closedDeltas_;
    std::set<ALuint> openDeltaBuffers_;
    std::set<ALuint> extraInPlay_;
    std::set<ALuint> extraPlayed_;
    std::deque<ALuint> spareExtra_;
    // Positions in frames since the source was made: a delta's audio ends at the frames queued
    // when it closed, and what is heard is what was unqueued plus the source's offset.
    PositionReader reader_;
    std::uint64_t queuedFrames_ = 0, unqueuedFrames_ = 0;
    unsigned lastRate_ = 0;
    std::map<ALuint, std::uint64_t> bufferFrames_;
    MonotonicClock clock_;
    bool havePosition_ = false;
    double lastPosition_ = 0, lastStep_ = 0;  // frames played as last reported, and its last move
    std::chrono::nanoseconds movedAt_{0};     // when that report was first seen
    // The device's, or OpenAL Soft's usual 50 Hz refresh where it does not say (a loopback).
    double mixingPeriodSeconds_ = 0.02;
    std::map<std::uint64_t, std::pair<std::uint64_t, unsigned>> deltaEnds_;  // end frame, rate
    // Buffers of deltas heard before the mixer let go of them: spare once unqueued.
    std::set<ALuint> releaseWhenPlayed_;
};
