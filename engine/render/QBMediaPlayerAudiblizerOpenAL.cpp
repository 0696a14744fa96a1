/*
 * Answers audio output calls with a refusal: both factory functions give null, and the methods
 * return NotValid at once, without waiting and without writing to their arguments. Callers have to
 * be ready for a null audiblizer.
 */
#include "engine/render/QBMediaPlayerAudiblizerOpenAL.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

using namespace QBMediaPlayerStatus;

QBMediaPlayerAudiblizerOpenAL* QBMediaPlayerAudiblizerOpenAL::Create(unsigned) { return nullptr; }
// The device is closed although no object comes back, so the caller gives it up with this call and
// must not use or close the handle afterwards.
QBMediaPlayerAudiblizerOpenAL* QBMediaPlayerAudiblizerOpenAL::CreateOnDevice(ALCdevice* device, const ALCint*, unsigned)
{
    if (device) alcCloseDevice(device);
    return nullptr;
}
QBMediaPlayerAudiblizerOpenAL::~QBMediaPlayerAudiblizerOpenAL() = default;
unsigned QBMediaPlayerAudiblizerOpenAL::SetNormalizedVolume(double) { return NotValid; }
unsigned QBMediaPlayerAudiblizerOpenAL::GetNormalizedVolume(double*) { return NotValid; }
unsigned QBMediaPlayerAudiblizerOpenAL::ClearStream() { return NotValid; }
// The chunk is neither kept nor released, so it stays with the caller.
unsigned QBMediaPlayerAudiblizerOpenAL::QueueAudioChunk(QBMediaPlayerAudioChunk*) { return NotValid; }
unsigned QBMediaPlayerAudiblizerOpenAL::PlaySilence(unsigned, unsigned) { return NotValid; }
unsigned QBMediaPlayerAudiblizerOpenAL::TimeDeltaStart(std::uint64_t*) { return NotValid; }
unsigned QBMediaPlayerAudiblizerOpenAL::TimeDeltaEnd(std::uint64_t) { return NotValid; }
unsigned QBMediaPlayerAudiblizerOpenAL::WaitOnCompletionOfTimeDelta(std::uint64_t) { return NotValid; }
unsigned QBMediaPlayerAudiblizerOpenAL::WaitOnCompletionOfTimeDeltaSet(std::set<std::uint64_t>*,
                                                                       const QBMediaPlayerOSUtilities::Time*)
{
    return NotValid;
}
unsigned QBMediaPlayerAudiblizerOpenAL::ShortCircuitCurrentWait(bool) { return NotValid; }
