// The sound-item and picture-item editor wrappers' shared operations, and those of the two
// with a length of their own, made for both editor classes.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSource.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"
#include "facade/QBObjCMediaPlayerFacadeForward.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"

using namespace QBMediaPlayerStatus;
using qbfacade::forward;

template <class E>
E* QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::source() const
{
    // Null both for an empty wrapper and for a playlist of another class. The cast needs E
    // complete, hence the engine headers above.
    return dynamic_cast<E*>(playList_);
}

// Forms the whole body of a forwarder, return included. The lambda captures the parameters by
// reference, and commas inside the call's own parentheses do not split the macro argument.
#define QB_SOURCE(call) return forward<E>(playList_, [&](E* e) { return e->call; })

template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::setNormalizedMasterGain(double g) { QB_SOURCE(SetNormalizedMasterGain(g)); }
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::GetNormalizedMasterGain(double* g) { QB_SOURCE(GetNormalizedMasterGain(g)); }
// Only a status comes back, so a caller that needs the new node's index has to look it up through
// the node getters.
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::addRampedGainAtNormedPosition(double p, double v) { QB_SOURCE(AddRampedGainNodeValue(p, v)); }
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::setRampedGainAtNodeIndex(unsigned n, double v) { QB_SOURCE(SetRampedGainNodeValue(n, v)); }
// Unlike the two-argument overload, this hands the engine a position as well as a value. The
// argument count alone picks the overload, and the position comes before the value.
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::setRampedGainAtNodeIndex(unsigned n, double p, double v) { QB_SOURCE(SetRampedGainNodeValue(n, p, v, true)); }
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::getRampedGainAtNodeIndex(unsigned n, double* p, double* v) { QB_SOURCE(GetRampedGainNodeValue(n, p, v)); }
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::removeRampedGainNode(unsigned n) { QB_SOURCE(RemoveRampedGainNode(n)); }
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::getRampedGainNodeCount(unsigned* n) { QB_SOURCE(GetRampedGainNodeCount(n)); }
// Takes a position on the ramp where getRampedGainAtNodeIndex takes a node number, so p need not
// be the place of a node.
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::getRampedGainAtNormedPosition(double p, double* v) { QB_SOURCE(GetRampedGainValue(p, v)); }
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::clearRampedGain() { QB_SOURCE(ClearRampedGain()); }
template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::setTemplateRestriction(int r)
{
    // The number becomes unsigned before it becomes the enumeration, and no range is tested here:
    // with a 32-bit unsigned, -1 is handed on as 4294967295.
    QB_SOURCE(SetTemplateRestriction(QBMediaPlayerPlayListEntry::TemplateRestriction(unsigned(r))));
}

#undef QB_SOURCE

template <class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::getTemplateRestriction(int* r)
{
    return forward<E>(playList_, [&](E* e) {
        // Tested inside the lambda, so an empty wrapper answers 1 even for a null r. All returns
        // of the lambda must have one type, which is why the engine's status is kept as unsigned.
        if (!r) return BadArgument;
        QBMediaPlayerPlayListEntry::TemplateRestriction value{};
        const unsigned s = e->GetTemplateRestriction(&value);
        if (s == Success) *r = int(value);
        return s;
    });
}

template <class E>
bool QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::isReceptiveToPropertyEditing()
{
    E* e = source();
    // A missing editor counts as receptive, the reverse of the false that the base wrappers'
    // queries give, so a true answer does not prove that an item is held.
    return !e || e->IsReceptiveToPropertyEditing(true);
}

template <class E>
bool QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::isEditingTemplateSource()
{
    E* e = source();
    // Also true without an editor, so test isValid or the like first where the difference matters.
    return !e || e->IsEditingTemplateSource(true);
}

template <class E>
double QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<E>::_normalizedMasterGain()
{
    double g = 0;
    // A failure gives 0.0 whatever g holds by then. A gain of 0 reads the same, so callers that
    // must tell them apart need GetNormalizedMasterGain and its status.
    return GetNormalizedMasterGain(&g) == 0 ? g : 0.0;
}

// The member bodies exist only in this file, so a further editor class needs its own line here and
// in the header. These lines must follow the definitions, since an explicit instantiation covers
// only members already defined.
template class QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible>;
template class QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual>;

// ---- Fixed length ----

#define QB_FIXED(call) return forward<E>(this->playList_, [&](E* e) { return e->call; })

// Hides the playlist wrapper's function of the same name, which is not virtual: a call through a
// QBObjCMediaPlayerPlayList pointer runs that one and not this. Base is a template parameter, so
// playList_ is found only through this->.
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::setNormalizedPointIn(double p) { QB_FIXED(SetNormalizedPointIn(p, false)); }
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::setNormalizedPointOut(double p) { QB_FIXED(SetNormalizedPointOut(p, false)); }
// Takes a whole frame number, while the next function takes a normalized position. Mixing them up
// compiles: 0.5 passed here is cut to frame 0.
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::transposeFrameIndexTerminalPoints(unsigned f) { QB_FIXED(TransposeFrameIndexTerminalPoints(f, false)); }
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::transposeNormalizedTerminalPoints(double p) { QB_FIXED(TransposeNormalizedTerminalPoints(p, false)); }
// No position is passed, because the engine uses its own play head, which must therefore stand at
// the wanted place before the call.
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::setPointInToCurrentPlayHeadLocation() { QB_FIXED(SetPointInToCurrentPlayHeadLocation()); }
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::setPointOutToCurrentPlayHeadLocation() { QB_FIXED(SetPointOutToCurrentPlayHeadLocation()); }

#undef QB_FIXED

template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::getPointIn(std::string* t, unsigned f)
{
    // Goes through the text helper and not forward, so an editor of another class answers 5 here,
    // where the trim setters answer 1. The engine takes the format first and the string second,
    // the reverse of this function's order.
    return qbfacade::text<E>(this->playList_, t, [&](E* e, std::string* v) { return e->GetPointIn(f, v); });
}
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::getPointOut(std::string* t, unsigned f)
{
    return qbfacade::text<E>(this->playList_, t, [&](E* e, std::string* v) { return e->GetPointOut(f, v); });
}
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::getTotalNumPlayListFrames(std::string* t, unsigned f)
{
    return qbfacade::text<E>(this->playList_, t, [&](E* e, std::string* v) { return e->GetTotalNumPlayListFrames(f, v); });
}
template <class Base, class E>
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<Base, E>::getNumPlayablePlayListFrames(std::string* t, unsigned f)
{
    // A separate engine query from the total above, so the two texts may differ and neither should
    // stand in for the other.
    return qbfacade::text<E>(this->playList_, t, [&](E* e, std::string* v) { return e->GetNumPlayablePlayListFrames(f, v); });
}

// Base's own calls cast to Base's engine class and the trim calls to the fixed-length one, so the
// held editor has to pass both casts for the whole wrapper to work.
template class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible,
    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength>;
// The picture pairing. Mixing a sound Base with a picture editor class would leave one of the two
// groups of calls without an editor it can use.
template class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual,
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength>;
