#pragma once
// The player's audio output: plays audio chunks through a streaming queue and tells, for a
// group of queued chunks (a time delta), when they have been heard. Audio-regulated playback
// paces its video by these waits.

#include "engine/foundation/QBMediaPlayerOSUtilities.h"

#include <cstdint>
#include <set>

class QBMediaPlayerAudioChunk;

class QBMediaPlayerAudiblizer {
public:
    virtual ~QBMediaPlayerAudiblizer() = default;

    // 0..1; 2 outside.
    virtual unsigned SetNormalizedVolume(double volume) = 0;
    virtual unsigned GetNormalizedVolume(double* volume) = 0;
    // Drops everything queued; no time delta open and identifiers start again at 0.
    virtual unsigned ClearStream() = 0;
    // 1 or 2 channels of 8 or 16 bits, little-endian; 2 for any other chunk.
    virtual unsigned QueueAudioChunk(QBMediaPlayerAudioChunk* chunk) = 0;
    virtual unsigned PlaySilence(unsigned sampleRate, unsigned samples) = 0;
    // Chunks queued between start and end form one time delta; 4 while one is open.
    virtual unsigned TimeDeltaStart(std::uint64_t* id) = 0;
    // 4 unless id is the open delta.
    virtual unsigned TimeDeltaEnd(std::uint64_t id) = 0;
    // Waits until the delta's audio has been played; bounded, 20 when cut short.
    virtual unsigned WaitOnCompletionOfTimeDelta(std::uint64_t id) = 0;
    // Waits on the lowest identifiers of the set in turn, removing each once heard (or known to
    // have nothing to play). With a limit, returns 0 once that much time has passed, the
    // identifier still in the set. 5 after 10 s; 20 when cut short.
    virtual unsigned WaitOnCompletionOfTimeDeltaSet(std::set<std::uint64_t>* ids,
                                                    const QBMediaPlayerOSUtilities::Time* limit) = 0;
    // true cuts the running wait short (it answers 20 and waits are enabled again).
    virtual unsigned ShortCircuitCurrentWait(bool yes) = 0;
};
