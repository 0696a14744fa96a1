/*
 * Edits one storyboard transition by handing calls to the engine editor behind playList_, provided
 * it is a T, and returning the engine's status as an int. Two macros supply most of the forwarding
 * bodies; they differ in their answer for an editor of another class. The type getters share
 * typeOut, which converts the engine's unsigned result to the caller's int. The clipboard path
 * reads the transitions themselves and therefore takes the engine's two locks. The underscore
 * accessors at the end call the public getters, so the same checks apply to them.
 */
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerFacadeForward.h"

using namespace QBMediaPlayerStatus;
using T = QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using qbfacade::forward;
using Wrapper = QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;

// The duration forwarders answer 1 for another class, the others 5.
#define QB_T1(call) return forward<T>(playList_, [&](T* e) { return e->call; })
// Two statements, so it can only stand as a whole function body, as it does below. The null test
// comes first because the Failed given to forward is meant for an editor of another class, while
// an empty wrapper has to answer NotValid.
#define QB_T5(call) \
    if (!playList_) return int(NotValid); \
    return forward<T>(playList_, [&](T* e) { return e->call; }, int(Failed))

// The engine's duration calls are overloaded, and the argument's type picks the unit: 2u passed
// here asks for two frames, 2.0 passed to setDurationSeconds for two seconds. Keep the parameter
// types as they are.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::setDurationPlayListFrames(unsigned f) { QB_T1(SetDuration(f, true, true)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getDurationPlayListFrames(unsigned* f) { QB_T1(GetDuration(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::setDurationSeconds(double s) { QB_T1(SetDuration(s, true)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getDurationSeconds(double* s) { QB_T1(GetDuration(s)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getMaximumDurationPlayListFrames(unsigned* f) { QB_T1(GetMaximumDuration(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getMaximumDurationSeconds(double* s) { QB_T1(GetMaximumDuration(s)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::setDurationToCurrentPlayHeadLocation() { QB_T1(SetDurationToCurrentPlayHeadLocation()); }

int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getDuration(std::string* text, int format)
{
    return qbfacade::text<T>(playList_, text, [&](T* e, std::string* v) { return e->GetDuration(unsigned(format), v); });
}

int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::setTransitionVisualType(int t) { QB_T5(SetTransitionVisualType(unsigned(t))); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::setTransitionAudibleType(int t) { QB_T5(SetTransitionAudibleType(unsigned(t))); }

namespace {

// The caller's type is written only when the engine answers it.
template <class Get>
int typeOut(QBMediaPlayerPlayList* object, int* type, Get get)
{
    // Empty is answered before a null out-pointer, so an empty wrapper gives 1 even when type is
    // null too.
    if (!object) return int(NotValid);
    if (!type) return int(BadArgument);
    return forward<T>(object, [&](T* e) {
        // The engine writes an unsigned and the caller holds an int, hence the local. With status
        // 0 and v at 3 the caller's type becomes 3; with any other status it keeps its old value.
        unsigned v = 0;
        const unsigned s = get(e, &v);
        if (s == Success) *type = int(v);
        return s;
    }, int(Failed));
}

}  // namespace

int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getTransitionVisualType(int* type)
{
    return typeOut(playList_, type, [](T* e, unsigned* v) { return e->GetTransitionVisualType(v); });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getTransitionAudibleType(int* type)
{
    return typeOut(playList_, type, [](T* e, unsigned* v) { return e->GetTransitionAudibleType(v); });
}
// For the control points this layer adds only the answers for an empty wrapper and another class;
// index, position and out-pointers go to the engine as given.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getTransitionVisualNumControlPoints(unsigned* n) { QB_T5(GetTransitionVisualNumControlPoints(n)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getTransitionAudibleNumControlPoints(unsigned* n) { QB_T5(GetTransitionAudibleNumControlPoints(n)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::setTransitionVisualControlPoint(unsigned i, double p) { QB_T5(SetTransitionVisualControlPointNormalizedPosition(i, p)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getTransitionVisualControlPoint(unsigned i, double* p) { QB_T5(GetTransitionVisualControlPointNormalizedPosition(i, p)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::setTransitionAudibleControlPoint(unsigned i, double p) { QB_T5(SetTransitionAudibleControlPointNormalizedPosition(i, p)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::getTransitionAudibleControlPoint(unsigned i, double* p) { QB_T5(GetTransitionAudibleControlPointNormalizedPosition(i, p)); }

#undef QB_T1
#undef QB_T5

std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntryTransition>
QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::clipboardRepresentation()
{
    // The cast gives null for an empty wrapper as well as for another class, so one test covers
    // both.
    T* e = dynamic_cast<T*>(playList_);
    if (!e) return nullptr;
    unsigned frames = 0;
    // Read before the locks are taken, so this early return has nothing to unlock.
    if (e->GetDuration(&frames) != Success) return nullptr;
    QBMediaPlayerClipboardRepresentationPlayListEntryTransition* r = nullptr;
    // Visual lock first, released first.
    e->LockTransitionVisual();
    e->LockTransitionAudible();
    // The pointers are fetched and used while both locks are held. A return added before the
    // unlocks would leave the transition locked.
    auto* visual = e->TransitionVisual();
    auto* audible = e->TransitionAudible();
    if (visual && audible)
        r = QBMediaPlayerClipboardRepresentationPlayListEntryTransition::Create(visual, audible, frames);
    else if (visual)
        r = QBMediaPlayerClipboardRepresentationPlayListEntryTransition::Create(visual, frames);
    e->UnlockTransitionVisual();
    e->UnlockTransitionAudible();
    // Without a visual transition r is still null, so an audible one alone gives no payload.
    if (!r) return nullptr;
    return std::make_unique<QBObjCMediaPlayerClipboardRepresentationPlayListEntryTransition>(&r);
}

unsigned Wrapper::_durationPlayListFrames() { return qbfacade::value(this, &Wrapper::getDurationPlayListFrames); }
double Wrapper::_durationSeconds() { return qbfacade::value(this, &Wrapper::getDurationSeconds); }
unsigned Wrapper::_maximumDurationPlayListFrames()
{
    return qbfacade::value(this, &Wrapper::getMaximumDurationPlayListFrames);
}
double Wrapper::_maximumDurationSeconds() { return qbfacade::value(this, &Wrapper::getMaximumDurationSeconds); }
int Wrapper::_transitionVisualType() { return qbfacade::value(this, &Wrapper::getTransitionVisualType); }
int Wrapper::_transitionAudibleType() { return qbfacade::value(this, &Wrapper::getTransitionAudibleType); }
