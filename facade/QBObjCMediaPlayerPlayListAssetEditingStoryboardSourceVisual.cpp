// The picture-item editor wrappers: the visual source, and the fixed-length (clip) and
// variable-length (title, solid colour) bases.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "facade/QBObjCMediaPlayerFacadeForward.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

using namespace QBMediaPlayerStatus;
using SV = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
using FL = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength;
using VL = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;
using qbfacade::forward;
using VisualWrapper = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
using VariableLengthWrapper = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;

// Passes calls on a picture-item wrapper to the engine editor held in playList_, and turns the
// engine's statuses and out-parameters into plain values for the bindings. Each section has a
// macro that builds whole method bodies for one engine class: the visual source, then its
// fixed-length and variable-length kinds. Methods that must convert an enum, borrow entries from
// other wrappers or build an image are written out by hand. Underscore getters call the status
// methods and return only the value. Setters for one half of a pair, such as a fade or the frame
// rate, read both halves and write both back.
#define QB_SV(call) return forward<SV>(playList_, [&](SV* e) { return e->call; })

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getVisualNumberOfStreams(unsigned* n) { QB_SV(GetVisualNumberOfStreams(n)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::setOpacity(double v) { QB_SV(SetOpacity(v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getOpacity(double* v) { QB_SV(GetOpacity(v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::setAutoFit(int mode)
{
    // The mode passes through unsigned into the engine's enum with no range check at this level,
    // so the returned status is the only sign of whether it was taken.
    QB_SV(SetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFit(unsigned(mode))));
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getAutoFit(int* mode)
{
    // The lambda declares no return type, so both of its returns must have the same type. A null
    // out is tested inside it, which means a wrapper without a visual editor is reported before a
    // null mode is.
    return forward<SV>(playList_, [&](SV* e) {
        if (!mode) return BadArgument;
        QBMediaPlayerPlayListEntryVisual::AutoFit value{};
        const unsigned s = e->GetAutoFit(&value);
        // The enum is read into a local and copied out only on success, so a failed read leaves
        // the caller's mode as it was. _autoFit depends on this to return 0.
        if (s == Success) *mode = int(value);
        return s;
    });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::addRampedOpacityAtNormedPosition(double p, double v) { QB_SV(AddRampedOpacityNodeValue(p, v)); }
// This overload changes only the node's value; the next one also moves the node, and its fixed
// true goes with keeping the nodes in order.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::setRampedOpacityAtNodeIndex(unsigned n, double v) { QB_SV(SetRampedOpacityNodeValue(n, v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::setRampedOpacityAtNodeIndex(unsigned n, double p, double v) { QB_SV(SetRampedOpacityNodeValue(n, p, v, true)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getRampedOpacityAtNodeIndex(unsigned n, double* p, double* v) { QB_SV(GetRampedOpacityNodeValue(n, p, v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::removeRampedOpacityNode(unsigned n) { QB_SV(RemoveRampedOpacityNode(n)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getRampedOpacityNodeCount(unsigned* n) { QB_SV(GetRampedOpacityNodeCount(n)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getRampedOpacityAtNormedPosition(double p, double* v) { QB_SV(GetRampedOpacityValue(p, v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::clearRampedOpacity() { QB_SV(ClearRampedOpacity()); }
// One call carries both fades, i for the fade-in and o for the fade-out, and the getter fills them
// in the same order. The pair accessors further down pick halves by that order.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::setOpacityFadeInDuration(double i, double o) { QB_SV(SetOpacityFadeDuration(i, o)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getOpacityFadeInDuration(double* i, double* o) { QB_SV(GetOpacityFadeDuration(i, o)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::atNormalizedPositionGetOpacityFade(double p, double rate, double scale, double* v)
{
    // The position goes third to the engine although it comes first here. All three numbers are
    // doubles on this side, so swapping them by mistake would still compile.
    QB_SV(GetOpacityFadeValue(QBMediaPlayerMath::TruncatedCount(rate), QBMediaPlayerMath::TruncatedCount(scale), p, v));
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::clearOpacityFade() { QB_SV(ClearOpacityFade()); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::setGainFadeInDuration(double i, double o) { QB_SV(SetGainFadeDuration(i, o)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getGainFadeInDuration(double* i, double* o) { QB_SV(GetGainFadeDuration(i, o)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::atNormalizedPositionGetGainFade(double p, double rate, double scale, double* v)
{
    // Same conversion as for the opacity fade: a rate of 23.976 over 1 is evaluated as 23 over 1,
    // while 24000 over 1001 passes through unchanged.
    QB_SV(GetGainFadeValue(QBMediaPlayerMath::TruncatedCount(rate), QBMediaPlayerMath::TruncatedCount(scale), p, v));
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::clearGainFade() { QB_SV(ClearGainFade()); }

#undef QB_SV

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::releaseSourceBinAsset(
    QBObjCMediaPlayerPlayListEntryVisual* visual, QBObjCMediaPlayerPlayListEntryAudible* audible)
{
    SV* e = source();
    // Emptiness is tested before either entry wrapper is asked for its object, and it answers
    // BadArgument where the macro-built methods answer 1.
    if (!e) return int(BadArgument);
    QBMediaPlayerPlayListEntryVisual* v = nullptr;
    QBMediaPlayerPlayListEntryAudible* a = nullptr;
    if (visual) {
        if (const int s = visual->getCPPObject(&v)) return s;
    }
    if (audible) {
        // Both entries are borrowed before the engine is called. If the audible one cannot be
        // lent, the visual one is not released either, so the call never hands back half of the
        // pair.
        if (const int s = audible->getCPPObject(&a)) return s;
    }
    return int(e->ReleaseSourceBinAsset(v, a));
}

std::unique_ptr<QBObjCMediaPlayerImage> QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::getThumbnail(
    unsigned width, unsigned height, int colorSpace, int bitDepth)
{
    // The caller must ask for RGBA at 8 bits; any other pair is refused before the editor is
    // looked up.
    if (colorSpace != int(QBMediaPlayerEnums::ColorSpaceRGBA) || bitDepth != int(QBMediaPlayerEnums::BitDepth8))
        return nullptr;
    SV* e = source();
    if (!e) return nullptr;
    auto image = std::make_unique<QBMediaPlayerImage>();
    // The engine is asked for BGRA although the caller named RGBA, because the result goes to
    // CreateFromBGRA. Change the two together, or red and blue would be swapped.
    if (e->GetThumbnail(width, height, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1,
                        image.get()) != Success)
        return nullptr;
    // Ownership of the engine image moves to the factory; on the failure path above, the local
    // pointer frees it.
    return QBObjCMediaPlayerImage::CreateFromBGRA(std::move(image));
}

// ---- Binding accessors ----

namespace {

// Starts from a zero value, lets the getter fill it and ignores the status. The result is 0 on
// failure only while the getter writes nothing when it fails, as getAutoFit does, so a getter
// passed here must keep that rule.
template <class T, class Get>
T valueOf(Get get)
{
    T value{};
    get(&value);
    return value;
}

}  // namespace

unsigned QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::_visualNumberOfStreams()
{
    return valueOf<unsigned>([&](unsigned* v) { return getVisualNumberOfStreams(v); });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::_autoFit()
{
    // A 0 may be a real mode or a failed read; getAutoFit tells them apart.
    return valueOf<int>([&](int* v) { return getAutoFit(v); });
}
double QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::_opacity()
{
    return valueOf<double>([&](double* v) { return getOpacity(v); });
}

double VisualWrapper::_opacityFadeInDurationSeconds()
{
    // The getter named for the fade-in returns both durations; index 0 is the fade-in and index 1
    // the fade-out.
    return qbfacade::pairValue<0>(this, &VisualWrapper::getOpacityFadeInDuration);
}
double VisualWrapper::_opacityFadeOutDurationSeconds()
{
    return qbfacade::pairValue<1>(this, &VisualWrapper::getOpacityFadeInDuration);
}
// A failed read writes nothing: the other fade must not be zeroed by a guess.
void VisualWrapper::set_opacityFadeInDurationSeconds(double seconds)
{
    qbfacade::setPairValue<0>(this, &VisualWrapper::getOpacityFadeInDuration,
                              &VisualWrapper::setOpacityFadeInDuration, seconds);
}
void VisualWrapper::set_opacityFadeOutDurationSeconds(double seconds)
{
    // With opacity fades of 1.0 and 2.0, setting the fade-out to 3.0 writes 1.0 and 3.0. The
    // setter returns nothing, so a refusal by the engine goes unnoticed here.
    qbfacade::setPairValue<1>(this, &VisualWrapper::getOpacityFadeInDuration,
                              &VisualWrapper::setOpacityFadeInDuration, seconds);
}
double VisualWrapper::_gainFadeInDurationSeconds()
{
    return qbfacade::pairValue<0>(this, &VisualWrapper::getGainFadeInDuration);
}
double VisualWrapper::_gainFadeOutDurationSeconds()
{
    return qbfacade::pairValue<1>(this, &VisualWrapper::getGainFadeInDuration);
}
void VisualWrapper::set_gainFadeInDurationSeconds(double seconds)
{
    // The clip-audio fades have their own getter and setter. Pairing one of these with an opacity
    // method would compile, since the signatures match, and would copy one kind of fade over the
    // other.
    qbfacade::setPairValue<0>(this, &VisualWrapper::getGainFadeInDuration,
                              &VisualWrapper::setGainFadeInDuration, seconds);
}
void VisualWrapper::set_gainFadeOutDurationSeconds(double seconds)
{
    qbfacade::setPairValue<1>(this, &VisualWrapper::getGainFadeInDuration,
                              &VisualWrapper::setGainFadeInDuration, seconds);
}

// ---- Fixed length ----

FL* QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength::fixedLength() const { return dynamic_cast<FL*>(playList_); }

#define QB_FL(call) return forward<FL>(playList_, [&](FL* e) { return e->call; })

// The unqualified two-argument call sets the item's trim. The false goes with the unclamped
// behaviour, so an out-of-range frame comes back as a status and is not moved to the nearest valid
// one.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength::setFrameIndexPointIn(unsigned f) { QB_FL(SetFrameIndexPointIn(f, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength::setFrameIndexPointOut(unsigned f) { QB_FL(SetFrameIndexPointOut(f, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength::transposeTemplateLockedNormalizedTerminalPoints(double d) { QB_FL(TransposeTemplateLockedNormalizedTerminalPoints(d)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength::getExtentOfNormedSourceCoverageOfLiveArea(double* lo, double* hi) { QB_FL(GetExtentOfNormedSourceCoverageOfLiveArea(lo, hi)); }

#undef QB_FL

// ---- Variable length ----

VL* QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::variableLength() const { return dynamic_cast<VL*>(playList_); }

#define QB_VL(call) return forward<VL>(playList_, [&](VL* e) { return e->call; })

// Unlike the fixed-length version, this names the base playlist's method, which bypasses virtual
// dispatch and sets the editing playlist's own in point.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::setFrameIndexPointIn(unsigned f) { QB_VL(QBMediaPlayerPlayList::SetFrameIndexPointIn(f)); }
// Rate and scale travel together because the frame rate is their quotient: 30000 over 1001 is
// about 29.97 frames per second.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::setFrameRate(unsigned r, unsigned s) { QB_VL(SetFrameRateAndScale(r, s)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::getFrameRate(unsigned* r, unsigned* s) { QB_VL(GetFrameRateAndScale(r, s)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::getTotalNumFrames(unsigned* f) { QB_VL(GetTotalNumFrames(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::getDurationSeconds(double* s) { QB_VL(GetDurationSeconds(s)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::getMaximumNumFrames(unsigned* f) { QB_VL(GetMaximumNumFrames(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::getMaximumDurationSeconds(double* s) { QB_VL(GetMaximumDurationSeconds(s)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::setDurationToCurrentPlayHeadLocation() { QB_VL(SetDurationToCurrentPlayHeadLocation()); }

#undef QB_VL

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::getDuration(std::string* t, unsigned f)
{
    // The format goes first in the engine call and second in this method.
    return qbfacade::text<VL>(playList_, t, [&](VL* e, std::string* v) { return e->GetDuration(f, v); });
}

unsigned VariableLengthWrapper::_frameRate()
{
    // Index 0 is the rate and index 1 the scale. The rate alone is not frames per second unless
    // the scale is 1.
    return qbfacade::pairValue<0>(this, &VariableLengthWrapper::getFrameRate);
}
unsigned VariableLengthWrapper::_frameScale()
{
    return qbfacade::pairValue<1>(this, &VariableLengthWrapper::getFrameRate);
}
void VariableLengthWrapper::set_frameRate(unsigned rate)
{
    // Only the rate is replaced and the current scale is written back with it. Going from 25 over
    // 1 to 30000 over 1001 through the two accessors passes through 30000 over 1; setFrameRate
    // changes both at once and also returns the status.
    qbfacade::setPairValue<0>(this, &VariableLengthWrapper::getFrameRate, &VariableLengthWrapper::setFrameRate, rate);
}
void VariableLengthWrapper::set_frameScale(unsigned scale)
{
    // The mirror case: the current rate is read and kept, so the result depends on whether
    // set_frameRate ran before.
    qbfacade::setPairValue<1>(this, &VariableLengthWrapper::getFrameRate, &VariableLengthWrapper::setFrameRate, scale);
}
unsigned QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::_totalNumFrames()
{
    // A failed read and a count of zero look the same here; use getTotalNumFrames where that
    // matters. The three getters below work the same way.
    return valueOf<unsigned>([&](unsigned* v) { return getTotalNumFrames(v); });
}
double QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::_durationSeconds()
{
    return valueOf<double>([&](double* v) { return getDurationSeconds(v); });
}
unsigned QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::_maximumNumFrames()
{
    return valueOf<unsigned>([&](unsigned* v) { return getMaximumNumFrames(v); });
}
double QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::_maximumDurationSeconds()
{
    return valueOf<double>([&](double* v) { return getMaximumDurationSeconds(v); });
}
