// What every playlist entry, visual or audible, has, one section per concern: its in and out
// points (raw and as storyboard transitions abstract them), its speed ramp and the edits of it,
// its template settings, the static helpers on names and durations, and persistence. The speed
// and template sections are the longest: speed edits come at a source and at a ramped location,
// and template settings in a plain and a conditional form.

#include "engine/playlist/QBMediaPlayerPlayListEntry.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerReadRefusal.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

namespace {
bool unit(double v) { return v >= 0.0 && v <= 1.0; }  // false for NaN
// The statuses after which a window operation has still delivered a usable window. Anything else
// stops the caller before it stores a result.
bool windowOperationWentOn(unsigned s) { return s == Success || s == Limited || s == MultiplierDiffers; }
// The abstracted point keeps its inset as a fraction of the window (0 for an empty window).
double insetIn(double newIn, double newOut, double i, double in, double out)
{
    return i == in ? newIn : newIn + (newOut - newIn) * (out == in ? 0.0 : (i - in) / (out - in));
}
// The same for the other end. With a window of 0.2 to 0.6 and an abstracted out of 0.5, the inset
// is 0.1 / 0.4, a quarter; in a new window of 0 to 0.8 it becomes 0.8 - 0.8 * 0.25 = 0.6. Equal
// points are handed on directly, so that no rounding makes an inset where there was none.
double insetOut(double newIn, double newOut, double o, double in, double out)
{
    return o == out ? newOut : newOut - (newOut - newIn) * (out == in ? 0.0 : (out - o) / (out - in));
}
// The source frame shown at normalized playback point p of the whole ramp. The last playable
// instant is one frame before the end, so a point of 1 names the last frame rather than none.
unsigned sourceFrameAt(QBMediaPlayerNormalizedBidirectionalSpeedRamp& ramp, unsigned sr, unsigned ss, unsigned pr,
                       unsigned ps, double n, double p, unsigned* frame)
{
    double d = 0;
    if (unsigned s = ramp.GetRampedDurationReal(sr, ss, pr, ps, n, 0.0, 1.0, &d)) return s;
    // For a ramped length of 100, p = 0.5 asks for instant 50 and p = 1 for 99. The outer max
    // keeps a length below one frame at instant 0.
    const double t = std::max(0.0, std::min(p * d, d - 1.0));
    return ramp.GetSourceFrameIndex(sr, ss, pr, ps, n, 0.0, 1.0, t, frame);
}

}  // namespace

void QBMediaPlayerPlayListEntryVisualizationAsset::Clear()
{
    entry = nullptr;
    previousEntry = nullptr;
    kind = 0;
    caption.clear();
    // The asset owns its thumbnail. Setting the pointer to null after the delete lets Clear run
    // again on the same asset, so `thumbnail` must be null or owned from the start.
    delete thumbnail;
    thumbnail = nullptr;
    playableFrames = 0;
    numberOfStreams = 1;
    hasAttachedAudio = attachedAudioMuted = speedChanged = false;
    // An empty asset does not have everything at zero: it counts as one stream and as a real entry
    // until it is filled in.
    notAPlaceholder = true;
    transitionIn = false;
    frontShare = backShare = 0.0;
    templateLocked = false;
    templateRestriction = 0;
    hasCorrections = false;
    keyframeLocations.clear();
    foundKind = foundTrack = foundIndex = 0;
}

QBMediaPlayerPlayListEntry::QBMediaPlayerPlayListEntry() = default;

QBMediaPlayerPlayListEntry::QBMediaPlayerPlayListEntry(const QBMediaPlayerPlayListEntry& other)
    : QBMediaPlayerSerializable(other)
{
    // The copy keeps its own fresh identity; an invalid source leaves it empty and invalid.
    valid_ = other.valid_;
    if (other.valid_) QBMediaPlayerPlayListEntry::operator=(other);
}

QBMediaPlayerPlayListEntry& QBMediaPlayerPlayListEntry::operator=(const QBMediaPlayerPlayListEntry& other)
{
    // Identity and the transition lock are not assigned: guid_ and transitionLock_ stay the
    // target's own. A field added to the class has to be added here, in the comparison below and
    // in the persistence.
    if (this == &other) return *this;
    entryIndex_ = other.entryIndex_;
    pointIn_ = other.pointIn_;
    pointOut_ = other.pointOut_;
    pointInNonAbstracted_ = other.pointInNonAbstracted_;
    pointOutNonAbstracted_ = other.pointOutNonAbstracted_;
    originalLength_ = other.originalLength_;
    rampedSpeed_ = other.rampedSpeed_;
    rampedSpeedTemplateAlternate_ = other.rampedSpeedTemplateAlternate_;
    templateRestriction_ = other.templateRestriction_;
    templateSourceIgnoresSpeed_ = other.templateSourceIgnoresSpeed_;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = other.templateEntryOptionalReplaceIgnoresSpeedRamp_;
    rampedSpeedCachedPointIn_ = other.rampedSpeedCachedPointIn_;
    rampedSpeedCachedPointOut_ = other.rampedSpeedCachedPointOut_;
    valid_ = other.valid_;
    return *this;
}

// Compares what the entries are set to, not which or where they are: entryIndex_, guid_ and valid_
// are left out. Points are compared exactly, without a tolerance.
bool QBMediaPlayerPlayListEntry::operator==(const QBMediaPlayerPlayListEntry& o) const
{
    if (this == &o) return true;
    return pointIn_ == o.pointIn_ && pointOut_ == o.pointOut_ && pointInNonAbstracted_ == o.pointInNonAbstracted_ &&
           pointOutNonAbstracted_ == o.pointOutNonAbstracted_ && originalLength_ == o.originalLength_ &&
           rampedSpeed_ == o.rampedSpeed_ && rampedSpeedTemplateAlternate_ == o.rampedSpeedTemplateAlternate_ &&
           templateRestriction_ == o.templateRestriction_ &&
           templateSourceIgnoresSpeed_ == o.templateSourceIgnoresSpeed_ &&
           templateEntryOptionalReplaceIgnoresSpeedRamp_ == o.templateEntryOptionalReplaceIgnoresSpeedRamp_ &&
           rampedSpeedCachedPointIn_ == o.rampedSpeedCachedPointIn_ &&
           rampedSpeedCachedPointOut_ == o.rampedSpeedCachedPointOut_;
}

QBMediaPlayerPlayListEntry::~QBMediaPlayerPlayListEntry() = default;

// ---- Points ----

unsigned QBMediaPlayerPlayListEntry::FrameToPoint(unsigned frame, unsigned n, double* point) const
{
    // Frames 0 to n - 1 spread over 0 to 1 with the last frame at exactly 1, so frame 25 of 101 is
    // 0.25. A single frame sits at 0, and n = 0 refuses every frame.
    if (frame >= n) return BadArgument;
    *point = n < 2 ? 0.0 : double(frame) / double(n - 1);
    return Success;
}

unsigned QBMediaPlayerPlayListEntry::PointToFrame(double point, unsigned n)
{
    if (n == 0) return 0;
    // The inverse of FrameToPoint, rounded to the nearest frame: 0.25 of 101 frames gives 25.5,
    // cut down to 25. Without the added half, a point a hair below its frame would name the one
    // before.
    const double x = double(n - 1) * point + 0.5;
    // Written as a negated test so that NaN gives frame 0 as well. The bound in the next line
    // keeps the conversion to unsigned within range.
    if (!(x > 0.0)) return 0;
    return x >= double(n - 1) ? n - 1 : unsigned(x);
}

// The frame setters convert on originalLength_, the entry's own untrimmed length, and leave range
// and order to the normalized setters. A frame at or beyond that length is refused with
// BadArgument.
#define QB_FRAME_SETTER(Name, Normalized)                                  \
    unsigned QBMediaPlayerPlayListEntry::Name(unsigned frame)              \
    {                                                                      \
        if (!valid_) return NotValid;                                      \
        double p;                                                          \
        if (unsigned s = FrameToPoint(frame, originalLength_, &p)) return s; \
        return Normalized(p);                                              \
    }
#define QB_FRAME_GETTER(Name, Normalized)                        \
    unsigned QBMediaPlayerPlayListEntry::Name(unsigned* frame)   \
    {                                                            \
        if (!valid_) return NotValid;                            \
        if (!frame) return BadArgument;                          \
        double p;                                                \
        if (unsigned s = Normalized(&p)) return s;               \
        *frame = PointToFrame(p, originalLength_);               \
        return Success;                                          \
    }
QB_FRAME_SETTER(SetFrameIndexPointIn, SetNormalizedPointIn)
QB_FRAME_SETTER(SetFrameIndexPointOut, SetNormalizedPointOut)
QB_FRAME_SETTER(SetFrameIndexPointInStoryboardStyleTransitionAbstracted,
                SetNormalizedPointInStoryboardStyleTransitionAbstracted)
QB_FRAME_SETTER(SetFrameIndexPointOutStoryboardStyleTransitionAbstracted,
                SetNormalizedPointOutStoryboardStyleTransitionAbstracted)
QB_FRAME_GETTER(GetFrameIndexPointIn, GetNormalizedPointIn)
QB_FRAME_GETTER(GetFrameIndexPointOut, GetNormalizedPointOut)
QB_FRAME_GETTER(GetFrameIndexPointInNonStoryboardStyleTransitionAbstracted,
                GetNormalizedPointInNonStoryboardStyleTransitionAbstracted)
QB_FRAME_GETTER(GetFrameIndexPointOutNonStoryboardStyleTransitionAbstracted,
                GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted)
#undef QB_FRAME_SETTER
#undef QB_FRAME_GETTER

unsigned QBMediaPlayerPlayListEntry::SetNormalizedPointIn(double p)
{
    // The plain setters move the abstracted and the non-abstracted point together, which removes
    // any inset at that end.
    if (!valid_) return NotValid;
    if (!unit(p)) return BadArgument;
    // The in may meet an out but not pass it. Moving a window is therefore order-sensitive: to get
    // from 0 to 0.2 to a window of 0.5 to 0.8, set the out first, since an in of 0.5 is refused
    // while the out is still 0.2.
    if (p > pointOut_ || p > pointOutNonAbstracted_) return Refused;
    pointIn_ = pointInNonAbstracted_ = p;
    return Success;
}
unsigned QBMediaPlayerPlayListEntry::SetNormalizedPointInStoryboardStyleTransitionAbstracted(double p)
{
    // Moves only the point that a transition abstracts; the non-abstracted one keeps the window
    // the inset is measured from. It is still checked against both outs.
    if (!valid_) return NotValid;
    if (!unit(p)) return BadArgument;
    if (p > pointOut_ || p > pointOutNonAbstracted_) return Refused;
    pointIn_ = p;
    return Success;
}
unsigned QBMediaPlayerPlayListEntry::SetNormalizedPointOut(double p)
{
    if (!valid_) return NotValid;
    if (!unit(p)) return BadArgument;
    // The same rule seen from the other end: the new out may not lie before either in.
    if (p < pointIn_ || p < pointInNonAbstracted_) return Refused;
    pointOut_ = pointOutNonAbstracted_ = p;
    return Success;
}
unsigned QBMediaPlayerPlayListEntry::SetNormalizedPointOutStoryboardStyleTransitionAbstracted(double p)
{
    // The counterpart for the out: pointOutNonAbstracted_ stays where it was.
    if (!valid_) return NotValid;
    if (!unit(p)) return BadArgument;
    if (p < pointIn_ || p < pointInNonAbstracted_) return Refused;
    pointOut_ = p;
    return Success;
}

#define QB_POINT_GETTER(Name, field)                        \
    unsigned QBMediaPlayerPlayListEntry::Name(double* point) \
    {                                                       \
        if (!valid_) return NotValid;                       \
        if (!point) return BadArgument;                     \
        *point = field;                                     \
        return Success;                                     \
    }
// The plain names read the abstracted points, the NonStoryboardStyleTransitionAbstracted ones read
// the points beneath. The two differ only while an inset is set.
QB_POINT_GETTER(GetNormalizedPointIn, pointIn_)
QB_POINT_GETTER(GetNormalizedPointOut, pointOut_)
QB_POINT_GETTER(GetNormalizedPointInNonStoryboardStyleTransitionAbstracted, pointInNonAbstracted_)
QB_POINT_GETTER(GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted, pointOutNonAbstracted_)
#undef QB_POINT_GETTER

// ---- Speed ----

QBMediaPlayerPlayListEntry::SpeedRamp& QBMediaPlayerPlayListEntry::ChosenRamp()
{
    // The ramp that the speed queries and window edits work on: the alternate only while the
    // template restriction lets its flag take effect.
    return TemplateEntryOptionalReplaceIgnoresSpeedRampConditional() ? rampedSpeedTemplateAlternate_ : rampedSpeed_;
}

QBMediaPlayerPlayListEntry::SpeedRamp& QBMediaPlayerPlayListEntry::PlaybackRamp()
{
    // Goes by the stored flags alone, whatever the restriction. With the optional-replace flag
    // still set and a restriction of None, this gives the alternate ramp while ChosenRamp gives
    // the primary one.
    return TemplateSourceIgnoresSpeed() || TemplateEntryOptionalReplaceIgnoresSpeedRamp()
               ? rampedSpeedTemplateAlternate_
               : rampedSpeed_;
}

// The node calls work on the primary ramp even while a template setting has the alternate in
// force, so a node edit then does not show in what ChosenRamp returns.
unsigned QBMediaPlayerPlayListEntry::AddRampedSpeedNode(unsigned index)
{
    return valid_ ? rampedSpeed_.AddNode(index) : NotValid;
}
unsigned QBMediaPlayerPlayListEntry::SetRampedSpeedNodeNormedPosition(unsigned index, double position)
{
    return valid_ ? rampedSpeed_.SetNodeNormedPosition(index, position) : NotValid;
}
unsigned QBMediaPlayerPlayListEntry::SetRampedSpeedNodeSpeed(unsigned index, double speed)
{
    return valid_ ? rampedSpeed_.SetNodeSpeed(index, speed) : NotValid;
}
unsigned QBMediaPlayerPlayListEntry::SetRampedSpeedNodeNormedPositionAndSpeed(unsigned index, double position,
                                                                              double speed)
{
    return valid_ ? rampedSpeed_.SetNodeNormedPositionAndSpeed(index, position, speed) : NotValid;
}
unsigned QBMediaPlayerPlayListEntry::GetRampedSpeedNodeNormedPositionAndSpeed(unsigned index, double* position,
                                                                              double* speed)
{
    return valid_ ? rampedSpeed_.GetNodeNormedPositionAndSpeed(index, position, speed) : NotValid;
}
unsigned QBMediaPlayerPlayListEntry::RemoveRampedSpeedNode(unsigned index)
{
    return valid_ ? rampedSpeed_.RemoveNode(index) : NotValid;
}
unsigned QBMediaPlayerPlayListEntry::GetRampedSpeedNodeCount(unsigned* count)
{
    return valid_ ? rampedSpeed_.GetNodeCount(count) : NotValid;
}
unsigned QBMediaPlayerPlayListEntry::ResetRampedSpeedToDefault()
{
    return valid_ ? rampedSpeed_.ResetToDefault() : NotValid;
}

unsigned QBMediaPlayerPlayListEntry::SetRampedSpeed(const SpeedRamp& primary, const SpeedRamp& alternate,
                                                    double cachedIn, double cachedOut, bool ignoresSpeed,
                                                    bool optionalReplaceIgnoresRamp)
{
    // Installs both ramps, the primary ramp's cached window and both flags in one go. The window
    // has to satisfy 0 <= in <= out <= 1, and on a refusal nothing has changed. The entry's own
    // points are not adjusted to the new ramps.
    if (!valid_) return NotValid;
    if (!unit(cachedIn) || !unit(cachedOut) || cachedIn > cachedOut) return BadArgument;
    rampedSpeed_ = primary;
    rampedSpeedTemplateAlternate_ = alternate;
    rampedSpeedCachedPointIn_ = cachedIn;
    rampedSpeedCachedPointOut_ = cachedOut;
    templateSourceIgnoresSpeed_ = ignoresSpeed;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = optionalReplaceIgnoresRamp;
    return Success;
}

// An invalid entry answers false to both this and RampedSpeedIsTrivial, so neither can stand for
// the negation of the other.
bool QBMediaPlayerPlayListEntry::RampedSpeedIsNontrivial() { return valid_ && ChosenRamp().RepresentsNontrivialSpeedRamp(); }
bool QBMediaPlayerPlayListEntry::RampedSpeedIsTrivial() { return valid_ && !ChosenRamp().RepresentsNontrivialSpeedRamp(); }
bool QBMediaPlayerPlayListEntry::RampedSpeedIsConstantUnitySpeed()
{
    return valid_ && ChosenRamp().RepresentsConstantUnitySpeed();
}
bool QBMediaPlayerPlayListEntry::RampedSpeedIsTrivialUnequivocal()
{
    // "Unequivocal" here and below means the primary ramp itself, whatever the template flags
    // choose.
    return valid_ && !rampedSpeed_.RepresentsNontrivialSpeedRamp();
}

unsigned QBMediaPlayerPlayListEntry::SetSpeed(double s)
{
    if (!valid_) return NotValid;
    // The negated comparison also refuses NaN, along with zero and negative speeds; infinity needs
    // its own test.
    if (!(s >= 1e-9) || !std::isfinite(s)) return BadArgument;
    // Built on a copy so that a failing step leaves the entry's ramp as it was.
    SpeedRamp ramp(rampedSpeed_);
    double position, old;
    // The first node's position is read before the reset and put back after it, because the reset
    // gives the node its default position and the position tells which way the ramp runs. All
    // other nodes are gone afterwards.
    if (unsigned st = ramp.GetNodeNormedPositionAndSpeed(0, &position, &old)) return st;
    if (unsigned st = ramp.ResetToDefault()) return st;
    if (unsigned st = ramp.SetNodeNormedPositionAndSpeed(0, position, s)) return st;
    rampedSpeed_ = ramp;
    return Success;
}

unsigned QBMediaPlayerPlayListEntry::GetSpeed(double* speed)
{
    if (!valid_) return NotValid;
    if (!speed) return BadArgument;
    unsigned count = 0;
    if (unsigned s = rampedSpeed_.GetNodeCount(&count)) return s;
    // A ramp with several nodes has no single speed to report.
    if (count > 1) return Refused;
    double position;
    return rampedSpeed_.GetNodeNormedPositionAndSpeed(0, &position, speed);
}

unsigned QBMediaPlayerPlayListEntry::SetSpeedMultiplier(double m)
{
    if (!valid_) return NotValid;
    // For a template source that ignores speed, the multiplier goes to the primary ramp alone and
    // the alternate keeps its own. In other cases both take it, and the status answered is that of
    // the ramp in force.
    if (TemplateSourceIgnoresSpeedConditional()) return rampedSpeed_.SetSpeedMultiplier(m);
    const unsigned primary = rampedSpeed_.SetSpeedMultiplier(m);
    const unsigned alternate = rampedSpeedTemplateAlternate_.SetSpeedMultiplier(m);
    return TemplateEntryOptionalReplaceIgnoresSpeedRampConditional() ? alternate : primary;
}

unsigned QBMediaPlayerPlayListEntry::GetSpeedMultiplier(double* m)
{
    if (!valid_) return NotValid;
    if (!m) return BadArgument;
    // Matches the setter. The first test is also true for a source that ignores speed, so the
    // second one takes that case out and sends it to the primary ramp.
    if (TemplateEntryOptionalReplaceIgnoresSpeedRampConditional() && !TemplateSourceIgnoresSpeedConditional())
        return rampedSpeedTemplateAlternate_.GetSpeedMultiplier(m);
    return rampedSpeed_.GetSpeedMultiplier(m);
}

unsigned QBMediaPlayerPlayListEntry::ReverseRampedSpeed()
{
    if (!valid_) return NotValid;
    // Both ramps turn together, so a later change of the template flags does not also change the
    // direction.
    rampedSpeed_.ReverseDirection();
    rampedSpeedTemplateAlternate_.ReverseDirection();
    return Success;
}

// The base has no source to take a rate, a scale and a length from. While this answer stands, each
// grid-based speed call fails.
unsigned QBMediaPlayerPlayListEntry::GetSourceTiming(unsigned*, unsigned*, double*) { return Failed; }

unsigned QBMediaPlayerPlayListEntry::Unequivocal(unsigned, unsigned, Timing* t)
{
    if (!valid_) return NotValid;
    // Whatever reason the getter gives, the speed calls built on this report it as Failed.
    return GetSourceTiming(&t->rate, &t->scale, &t->duration) == Success ? Success : Failed;
}

unsigned QBMediaPlayerPlayListEntry::GetSpeedBoundingNodeIndices(unsigned playRate, unsigned playScale, bool addNodes,
                                                                 unsigned* first, unsigned* last)
{
    Timing t;
    if (unsigned s = Unequivocal(playRate, playScale, &t)) return s;
    // The window is the non-abstracted one, since a transition's inset does not change which part
    // of the ramp the entry uses.
    return ChosenRamp().GetBoundingNodeIndices(t.rate, t.scale, playRate, playScale, t.duration,
                                               pointInNonAbstracted_, pointOutNonAbstracted_, addNodes, first, last);
}

unsigned QBMediaPlayerPlayListEntry::GetSpeedExtentOfNormedSourceCoverageBetweenNodes(unsigned playRate,
                                                                                      unsigned playScale,
                                                                                      unsigned node, double otherNode,
                                                                                      double* min, double* max)
{
    Timing t;
    if (unsigned s = Unequivocal(playRate, playScale, &t)) return s;
    return ChosenRamp().GetExtentOfNormedSourceCoverageBetweenNodes(t.rate, t.scale, playRate, playScale, t.duration,
                                                                    node, otherNode, min, max);
}

unsigned QBMediaPlayerPlayListEntry::GetExtentOfNormedSourceCoverage(unsigned playRate, unsigned playScale,
                                                                     double* min, double* max)
{
    Timing t;
    if (unsigned s = Unequivocal(playRate, playScale, &t)) return s;
    return ChosenRamp().GetExtentOfNormedSourceCoverage(t.rate, t.scale, playRate, playScale, t.duration,
                                                        pointInNonAbstracted_, pointOutNonAbstracted_, min, max);
}

// Common body of the window edits: moves the ramp under a window (`transpose`) or changes its
// multiplier while the window keeps its duration, then brings the entry's points to the window
// that results.
unsigned QBMediaPlayerPlayListEntry::WindowOperation(unsigned playRate, unsigned playScale, bool transpose,
                                                     double windowIn, double windowOut, double amount, unsigned type)
{
    if (!valid_) return NotValid;
    // While a template source ignores speed, there is no ramp in effect whose window could be
    // edited.
    if (TemplateSourceIgnoresSpeedConditional()) return Refused;
    Timing t;
    if (GetSourceTiming(&t.rate, &t.scale, &t.duration) != Success) return Failed;
    const bool onAlternate = TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
    // Worked on a copy: the entry changes only when the points can follow.
    SpeedRamp ramp(onAlternate ? rampedSpeedTemplateAlternate_ : rampedSpeed_);
    double newIn = 0, newOut = 0;
    const unsigned s =
        transpose ? ramp.TransposeWindow(t.rate, t.scale, playRate, playScale, t.duration, windowIn, windowOut, amount,
                                         type, &newIn, &newOut)
                  : ramp.SetSpeedMultiplierMaintainingWindowDuration(t.rate, t.scale, playRate, playScale, t.duration,
                                                                     windowIn, windowOut, amount, type, &newIn,
                                                                     &newOut);
    // Limited and MultiplierDiffers still bring a usable window, so the edit goes on and the
    // caller is answered Success at the end.
    if (!windowOperationWentOn(s)) return s;
    double i, o, in, on;
    // Has to run before the points are assigned, because it measures the insets on the present
    // ones. If it refuses the new window, ramp and points both stay as they were.
    if (unsigned r = RecommendNewTerminalPoints(newIn, newOut, &i, &o, &in, &on)) return r;
    if (onAlternate) {
        rampedSpeedTemplateAlternate_ = ramp;
    } else {
        rampedSpeed_ = ramp;
        // The cached window belongs to the primary ramp, so an edit of the alternate leaves it
        // alone. It is what the optional-replace setting goes back to when it is switched off.
        rampedSpeedCachedPointIn_ = newIn;
        rampedSpeedCachedPointOut_ = newOut;
    }
    pointIn_ = i;
    pointOut_ = o;
    pointInNonAbstracted_ = in;
    pointOutNonAbstracted_ = on;
    return Success;
}

unsigned QBMediaPlayerPlayListEntry::TransposeSpeedWindow(unsigned playRate, unsigned playScale, double windowIn,
                                                          double windowOut, double amount,
                                                          SpeedRamp::WindowTranspositionType type)
{
    return WindowOperation(playRate, playScale, true, windowIn, windowOut, amount, type);
}
unsigned QBMediaPlayerPlayListEntry::TransposeSpeedWindow(unsigned playRate, unsigned playScale, double amount,
                                                          SpeedRamp::WindowTranspositionType type)
{
    // Without a window of its own, the edit uses the entry's non-abstracted one. The multiplier
    // variant below does the same.
    return WindowOperation(playRate, playScale, true, pointInNonAbstracted_, pointOutNonAbstracted_, amount, type);
}
unsigned QBMediaPlayerPlayListEntry::SetSpeedMultiplierMaintainingWindowDuration(unsigned playRate,
                                                                                 unsigned playScale, double windowIn,
                                                                                 double windowOut, double multiplier,
                                                                                 SpeedRamp::WindowScaleType type)
{
    return WindowOperation(playRate, playScale, false, windowIn, windowOut, multiplier, type);
}
unsigned QBMediaPlayerPlayListEntry::SetSpeedMultiplierMaintainingWindowDuration(unsigned playRate,
                                                                                 unsigned playScale, double multiplier,
                                                                                 SpeedRamp::WindowScaleType type)
{
    return WindowOperation(playRate, playScale, false, pointInNonAbstracted_, pointOutNonAbstracted_, multiplier,
                           type);
}

unsigned QBMediaPlayerPlayListEntry::RecommendNewTerminalPoints(double a, double b, double* i, double* o,
                                                                double* in, double* on)
{
    if (!valid_) return NotValid;
    // Only computes: the four results are written to the caller's variables and the entry is
    // unchanged.
    if (!unit(a) || !unit(b) || a > b || !i || !o || !in || !on) return BadArgument;
    // With a window of 0.2 to 0.6 and an abstracted in of 0.3, the inset is a quarter. For a new
    // window of 0 to 0.8, `in` and `on` become 0 and 0.8 and `i` becomes 0.2; an abstracted out
    // that equals its partner gives `o` = 0.8.
    const double I = pointIn_, O = pointOut_, IN = pointInNonAbstracted_, ON = pointOutNonAbstracted_;
    *in = a;
    *on = b;
    *i = insetIn(a, b, I, IN, ON);
    *o = insetOut(a, b, O, IN, ON);
    return Success;
}

// The speed edits at a normalized location on the source (`Where` Source) or on the ramped
// timeline (Ramped): Set/GetSpeedAt…LocationUnequivocal, RemoveNodeAt…LocationUnequivocal,
// GetNormalized…LocationOfNextSpeedNodeUnequivocal and Normalized…LocationIsSpeedNodeUnequivocal,
// each the ramp's own call on the entry's grid and length. Without them the status of the
// failed getter is answered (false for the node test).
#define QB_UNEQUIVOCAL(Call)                                                                      \
    Timing t;                                                                                     \
    if (unsigned s = Unequivocal(playRate, playScale, &t)) return s;                              \
    return rampedSpeed_.Call;
// These go to rampedSpeed_ directly and not through ChosenRamp. They leave the entry's points and
// cached window as they are, unlike WindowOperation.
#define QB_UNEQUIVOCAL_SPEED_EDITS(Where)                                                                          \
    unsigned QBMediaPlayerPlayListEntry::SetSpeedAtNormalized##Where##LocationUnequivocal(                          \
        unsigned playRate, unsigned playScale, double location, double speed)                                      \
    {                                                                                                               \
        QB_UNEQUIVOCAL(SetSpeedAtNormalized##Where##Location(t.rate, t.scale, playRate, playScale, t.duration,      \
                                                             location, speed))                                      \
    }                                                                                                               \
    unsigned QBMediaPlayerPlayListEntry::GetSpeedAtNormalized##Where##LocationUnequivocal(                          \
        unsigned playRate, unsigned playScale, double location, double* speed)                                     \
    {                                                                                                               \
        QB_UNEQUIVOCAL(GetSpeedAtNormalized##Where##Location(t.rate, t.scale, playRate, playScale, t.duration,      \
                                                             location, speed))                                      \
    }                                                                                                               \
    unsigned QBMediaPlayerPlayListEntry::RemoveNodeAtNormalized##Where##LocationUnequivocal(                        \
        unsigned playRate, unsigned playScale, double location)                                                    \
    {                                                                                                               \
        QB_UNEQUIVOCAL(RemoveNodeAtNormalized##Where##Location(t.rate, t.scale, playRate, playScale, t.duration,    \
                                                               location))                                           \
    }                                                                                                               \
    unsigned QBMediaPlayerPlayListEntry::GetNormalized##Where##LocationOfNextSpeedNodeUnequivocal(                  \
        unsigned playRate, unsigned playScale, double location, int direction, double* next)                      \
    {                                                                                                               \
        QB_UNEQUIVOCAL(GetNormalized##Where##LocationOfNextSpeedNode(t.rate, t.scale, playRate, playScale,          \
                                                                     t.duration, location, direction, next))        \
    }                                                                                                               \
    bool QBMediaPlayerPlayListEntry::Normalized##Where##LocationIsSpeedNodeUnequivocal(unsigned playRate,           \
                                                                                       unsigned playScale,          \
                                                                                       double location)             \
    {                                                                                                               \
        Timing t;                                                                                                   \
        if (Unequivocal(playRate, playScale, &t)) return false;                                                     \
        return rampedSpeed_.Normalized##Where##LocationIsSpeedNode(t.rate, t.scale, playRate, playScale, t.duration, \
                                                                   location);                                       \
    }
QB_UNEQUIVOCAL_SPEED_EDITS(Source)
QB_UNEQUIVOCAL_SPEED_EDITS(Ramped)
#undef QB_UNEQUIVOCAL_SPEED_EDITS
#undef QB_UNEQUIVOCAL

// ---- Template settings ----

unsigned QBMediaPlayerPlayListEntry::SetTemplateRestriction(TemplateRestriction r)
{
    if (!valid_) return NotValid;
    templateRestriction_ = r;
    // Ignoring speed only exists for template sources, the three kinds IsTemplateSource names, so
    // another restriction drops the flag. The optional-replace flag is left set; its conditional
    // test keeps it without effect until the restriction is ReplacementOptional again.
    if (r != ReplacementInvalid && r != ReplacementRequired && r != ReplacementOptionalTemplateSource)
        templateSourceIgnoresSpeed_ = false;
    return Success;
}
unsigned QBMediaPlayerPlayListEntry::GetTemplateRestriction(TemplateRestriction* r)
{
    if (!valid_) return NotValid;
    if (!r) return BadArgument;
    *r = templateRestriction_;
    return Success;
}
bool QBMediaPlayerPlayListEntry::IsTemplateSource()
{
    // ReplacementOptional is not a source by itself; its sibling ReplacementOptionalTemplateSource
    // is.
    return valid_ && (templateRestriction_ == ReplacementInvalid || templateRestriction_ == ReplacementRequired ||
                      templateRestriction_ == ReplacementOptionalTemplateSource);
}
unsigned QBMediaPlayerPlayListEntry::SetTemplateSourceIgnoresSpeed(bool ignores)
{
    if (!valid_) return NotValid;
    if (!IsTemplateSource()) return Refused;
    // The alternate starts from a plain ramp each time the setting is given, on or off, and keeps
    // only its direction. The reset comes before the flag, so a failing one leaves the flag as it
    // was.
    if (unsigned s = rampedSpeedTemplateAlternate_.ResetToDefaultMaintainingDirection()) return s;
    templateSourceIgnoresSpeed_ = ignores;
    return Success;
}
bool QBMediaPlayerPlayListEntry::TemplateSourceIgnoresSpeed() { return templateSourceIgnoresSpeed_; }
bool QBMediaPlayerPlayListEntry::TemplateSourceIgnoresSpeedConditional()
{
    // The stored flag counts only while the entry is a template source. Decisions on which ramp to
    // edit use this form and not the plain getter.
    return valid_ && templateSourceIgnoresSpeed_ && IsTemplateSource();
}
bool QBMediaPlayerPlayListEntry::TemplateEntryOptionalReplaceIgnoresSpeedRamp()
{
    return templateEntryOptionalReplaceIgnoresSpeedRamp_;
}
bool QBMediaPlayerPlayListEntry::TemplateEntryOptionalReplaceIgnoresSpeedRampConditional()
{
    // Also true for a source that ignores speed, so ChosenRamp needs just this one test to pick
    // the alternate for either setting.
    return valid_ && (TemplateSourceIgnoresSpeedConditional() ||
                      (templateEntryOptionalReplaceIgnoresSpeedRamp_ && templateRestriction_ == ReplacementOptional));
}

unsigned QBMediaPlayerPlayListEntry::SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(unsigned playRate,
                                                                                    unsigned playScale, bool on)
{
    // Works on the entry's own four points and lets the result replace them.
    return SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(playRate, playScale, pointInNonAbstracted_,
                                                          pointOutNonAbstracted_, pointIn_, pointOut_, true, on);
}

// Switches between the two ramps without letting the clip jump. Going on, the alternate becomes a
// plain ramp that plays the same stretch of source in the same time; going off, the primary ramp
// and its cached window come back, placed by the source frame the alternate was showing. The
// points passed in describe the window to convert; `apply` says whether the entry's own points
// follow.
unsigned QBMediaPlayerPlayListEntry::SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(unsigned playRate,
                                                                                    unsigned playScale, double inNA,
                                                                                    double outNA, double inAbs,
                                                                                    double outAbs, bool apply, bool on)
{
    if (!valid_) return NotValid;
    // Once set, the flag can only be touched while the restriction is ReplacementOptional.
    if (templateEntryOptionalReplaceIgnoresSpeedRamp_ && templateRestriction_ != ReplacementOptional) return Refused;
    Timing t;
    if (unsigned s = GetSourceTiming(&t.rate, &t.scale, &t.duration)) return s;
    const double n = t.duration;
    // Everything is computed on working copies and stored at the end, so a failing ramp step
    // leaves the entry as it was.
    SpeedRamp primary(rampedSpeed_), alternate(rampedSpeedTemplateAlternate_);
    double cachedIn = rampedSpeedCachedPointIn_, cachedOut = rampedSpeedCachedPointOut_;
    double i = pointIn_, o = pointOut_, in = pointInNonAbstracted_, on_ = pointOutNonAbstracted_;
    const bool flag = templateEntryOptionalReplaceIgnoresSpeedRamp_;
    // Carries the insets over like insetIn and insetOut, but measures them on the points passed
    // in, which need not be the entry's own.
    auto abstracted = [&](double c, double d, double* ai, double* ao) {
        *ai = inNA == inAbs ? c : c + (d - c) * (outNA == inNA ? 0.0 : (inAbs - inNA) / (outNA - inNA));
        *ao = outNA == outAbs ? d : d - (d - c) * (outNA == inNA ? 0.0 : (outNA - outAbs) / (outNA - inNA));
    };
    if (!on && flag) {
        double p0, s0, q0, r0;
        if (unsigned s = alternate.GetNodeNormedPositionAndSpeed(0, &p0, &s0)) return s;
        if (unsigned s = primary.GetNodeNormedPositionAndSpeed(0, &q0, &r0)) return s;
        // First nodes at different positions mean that the two ramps run in opposite directions.
        // The primary is turned to match the alternate, which was the one in force.
        if (std::fabs(p0 - q0) > 1e-9)
            if (unsigned s = primary.ReverseDirection()) return s;
        // Only the status is of interest: a primary ramp that cannot be measured over its cached
        // window ends the change here.
        double unused;
        if (unsigned s = primary.GetRampedDurationReal(t.rate, t.scale, playRate, playScale, n, cachedIn, cachedOut,
                                                       &unused))
            return s;
        unsigned src = 0;
        if (unsigned s = sourceFrameAt(alternate, t.rate, t.scale, playRate, playScale, n, inNA, &src)) return s;
        // The source position now showing at the window's start, as a share of the length: frame
        // 50 of 200 gives 0.25.
        const double x = n == 0 ? 0.0 : src / n;
        unsigned first = 0, last = 0, count = 0;
        primary.GetNodeCount(&count);
        // A one-node ramp has no node on the window's edges to find; its node bounds the window.
        if (count > 1)
            if (unsigned s = primary.GetBoundingNodeIndices(t.rate, t.scale, playRate, playScale, n, cachedIn,
                                                            cachedOut, false, &first, &last))
                return s;
        double p, sp;
        if (unsigned s = primary.GetNodeNormedPositionAndSpeed(first, &p, &sp)) return s;
        double c = cachedIn, d = cachedOut;
        // The amount is the distance between the window's first node and that source position; a
        // node at 0.4 and x = 0.25 give 0.15. The ramp writes the window it arrives at to c and d,
        // which start as the cached window.
        const unsigned s = primary.TransposeWindow(t.rate, t.scale, playRate, playScale, n, cachedIn, cachedOut, p - x,
                                                   0, &c, &d);
        if (!windowOperationWentOn(s)) return s;
        cachedIn = c;
        cachedOut = d;
        // With `apply` false the ramps, the cached window and the flag still change, and the
        // entry's points are left to the caller.
        if (apply) {
            abstracted(c, d, &i, &o);
            in = c;
            on_ = d;
        }
    } else if (on && !flag) {
        double D;
        // D is how long the window plays under the primary ramp; the alternate is scaled to the
        // same time further down.
        if (unsigned s = primary.GetRampedDurationReal(t.rate, t.scale, playRate, playScale, n, inNA, outNA, &D))
            return s;
        unsigned s0 = 0, s1 = 0;
        if (unsigned s = sourceFrameAt(primary, t.rate, t.scale, playRate, playScale, n, inNA, &s0)) return s;
        if (unsigned s = sourceFrameAt(primary, t.rate, t.scale, playRate, playScale, n, outNA, &s1)) return s;
        double p0, sp0;
        if (unsigned s = primary.GetNodeNormedPositionAndSpeed(0, &p0, &sp0)) return s;
        if (unsigned s = alternate.ResetToDefault()) return s;
        double a0, as0;
        if (unsigned s = alternate.GetNodeNormedPositionAndSpeed(0, &a0, &as0)) return s;
        // The alternate is reset to a single plain node, which then takes the primary's first
        // position, so that it runs the same way.
        if (unsigned s = alternate.SetNodeNormedPositionAndSpeed(0, p0, as0)) return s;
        // A ramp running backwards shows the later source frame first, so the two are put in
        // order. Frames 150 and 50 of 200 give a window of 0.25 to 0.75 either way round.
        const double lo = n == 0 ? 0.0 : std::min(s0, s1) / n, hi = n == 0 ? 0.0 : std::max(s0, s1) / n;
        if (apply) {
            abstracted(lo, hi, &i, &o);
            in = lo;
            on_ = hi;
        }
        double D2;
        if (unsigned s = alternate.GetRampedDurationReal(t.rate, t.scale, playRate, playScale, n, lo, hi, &D2))
            return s;
        // Keeps the division below away from zero, and catches NaN as well.
        if (!(D > 0.0)) return Failed;
        // If the stretch plays 100 frames at plain speed and took D = 50 under the primary ramp, a
        // multiplier of 2 makes the alternate take 50 as well.
        if (unsigned s = alternate.SetSpeedMultiplier(D2 / D)) return s;
    }
    // When the flag already has the wanted value neither branch has run, and these lines write the
    // old values back.
    rampedSpeed_ = primary;
    rampedSpeedTemplateAlternate_ = alternate;
    rampedSpeedCachedPointIn_ = cachedIn;
    rampedSpeedCachedPointOut_ = cachedOut;
    pointIn_ = i;
    pointOut_ = o;
    pointInNonAbstracted_ = in;
    pointOutNonAbstracted_ = on_;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = on;
    return Success;
}

// Works out what this entry would look like in the template's place, with the ramps, window,
// insets and flags fitted to this entry's own source length. Writes only to `out`;
// AssumeTemplatedProperties stores the result and CanAssumeTemplatedProperties just asks whether
// there is one.
unsigned QBMediaPlayerPlayListEntry::ComputeTemplatedProperties(QBMediaPlayerPlayListEntry* t, unsigned playRate,
                                                                unsigned playScale, ReplaceType r,
                                                                TemplateResult* out)
{
    if (!valid_) return NotValid;
    if (!t || !t->IsValid()) return BadArgument;
    Timing own, tt;
    if (!IsVisualEntry(this) && !IsAudibleEntry(this)) return Failed;
    if (!IsVisualEntry(t) && !IsAudibleEntry(t)) return Failed;
    if (unsigned s = GetSourceTiming(&own.rate, &own.scale, &own.duration)) return s;
    if (unsigned s = t->GetSourceTiming(&tt.rate, &tt.scale, &tt.duration)) return s;

    // Working copies: the template may be this entry itself, and nothing here may change until
    // every step has succeeded.
    out->primary = rampedSpeed_;
    out->alternate = rampedSpeedTemplateAlternate_;
    if (unsigned s = out->primary.ResetToDefaultMaintainingDirection()) return s;
    if (unsigned s = out->alternate.ResetToDefaultMaintainingDirection()) return s;
    const SpeedRamp tPrimary(t->rampedSpeed_), tAlternate(t->rampedSpeedTemplateAlternate_);
    const bool tIsSource = t->IsTemplateSource();

    // T is the template length handed to the copy. For a locked template that ignores speed it is
    // scaled by how much longer the source plays on the alternate ramp than on the primary: 300
    // frames with da = 300 and dp = 150 count as 600.
    double T = tt.duration;
    if (r == ReplaceTemplateLocked && t->TemplateSourceIgnoresSpeedConditional()) {
        SpeedRamp a(tAlternate), p(tPrimary);
        double da, dp;
        if (unsigned s = a.GetRampedDurationReal(tt.rate, tt.scale, playRate, playScale, tt.duration, 0, 1, &da))
            return s;
        if (unsigned s = p.GetRampedDurationReal(tt.rate, tt.scale, playRate, playScale, tt.duration, 0, 1, &dp))
            return s;
        if (!(dp > 0.0)) return Failed;
        T = tt.duration * (da / dp);
    }

    // The share of this entry's source that its present window uses on the given ramp. A ramp with
    // real speed changes is measured between the nodes that bound the window, a plain one from the
    // window itself.
    auto coverage = [&](SpeedRamp& ramp, double* cIn, double* cOut) -> unsigned {
        if (ramp.RepresentsNontrivialSpeedRamp()) {
            unsigned a = 0, b = 0;
            if (unsigned s = ramp.GetBoundingNodeIndices(own.rate, own.scale, playRate, playScale, own.duration,
                                                         pointInNonAbstracted_, pointOutNonAbstracted_, true, &a, &b))
                return s;
            return ramp.GetExtentOfNormedSourceCoverageBetweenNodes(own.rate, own.scale, playRate, playScale,
                                                                    own.duration, a, b, cIn, cOut);
        }
        return ramp.GetExtentOfNormedSourceCoverage(own.rate, own.scale, playRate, playScale, own.duration,
                                                    pointInNonAbstracted_, pointOutNonAbstracted_, cIn, cOut);
    };

    double cIn = 0, cOut = 1;
    if (unsigned s = coverage(out->primary, &cIn, &cOut)) return s;
    // A locked template that is no source may have its points on the alternate ramp's window. The
    // primary ramp is then copied with the cached window, which belongs to it, and not with the
    // points.
    const bool useUserWindow = r == ReplaceTemplateUnlocked || tIsSource;
    const double tIn = useUserWindow ? t->pointInNonAbstracted_ : t->rampedSpeedCachedPointIn_;
    const double tOut = useUserWindow ? t->pointOutNonAbstracted_ : t->rampedSpeedCachedPointOut_;
    double newIn = 0, newOut = 1;
    // Limited counts as done here: the copy has still given a window, and that is checked below.
    if (unsigned s = out->primary.TemplateCopy(&tPrimary, own.rate, own.scale, own.duration, cIn, cOut, tt.rate,
                                               tt.scale, T, tIn, tOut, playRate, playScale, &newIn, &newOut);
        s != Success && s != Limited)
        return s;
    double in = newIn, on = newOut;
    // When the template plays on its alternate ramp, that one is copied too, with the template's
    // points. The entry's points then come from this second window, while the cached window keeps
    // the first one for the primary ramp.
    if (r == ReplaceTemplateLocked && !tIsSource && t->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional()) {
        double aIn = 0, aOut = 1;
        if (unsigned s = coverage(out->alternate, &aIn, &aOut)) return s;
        double altIn = 0, altOut = 1;
        if (unsigned s = out->alternate.TemplateCopy(&tAlternate, own.rate, own.scale, own.duration, aIn, aOut,
                                                     tt.rate, tt.scale, T, t->pointInNonAbstracted_,
                                                     t->pointOutNonAbstracted_, playRate, playScale, &altIn, &altOut);
            s != Success && s != Limited)
            return s;
        in = altIn;
        on = altOut;
    }
    // The ramp's answer is tested before it can become a window, so a NaN, a value outside 0 to 1
    // or an out before its in ends as Failed.
    if (!unit(in) || !unit(on) || in > on) return Failed;
    out->pointInNA = in;
    out->pointOutNA = on;
    // The insets are the template's own, carried over as fractions of its window.
    out->pointIn = insetIn(in, on, t->pointIn_, t->pointInNonAbstracted_, t->pointOutNonAbstracted_);
    out->pointOut = insetOut(in, on, t->pointOut_, t->pointInNonAbstracted_, t->pointOutNonAbstracted_);
    out->cachedIn = newIn;
    out->cachedOut = newOut;
    // A replacement in an unlocked template, or of a template source, becomes an ordinary entry
    // and does not inherit the settings about ignoring speed.
    const bool keepFlags = !(r == ReplaceTemplateUnlocked || tIsSource);
    out->ignoresSpeed = keepFlags && t->templateSourceIgnoresSpeed_;
    out->ignoresRamp = keepFlags && t->templateEntryOptionalReplaceIgnoresSpeedRamp_;
    return Success;
}

unsigned QBMediaPlayerPlayListEntry::AssumeTemplatedProperties(QBMediaPlayerPlayListEntry* t, unsigned playRate,
                                                               unsigned playScale, ReplaceType r)
{
    TemplateResult res;
    // All fields are stored only after the whole computation has succeeded, so on failure the
    // entry is as before. The restriction and the original length are not taken from the template.
    if (unsigned s = ComputeTemplatedProperties(t, playRate, playScale, r, &res)) return s;
    rampedSpeed_ = res.primary;
    rampedSpeedTemplateAlternate_ = res.alternate;
    rampedSpeedCachedPointIn_ = res.cachedIn;
    rampedSpeedCachedPointOut_ = res.cachedOut;
    pointIn_ = res.pointIn;
    pointOut_ = res.pointOut;
    pointInNonAbstracted_ = res.pointInNA;
    pointOutNonAbstracted_ = res.pointOutNA;
    templateSourceIgnoresSpeed_ = res.ignoresSpeed;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = res.ignoresRamp;
    return Success;
}

unsigned QBMediaPlayerPlayListEntry::CanAssumeTemplatedProperties(QBMediaPlayerPlayListEntry* t, unsigned playRate,
                                                                  unsigned playScale, double* can, ReplaceType r)
{
    TemplateResult res;
    // A dry run of the same computation, so the answer cannot differ from what assuming the
    // properties would do. `can` may be null; the status says why it failed.
    const unsigned s = ComputeTemplatedProperties(t, playRate, playScale, r, &res);
    if (can) *can = s == Success ? 1.0 : 0.0;
    return s;
}

unsigned QBMediaPlayerPlayListEntry::InvertTerminalPointPolarity()
{
    if (!valid_) return NotValid;
    // Mirrors the window about the middle of the source by moving it as a whole: 0.1 to 0.4 gives
    // c = 0.5 and becomes 0.6 to 0.9, which is 1 - 0.4 to 1 - 0.1. The abstracted points move by
    // the same c, so each inset keeps its size and its end.
    const double c = 1.0 - pointOutNonAbstracted_ - pointInNonAbstracted_;
    pointIn_ += c;
    pointOut_ += c;
    pointInNonAbstracted_ += c;
    pointOutNonAbstracted_ += c;
    return Success;
}

unsigned QBMediaPlayerPlayListEntry::GetEntryVisualizationAsset(unsigned, unsigned, QBMediaPlayerEnums::ColorSpace,
                                                                QBMediaPlayerEnums::BitDepth, unsigned, bool,
                                                                QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    if (!valid_) return NotValid;
    if (!asset) return BadArgument;
    // Clear deletes a thumbnail left from an earlier use, so the asset must have been initialised
    // before it is passed in. After it, only the entry and its restriction are set here; the grid
    // and format arguments are not used.
    asset->Clear();
    asset->entry = this;
    asset->templateRestriction = templateRestriction_;
    return Success;
}

unsigned QBMediaPlayerPlayListEntry::ReleaseEntryVisualizationAsset(QBMediaPlayerPlayListEntryVisualizationAsset*)
{
    // Nothing was acquired for the asset above, so there is nothing to give back; the thumbnail
    // goes with Clear.
    return valid_ ? Success : NotValid;
}

unsigned QBMediaPlayerPlayListEntry::LockTransition()
{
    if (!valid_) return NotValid;
    // The lock stays held after the return, until UnlockTransition. A caller has to look at the
    // status first: NotValid means that the lock was not taken and must not be released.
    transitionLock_.lock();
    return Success;
}
unsigned QBMediaPlayerPlayListEntry::UnlockTransition()
{
    if (!valid_) return NotValid;
    transitionLock_.unlock();
    return Success;
}
bool QBMediaPlayerPlayListEntry::HasTransition() { return false; }

// ---- Statics ----

bool QBMediaPlayerPlayListEntry::IsVisualEntry(const QBMediaPlayerPlayListEntry* e)
{
    // Relies on the visual types lying together in the enumeration from TypeVisual to TypeGraphic;
    // a new visual kind has to be added between them. Null is neither visual nor audible.
    return e && e->GetType() >= TypeVisual && e->GetType() <= TypeGraphic;
}
bool QBMediaPlayerPlayListEntry::IsAudibleEntry(const QBMediaPlayerPlayListEntry* e)
{
    return e && e->GetType() >= TypeAudible && e->GetType() <= TypeSilence;
}

const char* QBMediaPlayerPlayListEntry::TemplateRestrictionStr(TemplateRestriction r)
{
    // Indexed by the enumerator's value, so the order has to follow the enumeration and a new
    // restriction needs its name here and the bound below moved.
    static const char* const names[] = {"None", "ReplacementInvalid", "ReplacementRequired", "ReplacementOptional",
                                        "ReplacementOptionalTemplateSource"};
    return r <= ReplacementOptionalTemplateSource ? names[r] : "unknown";
}

unsigned QBMediaPlayerPlayListEntry::LongFileNameToShortFileName(const std::string& path, std::string* name)
{
    if (!name) return BadArgument;
    const auto cut = path.find_last_of("/\\");
    // A path without a separator is refused, not answered whole. One ending in a separator
    // succeeds with an empty name.
    if (cut == std::string::npos) return BadArgument;
    *name = path.substr(cut + 1);
    return Success;
}

// Fits an audio length to a video length. The frame count is never changed to suit the audio;
// samples are recomputed when the sound does not end within the last video frame. Either result
// pointer may be null, but not both.
unsigned QBMediaPlayerPlayListEntry::GetEqualizedVideoAndAudioDurations(unsigned v, unsigned rate, unsigned scale,
                                                                        unsigned a, unsigned sampleRate,
                                                                        unsigned* outFrames, unsigned* outSamples)
{
    if (!outFrames && !outSamples) return BadArgument;
    unsigned frames = v, samples = a;
    // Without a video grid there are no frames to count and the samples stay as given. Without a
    // sample rate it is the other way round.
    if (rate == 0 || scale == 0) {
        frames = 0;
    } else if (sampleRate == 0) {
        samples = 0;
    } else {
        double spf;
        if (unsigned s = QBMediaPlayerPlayListEntryAudible::GetNumAudioSamplesPerVideoFrameReal(rate, scale,
                                                                                               sampleRate, &spf))
            return s;
        const double e = double(a) / sampleRate;
        const double V = double(v) * rate / scale;
        // One frame lasts rate / scale seconds, so 100 frames at 1 / 25 end at V = 4 s and the
        // last one starts at L = 3.96 s.
        const double L = V - double(rate) / scale;
        // In that example, 191000 samples at 48000 Hz last about 3.979 s and are kept, while
        // 190000 last about 3.958 s and are replaced by 100 frames' worth. The small margins send
        // a length right on either edge to the recomputation, so rounding cannot decide it.
        if (!(e > L + 1e-9 && e < V - 1e-9)) {
            const double x = double(v) * spf;
            // Saturates rather than wrapping: a clip that long has no 32-bit sample count.
            samples = x > 0 ? (x >= 4294967295.0 ? 4294967295u : unsigned(x)) : 0;
        }
    }
    if (outFrames) *outFrames = frames;
    if (outSamples) *outSamples = samples;
    return Success;
}

// ---- Persistence ----

unsigned QBMediaPlayerPlayListEntry::Serialize(Node* node) { return EntrySerialize(node); }
unsigned QBMediaPlayerPlayListEntry::Deserialize(Node* node) { return EntryDeserialize(node); }

unsigned QBMediaPlayerPlayListEntry::EntrySerialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    // The numbers identify the fields in stored files and are read back under the same numbers in
    // EntryDeserialize. A new field needs a number of its own; changing one here would cut off
    // files already written.
    w.UInt32(1025, entryIndex_);
    w.Double(1026, pointIn_);
    w.Double(1027, pointOut_);
    w.Double(1028, pointInNonAbstracted_);
    w.Double(1029, pointOutNonAbstracted_);
    w.UInt32(1030, originalLength_);
    w.Guid(1031, guid_);
    w.Child(1032, [this](Node* c) { return rampedSpeed_.Serialize(c); });
    w.Enum(1033, int(templateRestriction_));
    w.Bool(1034, templateSourceIgnoresSpeed_);
    w.Bool(1035, templateEntryOptionalReplaceIgnoresSpeedRamp_);
    w.Child(1036, [this](Node* c) { return rampedSpeedTemplateAlternate_.Serialize(c); });
    w.Double(1037, rampedSpeedCachedPointIn_);
    w.Double(1038, rampedSpeedCachedPointOut_);
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntry::EntryDeserialize(Node* node)
{
    // A node of another class is turned away before anything is read, and the entry keeps its
    // state, including valid_.
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    unsigned index = 0, length = 0;
    // Starting values for what the node may leave out. The cached window starts from the entry's
    // present one, so a node without 1037 and 1038 keeps it.
    double i = 0, o = 1, in = 0, on = 1, ci = rampedSpeedCachedPointIn_, co = rampedSpeedCachedPointOut_;
    QBMediaPlayerCrossPlatformGUID guid = guid_;
    SpeedRamp primary, alternate;
    int restriction = 0;
    bool ignoresSpeed = false, ignoresRamp = false;
    // The first cause of a refusal is noted for the person whose file it is.
    const auto refused = [](const char* why) {
        QBMediaPlayerReadRefusal::Note(why);
        return false;
    };
    // Each step runs only while the ones before it succeeded, so just the first cause is noted.
    // Place, length and identifier are required.
    bool ok = (r.Ok() && r.UInt32(1025, &index) && r.UInt32(1030, &length) && r.Guid(1031, &guid) && guid.IsValid()) ||
              refused("its place, length or identifier cannot be read");
    ok = ok && ((r.Fraction(1026, &i) && r.Fraction(1027, &o) && r.Fraction(1028, &in) && r.Fraction(1029, &on)) ||
                refused("its in or out point is not between 0 and 1"));
    ok = ok && (r.Check(r.Has(1032) && primary.Deserialize(r.Find(1032)) == Success && primary.IsValid()) ||
                refused("its speed ramp is damaged"));
    // The alternate ramp may be missing, in which case the entry gets a default one. The primary
    // ramp above may not.
    if (ok && r.Has(1036))
        ok = r.Check(alternate.Deserialize(r.Find(1036)) == Success && alternate.IsValid()) ||
             refused("its template speed ramp is damaged");
    ok = ok && ((r.OptEnum(1033, &restriction) && r.OptBool(1034, &ignoresSpeed) && r.OptBool(1035, &ignoresRamp)) ||
                refused("its template settings cannot be read"));
    if (ok && r.Has(1037)) ok = r.Fraction(1037, &ci) || refused("its speed ramp's in point is not between 0 and 1");
    if (ok && r.Has(1038)) ok = r.Fraction(1038, &co) || refused("its speed ramp's out point is not between 0 and 1");
    // Stored windows whose in lies after their out would play backwards through the length
    // arithmetic; such a file is damaged.
    ok = ok && ((i <= o && in <= on && i <= on && in <= o) || refused("its out point lies before its in point"));
    // The same order SetRampedSpeed asks for, so a window read from a node obeys the rule of one
    // set by a call.
    ok = ok && (ci <= co || refused("its speed ramp's out point lies before its in point"));
    // Everything was read into locals, so a damaged node does not leave the entry half old and
    // half new.
    if (ok) {
        entryIndex_ = index;
        pointIn_ = i;
        pointOut_ = o;
        pointInNonAbstracted_ = in;
        pointOutNonAbstracted_ = on;
        originalLength_ = length;
        guid_ = guid;
        rampedSpeed_ = primary;
        rampedSpeedTemplateAlternate_ = alternate;
        templateRestriction_ = TemplateRestriction(unsigned(restriction));
        templateSourceIgnoresSpeed_ = ignoresSpeed;
        templateEntryOptionalReplaceIgnoresSpeedRamp_ = ignoresRamp;
        rampedSpeedCachedPointIn_ = ci;
        rampedSpeedCachedPointOut_ = co;
    }
    // Success only says that the node was an entry's. Whether its content could be used is told by
    // valid_, so a caller has to ask the entry if it is valid; a failed read makes a previously
    // valid entry invalid.
    valid_ = ok;
    return Success;
}

unsigned QBMediaPlayerPlayListEntry::DebugOutput()
{
    // Prints whether or not the entry is valid, so the state left by a refused read can be looked
    // at too.
    std::printf("TerminalPoints: ***\n");
    std::printf("In:%f  Out:%f  InNonAbstracted:%f  OutNonAbstracted:%f\n", pointIn_, pointOut_,
                pointInNonAbstracted_, pointOutNonAbstracted_);
    std::printf("RampedSpeedCachedPointIn:%f  RampedSpeedCachedPointOut:%f\n", rampedSpeedCachedPointIn_,
                rampedSpeedCachedPointOut_);
    std::printf("\n");
    std::printf("RampedSpeed: ***\n");
    rampedSpeed_.DebugOut();
    std::printf("\n");
    std::printf("RampedSpeedTemplateAlternate: ***\n");
    rampedSpeedTemplateAlternate_.DebugOut();
    return Success;
}
