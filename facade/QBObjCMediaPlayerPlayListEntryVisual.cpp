/*
 * Implements the owning handle for one visual entry, mostly by passing calls straight to the
 * engine. The shared messages are stamped in by a macro, the plain visual ones go through
 * QB_FORWARD, and those that convert an enum or borrow another object are written out. Methods
 * that return a status test for the empty wrapper before their arguments. Objects borrowed from
 * other wrappers are used for the length of the call and stay with their lenders.
 */
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"

using namespace QBMediaPlayerStatus;
using Wrapper = QBObjCMediaPlayerPlayListEntryVisual;
using Visual = QBMediaPlayerPlayListEntryVisual;

// Takes the address of the caller's pointer so that it can null it, leaving one owner to delete
// the entry. If the pointer is already null, the wrapper simply ends up empty.
Wrapper::QBObjCMediaPlayerPlayListEntryVisual(Visual** entry)
{
    if (!entry) return;
    playListEntryVisual_ = *entry;
    *entry = nullptr;
}

// Every kind is deleted through the entry's virtual destructor.
Wrapper::~QBObjCMediaPlayerPlayListEntryVisual() { delete playListEntryVisual_; }

// The lent pointer must not be deleted by the caller and is dangling once this wrapper is
// destroyed. On 1 the caller's pointer is not written.
int Wrapper::getCPPObject(Visual** entry) const
{
    if (!playListEntryVisual_) return int(NotValid);
    if (!entry) return int(BadArgument);
    *entry = playListEntryVisual_;
    return int(Success);
}

// Needs the full definition of the visual entry, because the helpers take the base class and the
// conversion requires the inheritance to be visible.
QB_ENTRY_COMMON_DEFINITIONS(Wrapper, playListEntryVisual_)

#define QB_FORWARD(call)                             \
    if (!playListEntryVisual_) return int(NotValid); \
    return int(playListEntryVisual_->call);

int Wrapper::setOrigin(double x, double y) { QB_FORWARD(SetOrigin(x, y)) }
// QB_FORWARD expands to two complete statements with their own returns, so it forms the whole body
// and takes no semicolon. The commas between x and y sit inside the call's parentheses, so the
// macro still sees one argument.
int Wrapper::getOrigin(double* x, double* y) { QB_FORWARD(GetOrigin(x, y)) }
int Wrapper::setParallax(double parallax) { QB_FORWARD(SetParallax(parallax)) }
int Wrapper::getParallax(double* parallax) { QB_FORWARD(GetParallax(parallax)) }
int Wrapper::setOpacity(double opacity) { QB_FORWARD(SetOpacity(opacity)) }
int Wrapper::getOpacity(double* opacity) { QB_FORWARD(GetOpacity(opacity)) }
// The mode travels as the number of the engine's enumerator, so the application's values have to
// match Visual::AutoFit.
int Wrapper::setAutoFit(int mode) { QB_FORWARD(SetAutoFit(static_cast<Visual::AutoFit>(mode))) }
int Wrapper::getAutoFit(int* mode)
{
    if (!playListEntryVisual_) return int(NotValid);
    if (!mode) return int(BadArgument);
    // The engine writes its own enum type, so a local takes the answer before it is converted to
    // int.
    Visual::AutoFit fit = Visual::AutoFitNone;
    const unsigned s = playListEntryVisual_->GetAutoFit(&fit);
    if (s == Success) *mode = int(fit);
    return int(s);
}
int Wrapper::addRampedOpacity(double position, double value) { QB_FORWARD(AddRampedOpacityNodeValue(position, value)) }
int Wrapper::setRampedOpacityAtNodeIndex(unsigned index, double value)
{
    QB_FORWARD(SetRampedOpacityNodeValue(index, value))
}
// Moves the node as well as changing its value, unlike the overload without a position. A 38 is
// passed on unchanged although the node has been placed, so a nonzero answer here does not always
// mean that nothing happened.
int Wrapper::setRampedOpacityAtNodeIndex(unsigned index, double position, double value)
{
    QB_FORWARD(SetRampedOpacityNodeValue(index, position, value, true))
}
int Wrapper::getRampedOpacityAtNodeIndex(unsigned index, double* position, double* value)
{
    QB_FORWARD(GetRampedOpacityNodeValue(index, position, value))
}
int Wrapper::removeRampedOpacityNode(unsigned index) { QB_FORWARD(RemoveRampedOpacityNode(index)) }
int Wrapper::getRampedOpacityNodeCount(unsigned* count) { QB_FORWARD(GetRampedOpacityNodeCount(count)) }
int Wrapper::getRampedOpacityAtNormedPosition(double position, double* value)
{
    QB_FORWARD(GetRampedOpacityValue(position, value))
}
int Wrapper::clearRampedOpacity() { QB_FORWARD(ClearRampedOpacity()) }
int Wrapper::setScalingFactor(double h, double v) { QB_FORWARD(SetScalingFactors(h, v)) }
int Wrapper::getScalingFactor(double* h, double* v) { QB_FORWARD(GetScalingFactors(h, v)) }
int Wrapper::getOriginalNumFrames(unsigned* frames) { QB_FORWARD(GetOriginalNumFrames(frames)) }
int Wrapper::getFrameRateAndScale(unsigned* rate, unsigned* scale) { QB_FORWARD(GetFrameRateAndScale(rate, scale)) }
int Wrapper::getFrameRate(double* framesPerSecond) { QB_FORWARD(GetFrameRate(framesPerSecond)) }
int Wrapper::getNumberOfStreams(unsigned* streams) { QB_FORWARD(GetNumberOfStreams(streams)) }

void Wrapper::useImplicitAlphaForCompositing(bool on)
{
    if (playListEntryVisual_) playListEntryVisual_->SetUseImplicitAlphaForCompositing(on);
}

bool Wrapper::usesImplicitAlphaForCompositing()
{
    // An empty wrapper reads as false, the same as an entry with the setting off.
    return playListEntryVisual_ && playListEntryVisual_->UsesImplicitAlphaForCompositing();
}

// The silence is what changes: this entry fills it in through the pointer its wrapper lends, and
// that wrapper goes on owning it.
int Wrapper::initAnalogousSilence(QBObjCMediaPlayerPlayListEntryAudible* silence)
{
    if (!playListEntryVisual_) return int(NotValid);
    if (!silence) return int(BadArgument);
    QBMediaPlayerPlayListEntryAudible* lent = nullptr;
    if (int s = silence->getCPPObject(&lent)) return s;
    // The audible wrapper can hold other kinds, so the cast picks out silence; a different kind,
    // or a null pointer, gives null and is answered with 2.
    auto* s = dynamic_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(lent);
    if (!s) return int(BadArgument);
    return int(playListEntryVisual_->InitAnalogousSilence(s));
}

int Wrapper::setTransition(const QBObjCMediaPlayerLender<QBMediaPlayerPlayListEntryTransitionVisual>* transition)
{
    if (!playListEntryVisual_) return int(NotValid);
    if (!transition) return int(BadArgument);
    QBMediaPlayerPlayListEntryTransitionVisual* lent = nullptr;
    // A refusal by the lender is returned as it stands, before this entry has been touched, so the
    // current transition remains.
    if (const int s = transition->getCPPObject(&lent)) return s;
    // Lending nothing is no way to take a transition away.
    if (!lent) return int(Failed);
    return int(playListEntryVisual_->SetTransition(lent));
}
