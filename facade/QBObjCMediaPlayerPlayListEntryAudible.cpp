/*
 * Owns one audible playlist entry and passes the application's messages on to it. Each message
 * first checks for an empty wrapper, then returns the entry's own status as an int. Master gain
 * exists only for sound read from a file, so those two methods look at the entry's actual class
 * and give other kinds a neutral answer. Ramped gain, sample rate and duration are forwarded for
 * any kind.
 */
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"

using namespace QBMediaPlayerStatus;
using Wrapper = QBObjCMediaPlayerPlayListEntryAudible;
using Audible = QBMediaPlayerPlayListEntryAudible;

Wrapper::QBObjCMediaPlayerPlayListEntryAudible(Audible** entry)
{
    // The member already starts as null, so returning here leaves a valid empty wrapper.
    if (!entry) return;
    playListEntryAudible_ = *entry;
    *entry = nullptr;
}

// Every kind is deleted through the entry's virtual destructor.
Wrapper::~QBObjCMediaPlayerPlayListEntryAudible() { delete playListEntryAudible_; }

int Wrapper::getCPPObject(Audible** entry) const
{
    if (!playListEntryAudible_) return int(NotValid);
    // The caller gets a plain pointer that is good only while this wrapper lives, and must not
    // delete it.
    if (!entry) return int(BadArgument);
    *entry = playListEntryAudible_;
    return int(Success);
}

QB_ENTRY_COMMON_DEFINITIONS(Wrapper, playListEntryAudible_)

#define QB_FORWARD(call)                              \
    if (!playListEntryAudible_) return int(NotValid); \
    return int(playListEntryAudible_->call);

int Wrapper::setNormalizedMasterGain(double gain)
{
    if (!playListEntryAudible_) return int(NotValid);
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(playListEntryAudible_);
    // An entry without a file reports success though nothing is stored: after setting 0.5 on one,
    // getNormalizedMasterGain still reads 1.0.
    return file ? int(file->SetNormalizedMasterGain(gain)) : int(Success);
}

int Wrapper::getNormalizedMasterGain(double* gain)
{
    if (!playListEntryAudible_) return int(NotValid);
    if (!gain) return int(BadArgument);
    *gain = 1.0;
    // The 1.0 is written before the class is known, so it is the answer for entries without a
    // file; for file sound the engine's value replaces it.
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(playListEntryAudible_);
    return file ? int(file->GetNormalizedMasterGain(gain)) : int(Success);
}

// QB_FORWARD is a complete body with its own return and semicolons, so nothing may follow it
// inside the braces.
int Wrapper::addRampedGain(double position, double value) { QB_FORWARD(AddRampedGainNodeValue(position, value)) }
int Wrapper::setRampedGainAtNodeIndex(unsigned index, double value) { QB_FORWARD(SetRampedGainNodeValue(index, value)) }
int Wrapper::setRampedGainAtNodeIndex(unsigned index, double position, double value)
{
    // Moves the node as well as setting its value; the overload above passes no position.
    QB_FORWARD(SetRampedGainNodeValue(index, position, value, false))
}
int Wrapper::getRampedGainAtNodeIndex(unsigned index, double* position, double* value)
{
    QB_FORWARD(GetRampedGainNodeValue(index, position, value))
}
int Wrapper::removeRampedGainNode(unsigned index) { QB_FORWARD(RemoveRampedGainNode(index)) }
int Wrapper::getRampedGainNodeCount(unsigned* count) { QB_FORWARD(GetRampedGainNodeCount(count)) }
int Wrapper::getRampedGainAtNormedPosition(double position, double* value)
{
    QB_FORWARD(GetRampedGainValue(position, value))
}
int Wrapper::clearRampedGain() { QB_FORWARD(ClearRampedGain()) }
int Wrapper::getAudioSampleRate(unsigned* rate) { QB_FORWARD(GetAudioSampleRate(rate)) }
int Wrapper::getAudioDuration(unsigned* samples) { QB_FORWARD(GetAudioDuration(samples)) }

int Wrapper::setTransition(const QBObjCMediaPlayerLender<QBMediaPlayerPlayListEntryTransitionAudible>* transition)
{
    if (!playListEntryAudible_) return int(NotValid);
    if (!transition) return int(BadArgument);
    QBMediaPlayerPlayListEntryTransitionAudible* lent = nullptr;
    // A lender that cannot lend has its own status returned unchanged, before the pointer is
    // looked at.
    if (const int s = transition->getCPPObject(&lent)) return s;
    // Lending nothing is no way to take a transition away.
    if (!lent) return int(Failed);
    // The transition still belongs to the lender, so it is not deleted here, whatever the status.
    return int(playListEntryAudible_->SetTransition(lent));
}
