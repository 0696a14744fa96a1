// Copies of a playlist on its own grid or re-timed to another frame size and grid, the table of
// standard frame rates, and the playback properties suggested from the clips on the playlist.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Rate table, copies and suggested properties ----

namespace {

// Builds a playlist as a copy of another and works out which frame size and rate suit the clips on
// one. The short Init reads the source's own grid and hands it to the long one, which sets the
// target's grid, plans and stores the visual entries, then the audible ones, and on a new rate
// carries the associations over through MapEntry. The visual phase has to come first, because the
// audible phase looks up the new visual partner of a sound. The suggestion tallies frames per size
// and per rate, snapping clip rates with GetStandardRateAndScale. Throughout, frames per second
// are scale divided by rate.
struct RateRow {
    double key;
    unsigned rate, scale;
};

// Each standard rate under its own value and under the midpoint to the next one.
const RateRow kRateTable[] = {
    {12.0, 1, 12},
    {12.25, 1, 12},
    {12.5, 2, 25},
    {13.75, 2, 25},
    {15.0, 1, 15},
    {19.48801198801199, 1, 15},
    {23.976023976023978, 1001, 24000},
    {23.98801198801199, 1001, 24000},
    {24.0, 1, 24},
    {24.5, 1, 24},
    {25.0, 1, 25},
    {27.485014985014985, 1, 25},
    {29.97002997002997, 1001, 30000},
    {38.961038961038966, 1001, 30000},
    {47.952047952047955, 1001, 48000},
    {47.97602397602398, 1001, 48000},
    {48.0, 1, 48},
    {49.0, 1, 48},
    {50.0, 1, 50},
    {54.97002997002997, 1, 50},
    {59.94005994005994, 1001, 60000},
};

// 24000 / 1001: the lowest standard rate for motion.
constexpr double kLowestMotionRate = 23.976023976023978 - 1e-9;

// A scaled origin, on whole pixels; one left of or above the frame stays there.
double wholePixel(double v)
{
    // Adding a half and flooring rounds to the nearest pixel on both sides of zero, with ties
    // going up: 66.7 becomes 67, -3.7 becomes -4 and -2.5 becomes -2. A plain cast would pull
    // negative origins towards the frame instead.
    return std::floor(v + 0.5);
}

}  // namespace

// The first row whose key lies strictly above fps wins, which rounds to the nearest standard rate:
// 24.3 stops at key 24.5 and yields 1/24, while 24.5 itself goes on to key 25.0 and yields 1/25.
// Values below 12, zero and negatives included, yield 1/12. A null pointer or a non-finite fps is
// refused and leaves the outputs untouched.
unsigned QBMediaPlayerPlayList::GetStandardRateAndScale(double fps, unsigned* rate, unsigned* scale)
{
    if (!rate || !scale || !std::isfinite(fps)) return BadArgument;
    // Starting from the last row covers the rates that no key exceeds: 59.94005994005994 itself,
    // 60 and 120 all give 1001/60000.
    const RateRow* row = &kRateTable[std::size(kRateTable) - 1];
    for (const auto& r : kRateTable)
        if (r.key > fps) {
            row = &r;
            break;
        }
    *rate = row->rate;
    *scale = row->scale;
    return Success;
}

// Passes the source's own grid on, so the long form sees neither a resize nor a new rate and
// leaves origins, title lengths and associations as they were copied. A getter that reports an
// error ends the call before the target is touched. The case p == source is caught by the long
// form.
unsigned QBMediaPlayerPlayList::Init(QBMediaPlayerPlayList* p, QBMediaPlayerPlayList* source)
{
    if (!p || !source || !p->valid_ || !source->valid_) return BadArgument;
    unsigned w, h, rate, scale, sampleRate;
    double par;
    if (source->GetFrameDimensions(&w, &h) || source->GetPlayRateAndScale(&rate, &scale) ||
        source->GetAudioSampleRate(&sampleRate) || source->GetPixelAspectRatio(&par))
        return BadArgument;
    return Init(p, source, w, h, rate, scale, sampleRate, par);
}

// Without a map an entry stands for itself. With one, an entry that was not copied gives null,
// which the caller has to test for; a null entry also gives null unless the map holds it as a key.
QBMediaPlayerPlayListEntry* QBMediaPlayerPlayList::MapEntry(QBMediaPlayerPlayListEntry* entry, const EntryMap* map)
{
    if (!map) return entry;
    auto it = map->find(entry);
    return it == map->end() ? nullptr : it->second;
}

// Each phase first makes and adjusts its copies under the source's lock, collects them in a
// vector, and stores them in the target once that lock is released. A playlist can't be its own
// target: a failure clears the target, which would then be the source. On success the target has
// been parsed and its changed flag is cleared.
unsigned QBMediaPlayerPlayList::Init(QBMediaPlayerPlayList* p, QBMediaPlayerPlayList* source, unsigned width,
                                     unsigned height, unsigned rate, unsigned scale, unsigned audioSampleRate,
                                     double pixelAspectRatio)
{
    if (!p || !source || !p->valid_ || !source->valid_ || p == source) return BadArgument;
    unsigned oldW, oldH, oldRate, oldScale, oldSampleRate;
    source->GetFrameDimensions(&oldW, &oldH);
    source->GetPlayRateAndScale(&oldRate, &oldScale);
    source->GetAudioSampleRate(&oldSampleRate);
    // A source without a grid has nothing to scale by.
    if (!oldW || !oldH || !oldRate || !oldScale || !oldSampleRate) return BadArgument;
    if (unsigned s = Init(p, width, height, rate, scale, audioSampleRate, pixelAspectRatio)) return s;
    // From here on a failure leaves the target as it was before the grid was set, so the caller
    // can try again; its snapshot never keeps pointers to entries that were deleted.
    auto fail = [p](unsigned s) {
        p->Clear();
        {
            std::lock_guard<std::mutex> g(p->associationLock_);
            p->associationSnapShot_.Reset();
        }
        p->ClearPlayListPropertiesHaveChanged();
        return s;
    };
    // The in and out points are read as a pair under one lock, so they belong together, and
    // written under the target's lock after the source's has been released. They are normalized,
    // so a new grid needs no conversion.
    double pointIn, pointOut;
    {
        std::lock_guard<std::mutex> g(source->pointsLock_);
        pointIn = source->normalizedPointIn_;
        pointOut = source->normalizedPointOut_;
    }
    {
        std::lock_guard<std::mutex> g(p->pointsLock_);
        p->normalizedPointIn_ = pointIn;
        p->normalizedPointOut_ = pointOut;
    }
    p->templateLockState_ = source->templateLockState_.load();
    const bool resized = width != oldW || height != oldH;
    const bool retimed = rate != oldRate || scale != oldScale;
    const double sx = double(width) / oldW, sy = double(height) / oldH;
    // The quotient newFps / oldFps converts a frame index between the grids: frame 90 at 30 fps
    // lies at 3 seconds, which is frame 75 at 25 fps.
    const double oldFps = double(oldScale) / oldRate, newFps = double(scale) / rate;

    // On a new grid every secondary entry must come back over the same moment of its storyboard
    // entry, so the associations are taken again (over the same tracks) before anything moves.
    QBMediaPlayerPlayListEntryAssociationSnapShot snap;
    EntryMap entryMap;  // source entry → the copy's entry, filled on a new grid only
    if (retimed) {
        // This step works on the source itself: it is parsed if it needs it, and its associations
        // are taken again with the storyboard and excluded tracks that its present snapshot names.
        // The lock around those two numbers is released before CreateAssociationSnapShot is
        // called, and the result is copied to snap so that it can be used after the target has
        // been filled.
        if (source->ParseRequired())
            if (unsigned s = source->ParsePlayList(TrackBoth, -1, true)) return fail(s);
        unsigned storyboardTrack;
        long long excludedTrack;
        {
            std::lock_guard<std::mutex> g(source->associationLock_);
            storyboardTrack = source->associationSnapShot_.storyboardTrackIndex;
            excludedTrack = source->associationSnapShot_.excludedAudibleTrackIndex;
        }
        if (unsigned s = source->CreateAssociationSnapShot({}, storyboardTrack, excludedTrack)) return fail(s);
        source->GetAssociationSnapShot(&snap);
    }

    // Between two storyboards the other tracks stretch with the storyboard track: l is how much
    // longer track 0 runs in the copy than in the source (1 until track 0 has been copied).
    const bool storyboards = p->GetType() == PlayListStoryboard && source->GetType() == PlayListStoryboard;
    double l = 1.0;
    unsigned oldTrack0 = 0, newTrack0 = 0;

    // Visual phase. The source's lock is released before anything of the target is parsed, so
    // the two playlists' locks are never held together.
    std::map<QBMediaPlayerPlayListEntry*, Visual*> newVisualOfAudible;  // old audible → new visual
    // A visual copy waiting to be stored. It owns the copy, while old and attached point to
    // entries of the source and serve only as map keys once the source's lock is released; they
    // must not be dereferenced then.
    struct Planned {
        unsigned track;
        std::unique_ptr<Visual> copy;
        Visual* old;
        QBMediaPlayerPlayListEntry* attached;
    };
    std::vector<Planned> visual;
    {
        std::lock_guard<std::mutex> g(source->visualTracksMapLock_);
        for (auto& [track, t] : source->visualTracksMap_) {
            for (Visual* e : t) {
                if (!e) return fail(Failed);
                const unsigned type = e->GetType();
                if (type == QBMediaPlayerPlayListEntry::TypeGraphic) return fail(Unsupported);
                if (type != QBMediaPlayerPlayListEntry::TypeVideo && type != QBMediaPlayerPlayListEntry::TypeTitle &&
                    type != QBMediaPlayerPlayListEntry::TypeSolidColor)
                    return fail(Failed);
                std::unique_ptr<Visual> c(Visual::Copy(e));
                if (!c) return fail(Failed);
                double x, y, fx, fy;
                QBMediaPlayerPlayListEntryVisual::AutoFit mode = QBMediaPlayerPlayListEntryVisual::AutoFitNone;
                c->GetAutoFit(&mode);
                // Only a video without auto-fit has its placement scaled by hand, and only when
                // the frame size changes. From 1920x1080 to 1280x720 both factors are 2/3, so an
                // origin of (100, 51) becomes (67, 34) and a scaling factor of 1.5 becomes 1.0.
                if (type == QBMediaPlayerPlayListEntry::TypeVideo &&
                    mode == QBMediaPlayerPlayListEntryVisual::AutoFitNone && resized) {
                    c->GetOrigin(&x, &y);
                    c->SetOrigin(wholePixel(x * sx), wholePixel(y * sy));
                    c->GetScalingFactors(&fx, &fy);
                    c->SetScalingFactors(fx * sx, fy * sy);
                }
                if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(c.get())) {
                    unsigned n = 0, ownRate = 0, ownScale = 0;
                    v->GetOriginalNumFrames(&n);
                    v->GetFrameRateAndScale(&ownRate, &ownScale);
                    // An entry that reports no rate of its own is taken to be counted on the
                    // source's grid, which also avoids a division by zero.
                    const double ownFps = ownRate ? double(ownScale) / ownRate : oldFps;
                    if (type == QBMediaPlayerPlayListEntry::TypeTitle && (resized || retimed)) {
                        auto* title = static_cast<QBMediaPlayerPlayListEntryVisualTitle*>(c.get());
                        // The origin is the source's scaled: the new style's own re-centring
                        // of the smaller or larger text is undone.
                        c->GetOrigin(&x, &y);
                        QBMediaPlayerStringAttribute a;
                        if (title->GetStringAttribute(&a) == Success)
                            title->SetStringAttribute(a.AtScalingFactor((sx + sy) / 2));
                        c->SetOrigin(wholePixel(x * sx), wholePixel(y * sy));
                        v->SetFrameRateAndScale(rate, scale);
                        // The frame count is converted so that the title keeps its duration,
                        // stretched by l: 150 frames at 30 fps are 5 seconds, and at 25 fps with l
                        // at 1 they become 125. At least one frame is kept, so a very short title
                        // can't round away to nothing.
                        v->SetOriginalNumFrames(std::max(1u, QBMediaPlayerMath::NearestCount(n * l * newFps / ownFps)));
                    } else if (type == QBMediaPlayerPlayListEntry::TypeSolidColor && retimed) {
                        v->SetFrameRateAndScale(rate, scale);
                        // Solid colours are converted from the source playlist's rate, not from
                        // the entry's own, and only on a new rate: 60 frames at 30 fps become 48
                        // at 24 fps. A change of size alone leaves them untouched.
                        v->SetOriginalNumFrames(std::max(1u, QBMediaPlayerMath::NearestCount(n * l * newFps / oldFps)));
                    }
                }
                // The original is counted on the old grid and the adjusted copy on the new one, so
                // this has to come after the frame counts above were changed.
                if (storyboards && track == 0) {
                    // What parsing each playlist's track 0 would count.
                    unsigned o = 0, n = 0;
                    if (unsigned s = e->GetNumPlayableFrames(oldRate, oldScale, &o)) return fail(s);
                    if (unsigned s = c->GetNumPlayableFrames(rate, scale, &n)) return fail(s);
                    oldTrack0 += o;
                    newTrack0 += n;
                }
                QBMediaPlayerPlayListEntry* attached = nullptr;
                source->GetAttachedPlayListEntry(e, &attached);
                visual.push_back({track, std::move(c), e, attached});
            }
            // Rounding each entry to whole frames lets the two tracks drift apart. If the source's
            // track 0 has 300 frames at 30 fps, or 10 seconds, and the copy's has 252 at 25 fps,
            // or 10.08 seconds, l becomes 1.008. An empty track 0 leaves l at 1, and the factor
            // reaches only tracks visited after this one.
            if (storyboards && track == 0) {
                const double oldSeconds = double(oldTrack0) * oldRate / oldScale;
                if (oldTrack0 != 0 && std::fabs(oldSeconds) > 1e-9)
                    l = (double(newTrack0) * rate / scale) / oldSeconds;
            }
        }
    }
    // One running index per track, starting at 0, keeps the entries of a track in the order they
    // had in the source.
    std::map<unsigned, unsigned> nextIndex;
    for (auto& v : visual) {
        Visual* stored = nullptr;
        // The planned copy stays owned by its unique_ptr, so later steps must refer to the stored
        // entry that the playlist hands back. That entry is what the attachments and the
        // association map record.
        if (unsigned s = p->SetPlayListEntryVisual(v.copy.get(), v.track, nextIndex[v.track]++, false, &stored))
            return fail(s);
        if (v.attached) newVisualOfAudible[v.attached] = stored;
        if (retimed) entryMap[v.old] = stored;
    }

    // Audible phase. The target is not shared yet: its entries are read without its locks.
    struct PlannedA {
        unsigned track;
        std::unique_ptr<Audible> copy;
        QBMediaPlayerPlayListEntry* old;
        Visual* partner;
    };
    std::vector<PlannedA> audible;
    {
        std::lock_guard<std::mutex> g(source->audibleTracksMapLock_);
        for (auto& [track, t] : source->audibleTracksMap_)
            for (Audible* e : t) {
                if (!e) return fail(Failed);
                const unsigned type = e->GetType();
                std::unique_ptr<Audible> c(Audible::Copy(e));
                if (!c) return fail(Failed);
                // The lookup goes by the source's audible entry, since that is what the visual
                // phase recorded as attached. No match means the sound stands alone and follows no
                // picture.
                auto found = newVisualOfAudible.find(e);
                Visual* partner = found == newVisualOfAudible.end() ? nullptr : found->second;
                if (type == QBMediaPlayerPlayListEntry::TypeSilence) {
                    auto* silence = dynamic_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(c.get());
                    if (!silence) return fail(Failed);
                    if (partner) {
                        // A silence under a title or solid colour lasts exactly as long as it.
                        if (unsigned s = partner->InitAnalogousSilence(silence)) return fail(s);
                    } else {
                        silence->SetVideoFrameRateAndScale(rate, scale);
                        unsigned samples = 0;
                        // A free silence stretches with track 0: 480000 samples with l at 1.008
                        // become 483840. The product is limited to the largest unsigned value
                        // before the cast, which would otherwise be undefined, and kept to at
                        // least one sample. A silence of zero samples is left as it is.
                        if (silence->GetAudioDuration(&samples) == Success && samples)
                            silence->SetAudioDuration(std::max(1u, unsigned(std::min(samples * l, 4294967295.0))));
                    }
                } else if (type == QBMediaPlayerPlayListEntry::TypeClipAudio) {
                    // The clip's sound ends where its picture ends.
                    if (partner) {
                        double outNA = 1, out = 1;
                        if (unsigned s = partner->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&outNA))
                            return fail(s);
                        if (unsigned s = partner->GetNormalizedPointOut(&out)) return fail(s);
                        // The wider out point is set first and the one with the storyboard-style
                        // transition taken into account second. If the first is refused, the
                        // second is skipped and the copy goes on; an error from the second ends
                        // it.
                        if (c->SetNormalizedPointOut(outNA) == Success)
                            if (unsigned s = c->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out))
                                return fail(s);
                    }
                } else if (type == QBMediaPlayerPlayListEntry::TypeStandaloneAudio) {
                    if (auto* m = dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(c.get()))
                        m->SetVideoFrameRateAndScale(rate, scale);
                } else {
                    return fail(Failed);
                }
                audible.push_back({track, std::move(c), e, partner});
            }
    }
    // Audible tracks have their own numbering, so the indices must start again at 0; otherwise
    // audible track 0 would go on from where visual track 0 ended.
    nextIndex.clear();
    for (auto& a : audible) {
        Audible* stored = nullptr;
        if (unsigned s = p->SetPlayListEntryAudible(a.copy.get(), a.track, nextIndex[a.track]++, false, &stored))
            return fail(s);
        // Attaching needs both stored entries, which is why it waits until the sound has been
        // placed. The pairs are made anew here because the copies are separate entries from the
        // attached ones in the source.
        if (a.partner)
            if (unsigned s = p->AttachPlayListEntryVisualAndAudible(a.partner, stored)) return fail(s);
        if (retimed) entryMap[a.old] = stored;
    }
    // Both kinds of track are parsed once all entries and attachments are in place, and before the
    // associations are put back.
    if (unsigned s = p->ParsePlayList(TrackBoth, -1, true)) return fail(s);

    if (retimed) {
        // The associations name the copy's entries now; their old frames move to the new grid.
        auto carry = [&](const std::vector<QBMediaPlayerPlayListEntryAssociation>& from,
                         std::vector<QBMediaPlayerPlayListEntryAssociation>* to) -> unsigned {
            // Each association is taken by value, so snap stays unchanged while the copy is
            // redirected. An entry without a counterpart, or a storyboard entry that isn't visual,
            // stops the whole operation rather than dropping one association.
            for (auto a : from) {
                QBMediaPlayerPlayListEntry* e = MapEntry(a.Entry, &entryMap);
                QBMediaPlayerPlayListEntry* sb = MapEntry(a.StoryboardTrackEntry, &entryMap);
                if (!e || !QBMediaPlayerPlayListEntry::IsVisualEntry(sb)) return Failed;
                a.Entry = e;
                a.StoryboardTrackEntry = static_cast<Visual*>(sb);
                a.FrameIndexStartPoint = QBMediaPlayerMath::NearestCount(a.FrameIndexStartPoint * newFps / oldFps);
                to->push_back(a);
            }
            return Success;
        };
        QBMediaPlayerPlayListEntryAssociationSnapShot carried;
        if (unsigned s = carry(snap.associationsToAlteredEntries, &carried.associationsToAlteredEntries))
            return fail(s);
        if (unsigned s = carry(snap.associationsToUnalteredEntries, &carried.associationsToUnalteredEntries))
            return fail(s);
        carried.PlayRate = snap.PlayRate;
        carried.PlayScale = snap.PlayScale;
        carried.storyboardTrackIndex = snap.storyboardTrackIndex;
        carried.excludedAudibleTrackIndex = snap.excludedAudibleTrackIndex;
        {
            std::lock_guard<std::mutex> g(p->associationLock_);
            p->associationSnapShot_ = std::move(carried);
        }
        // RestoreAssociations works on the snapshot stored just above, so it must follow that
        // assignment; the lock taken for the assignment has been released by now.
        if (unsigned s = p->RestoreAssociations()) return fail(s);
    }
    // Filling the target is not to count as a change of its properties, so the flag is cleared as
    // the last step.
    p->ClearPlayListPropertiesHaveChanged();
    return Success;
}

// Returns the 30000/1001, 1920x1080 defaults with Success when no clip could be counted. The
// sample rate and pixel aspect ratio are the playlist's present ones, so differs compares only the
// size and the rate. Entries that can't report their size, rate or length are passed over instead
// of failing the call.
unsigned QBMediaPlayerPlayList::SuggestOptimalPlaybackProperties(unsigned* width, unsigned* height, unsigned* rate,
                                                                 unsigned* scale, unsigned* audioSampleRate,
                                                                 double* pixelAspectRatio, bool* differs)
{
    if (!valid_) return NotValid;
    if (!width || !height || !rate || !scale || !audioSampleRate || !pixelAspectRatio || !differs) return BadArgument;
    unsigned total = 0;
    if (unsigned s = GetTotalNumPlayableFrames(&total)) return s;
    struct Dim {
        unsigned w, h;
        unsigned long long frames;
    };
    struct Rate {
        unsigned rate, scale;
        unsigned long long frames;
    };
    std::map<unsigned long long, Dim> dims;
    std::map<unsigned long long, Rate> rates;
    bool counted = false;
    {
        std::lock_guard<std::mutex> g(visualTracksMapLock_);
        bool sawOwn = false;
        for (auto& [i, t] : visualTracksMap_)
            for (Visual* e : t) {
                if (!e || IsVisualPlaceholder(e)) continue;
                // On a locked template the entries with restriction 0 or 3 take precedence over
                // those with 1, 2 or 4. The first of them to appear discards what was tallied
                // before it, and from then on the other group is skipped; if none appears, the
                // other group decides.
                if (templateLockState_ == TemplateLocked) {
                    QBMediaPlayerPlayListEntry::TemplateRestriction r;
                    if (e->GetTemplateRestriction(&r)) continue;
                    const bool own = r == 0 || r == 3, other = r == 1 || r == 2 || r == 4;
                    if (own && !sawOwn) {
                        sawOwn = true;
                        dims.clear();
                        rates.clear();
                    }
                    if (other && sawOwn) continue;
                }
                unsigned w, h, er, es, frames;
                if (e->GetFrameDimensions(&w, &h) || e->GetFrameRateAndScale(&er, &es) ||
                    e->GetNumPlayableFrames(playRate_, playScale_, &frames))
                    continue;
                double speed = 1.0, k = 1.0;
                // With a trivial ramp the speed comes from node 0, or from GetSpeed when there are
                // no nodes, and is multiplied by k. In the other cases both stay at 1 and the clip
                // counts at its own rate.
                if (e->RampedSpeedIsTrivial() && !e->TemplateSourceIgnoresSpeed() &&
                    !e->TemplateEntryOptionalReplaceIgnoresSpeedRamp()) {
                    double pos;
                    unsigned nodes = 0;
                    if (e->GetRampedSpeedNodeCount(&nodes) == Success && nodes > 0)
                        e->GetRampedSpeedNodeNormedPositionAndSpeed(0, &pos, &speed);
                    else
                        e->GetSpeed(&speed);
                    e->GetSpeedMultiplier(&k);
                }
                counted = true;
                const unsigned long long area = (unsigned long long)w * h;
                if (area) {
                    // Sizes of equal area share one tally, which keeps the width and height seen
                    // first: a 1080x1920 clip after a 1920x1080 one adds its frames to the latter.
                    auto& d = dims.try_emplace(area, Dim{w, h, 0}).first->second;
                    d.frames += frames;
                }
                if (er) {
                    // A high-speed clip played slower counts at the rate it plays at (60 fps at
                    // half speed is 30), but a clip of a normal rate slowed down repeats its own
                    // frames: below the lowest motion rate it counts at its own rate, so one
                    // slowed clip never drags the storyboard to a rate no clip was shot at.
                    const double own = double(es) / er;
                    // The magnitude is used, so reverse playback counts like forward, and the cap
                    // at 1 keeps a sped-up clip from raising its rate: 30 fps at double speed
                    // still counts as 30.
                    double eff = std::min(std::fabs(speed * k), 1.0) * own;
                    if (eff < kLowestMotionRate) eff = own;
                    // Going through float and 1/65536 steps lets rates that differ only by
                    // rounding noise share a key. Rates of 29.97 and 30 still get separate
                    // tallies, although the table gives both 1001/30000.
                    const auto key = (unsigned long long)(double(float(eff)) * 65536.0);
                    if (key) {
                        unsigned r = er, s = es;
                        GetStandardRateAndScale(eff, &r, &s);
                        auto& rr = rates.try_emplace(key, Rate{r, s, 0}).first->second;
                        rr.frames += frames;
                    }
                }
            }
    }
    unsigned W = 1920, H = 1080, R = 1001, S = 30000;
    if (counted) {
        const Dim* chosen = nullptr;
        // Sizes are visited from the largest area down, so a smaller one must have strictly more
        // frames to replace the choice. Above 1920x1080 it also needs a quarter of all frames:
        // with a total of 1000, a 2704x1520 size with 200 frames can't displace 3840x2160 with
        // 100, since 200 * 4 is below 1000.
        for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
            const Dim& d = it->second;
            if (!chosen || (d.frames > chosen->frames &&
                            ((unsigned long long)d.w * d.h <= 2073600ull || d.frames * 4 >= total)))
                chosen = &d;
        }
        const Rate* best = nullptr;
        // The map runs from slow to fast and the comparison is strict, so on equal frame counts
        // the slower rate is kept.
        for (auto& [key, r] : rates)
            if (!best || r.frames > best->frames) best = &r;
        if (!best || !audioSampleRate_ || !(pixelAspectRatio_ > 0)) return Failed;
        // Titles and solid colours carry no frame size: alone they keep the default one.
        if (chosen) W = chosen->w;
        // The height follows from the width as 16:9, not from the clip: 1280 gives 720. A width of
        // 2704 is the exception and gives 1524, where the formula would give 1521.
        H = W == 2704 ? 1524 : W * 9 / 16;
        R = best->rate;
        S = best->scale;
    }
    if (double(S) / R > 59.9) R = 1001, S = 60000;
    *width = W;
    *height = H;
    *rate = R;
    *scale = S;
    *audioSampleRate = audioSampleRate_;
    *pixelAspectRatio = pixelAspectRatio_;
    *differs = !(W == frameWidth_ && H == frameHeight_ && R == playRate_ && S == playScale_);
    return Success;
}
