// What every visual entry (video, title, solid colour) does alike, one section per concern: grid,
// size and length with the mappings from playback to source frames, placement, opacity and
// fades, speed, the thumbnail and its decode, the transition, copies and persistence, and the
// time-code texts. It is long because the kinds keep only what is their own; the rest is here.

#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryKindCopy.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerReadRefusal.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include <algorithm>
#include <cmath>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerEntryKindCopy;
using Node = QBMediaPlayerSerializationObject;

namespace {

// Statuses after which the speed ramp has changed. Limited and MultiplierDiffers report a result
// other than the one asked for, yet the ramp moved, so the callers must still ask for a new
// thumbnail.
bool windowOperationWentOn(unsigned s) { return s == Success || s == Limited || s == MultiplierDiffers; }

// Rounds half up to a frame count or index: 2.4 gives 2 and 2.5 gives 3.
unsigned rounded(double x)
{
    // Written as a negated comparison so that NaN lands here together with zero and negative
    // values.
    if (!(x > 0.0)) return 0;
    x += 0.5;
    // The limit is tested before the cast, because converting a double outside the range of
    // unsigned is undefined behaviour. Larger values saturate at the top of the range.
    return x >= 4294967295.0 ? 4294967295u : unsigned(x);
}

}  // namespace

// The fade envelope shared by visual and audible entries: nodes of a value ramp over the
// entry's normalized positions (in′ to out′), for an entry lasting `seconds`.
unsigned QBMediaPlayerBuildFadeRamp(double in, double out, double fadeIn, double fadeOut, double seconds,
                                    QBMediaPlayerNormalizedRamp* ramp)
{
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // Refuses NaN as well as zero and negative lengths, since the fade times are divided by
    // seconds below.
    if (!(seconds > 0.0)) return Failed;
    // Both fades fit side by side between the points. With in 0.2, out 0.8 and 10 seconds there
    // are 6 seconds to play, so fades of 1 and 2 seconds give the nodes 0.2:0, 0.3:1, 0.6:1 and
    // 0.8:0. A fade of zero adds no nodes, and with both at zero the ramp stays as it was passed
    // in.
    if (fadeIn + fadeOut <= (out - in) * seconds) {
        if (fadeIn > 0) {
            if (unsigned s = ramp->AddNodeValue(in, 0.0)) return s;
            if (unsigned s = ramp->AddNodeValue(clamp(in + fadeIn / seconds), 1.0)) return s;
        }
        if (fadeOut > 0) {
            if (unsigned s = ramp->AddNodeValue(clamp(out - fadeOut / seconds), 1.0)) return s;
            if (unsigned s = ramp->AddNodeValue(out, 0.0)) return s;
        }
        return Success;
    }
    // The fades overlap, so the value never reaches the full level: it climbs the fade-in line
    // until that meets the fade-out line, then falls. From here on the times are in seconds on the
    // entry's whole length, and s is the moment at which the fade-out would begin.
    const double t0 = seconds * in, t1 = seconds * out, s = t1 - fadeOut;
    const double inf = double(QBMediaPlayerMath::INF);
    const double da = t0 - (t0 + fadeIn), db = (t1 - fadeOut) - t1;
    // The slopes of the two lines: a is 1/fadeIn and b is -1/fadeOut. A fade of zero length would
    // divide by zero, so it takes INF instead.
    const double a = da == 0.0 ? inf : -1.0 / da;
    const double b = db == 0.0 ? inf : 1.0 / db;
    // Lines of equal slope have no single crossing, and the next line divides by a - b.
    if (a == b) return Failed;
    // Solves (t - t0) * a = 1 + (t - s) * b for t, and d is the distance of that crossing from the
    // in point. For in 0, out 1, 6 seconds, fade-in 6 and fade-out 3: a is 1/6, b is -1/3, s is 3,
    // so t is 2 / 0.5 = 4. The peak is 4/6, which the fade-out line also gives at that moment.
    const double d = ((t0 * a + 1.0) - s * b) / (a - b) - t0;
    if (unsigned st = ramp->AddNodeValue(in, 0.0)) return st;
    // The crossing becomes the single middle node, in the example at 4/6 with the value 0.667.
    // Holding d at zero or above keeps the node from landing before the in point or going below
    // zero.
    if (unsigned st = ramp->AddNodeValue(clamp(std::max(0.0, d) / seconds + in), std::max(0.0, d * a))) return st;
    return ramp->AddNodeValue(out, 0.0);
}

QBMediaPlayerPlayListEntryVisual::QBMediaPlayerPlayListEntryVisual() = default;

// Hands out numbers that are unique across all visual entries of the process, starting at 1. The
// atomic increment keeps two threads from drawing the same one.
unsigned long long QBMediaPlayerPlayListEntryVisual::NewContentGeneration()
{
    static std::atomic<unsigned long long> last{0};
    return ++last;
}

// Copies the picture and the transition as objects of their own, so that the two entries share
// neither. A thumbnail that cannot be copied is left out and does not spoil the copy.
QBMediaPlayerPlayListEntryVisual::QBMediaPlayerPlayListEntryVisual(const QBMediaPlayerPlayListEntryVisual& other)
    : QBMediaPlayerPlayListEntry(other)
{
    // The base part has been copied by now. If either side is not valid, the visual part keeps its
    // initial values.
    if (!valid_ || !other.valid_) return;
    CopyVisualFields(other);
    transition_ = CopyHeldTransition(other.transitionLock_, other.transition_);
    std::lock_guard<std::mutex> g(other.thumbnailLock_);
    if (other.thumbnail_) {
        auto copy = std::make_unique<QBMediaPlayerImage>();
        if (copy->Copy(other.thumbnail_.get()) == Success) thumbnail_ = std::move(copy);
    }
}

// Assigns in the same order as the copy constructor: base part, plain fields, transition,
// thumbnail.
QBMediaPlayerPlayListEntryVisual& QBMediaPlayerPlayListEntryVisual::operator=(const QBMediaPlayerPlayListEntryVisual& other)
{
    if (this == &other) return *this;
    QBMediaPlayerPlayListEntry::operator=(other);
    CopyVisualFields(other);
    // The entry now stands for other content, so it takes a number that no entry has had before.
    // The source's number is not taken over.
    contentGeneration_ = NewContentGeneration();
    // The copy is finished before the replacement starts, so the source's transition is not
    // touched while this entry swaps its own.
    ReplaceTransition(CopyHeldTransition(other.transitionLock_, other.transition_));
    // Copied through a local so that the two thumbnail locks are never held together.
    std::unique_ptr<QBMediaPlayerImage> image;
    {
        std::lock_guard<std::mutex> g(other.thumbnailLock_);
        if (other.thumbnail_) {
            image = std::make_unique<QBMediaPlayerImage>();
            if (image->Copy(other.thumbnail_.get()) != Success) image.reset();
        }
    }
    if (image) {
        std::lock_guard<std::mutex> g(thumbnailLock_);
        thumbnail_ = std::move(image);
    }
    return *this;
}

// Takes over just the fields that need no lock. The transition and the thumbnail are left to the
// callers, because each is copied under the source's lock. A new persistent field belongs here and
// also in VisualSerialize and VisualDeserialize, otherwise it is lost in copies or in saved lists.
void QBMediaPlayerPlayListEntryVisual::CopyVisualFields(const QBMediaPlayerPlayListEntryVisual& o)
{
    frameScale_ = o.frameScale_;
    frameRate_ = o.frameRate_;
    frameWidth_ = o.frameWidth_;
    frameHeight_ = o.frameHeight_;
    numberOfStreams_ = o.numberOfStreams_;
    originX_ = o.originX_;
    originY_ = o.originY_;
    parallax_ = o.parallax_;
    scalingFactorH_ = o.scalingFactorH_;
    scalingFactorV_ = o.scalingFactorV_;
    autoFit_ = o.autoFit_;
    useImplicitAlphaForCompositing_ = o.useImplicitAlphaForCompositing_;
    // The failure travels with the copy, so a copy of an entry whose picture could not be loaded
    // does not try the load again.
    thumbnailFailed_ = o.thumbnailFailed_;
    opacity_ = o.opacity_;
    rampedOpacity_ = o.rampedOpacity_;
    fadeInDuration_ = o.fadeInDuration_;
    fadeOutDuration_ = o.fadeOutDuration_;
    startingTimeCode_ = o.startingTimeCode_;
    startingTimeCodeFrameBase_ = o.startingTimeCodeFrameBase_;
    startingTimeCodeDropFrame_ = o.startingTimeCodeDropFrame_;
}

// Compares settings, with the doubles compared exactly. Neither the thumbnail nor the transition
// is looked at here, so two entries that differ just in their transitions can pass this part as
// equal.
bool QBMediaPlayerPlayListEntryVisual::operator==(const QBMediaPlayerPlayListEntryVisual& o) const
{
    return QBMediaPlayerPlayListEntry::operator==(o) && frameWidth_ == o.frameWidth_ &&
           frameHeight_ == o.frameHeight_ && frameScale_ == o.frameScale_ && frameRate_ == o.frameRate_ &&
           numberOfStreams_ == o.numberOfStreams_ && originX_ == o.originX_ && originY_ == o.originY_ &&
           parallax_ == o.parallax_ && scalingFactorH_ == o.scalingFactorH_ && scalingFactorV_ == o.scalingFactorV_ &&
           opacity_ == o.opacity_ && rampedOpacity_ == o.rampedOpacity_ && autoFit_ == o.autoFit_ &&
           fadeInDuration_ == o.fadeInDuration_ && fadeOutDuration_ == o.fadeOutDuration_ &&
           startingTimeCode_ == o.startingTimeCode_ && startingTimeCodeFrameBase_ == o.startingTimeCodeFrameBase_ &&
           startingTimeCodeDropFrame_ == o.startingTimeCodeDropFrame_;
}

// The thumbnail lock is given back before the transition lock comes into play, so the two are not
// held together here either.
QBMediaPlayerPlayListEntryVisual::~QBMediaPlayerPlayListEntryVisual()
{
    {
        std::lock_guard<std::mutex> g(thumbnailLock_);
        thumbnail_.reset();
    }
    ReplaceHeldTransition(transitionLock_, transition_, nullptr);
}

// ---- Grid, size and length ----

unsigned QBMediaPlayerPlayListEntryVisual::GetSourceTiming(unsigned* rate, unsigned* scale, double* duration)
{
    *rate = frameRate_;
    *scale = frameScale_;
    *duration = originalLength_;
    // There is no validity check and no null check in this one: callers must pass three real
    // pointers and know that the entry is usable. The duration is the original length in source
    // frames, not in seconds.
    return Success;
}

// Either pointer may be null when the caller wants just one of the values.
unsigned QBMediaPlayerPlayListEntryVisual::GetFrameDimensions(unsigned* width, unsigned* height)
{
    if (!valid_) return NotValid;
    if (width) *width = frameWidth_;
    if (height) *height = frameHeight_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetFrameRateAndScale(unsigned* rate, unsigned* scale)
{
    if (!valid_) return NotValid;
    if (rate) *rate = frameRate_;
    if (scale) *scale = frameScale_;
    return Success;
}
// The rate is the divisor and the scale the dividend: a rate of 1001 with a scale of 30000 gives
// about 29.97 frames per second. Swapping the two when passing them on inverts the frame rate.
unsigned QBMediaPlayerPlayListEntryVisual::GetFrameRate(double* fps)
{
    // A rate of zero means that no grid has been set, and the division below would have no result,
    // so it counts as not valid.
    if (!valid_ || frameRate_ == 0) return NotValid;
    if (!fps) return BadArgument;
    *fps = double(frameScale_) / frameRate_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetOriginalNumFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    *frames = originalLength_;
    return Success;
}
// The in and out points are normalized and are not adjusted here, so they move along with the new
// length. A point at 0.5 stands for frame 50 of 101 frames and for frame 100 of 201.
unsigned QBMediaPlayerPlayListEntryVisual::OverrideOriginalNumFrames(unsigned frames)
{
    if (!valid_) return NotValid;
    if (frames == 0) return BadArgument;
    originalLength_ = frames;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetPixelAspectRatio(double* ratio)
{
    if (!valid_) return NotValid;
    if (!ratio) return BadArgument;
    // SetScalingFactors and VisualDeserialize accept positive factors alone, so this guards the
    // division against a factor that came from neither. A horizontal factor of 2 over a vertical
    // factor of 1 gives a ratio of 2.
    if (scalingFactorV_ == 0.0) return Failed;
    *ratio = scalingFactorH_ / scalingFactorV_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetNumberOfStreams(unsigned* streams)
{
    if (!valid_) return NotValid;
    if (!streams) return BadArgument;
    *streams = numberOfStreams_;
    return Success;
}
// Needs all three pointers, because the text can be read only together with its frame base and its
// drop-frame flag.
unsigned QBMediaPlayerPlayListEntryVisual::GetStartingTimeCode(std::string* text, unsigned* frameBase, bool* dropFrame)
{
    if (!valid_) return NotValid;
    if (!text || !frameBase || !dropFrame) return BadArgument;
    *text = startingTimeCode_;
    *frameBase = startingTimeCodeFrameBase_;
    *dropFrame = startingTimeCodeDropFrame_;
    return Success;
}
// Counts source frames between the effective points and leaves the speed out of account. The
// overload with a rate and scale counts playback frames through the speed ramp instead.
unsigned QBMediaPlayerPlayListEntryVisual::GetNumPlayableFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    // Points address the indexes 0 to n - 1 and both ends are counted, hence the + 1. For 100
    // frames with points 0.25 and 0.75, 24.75 rounds to 25 and 74.25 to 74, which makes 50 frames.
    // A length of zero answers 1, and testing for it also keeps the unsigned n - 1 from wrapping.
    const unsigned n = originalLength_;
    *frames = n == 0 ? 1 : rounded(double(n - 1) * pointOut_) - rounded(double(n - 1) * pointIn_) + 1;
    return Success;
}

// Expands to the validity check and the return, so it has to be the whole body of a function. It
// ends with its own semicolon, which is why the uses below carry none.
#define QB_RAMP_CALL(Call)                                   \
    if (!valid_) return NotValid;                            \
    return PlaybackRamp().Call;
// Counted from the moment of the in frame, as the entry's length counts its frames: on a
// playlist of another rate the first frame still shows the in frame.
unsigned QBMediaPlayerPlayListEntryVisual::MapPlaybackFrameIndexToSourceFrameIndex(unsigned rate, unsigned scale,
                                                                                   unsigned frame,
                                                                                   unsigned* sourceFrame)
{
    if (!valid_) return NotValid;
    return PlaybackRamp().GetSourceFrameIndex(frameRate_, frameScale_, rate, scale, originalLength_, pointIn_,
                                              pointOut_, frame, sourceFrame);
}
// Takes the window from the caller instead of the entry's effective points. GetCutSourceFrames
// uses it to map over the user's points. In all these calls the entry's own grid goes first and
// the playback grid second.
unsigned QBMediaPlayerPlayListEntryVisual::MapPlaybackFrameIndexToSourceFrameIndex(unsigned rate, unsigned scale,
                                                                                   double pointIn, double pointOut,
                                                                                   unsigned frame,
                                                                                   unsigned* sourceFrame)
{
    QB_RAMP_CALL(GetSourceFrameIndex(frameRate_, frameScale_, rate, scale, originalLength_, pointIn, pointOut, frame,
                                     sourceFrame))
}
// No trim points are passed on here, in contrast to the frame-index mappings above: the location
// alone says where to look.
unsigned QBMediaPlayerPlayListEntryVisual::MapPlaybackLocationToSourceFrameIndexAllowingSubframes(
    unsigned rate, unsigned scale, double location, unsigned* sourceFrame)
{
    QB_RAMP_CALL(GetSourceFrameIndexAllowingSubframes(frameRate_, frameScale_, rate, scale, originalLength_, location,
                                                      sourceFrame))
}
unsigned QBMediaPlayerPlayListEntryVisual::MapPlaybackLocationToSourceLocation(unsigned rate, unsigned scale,
                                                                               double location,
                                                                               double* sourceLocation)
{
    QB_RAMP_CALL(GetNormalizedSourceLocation(frameRate_, frameScale_, rate, scale, originalLength_, location,
                                             sourceLocation))
}
// Goes the other way: from a source frame to the place in playback where the speed ramp puts it.
unsigned QBMediaPlayerPlayListEntryVisual::MapSourceFrameIndexToNormalizedPlaybackLocation(unsigned rate,
                                                                                           unsigned scale,
                                                                                           unsigned sourceFrame,
                                                                                           double* location)
{
    QB_RAMP_CALL(GetNormalizedRampedLocation(frameRate_, frameScale_, rate, scale, originalLength_, sourceFrame,
                                             location))
}
unsigned QBMediaPlayerPlayListEntryVisual::MapNormalizedSourceLocationToNormalizedPlaybackLocation(
    unsigned rate, unsigned scale, double sourceLocation, double* location)
{
    QB_RAMP_CALL(GetNormalizedRampedLocationUsingNormalizedSourceLocation(frameRate_, frameScale_, rate, scale,
                                                                          originalLength_, sourceLocation, location))
}
// The length of the whole entry in playback frames, with the speed applied and the trim ignored:
// the window is fixed at 0 to 1. The other methods here that need the untrimmed length on a given
// grid build on it.
unsigned QBMediaPlayerPlayListEntryVisual::GetTotalNumFrames(unsigned rate, unsigned scale, unsigned* frames)
{
    QB_RAMP_CALL(GetRampedDuration(frameRate_, frameScale_, rate, scale, originalLength_, 0.0, 1.0, frames))
}
// The same measure between the effective points, so this is the number of frames the entry takes
// up after trimming.
unsigned QBMediaPlayerPlayListEntryVisual::GetNumPlayableFrames(unsigned rate, unsigned scale, unsigned* frames)
{
    QB_RAMP_CALL(GetRampedDuration(frameRate_, frameScale_, rate, scale, originalLength_, pointIn_, pointOut_, frames))
}
#undef QB_RAMP_CALL

// The moment the effective in point falls on, in frames of the given grid. It can lie between two
// frames, which is why the answer is a double and GetTrimPoints has to round it.
unsigned QBMediaPlayerPlayListEntryVisual::GetWindowStart(unsigned rate, unsigned scale, double* start)
{
    if (!valid_) return NotValid;
    return PlaybackRamp().GetWindowStart(frameRate_, frameScale_, rate, scale, originalLength_, pointIn_, start);
}

unsigned QBMediaPlayerPlayListEntryVisual::GetWindowScale(unsigned rate, unsigned scale, double* frames,
                                                          double* halfSourceFrame)
{
    if (!valid_) return NotValid;
    return PlaybackRamp().GetWindowScale(frameRate_, frameScale_, rate, scale, originalLength_, frames,
                                         halfSourceFrame);
}

// The position may be a fraction of a frame and is counted over the whole length, since the window
// is 0 to 1. MapPlaybackFrameIndexToSourceFrameIndex counts from the in point, so the same number
// means different places in the two.
unsigned QBMediaPlayerPlayListEntryVisual::MapPlaybackPositionToSourceFrameIndex(unsigned rate, unsigned scale,
                                                                                 double position,
                                                                                 unsigned* sourceFrame)
{
    if (!valid_) return NotValid;
    return PlaybackRamp().GetSourceFrameIndex(frameRate_, frameScale_, rate, scale, originalLength_, 0.0, 1.0,
                                              position, sourceFrame);
}

// Gives the trim as frame indexes on the untrimmed playback length. Either pointer may be null.
unsigned QBMediaPlayerPlayListEntryVisual::GetTrimPoints(unsigned rate, unsigned scale, unsigned* in, unsigned* out)
{
    if (!valid_) return NotValid;
    unsigned T = 0;
    if (unsigned s = GetTotalNumFrames(rate, scale, &T)) return s;
    // The frame of the whole length nearest the moment the trimmed entry starts at.
    if (in) {
        // A start close to the end could round up to T, which is one past the last frame, so the
        // answer is capped at T - 1. An entry without frames answers 0.
        double start = 0;
        if (unsigned s = GetWindowStart(rate, scale, &start)) return s;
        *in = std::min(T == 0 ? 0u : T - 1, QBMediaPlayerMath::NearestCount(start));
    }
    // For a length of 200 frames and an out point of 0.5 this is 199 * 0.5 = 99.5, rounded to 100.
    // The test for zero keeps T - 1 from wrapping to a huge count.
    if (out) *out = T == 0 ? 0 : rounded(double(T - 1) * pointOut_);
    return Success;
}

// Makes a silence run exactly alongside this entry by giving it the same grid, length, points and
// speed. It stops at the first step that fails, and the settings made up to then stay in the
// silence.
unsigned QBMediaPlayerPlayListEntryVisual::InitAnalogousSilence(QBMediaPlayerPlayListEntryAudibleSilence* silence)
{
    if (!valid_) return NotValid;
    if (!silence || !silence->IsValid()) return BadArgument;
    // The value itself is not used. Asking for it ends the call before anything is changed when
    // the silence cannot give a sample rate.
    unsigned sampleRate;
    if (unsigned s = silence->GetAudioSampleRate(&sampleRate)) return s;
    // The grid goes in before the length, because the length is given in frames and means nothing
    // without it.
    if (unsigned s = silence->SetVideoFrameRateAndScale(frameRate_, frameScale_)) return s;
    if (unsigned s = silence->SetAudioDurationInOriginalPlayListFrames(originalLength_)) return s;
    // Each end has two points: the one the user set and the effective one, which makes allowance
    // for a storyboard-style transition. Both are passed on, so the silence stays aligned with the
    // entry in a dissolve as well as outside it.
    if (unsigned s = silence->SetNormalizedPointIn(pointInNonAbstracted_)) return s;
    if (unsigned s = silence->SetNormalizedPointInStoryboardStyleTransitionAbstracted(pointIn_)) return s;
    if (unsigned s = silence->SetNormalizedPointOut(pointOutNonAbstracted_)) return s;
    if (unsigned s = silence->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(pointOut_)) return s;
    // The ramp goes over together with its template alternate, its cached points and the two flags
    // on ignoring speed, so that the silence is stretched in the same way as the picture.
    return silence->SetRampedSpeed(rampedSpeed_, rampedSpeedTemplateAlternate_, rampedSpeedCachedPointIn_,
                                   rampedSpeedCachedPointOut_, templateSourceIgnoresSpeed_,
                                   templateEntryOptionalReplaceIgnoresSpeedRamp_);
}

// ---- Placement, opacity, fades ----

unsigned QBMediaPlayerPlayListEntryVisual::SetOrigin(double x, double y)
{
    if (!valid_) return NotValid;
    originX_ = x;
    originY_ = y;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetOrigin(double* x, double* y)
{
    if (!valid_) return NotValid;
    if (!x || !y) return BadArgument;
    *x = originX_;
    *y = originY_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::SetParallax(double parallax)
{
    if (!valid_) return NotValid;
    parallax_ = parallax;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetParallax(double* parallax)
{
    if (!valid_) return NotValid;
    if (!parallax) return BadArgument;
    *parallax = parallax_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::SetScalingFactors(double h, double v)
{
    if (!valid_) return NotValid;
    // The negated comparisons refuse NaN too. Keeping both factors above zero is what lets
    // GetPixelAspectRatio divide by the vertical one.
    if (!(h > 0.0) || !(v > 0.0)) return BadArgument;
    scalingFactorH_ = h;
    scalingFactorV_ = v;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetScalingFactors(double* h, double* v)
{
    if (!valid_) return NotValid;
    if (!h || !v) return BadArgument;
    *h = scalingFactorH_;
    *v = scalingFactorV_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::SetOpacity(double opacity)
{
    if (!valid_) return NotValid;
    // Refuses negative values and NaN. There is no upper bound, so values above 1 are stored as
    // given.
    if (!(opacity >= 0.0)) return BadArgument;
    opacity_ = opacity;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetOpacity(double* opacity)
{
    if (!valid_) return NotValid;
    if (!opacity) return BadArgument;
    *opacity = opacity_;
    return Success;
}
// Stores the mode unchecked. An unknown one shows up later, when GetAutoFitImageProperties answers
// Refused.
unsigned QBMediaPlayerPlayListEntryVisual::SetAutoFit(AutoFit mode)
{
    if (!valid_) return NotValid;
    autoFit_ = mode;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisual::GetAutoFit(AutoFit* mode)
{
    if (!valid_) return NotValid;
    if (!mode) return BadArgument;
    *mode = autoFit_;
    return Success;
}
// The members for the opacity ramp and the fades come from these two macros, so they cannot be
// found here by searching for their full names. The fade macro is handed GetTotalNumFrames as the
// entry's measure of length.
QB_ENTRY_VALUE_RAMP_MEMBERS(QBMediaPlayerPlayListEntryVisual, Opacity, rampedOpacity_)
QB_ENTRY_FADE_MEMBERS(QBMediaPlayerPlayListEntryVisual, GetTotalNumFrames)

unsigned QBMediaPlayerPlayListEntryVisual::GetAutoFitImageProperties(AutoFit mode, unsigned w, unsigned h, unsigned W,
                                                                     unsigned H, double* scaleX, double* scaleY,
                                                                     double* originX, double* originY)
{
    // Here w and h are the size of the picture and W and H the size of the area it goes into. All
    // four must be above zero, as the scales divide by the first pair and a zero area would scale
    // the picture away.
    if (!scaleX || !scaleY || !originX || !originY || w == 0 || h == 0 || W == 0 || H == 0) return BadArgument;
    const double sx = double(W) / w, sy = double(H) / h;
    // Equal sizes need neither scaling nor moving. This comes before the switch, so with equal
    // sizes even a mode the switch does not know succeeds.
    if (w == W && h == H) mode = AutoFitNone;
    switch (mode) {
    // The picture keeps its own size and starts at the origin of the area. It is not centred.
    case AutoFitNone:
        *scaleX = *scaleY = 1.0;
        *originX = *originY = 0.0;
        return Success;
    case AutoFitFit:
    case AutoFitFill: {
        // Both directions share one scale, so the proportions stay. For a 400 x 400 picture in an
        // 800 x 400 area the ratios are 2 and 1. Fit takes 1 and centres with an origin of (200,
        // 0). Fill takes 2 and gives (0, -200), the negative origin pushing the excess height out
        // evenly above and below.
        const double g = mode == AutoFitFit ? std::min(sx, sy) : std::max(sx, sy);
        *scaleX = *scaleY = g;
        *originX = (W - w * g) * 0.5;
        *originY = (H - h * g) * 0.5;
        return Success;
    }
    // Each direction takes its own ratio, so the area is covered exactly and the proportions may
    // change.
    case AutoFitStretch:
        *scaleX = sx;
        *scaleY = sy;
        *originX = *originY = 0.0;
        return Success;
    // The outputs are left unwritten for an unknown mode, so callers must look at the status
    // before using them.
    default: return Refused;
    }
}

// ---- Speed ----

unsigned QBMediaPlayerPlayListEntryVisual::RefreshThumbnailAfter(unsigned status, bool changed)
{
    // The answer of InvalidateThumbnail is dropped on purpose of the status: a template
    // placeholder refuses the refresh, but the speed operation itself still went through and its
    // own status is what the caller gets.
    if (changed) InvalidateThumbnail(true);
    return status;
}

// The base class changes the speed. The overrides in this section add a request for a new
// thumbnail, because the ramp decides which source frame stands at a given place.
unsigned QBMediaPlayerPlayListEntryVisual::SetSpeed(double speed)
{
    const unsigned s = QBMediaPlayerPlayListEntry::SetSpeed(speed);
    return RefreshThumbnailAfter(s, s == Success);
}
unsigned QBMediaPlayerPlayListEntryVisual::SetSpeedMultiplier(double m)
{
    const unsigned s = QBMediaPlayerPlayListEntry::SetSpeedMultiplier(m);
    return RefreshThumbnailAfter(s, s == Success);
}
unsigned QBMediaPlayerPlayListEntryVisual::ReverseRampedSpeed()
{
    const unsigned s = QBMediaPlayerPlayListEntry::ReverseRampedSpeed();
    return RefreshThumbnailAfter(s, s == Success);
}
// The window operations change the ramp also when they answer a limit or a differing multiplier.
unsigned QBMediaPlayerPlayListEntryVisual::TransposeSpeedWindow(unsigned playRate, unsigned playScale, double in,
                                                                double out, double amount,
                                                                SpeedRamp::WindowTranspositionType type)
{
    const unsigned s = QBMediaPlayerPlayListEntry::TransposeSpeedWindow(playRate, playScale, in, out, amount, type);
    return RefreshThumbnailAfter(s, windowOperationWentOn(s));
}
unsigned QBMediaPlayerPlayListEntryVisual::TransposeSpeedWindow(unsigned playRate, unsigned playScale, double amount,
                                                                SpeedRamp::WindowTranspositionType type)
{
    const unsigned s = QBMediaPlayerPlayListEntry::TransposeSpeedWindow(playRate, playScale, amount, type);
    return RefreshThumbnailAfter(s, windowOperationWentOn(s));
}
unsigned QBMediaPlayerPlayListEntryVisual::SetSpeedMultiplierMaintainingWindowDuration(
    unsigned playRate, unsigned playScale, double in, double out, double multiplier, SpeedRamp::WindowScaleType type)
{
    const unsigned s = QBMediaPlayerPlayListEntry::SetSpeedMultiplierMaintainingWindowDuration(playRate, playScale, in,
                                                                                              out, multiplier, type);
    return RefreshThumbnailAfter(s, windowOperationWentOn(s));
}
unsigned QBMediaPlayerPlayListEntryVisual::SetSpeedMultiplierMaintainingWindowDuration(
    unsigned playRate, unsigned playScale, double multiplier, SpeedRamp::WindowScaleType type)
{
    const unsigned s =
        QBMediaPlayerPlayListEntry::SetSpeedMultiplierMaintainingWindowDuration(playRate, playScale, multiplier, type);
    return RefreshThumbnailAfter(s, windowOperationWentOn(s));
}

// ---- Thumbnail ----

unsigned QBMediaPlayerPlayListEntryVisual::InvalidateThumbnail(bool refresh)
{
    // With refresh set this asks for a new picture, and without it the request is marked as done.
    // It takes no lock, because HandOutThumbnailOrDecode calls it while holding thumbnailLock_,
    // and a std::mutex must not be locked twice by one thread. An earlier failure is not forgotten
    // here: thumbnailFailed_ stays as it is.
    if (!valid_) return NotValid;
    // Template placeholders keep the picture they were given.
    if (refresh && (templateRestriction_ == ReplacementInvalid || templateRestriction_ == ReplacementRequired))
        return Refused;
    thumbnailRefreshRequired_ = refresh;
    // Counts the requests, so that a decode running outside the lock can tell whether another
    // request came in meanwhile. The flag alone could not show this, as it is already set when
    // such a decode begins.
    if (refresh) ++thumbnailRefreshRequests_;
    return Success;
}

bool QBMediaPlayerPlayListEntryVisual::ThumbnailRefreshRequired() { return thumbnailRefreshRequired_; }

// Pass lock as false just when the calling thread already holds thumbnailLock_. Otherwise the load
// would race with the hand-out and the return of the picture.
unsigned QBMediaPlayerPlayListEntryVisual::LoadThumbnail(unsigned width, unsigned height,
                                                         QBMediaPlayerEnums::ColorSpace cs,
                                                         QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                                         bool lock)
{
    if (!valid_) return NotValid;
    if (!lock) return LoadThumbnailUnsynced(width, height, cs, bd, alphaChannels);
    std::lock_guard<std::mutex> g(thumbnailLock_);
    return LoadThumbnailUnsynced(width, height, cs, bd, alphaChannels);
}

// The caller must hold thumbnailLock_. A load that fails on the first try still answers Success;
// the failure shows in thumbnailFailed_ and in the missing picture.
unsigned QBMediaPlayerPlayListEntryVisual::LoadThumbnailUnsynced(unsigned width, unsigned height,
                                                                 QBMediaPlayerEnums::ColorSpace cs,
                                                                 QBMediaPlayerEnums::BitDepth bd,
                                                                 unsigned alphaChannels)
{
    // One failed load is final for this path: later calls stop here and do not decode again.
    if (thumbnailFailed_) return Failed;
    if (width == 0 || height == 0) return BadArgument;
    if (!thumbnail_) {
        // The nothrow form answers null when memory runs out, and that is treated like a picture
        // that could not be loaded.
        thumbnail_.reset(new (std::nothrow) QBMediaPlayerImage());
        if (!thumbnail_) {
            thumbnailFailed_ = true;
            return Success;
        }
    }
    // The stored size and format say what the cached picture was made for. They are cleared before
    // the load and set again after it succeeded, so a failed load cannot leave values that match a
    // later request.
    thumbnailWidth_ = thumbnailHeight_ = thumbnailColorSpace_ = thumbnailBitDepth_ = thumbnailAlphaChannels_ = 0;
    if (GetThumbnail(width, height, cs, bd, alphaChannels, thumbnail_.get(), false) != Success) {
        // No picture rather than an empty one: the timeline draws the cell without it.
        thumbnail_.reset();
        thumbnailFailed_ = true;
        return Success;
    }
    thumbnailWidth_ = width;
    thumbnailHeight_ = height;
    thumbnailColorSpace_ = cs;
    thumbnailBitDepth_ = bd;
    thumbnailAlphaChannels_ = alphaChannels;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisual::GetEntryVisualizationAsset(
    unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
    unsigned alphaChannels, bool withThumbnail, QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    if (unsigned s = QBMediaPlayerPlayListEntry::GetEntryVisualizationAsset(width, height, cs, bd, alphaChannels,
                                                                           withThumbnail, asset))
        return s;
    asset->numberOfStreams = numberOfStreams_;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisual::HandOutThumbnail(unsigned width, unsigned height,
                                                            QBMediaPlayerEnums::ColorSpace cs,
                                                            QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                                            bool withThumbnail,
                                                            QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    // Without a thumbnail wanted the asset is left alone. With one, the two null pointers below
    // make any load happen right here, under the lock.
    if (!withThumbnail) return Success;
    return HandOutThumbnailOrDecode(width, height, cs, bd, alphaChannels, asset, nullptr, nullptr);
}

// Gives the asset the cached picture, loading it first if it is missing, outdated or of another
// size or format. When decode and changes are given and the kind can prepare a decode, it returns
// without a picture: the caller runs the decode and passes the result, with the same changes
// value, to AcceptDecodedThumbnail.
unsigned QBMediaPlayerPlayListEntryVisual::HandOutThumbnailOrDecode(
    unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
    unsigned alphaChannels, QBMediaPlayerPlayListEntryVisualizationAsset* asset, ThumbnailDecode* decode,
    unsigned* changes)
{
    std::lock_guard<std::mutex> g(thumbnailLock_);
    // A picture made for another size or format does not serve this request. On a template
    // placeholder the refresh is refused, so a picture it holds is handed out whatever size was
    // asked for.
    if (width != thumbnailWidth_ || height != thumbnailHeight_ || unsigned(cs) != thumbnailColorSpace_ ||
        unsigned(bd) != thumbnailBitDepth_ || alphaChannels != thumbnailAlphaChannels_)
        InvalidateThumbnail(true);
    if ((!thumbnail_ || ThumbnailRefreshRequired()) && !thumbnailFailed_) {
        // The request count is noted before the decode is prepared, so that a refresh asked for
        // while it runs is noticed at the end.
        if (decode && changes) {
            *changes = thumbnailRefreshRequests_;
            // Success alone does not say that there is a decode: the version in this class answers
            // Success and leaves it unset. The caller must therefore pass in an empty decode. With
            // none prepared, the load below takes over.
            if (PrepareThumbnailDecode(width, height, cs, bd, decode) == Success && *decode) return Success;
            *decode = nullptr;
        }
        // The status can be ignored, because after a failed load there is no picture and the asset
        // simply gets null.
        LoadThumbnailUnsynced(width, height, cs, bd, alphaChannels);
        InvalidateThumbnail(false);
    }
    // The asset owns the picture from here on and the entry holds none until
    // ReleaseEntryVisualizationAsset brings it back. A second request in between finds no picture
    // and loads a new one.
    asset->thumbnail = thumbnail_.release();
    return Success;
}

// Finishes what HandOutThumbnailOrDecode began, with changes being the count it gave out. The
// decode ran without the lock, so the entry may have been asked for a new picture since.
void QBMediaPlayerPlayListEntryVisual::AcceptDecodedThumbnail(unsigned width, unsigned height,
                                                              QBMediaPlayerEnums::ColorSpace cs,
                                                              QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                                              unsigned status,
                                                              std::unique_ptr<QBMediaPlayerImage> image,
                                                              unsigned changes,
                                                              QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    std::lock_guard<std::mutex> g(thumbnailLock_);
    // As a load made here: a failure is the entry's for life, unless the picture was asked
    // for anew meanwhile (new corrections, say), when the next asset tries again.
    const bool unchanged = thumbnailRefreshRequests_ == changes;
    thumbnailWidth_ = thumbnailHeight_ = thumbnailColorSpace_ = thumbnailBitDepth_ = thumbnailAlphaChannels_ = 0;
    // A Success that comes without an image counts as a failure. The stored size and format then
    // stay at zero and match no real request.
    if (status != Success || !image) {
        if (unchanged) thumbnailFailed_ = true;
    } else {
        // The values describe the picture that goes to the asset below. It is not cached at this
        // point, but they have to be right for the moment it is returned to the entry.
        thumbnailWidth_ = width;
        thumbnailHeight_ = height;
        thumbnailColorSpace_ = cs;
        thumbnailBitDepth_ = bd;
        thumbnailAlphaChannels_ = alphaChannels;
    }
    // When a newer request came in, the refresh flag stays set. The picture decoded just now is
    // still shown, and the next asset loads again.
    if (unchanged) InvalidateThumbnail(false);
    thumbnail_.reset();  // the older picture the decode replaces
    // A picture that could not be decoded is none: the timeline draws the cell without it.
    asset->thumbnail = status == Success ? image.release() : nullptr;
}

// This class has no decode to hand over. Leaving the argument unset sends HandOutThumbnailOrDecode
// to its load in place, and a kind that can decode outside the lock fills it in.
unsigned QBMediaPlayerPlayListEntryVisual::PrepareThumbnailDecode(unsigned, unsigned, QBMediaPlayerEnums::ColorSpace,
                                                                  QBMediaPlayerEnums::BitDepth, ThumbnailDecode*)
{
    return Success;
}

// Takes the picture back from the asset, so that the next request of the same size and format
// needs no new load.
unsigned QBMediaPlayerPlayListEntryVisual::ReleaseEntryVisualizationAsset(
    QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    if (!valid_) return NotValid;
    if (!asset) return BadArgument;
    std::lock_guard<std::mutex> g(thumbnailLock_);
    if (!thumbnail_)
        thumbnail_.reset(asset->thumbnail);
    else
        delete asset->thumbnail;  // a newer picture was cached meanwhile
    // Ownership has left the asset, one way or the other. Clearing the pointer makes a second
    // release harmless and keeps the asset from using a picture it no longer owns.
    asset->thumbnail = nullptr;
    return Success;
}

// ---- Transition ----

unsigned QBMediaPlayerPlayListEntryVisual::ReplaceTransition(QBMediaPlayerPlayListEntryTransitionVisual* copy)
{
    ReplaceHeldTransition(transitionLock_, transition_, copy);
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisual::SetTransition(QBMediaPlayerPlayListEntryTransitionVisual* transition)
{
    if (!valid_) return NotValid;
    return SetTransitionWithoutObjectValidityCheck(transition);
}

// Does what SetTransition does, but also on an entry whose valid_ is false.
unsigned QBMediaPlayerPlayListEntryVisual::SetTransitionWithoutObjectValidityCheck(
    QBMediaPlayerPlayListEntryTransitionVisual* transition)
{
    return SetHeldTransition(transitionLock_, transition_, transition);
}

// Reads the atomic pointer without the lock. The answer is good for a test, but another thread may
// set or remove the transition right after it.
bool QBMediaPlayerPlayListEntryVisual::HasTransition() { return transition_.load() != nullptr; }

unsigned QBMediaPlayerPlayListEntryVisual::AssumeTemplatedProperties(QBMediaPlayerPlayListEntry* t,
                                                                     unsigned playRate, unsigned playScale,
                                                                     ReplaceType r)
{
    if (!valid_) return NotValid;
    // A template of another sort is turned away before the base class has changed anything.
    auto* tv = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(t);
    if (!tv) return BadArgument;
    if (unsigned s = QBMediaPlayerPlayListEntry::AssumeTemplatedProperties(t, playRate, playScale, r)) return s;
    // An entry used as its own template already has the right transition, so there is nothing to
    // copy.
    if (tv == this) return Success;
    return ReplaceTransition(CopyHeldTransition(tv->transitionLock_, tv->transition_));
}

// ---- Copies, reading and writing ----

QBMediaPlayerPlayListEntryVisual* QBMediaPlayerPlayListEntryVisual::Copy(QBMediaPlayerPlayListEntryVisual* source)
{
    return CopyAsItsKind(source, As<QBMediaPlayerPlayListEntryVisualVideo>{TypeVideo},
                         As<QBMediaPlayerPlayListEntryVisualTitle>{TypeTitle},
                         As<QBMediaPlayerPlayListEntryVisualSolidColor>{TypeSolidColor});
}

// Assigns into an existing entry instead of building a new one, with the same choice by kind. The
// flag keepEntryIndex is passed on to the assignment.
unsigned QBMediaPlayerPlayListEntryVisual::SoftCopy(QBMediaPlayerPlayListEntryVisual* target,
                                                    QBMediaPlayerPlayListEntryVisual* source, bool keepEntryIndex)
{
    return AssignAsItsKind(target, source, keepEntryIndex, As<QBMediaPlayerPlayListEntryVisualVideo>{TypeVideo},
                           As<QBMediaPlayerPlayListEntryVisualTitle>{TypeTitle},
                           As<QBMediaPlayerPlayListEntryVisualSolidColor>{TypeSolidColor});
}

unsigned QBMediaPlayerPlayListEntryVisual::Serialize(Node* node) { return VisualSerialize(node); }
unsigned QBMediaPlayerPlayListEntryVisual::Deserialize(Node* node) { return VisualDeserialize(node); }

// The numbers are the contract with VisualDeserialize and with lists already saved: a number must
// keep its meaning, and a new field needs a new one. The thumbnail is not written.
unsigned QBMediaPlayerPlayListEntryVisual::VisualSerialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    // The base entry's part goes into a child node of its own, which VisualDeserialize hands to
    // SelectiveDeserialize.
    w.Child(1, [this](Node* c) { return EntrySerialize(c); });
    w.UInt32(1025, frameScale_);
    w.UInt32(1026, frameRate_);
    w.UInt32(1027, frameWidth_);
    w.UInt32(1028, frameHeight_);
    w.UInt32(1029, numberOfStreams_);
    WriteHeldTransition(w, 1031, transitionLock_, transition_);
    w.Double(1032, originX_);
    w.Double(1033, originY_);
    w.Double(1034, parallax_);
    w.Double(1035, scalingFactorH_);
    w.Double(1036, scalingFactorV_);
    w.Bool(1037, useImplicitAlphaForCompositing_);
    w.Double(1038, opacity_);
    w.Int32(1039, int(autoFit_));
    w.Child(1040, [this](Node* c) { return rampedOpacity_.Serialize(c); });
    w.Double(1041, fadeInDuration_);
    w.Double(1042, fadeOutDuration_);
    w.String(1043, startingTimeCode_);
    w.UInt32(1044, startingTimeCodeFrameBase_);
    w.Bool(1045, startingTimeCodeDropFrame_);
    return w.Commit(node, kClassName);
}

// Success says merely that the node was of the right class. Whether the contents could be read is
// told by valid_, which is false after any unreadable field.
unsigned QBMediaPlayerPlayListEntryVisual::VisualDeserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    // The old transition goes first, so an entry whose reading fails does not keep one from its
    // earlier contents.
    ReplaceTransition(nullptr);
    QBMediaPlayerNodeReader r(node);
    // The base part is read straight into this entry. Since EntryDeserialize may also answer
    // Success, valid_ is looked at as well.
    bool ok = r.Ok() && r.Check(r.Has(1) && SelectiveDeserialize(this, r.Find(1)) == Success && valid_);
    // The visual fields are read into locals and taken over together at the end, so a node that
    // breaks off halfway does not leave a mixture of old and new values. The initial values of
    // timeCode, frameBase and dropFrame matter most, since these three are read as optional.
    unsigned scale = 0, rate = 0, width = 0, height = 0, streams = 1, frameBase = 0;
    double ox = 0, oy = 0, parallax = 0, sh = 1, sv = 1, opacity = 1, fadeIn = 0, fadeOut = 0;
    bool implicitAlpha = false, dropFrame = false;
    int autoFit = AutoFitFill;
    std::string timeCode;
    QBMediaPlayerNormalizedRamp opacityRamp;
    ok = ok && r.UInt32(1025, &scale) && r.UInt32(1026, &rate) && r.UInt32(1027, &width) &&
         r.UInt32(1028, &height) && r.UInt32(1029, &streams) && r.Double(1032, &ox) && r.Double(1033, &oy) &&
         r.Double(1034, &parallax) && r.Double(1035, &sh) && r.Double(1036, &sv) && r.Bool(1037, &implicitAlpha) &&
         r.Double(1038, &opacity) && r.Int32(1039, &autoFit) &&
         r.Check(r.Has(1040) && opacityRamp.Deserialize(r.Find(1040)) == Success) && r.Double(1041, &fadeIn) &&
         r.Double(1042, &fadeOut) && r.OptString(1043, &timeCode) && r.OptUInt32(1044, &frameBase) &&
         r.OptBool(1045, &dropFrame);
    // Values no setter accepts mark a damaged file.
    ok = ok && r.Check(sh > 0 && sv > 0 && opacity >= 0 && fadeIn >= 0 && fadeOut >= 0);
    // The transition is optional, and it is read before anything is taken over: a failure is
    // reported through ok and turns down the whole entry.
    auto transition = ReadOptionalTransition<QBMediaPlayerPlayListEntryTransitionVisual>(r, 1031, &ok);
    if (!ok) QBMediaPlayerReadRefusal::Note("its picture settings cannot be read");
    if (ok) {
        frameScale_ = scale;
        frameRate_ = rate;
        frameWidth_ = width;
        frameHeight_ = height;
        numberOfStreams_ = streams;
        originX_ = ox;
        originY_ = oy;
        parallax_ = parallax;
        scalingFactorH_ = sh;
        scalingFactorV_ = sv;
        useImplicitAlphaForCompositing_ = implicitAlpha;
        opacity_ = opacity;
        autoFit_ = AutoFit(unsigned(autoFit));
        rampedOpacity_ = opacityRamp;
        fadeInDuration_ = fadeIn;
        fadeOutDuration_ = fadeOut;
        startingTimeCode_ = timeCode;
        startingTimeCodeFrameBase_ = frameBase;
        startingTimeCodeDropFrame_ = dropFrame;
        // Ownership passes from the local to the entry. Without a stored transition this is null
        // and the entry has none.
        ReplaceTransition(transition.release());
    }
    valid_ = ok;
    return Success;
}

// The class name in the node, not the kind of the target, decides which level is read, so a node
// of a base class fills just that part of the entry. Failed means a known class that does not fit
// the target, and BadArgument a null argument or a name not known here.
unsigned QBMediaPlayerPlayListEntryVisual::SelectiveDeserialize(QBMediaPlayerPlayListEntryVisual* target, Node* node)
{
    if (!target || !node) return BadArgument;
    const std::string name = node->GetSerializedClassName();
    if (name == QBMediaPlayerPlayListEntry::kClassName) return target->EntryDeserialize(node);
    if (name == kClassName) return target->VisualDeserialize(node);
    if (name == QBMediaPlayerPlayListEntryVisualFixedLengthSource::kClassName)
        return dynamic_cast<QBMediaPlayerPlayListEntryVisualFixedLengthSource*>(target)
                   ? target->VisualDeserialize(node)
                   : Failed;
    if (name == QBMediaPlayerPlayListEntryVisualVariableLengthSource::kClassName)
        return dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(target)
                   ? target->VisualDeserialize(node)
                   : Failed;
    if (name == QBMediaPlayerPlayListEntryVisualVideo::kClassName) {
        auto* t = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(target);
        // The qualified call bypasses virtual dispatch, so exactly the class named in the node
        // does the reading.
        return t ? t->QBMediaPlayerPlayListEntryVisualVideo::Deserialize(node) : Failed;
    }
    if (name == QBMediaPlayerPlayListEntryVisualTitle::kClassName) {
        auto* t = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(target);
        return t ? t->QBMediaPlayerPlayListEntryVisualTitle::Deserialize(node) : Failed;
    }
    if (name == QBMediaPlayerPlayListEntryVisualSolidColor::kClassName) {
        auto* t = dynamic_cast<QBMediaPlayerPlayListEntryVisualSolidColor*>(target);
        return t ? t->QBMediaPlayerPlayListEntryVisualSolidColor::Deserialize(node) : Failed;
    }
    // The graphic kind is never built, so no target is ever of its class.
    if (name == "QBMediaPlayerPlayListEntryVisualGraphic") return target->GetType() == TypeGraphic ? Unsupported : Failed;
    return BadArgument;
}

// Builds an entry of the kind named in the node and reads it. The caller owns the result.
QBMediaPlayerPlayListEntryVisual* QBMediaPlayerPlayListEntryVisual::Create(Node* node)
{
    if (!node) return nullptr;
    const std::string name = node->GetSerializedClassName();
    std::unique_ptr<QBMediaPlayerPlayListEntryVisual> e;
    if (name == QBMediaPlayerPlayListEntryVisualVideo::kClassName)
        e.reset(new (std::nothrow) QBMediaPlayerPlayListEntryVisualVideo());
    else if (name == QBMediaPlayerPlayListEntryVisualTitle::kClassName)
        e.reset(new (std::nothrow) QBMediaPlayerPlayListEntryVisualTitle());
    else if (name == QBMediaPlayerPlayListEntryVisualSolidColor::kClassName)
        e.reset(new (std::nothrow) QBMediaPlayerPlayListEntryVisualSolidColor());
    // The pointer is null for an unknown class name as well as after a failed allocation. An entry
    // whose reading fails is destroyed on return.
    if (!e || e->Deserialize(node) != Success) return nullptr;
    return e.release();
}

// Changes the grid but not the number of frames, so the duration changes: 100 frames last 4
// seconds at rate 1 and scale 25, and 2 seconds at scale 50. Zero is refused because the rate and
// scale are divided by one another.
unsigned QBMediaPlayerPlayListEntryVisualVariableLengthSource::SetFrameRateAndScale(unsigned rate, unsigned scale)
{
    if (!valid_) return NotValid;
    if (rate == 0 || scale == 0) return BadArgument;
    frameRate_ = rate;
    frameScale_ = scale;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualVariableLengthSource::SetOriginalNumFrames(unsigned frames)
{
    if (!valid_) return NotValid;
    if (frames == 0) return BadArgument;
    originalLength_ = frames;
    return Success;
}

// ---- Time-code texts ----

unsigned QBMediaPlayerPlayListEntryVisual::GetTotalNumFrames(unsigned rate, unsigned scale, unsigned format,
                                                             std::string* text)
{
    // The lambda supplies the count from the numeric overload, so the text and the number come
    // from the same calculation.
    if (!valid_) return NotValid;
    return FrameCountText(rate, scale, format, text, [&](unsigned* n) { return GetTotalNumFrames(rate, scale, n); });
}

unsigned QBMediaPlayerPlayListEntryVisual::GetNumPlayableFrames(unsigned rate, unsigned scale, unsigned format,
                                                                std::string* text)
{
    if (!valid_) return NotValid;
    return FrameCountText(rate, scale, format, text,
                          [&](unsigned* n) { return GetNumPlayableFrames(rate, scale, n); });
}

// Gives the effective in point as a time code on the whole playback length, with the speed applied
// and the entry's starting time code taken into account.
unsigned QBMediaPlayerPlayListEntryVisual::GetPointIn(unsigned rate, unsigned scale, unsigned format,
                                                      std::string* text)
{
    if (!valid_) return NotValid;
    if (BadTimeCodeRequest(format, text)) return BadArgument;
    unsigned T = 0;
    if (unsigned s = GetTotalNumFrames(rate, scale, &T)) return s;
    // For 101 frames and a point of 0.5 this is frame 50. An entry without frames uses frame 0,
    // since T - 1 would wrap.
    const unsigned frame = T == 0 ? 0 : rounded(double(T - 1) * pointIn_);
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frame, startingTimeCodeDropFrame_,
                                                        startingTimeCode_, ':', ':');
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisual::GetPointOut(unsigned rate, unsigned scale, unsigned format,
                                                       std::string* text)
{
    if (!valid_) return NotValid;
    if (BadTimeCodeRequest(format, text)) return BadArgument;
    unsigned T = 0;
    if (unsigned s = GetTotalNumFrames(rate, scale, &T)) return s;
    // The same rule that GetTrimPoints uses for its out frame, so the text and the number agree.
    const unsigned frame = T == 0 ? 0 : rounded(double(T - 1) * pointOut_);
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frame, startingTimeCodeDropFrame_,
                                                        startingTimeCode_, ':', ':');
    return Success;
}

// Answers the first and last source frame of the cut as the user set it, both included, for
// playback on the given grid.
unsigned QBMediaPlayerPlayListEntryVisual::GetCutSourceFrames(unsigned rate, unsigned scale, unsigned* first,
                                                              unsigned* last)
{
    if (!valid_) return NotValid;
    if (!first || !last) return BadArgument;
    // The window of the user points on the whole length, mapped as the renderer maps the frames
    // of the entry and of its neighbours in a dissolve: the effective points would leave out the
    // frames a dissolve shows.
    unsigned count = 0;
    if (unsigned s = PlaybackRamp().GetRampedDuration(frameRate_, frameScale_, rate, scale, originalLength_,
                                                      pointInNonAbstracted_, pointOutNonAbstracted_, &count))
        return s;
    if (unsigned s = MapPlaybackFrameIndexToSourceFrameIndex(rate, scale, pointInNonAbstracted_,
                                                             pointOutNonAbstracted_, 0, first))
        return s;
    // The last index is one less than the count. Raising a count of zero to 1 keeps the
    // subtraction from wrapping and maps frame 0, the same as for the first.
    return MapPlaybackFrameIndexToSourceFrameIndex(rate, scale, pointInNonAbstracted_, pointOutNonAbstracted_,
                                                   std::max(count, 1u) - 1, last);
}

unsigned QBMediaPlayerPlayListEntryVisual::GetCutPointIn(unsigned format, std::string* text)
{
    return CutPointText(pointInNonAbstracted_, format, text);
}

unsigned QBMediaPlayerPlayListEntryVisual::GetCutPointOut(unsigned format, std::string* text)
{
    return CutPointText(pointOutNonAbstracted_, format, text);
}

// The user point, not the frame a storyboard of another rate lands on last: that one moves with
// the storyboard's rate while the trim stays where the person set it.
unsigned QBMediaPlayerPlayListEntryVisual::CutPointText(double point, unsigned format, std::string* text)
{
    // The point is turned into a frame on the entry's own grid and original length, so neither the
    // playlist's rate nor the speed ramp has a part in this text.
    if (!valid_) return NotValid;
    if (BadTimeCodeRequest(format, text)) return BadArgument;
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(frameRate_, frameScale_, PointToFrame(point, originalLength_),
                                                        startingTimeCodeDropFrame_, startingTimeCode_, ':', ':');
    return Success;
}

// The overloads without a grid use the entry's own rate and scale. The speed ramp still applies,
// so the count can differ from the number of source frames.
unsigned QBMediaPlayerPlayListEntryVisual::GetTotalNumFrames(unsigned format, std::string* text)
{
    return GetTotalNumFrames(frameRate_, frameScale_, format, text);
}
unsigned QBMediaPlayerPlayListEntryVisual::GetNumPlayableFrames(unsigned format, std::string* text)
{
    return GetNumPlayableFrames(frameRate_, frameScale_, format, text);
}
unsigned QBMediaPlayerPlayListEntryVisual::GetPointIn(unsigned format, std::string* text)
{
    return GetPointIn(frameRate_, frameScale_, format, text);
}
unsigned QBMediaPlayerPlayListEntryVisual::GetPointOut(unsigned format, std::string* text)
{
    return GetPointOut(frameRate_, frameScale_, format, text);
}
