/*
 * Keeps a sound's length in samples and answers for it in video frames. A grid is a rate and a
 * scale with rate ÷ scale seconds to a frame, so 1001/30000 means 29.97 frames a second. Length
 * queries run one way: samples become source frames, rounded up, then PlaybackRamp turns these
 * into frames on the asked grid, for the whole entry or its trim, and the text forms format that
 * count. The remaining code copies entries, takes over template settings, does sample arithmetic,
 * and writes and reads nodes by class.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryKindCopy.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerEntryKindCopy;
using Node = QBMediaPlayerSerializationObject;

namespace {

unsigned saturate(double v)
{
    // Written as a negated test so that NaN lands here too, for which the conversion to unsigned
    // is undefined. Fractions are cut off further down, so 1601.6 gives 1601.
    if (!(v > 0.0)) return 0;
    return v >= 4294967295.0 ? 4294967295u : unsigned(v);
}

// floor(frames × sampleRate × rate ÷ scale) in exact integer arithmetic, saturated to 32 bits.
unsigned samplesBefore(unsigned long long frames, unsigned rate, unsigned scale, unsigned sampleRate)
{
    // Frames are widened before the first multiplication, and the division comes last so that no
    // fraction is lost early: 3 frames at 48000 Hz on 1001/30000 give 144144000 ÷ 30000 = 4804.
    // `scale` must not be zero; the caller checks it.
    const unsigned __int128 n = static_cast<unsigned __int128>(frames) * sampleRate * rate / scale;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(n);
}

}  // namespace

QBMediaPlayerPlayListEntryAudible::QBMediaPlayerPlayListEntryAudible() = default;

QBMediaPlayerPlayListEntryAudible::QBMediaPlayerPlayListEntryAudible(const QBMediaPlayerPlayListEntryAudible& other)
    : QBMediaPlayerPlayListEntry(other)
{
    // If the base part came out invalid, the copy stops here: it keeps default audible fields and
    // does not take the transition.
    if (!valid_) return;
    CopyAudibleFields(other);
    // Plain assignment without this object's lock is enough, since no other thread can know an
    // object under construction. The source's lock is passed because its transition may be
    // replaced meanwhile.
    transition_ = CopyHeldTransition(other.transitionLock_, other.transition_);
}

QBMediaPlayerPlayListEntryAudible& QBMediaPlayerPlayListEntryAudible::operator=(const QBMediaPlayerPlayListEntryAudible& other)
{
    // Self-assignment would otherwise copy the transition only to replace the one it was copied
    // from.
    if (this == &other) return *this;
    QBMediaPlayerPlayListEntry::operator=(other);
    CopyAudibleFields(other);
    // The argument is evaluated first, so the copying, with the source's lock, has finished before
    // this entry's lock comes into play. Two entries assigned to each other on two threads
    // therefore do not wait on each other's locks.
    ReplaceTransition(CopyHeldTransition(other.transitionLock_, other.transition_));
    return *this;
}

// Copies the fields that need no lock; the transition is left to the callers. Points, ramps and
// `originalLength_` belong to the base. A field added here belongs in operator== too.
void QBMediaPlayerPlayListEntryAudible::CopyAudibleFields(const QBMediaPlayerPlayListEntryAudible& o)
{
    audioSampleRate_ = o.audioSampleRate_;
    videoFrameRate_ = o.videoFrameRate_;
    videoFrameScale_ = o.videoFrameScale_;
    normalizedMasterGain_ = o.normalizedMasterGain_;
    rampedGain_ = o.rampedGain_;
    fadeInDuration_ = o.fadeInDuration_;
    fadeOutDuration_ = o.fadeOutDuration_;
    // An atomic cannot be copy-assigned, hence the explicit load.
    muted_ = o.muted_.load();
}

bool QBMediaPlayerPlayListEntryAudible::operator==(const QBMediaPlayerPlayListEntryAudible& o) const
{
    // The held transition takes no part: two entries that differ only in it compare equal.
    return QBMediaPlayerPlayListEntry::operator==(o) && audioSampleRate_ == o.audioSampleRate_ &&
           videoFrameRate_ == o.videoFrameRate_ && videoFrameScale_ == o.videoFrameScale_ && muted_ == o.muted_ &&
           normalizedMasterGain_ == o.normalizedMasterGain_ && rampedGain_ == o.rampedGain_ &&
           fadeInDuration_ == o.fadeInDuration_ && fadeOutDuration_ == o.fadeOutDuration_;
}

QBMediaPlayerPlayListEntryAudible::~QBMediaPlayerPlayListEntryAudible()
{
    // Lets go of the transition while the lock, a base member, still exists; the base is destroyed
    // only after this body.
    ReplaceHeldTransition(transitionLock_, transition_, nullptr);
}

// ---- Grid and lengths ----

unsigned QBMediaPlayerPlayListEntryAudible::GetSourceTiming(unsigned* rate, unsigned* scale, double* duration)
{
    // Passes on the rounded-up frame count, so the base works with whole frames although the type
    // is double. The outputs are written only on success.
    unsigned frames = 0;
    if (unsigned s = GetOriginalNumPlayListFrames(&frames)) return s;
    *rate = videoFrameRate_;
    *scale = videoFrameScale_;
    *duration = frames;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudible::GetAudioSampleRate(unsigned* rate)
{
    if (!valid_) return NotValid;
    if (!rate) return BadArgument;
    *rate = audioSampleRate_;
    return Success;
}
// The stored source length, untouched by trim or speed.
unsigned QBMediaPlayerPlayListEntryAudible::GetAudioDuration(unsigned* samples)
{
    if (!valid_) return NotValid;
    if (!samples) return BadArgument;
    *samples = originalLength_;
    return Success;
}
// Either pointer may be null for a caller who wants just one value, unlike the single-value
// getters, which refuse null.
unsigned QBMediaPlayerPlayListEntryAudible::GetVideoFrameRateAndScale(unsigned* rate, unsigned* scale)
{
    if (!valid_) return NotValid;
    if (rate) *rate = videoFrameRate_;
    if (scale) *scale = videoFrameScale_;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudible::GetOriginalNumPlayListFramesReal(double* frames)
{
    // A zero sample rate yields NotValid, like an invalid entry, while a zero grid yields
    // BadArgument. Both tests guard the divisions below.
    if (!valid_ || audioSampleRate_ == 0) return NotValid;
    if (!frames || videoFrameRate_ == 0 || videoFrameScale_ == 0) return BadArgument;
    *frames = double(originalLength_) / (double(audioSampleRate_) * (double(videoFrameRate_) / videoFrameScale_));
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudible::GetOriginalNumPlayListFrames(unsigned* frames)
{
    // The helper writes to a local, so a null `frames` has to be caught here; an invalid entry
    // still takes precedence.
    if (!frames) return valid_ ? BadArgument : NotValid;
    double real;
    if (unsigned s = GetOriginalNumPlayListFramesReal(&real)) return s;
    // A started frame counts in full: 48000 samples at 48000 Hz on 1001/30000 are 29.97 frames and
    // give 30, so the end of the sound is not cut off.
    const double whole = std::trunc(real);
    *frames = saturate(whole + (real == whole ? 0.0 : 1.0));
    return Success;
}
// Sets the length by frames but stores samples, using the current sample rate and grid. Changing
// either afterwards changes the frame count again.
unsigned QBMediaPlayerPlayListEntryAudible::OverrideOriginalNumPlayListFrames(unsigned frames)
{
    if (!valid_) return NotValid;
    if (frames == 0 || videoFrameScale_ == 0) return BadArgument;
    // 30 frames at 48000 Hz on 1001/30000 become 48000 × 30030 ÷ 30000 = 48048 samples. Any
    // fraction of a sample is dropped.
    originalLength_ = saturate(double(audioSampleRate_) * (double(frames) * videoFrameRate_) / videoFrameScale_);
    return Success;
}
// Length of the whole entry with speed applied and trim ignored: the window passed to the ramp is
// 0 to 1. The entry's own grid describes the source, `rate` and `scale` the result. The frame
// setters and trim getters build on this count.
unsigned QBMediaPlayerPlayListEntryAudible::GetTotalNumPlayListFrames(unsigned rate, unsigned scale, unsigned* frames)
{
    if (!valid_) return NotValid;
    unsigned o = 0;
    if (unsigned s = GetOriginalNumPlayListFrames(&o)) return s;
    return PlaybackRamp().GetRampedDuration(videoFrameRate_, videoFrameScale_, rate, scale, o, 0.0, 1.0, frames);
}
// Hands the ramp the same grids and source length as the length methods do, so the scale and their
// results rest on one basis.
unsigned QBMediaPlayerPlayListEntryAudible::GetWindowScale(unsigned rate, unsigned scale, double* frames,
                                                           double* halfSourceFrame)
{
    if (!valid_) return NotValid;
    unsigned o = 0;
    if (unsigned s = GetOriginalNumPlayListFrames(&o)) return s;
    return PlaybackRamp().GetWindowScale(videoFrameRate_, videoFrameScale_, rate, scale, o, frames, halfSourceFrame);
}
unsigned QBMediaPlayerPlayListEntryAudible::GetNumPlayablePlayListFrames(unsigned rate, unsigned scale,
                                                                         unsigned* frames)
{
    if (!valid_) return NotValid;
    unsigned o = 0;
    if (unsigned s = GetOriginalNumPlayListFrames(&o)) return s;
    // Same call as for the total, but over the trim window; with the points at 0 and 1 the two
    // agree.
    return PlaybackRamp().GetRampedDuration(videoFrameRate_, videoFrameScale_, rate, scale, o, pointIn_, pointOut_,
                                            frames);
}
unsigned QBMediaPlayerPlayListEntryAudible::GetPlayListTrimPoints(unsigned* in, unsigned* out)
{
    return GetPlayListTrimPoints(videoFrameRate_, videoFrameScale_, in, out);
}
// Points are fractions of the ramped length, so that length is taken on the asked grid first and
// each point applied to it. Either output may be null, which the callers for a single point make
// use of.
unsigned QBMediaPlayerPlayListEntryAudible::GetPlayListTrimPoints(unsigned rate, unsigned scale, unsigned* in,
                                                                  unsigned* out)
{
    if (!valid_) return NotValid;
    unsigned T = 0;
    if (unsigned s = GetTotalNumPlayListFrames(rate, scale, &T)) return s;
    if (in) *in = PointToFrame(pointIn_, T);
    if (out) *out = PointToFrame(pointOut_, T);
    return Success;
}

// ---- Points ----

unsigned QBMediaPlayerPlayListEntryAudible::SetFrameIndexPointIn(unsigned frame)
{
    if (!valid_) return NotValid;
    unsigned T = 0;
    // The index counts on the entry's own grid along the ramped length, so it is converted against
    // that length. No playback grid can be passed; an index from another grid has to be converted
    // first.
    if (unsigned s = GetTotalNumPlayListFrames(videoFrameRate_, videoFrameScale_, &T)) return s;
    double p;
    if (unsigned s = FrameToPoint(frame, T, &p)) return s;
    return SetNormalizedPointIn(p);
}
unsigned QBMediaPlayerPlayListEntryAudible::SetFrameIndexPointOut(unsigned frame)
{
    if (!valid_) return NotValid;
    unsigned T = 0;
    if (unsigned s = GetTotalNumPlayListFrames(videoFrameRate_, videoFrameScale_, &T)) return s;
    double p;
    if (unsigned s = FrameToPoint(frame, T, &p)) return s;
    return SetNormalizedPointOut(p);
}
unsigned QBMediaPlayerPlayListEntryAudible::GetFrameIndexPointIn(unsigned* frame)
{
    if (!valid_) return NotValid;
    // This test is needed because GetPlayListTrimPoints takes null to mean not wanted and would
    // return Success without a result.
    if (!frame) return BadArgument;
    return GetPlayListTrimPoints(frame, nullptr);
}
unsigned QBMediaPlayerPlayListEntryAudible::GetFrameIndexPointOut(unsigned* frame)
{
    if (!valid_) return NotValid;
    if (!frame) return BadArgument;
    return GetPlayListTrimPoints(nullptr, frame);
}

// ---- Gain, fades, mute ----

unsigned QBMediaPlayerPlayListEntryAudible::SetNormalizedMasterGain(double gain)
{
    if (!valid_) return NotValid;
    // The negated comparison refuses NaN along with negative values, and isfinite refuses
    // infinity. There is no upper limit: 2.0 is accepted.
    if (!(gain >= 0.0) || !std::isfinite(gain)) return BadArgument;
    normalizedMasterGain_ = gain;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudible::GetNormalizedMasterGain(double* gain)
{
    if (!valid_) return NotValid;
    if (!gain) return BadArgument;
    *gain = normalizedMasterGain_;
    return Success;
}
// Needs neither a valid entry nor a lock: the flag is atomic, so another thread can read it while
// it is being set.
unsigned QBMediaPlayerPlayListEntryAudible::SetMuted(bool muted)
{
    muted_ = muted;
    return Success;
}
bool QBMediaPlayerPlayListEntryAudible::IsMuted() { return muted_; }

// The two macros supply the members for the gain ramp and the fades, so a search for those
// definitions ends here. The fade macro is given GetTotalNumPlayListFrames, the untrimmed length
// with speed applied.
QB_ENTRY_VALUE_RAMP_MEMBERS(QBMediaPlayerPlayListEntryAudible, Gain, rampedGain_)
QB_ENTRY_FADE_MEMBERS(QBMediaPlayerPlayListEntryAudible, GetTotalNumPlayListFrames)

// ---- Mapping ----

unsigned QBMediaPlayerPlayListEntryAudible::MapPlaybackFrameIndexToSourcePlayListFrameIndex(unsigned rate,
                                                                                           unsigned scale,
                                                                                           unsigned frame,
                                                                                           unsigned* sourceFrame)
{
    // Maps through the entry's current trim. The overload below takes the points as arguments, so
    // a trim can be tried out without storing it.
    return MapPlaybackFrameIndexToSourcePlayListFrameIndex(rate, scale, pointIn_, pointOut_, frame, sourceFrame);
}
unsigned QBMediaPlayerPlayListEntryAudible::MapPlaybackFrameIndexToSourcePlayListFrameIndex(
    unsigned rate, unsigned scale, double pointIn, double pointOut, unsigned frame, unsigned* sourceFrame)
{
    if (!valid_) return NotValid;
    unsigned o = 0;
    if (unsigned s = GetOriginalNumPlayListFrames(&o)) return s;
    return PlaybackRamp().GetSourceFrameIndex(videoFrameRate_, videoFrameScale_, rate, scale, o, pointIn, pointOut,
                                              frame, sourceFrame);
}
// Works with normalized locations and passes no trim points, so the result does not depend on the
// current trim.
unsigned QBMediaPlayerPlayListEntryAudible::MapPlaybackLocationToSourceLocation(unsigned rate, unsigned scale,
                                                                                double location,
                                                                                double* sourceLocation)
{
    if (!valid_) return NotValid;
    unsigned o = 0;
    if (unsigned s = GetOriginalNumPlayListFrames(&o)) return s;
    return PlaybackRamp().GetNormalizedSourceLocation(videoFrameRate_, videoFrameScale_, rate, scale, o, location,
                                                      sourceLocation);
}

// ---- Transition ----

unsigned QBMediaPlayerPlayListEntryAudible::ReplaceTransition(QBMediaPlayerPlayListEntryTransitionAudible* copy)
{
    // Takes ownership of `copy`: callers pass a fresh copy, a released pointer or null, and must
    // not delete it afterwards.
    ReplaceHeldTransition(transitionLock_, transition_, copy);
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudible::SetTransition(QBMediaPlayerPlayListEntryTransitionAudible* transition)
{
    // The variant below omits only this test, so it can also be used on an entry whose `valid_` is
    // false.
    if (!valid_) return NotValid;
    return SetTransitionWithoutObjectValidityCheck(transition);
}
unsigned QBMediaPlayerPlayListEntryAudible::SetTransitionWithoutObjectValidityCheck(
    QBMediaPlayerPlayListEntryTransitionAudible* transition)
{
    return SetHeldTransition(transitionLock_, transition_, transition);
}
// Reads the atomic pointer without the lock. The answer may be out of date at once, so do not go
// on to use the transition on the strength of it.
bool QBMediaPlayerPlayListEntryAudible::HasTransition() { return transition_.load() != nullptr; }

unsigned QBMediaPlayerPlayListEntryAudible::AssumeTemplatedProperties(QBMediaPlayerPlayListEntry* t,
                                                                      unsigned playRate, unsigned playScale,
                                                                      ReplaceType r)
{
    if (!valid_) return NotValid;
    // The cast refuses a visual template and a null one alike.
    auto* ta = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(t);
    if (!ta) return BadArgument;
    // The base goes first and may refuse. Up to here mute and transition are untouched, so a
    // refusal leaves both as they were.
    if (unsigned s = QBMediaPlayerPlayListEntry::AssumeTemplatedProperties(t, playRate, playScale, r)) return s;
    // An entry used as its own template has nothing further to take over.
    if (ta == this) return Success;
    TemplateRestriction restriction = None;
    ta->GetTemplateRestriction(&restriction);
    // Unlocked takes the template's mute in every case. Locked takes it only when replacement is
    // required, and a silence template then mutes the clip even if its own flag is off, so a clip
    // put in place of silence stays silent. Otherwise, for example locked with
    // ReplacementOptional, the clip keeps its own mute.
    if (r == ReplaceTemplateUnlocked)
        muted_ = ta->IsMuted();
    else if (r == ReplaceTemplateLocked && restriction == ReplacementRequired)
        muted_ = ta->GetType() == TypeSilence ? true : ta->IsMuted();
    // The transition follows the template in both modes, in place of whatever this entry held.
    return ReplaceTransition(CopyHeldTransition(ta->transitionLock_, ta->transition_));
}

// ---- Sample arithmetic ----

unsigned QBMediaPlayerPlayListEntryAudible::GetNumAudioSamplesPerVideoFrameReal(unsigned rate, unsigned scale,
                                                                               unsigned sampleRate, double* samples)
{
    // For 48000 Hz on 1001/30000 the result is 1601.6. The fraction matters: rounding it and
    // multiplying by a frame number would drift, which the integer methods below avoid.
    if (!samples || rate == 0 || scale == 0) return BadArgument;
    if (sampleRate == 0) return NotValid;
    *samples = sampleRate * (double(rate) / scale);
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudible::GetNumAudioSamplesAtVideoFrame(unsigned rate, unsigned scale,
                                                                          unsigned sampleRate, unsigned frame,
                                                                          unsigned* samples)
{
    if (!samples || rate == 0 || scale == 0) return BadArgument;
    if (sampleRate == 0) return NotValid;
    // Exact: the difference of the running sums floor(k × sampleRate × rate ÷ scale). Floating
    // point misrounds the frames where the sum is whole (every fifth frame at 29.97).
    const unsigned __int128 step = static_cast<unsigned __int128>(sampleRate) * rate;
    // `step` needs up to 64 bits and its product with a frame number up to 96, hence the 128-bit
    // arithmetic.
    const unsigned __int128 before = static_cast<unsigned __int128>(frame) * step / scale;
    // Widening before the + 1 keeps the highest frame number from wrapping to 0.
    const unsigned __int128 after = (static_cast<unsigned __int128>(frame) + 1) * step / scale;
    // At 48000 Hz on 1001/30000, frames 0 to 4 get 1601, 1602, 1601, 1602 and 1602 samples, 8008
    // in all, exactly five times 1601.6. Neighbouring frames share a boundary, so no sample is
    // lost or counted twice.
    const unsigned __int128 n = after - before;
    *samples = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(n);
    return Success;
}

// Counts the samples of the first `frames` frames, which equals the sum of
// GetNumAudioSamplesAtVideoFrame over them as long as nothing saturates: 5 frames at 48000 Hz on
// 1001/30000 give 8008. For a segment that starts later, subtract two such results.
unsigned QBMediaPlayerPlayListEntryAudible::GetNumAudioSamplesInVideoSegment(unsigned rate, unsigned scale,
                                                                            unsigned sampleRate, unsigned frames,
                                                                            unsigned* samples)
{
    if (!samples || rate == 0 || scale == 0) return BadArgument;
    if (sampleRate == 0) return NotValid;
    *samples = samplesBefore(frames, rate, scale, sampleRate);
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudible::ConvertMillisecondsToAudioSamples(std::uint64_t ms,
                                                                             std::uint64_t sampleRate,
                                                                             std::uint64_t* samples)
{
    if (!samples || sampleRate == 0) return BadArgument;
    // Adding 0.5 before the fraction is cut off rounds to the nearest sample: 8 ms at 44100 Hz is
    // 352.8, becomes 353.3 and yields 353. The limit below is 2^64 once held as a double, so the
    // cast runs only on values that fit.
    const double v = (double(sampleRate) / 1000.0) * double(ms) + 0.5;
    *samples = v >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(v);
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudible::ConvertAudioSamplesToMilliseconds(std::uint64_t samples,
                                                                             std::uint64_t sampleRate,
                                                                             std::uint64_t* ms)
{
    if (!ms || sampleRate == 0) return BadArgument;
    // The same rounding the other way. The pair is not an exact inverse: 1000 samples at 44100 Hz
    // are 22.68 ms, so 23, and 23 ms convert back to 1014 samples.
    const double v = double(samples) * (1000.0 / double(sampleRate)) + 0.5;
    *ms = v >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(v);
    return Success;
}

// ---- Copies, reading and writing ----

QBMediaPlayerPlayListEntryAudible* QBMediaPlayerPlayListEntryAudible::Copy(QBMediaPlayerPlayListEntryAudible* source)
{
    // Each As entry ties a type tag to the class to construct, so a copy through a base pointer is
    // not sliced. A new audible kind has to be added here, in SoftCopy, in SelectiveDeserialize
    // and in Create.
    return CopyAsItsKind(source, As<QBMediaPlayerPlayListEntryAudibleSilence>{TypeSilence},
                         As<QBMediaPlayerPlayListEntryAudibleStandaloneAudio>{TypeStandaloneAudio},
                         As<QBMediaPlayerPlayListEntryAudibleClipAudio>{TypeClipAudio});
}

// Assigns into an existing entry instead of creating one. `keepEntryIndex` is passed on so that
// the target's place in the track can survive the assignment.
unsigned QBMediaPlayerPlayListEntryAudible::SoftCopy(QBMediaPlayerPlayListEntryAudible* target,
                                                     QBMediaPlayerPlayListEntryAudible* source, bool keepEntryIndex)
{
    return AssignAsItsKind(target, source, keepEntryIndex, As<QBMediaPlayerPlayListEntryAudibleSilence>{TypeSilence},
                           As<QBMediaPlayerPlayListEntryAudibleStandaloneAudio>{TypeStandaloneAudio},
                           As<QBMediaPlayerPlayListEntryAudibleClipAudio>{TypeClipAudio});
}

// The virtual names lead to this class's own writer and reader, which can also be called by name
// for the audible share of a derived entry.
unsigned QBMediaPlayerPlayListEntryAudible::Serialize(Node* node) { return AudibleSerialize(node); }
unsigned QBMediaPlayerPlayListEntryAudible::Deserialize(Node* node) { return AudibleDeserialize(node); }

unsigned QBMediaPlayerPlayListEntryAudible::AudibleSerialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    // The base's share is nested as child 1, which SelectiveDeserialize later recognises by its
    // class name.
    w.Child(1, [this](Node* c) { return EntrySerialize(c); });
    // These numbers are the format: AudibleDeserialize looks the fields up by the same ones, so do
    // not renumber or reuse them.
    w.UInt32(1025, audioSampleRate_);
    w.UInt32(1026, videoFrameRate_);
    w.UInt32(1027, videoFrameScale_);
    // The lock goes along so that the transition cannot be replaced while it is being written.
    WriteHeldTransition(w, 1028, transitionLock_, transition_);
    w.Child(1030, [this](Node* c) { return rampedGain_.Serialize(c); });
    w.Double(1031, fadeInDuration_);
    w.Double(1032, fadeOutDuration_);
    w.Bool(1033, muted_);
    // The class name goes in with the commit; the reader refuses a node that carries another.
    return w.Commit(node, kClassName);
}

// Returns BadArgument only for a null node or one of another class, and then leaves the entry
// untouched. Past that test the status is Success whatever the content, and `valid_` tells whether
// it was accepted.
unsigned QBMediaPlayerPlayListEntryAudible::AudibleDeserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    // The old transition goes first, so an entry whose read fails does not keep one that belongs
    // to its former content.
    ReplaceTransition(nullptr);
    QBMediaPlayerNodeReader r(node);
    // The base's share is read straight into this object, before the rest, so a failure further
    // down does not restore the base's earlier values.
    bool ok = r.Ok() && r.Check(r.Has(1) && SelectiveDeserialize(this, r.Find(1)) == Success && valid_);
    // Read into locals and stored only if everything was accepted, so a bad field cannot leave
    // half-new audible settings.
    unsigned sampleRate = 0, rate = 0, scale = 0;
    double fadeIn = 0, fadeOut = 0;
    // The starting value stands for a node that carries no mute field, since 1033 is read as
    // optional.
    bool muted = false;
    QBMediaPlayerNormalizedRamp gain;
    // The chain stops at the first failure. The gain ramp must be present, unlike the transition
    // and the mute. The closing comparison refuses negative fades and also NaN, which is never `>=
    // 0`.
    ok = ok && r.UInt32(1025, &sampleRate) && r.UInt32(1026, &rate) && r.UInt32(1027, &scale) &&
         r.Check(r.Has(1030) && gain.Deserialize(r.Find(1030)) == Success) && r.Double(1031, &fadeIn) &&
         r.Double(1032, &fadeOut) && r.OptBool(1033, &muted) && r.Check(fadeIn >= 0 && fadeOut >= 0);
    // Receives `ok` by pointer, so that a transition that is present but unreadable can fail the
    // whole read.
    auto transition = ReadOptionalTransition<QBMediaPlayerPlayListEntryTransitionAudible>(r, 1028, &ok);
    if (ok) {
        audioSampleRate_ = sampleRate;
        videoFrameRate_ = rate;
        videoFrameScale_ = scale;
        rampedGain_ = gain;
        fadeInDuration_ = fadeIn;
        fadeOutDuration_ = fadeOut;
        muted_ = muted;
        // release() hands the object to the entry. If the read failed, the local pointer disposes
        // of it instead.
        ReplaceTransition(transition.release());
    }
    valid_ = ok;
    return Success;
}

// Reads one level of the class chain: the node's class name, not the target's type, picks the
// reader. The calls name their class explicitly, because a virtual call would start again at the
// concrete class with a node meant for another level.
unsigned QBMediaPlayerPlayListEntryAudible::SelectiveDeserialize(QBMediaPlayerPlayListEntryAudible* target, Node* node)
{
    if (!target || !node) return BadArgument;
    const std::string name = node->GetSerializedClassName();
    if (name == QBMediaPlayerPlayListEntry::kClassName) return target->EntryDeserialize(node);
    if (name == kClassName) return target->AudibleDeserialize(node);
    // A null `typed` means the target is not of the class the node describes. That is Failed,
    // whereas an unknown class name ends in BadArgument.
    auto byClass = [&](auto* typed, auto read) -> unsigned { return typed ? read(typed) : Failed; };
    if (name == QBMediaPlayerPlayListEntryAudibleFixedLengthSource::kClassName)
        return dynamic_cast<QBMediaPlayerPlayListEntryAudibleFixedLengthSource*>(target)
                   ? target->AudibleDeserialize(node)
                   : Failed;
    if (name == QBMediaPlayerPlayListEntryAudibleVariableLengthSource::kClassName)
        return dynamic_cast<QBMediaPlayerPlayListEntryAudibleVariableLengthSource*>(target)
                   ? target->AudibleDeserialize(node)
                   : Failed;
    if (name == QBMediaPlayerPlayListEntryAudibleFileBasedAudio::kClassName)
        return byClass(dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(target), [&](auto* t) {
            return t->QBMediaPlayerPlayListEntryAudibleFileBasedAudio::Deserialize(node);
        });
    if (name == QBMediaPlayerPlayListEntryAudibleClipAudio::kClassName)
        return byClass(dynamic_cast<QBMediaPlayerPlayListEntryAudibleClipAudio*>(target),
                       [&](auto* t) { return t->QBMediaPlayerPlayListEntryAudibleClipAudio::Deserialize(node); });
    if (name == QBMediaPlayerPlayListEntryAudibleStandaloneAudio::kClassName)
        return byClass(dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(target), [&](auto* t) {
            return t->QBMediaPlayerPlayListEntryAudibleStandaloneAudio::Deserialize(node);
        });
    if (name == QBMediaPlayerPlayListEntryAudibleSilence::kClassName)
        return byClass(dynamic_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(target),
                       [&](auto* t) { return t->QBMediaPlayerPlayListEntryAudibleSilence::Deserialize(node); });
    return BadArgument;
}

// Builds only the three concrete classes; a node of an intermediate class gives null. The caller
// owns the result.
QBMediaPlayerPlayListEntryAudible* QBMediaPlayerPlayListEntryAudible::Create(Node* node)
{
    if (!node) return nullptr;
    const std::string name = node->GetSerializedClassName();
    std::unique_ptr<QBMediaPlayerPlayListEntryAudible> e;
    if (name == QBMediaPlayerPlayListEntryAudibleClipAudio::kClassName)
        e.reset(new (std::nothrow) QBMediaPlayerPlayListEntryAudibleClipAudio());
    else if (name == QBMediaPlayerPlayListEntryAudibleStandaloneAudio::kClassName)
        e.reset(new (std::nothrow) QBMediaPlayerPlayListEntryAudibleStandaloneAudio());
    else if (name == QBMediaPlayerPlayListEntryAudibleSilence::kClassName)
        e.reset(new (std::nothrow) QBMediaPlayerPlayListEntryAudibleSilence());
    // Covers an unknown name, a failed allocation and a refused node; the unique_ptr deletes the
    // entry on return.
    if (!e || e->Deserialize(node) != Success) return nullptr;
    return e.release();
}

unsigned QBMediaPlayerPlayListEntryAudibleVariableLengthSource::SetAudioSampleRate(unsigned rate)
{
    if (!valid_) return NotValid;
    if (rate == 0) return BadArgument;
    // The sample count stays as it is, so the sound's duration changes: 48000 samples last one
    // second at 48000 Hz and two at 24000 Hz.
    audioSampleRate_ = rate;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudibleVariableLengthSource::SetAudioDuration(unsigned samples)
{
    if (!valid_) return NotValid;
    if (samples == 0) return BadArgument;
    originalLength_ = samples;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudibleVariableLengthSource::SetAudioDurationInOriginalPlayListFrames(unsigned frames)
{
    if (!valid_) return NotValid;
    if (frames == 0 || videoFrameScale_ == 0) return BadArgument;
    // Depends on the sample rate and grid in force now, so set these first. 25 frames on 1/25 at
    // 48000 Hz give 48000 samples.
    originalLength_ = saturate(audioSampleRate_ * (double(frames) * (double(videoFrameRate_) / videoFrameScale_)));
    return Success;
}
unsigned QBMediaPlayerPlayListEntryAudibleVariableLengthSource::SetVideoFrameRateAndScale(unsigned rate,
                                                                                          unsigned scale)
{
    if (!valid_) return NotValid;
    // Both values change together or not at all, so the grid never mixes old and new. A zero in
    // either is passed over and still returns Success. Samples are not rescaled: 48000 of them at
    // 48000 Hz are 30 frames on 1001/30000 and 25 on 1/25.
    if (rate != 0 && scale != 0) {
        videoFrameRate_ = rate;
        videoFrameScale_ = scale;
    }
    return Success;
}

// ---- Time-code texts ----

unsigned QBMediaPlayerPlayListEntryAudible::GetTotalNumPlayListFrames(unsigned rate, unsigned scale, unsigned format,
                                                                      std::string* text)
{
    if (!valid_) return NotValid;
    // The lambda calls the three-argument overload, which yields the number. The same grid goes to
    // the formatter, so count and time code agree.
    return FrameCountText(rate, scale, format, text,
                          [&](unsigned* n) { return GetTotalNumPlayListFrames(rate, scale, n); });
}

unsigned QBMediaPlayerPlayListEntryAudible::GetNumPlayablePlayListFrames(unsigned rate, unsigned scale,
                                                                         unsigned format, std::string* text)
{
    if (!valid_) return NotValid;
    return FrameCountText(rate, scale, format, text,
                          [&](unsigned* n) { return GetNumPlayablePlayListFrames(rate, scale, n); });
}

unsigned QBMediaPlayerPlayListEntryAudible::GetPointIn(unsigned rate, unsigned scale, unsigned format,
                                                       std::string* text)
{
    if (!valid_) return NotValid;
    // Null for the unwanted point lets one trim method serve both texts.
    return FrameCountText(rate, scale, format, text,
                          [&](unsigned* in) { return GetPlayListTrimPoints(rate, scale, in, nullptr); });
}

unsigned QBMediaPlayerPlayListEntryAudible::GetPointOut(unsigned rate, unsigned scale, unsigned format,
                                                        std::string* text)
{
    if (!valid_) return NotValid;
    // A zero grid falls back to 29.97 frames a second. The assignment comes before the lambda,
    // which captures by reference, so the count uses the fallback too.
    if (rate == 0 || scale == 0) rate = 1001, scale = 30000;
    return FrameCountText(rate, scale, format, text,
                          [&](unsigned* out) { return GetPlayListTrimPoints(rate, scale, nullptr, out); });
}

// The forms without a grid use the entry's own, the one the frame setters count on, so their texts
// match those indices.
unsigned QBMediaPlayerPlayListEntryAudible::GetTotalNumPlayListFrames(unsigned format, std::string* text)
{
    return GetTotalNumPlayListFrames(videoFrameRate_, videoFrameScale_, format, text);
}
unsigned QBMediaPlayerPlayListEntryAudible::GetNumPlayablePlayListFrames(unsigned format, std::string* text)
{
    return GetNumPlayablePlayListFrames(videoFrameRate_, videoFrameScale_, format, text);
}
unsigned QBMediaPlayerPlayListEntryAudible::GetPointIn(unsigned format, std::string* text)
{
    return GetPointIn(videoFrameRate_, videoFrameScale_, format, text);
}
unsigned QBMediaPlayerPlayListEntryAudible::GetPointOut(unsigned format, std::string* text)
{
    return GetPointOut(videoFrameRate_, videoFrameScale_, format, text);
}
