// Paste and drop: clipboard representations put into the storyboard, one at a time or as a
// collection whose items land one after the other. Each entry paste is one transaction under the
// restore snapshot; representations from other programs are checked before anything changes.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntryTransition.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationQuorbeamMetadata.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlEditingSupport.h"

#include <cmath>
#include <memory>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
using Visual = QBMediaPlayerPlayListEntryVisual;
using Audible = QBMediaPlayerPlayListEntryAudible;
using Type = QBMediaPlayerPlayListEntry::Type;
using namespace qbtimeline::editing;

namespace {

// Longer than any real item (days of footage), far below where frame sums wrap.
constexpr unsigned long long kMaxPastedFrames = 1ull << 28;
// A title laid out for a frame this many times larger or smaller is not from a real storyboard.
constexpr double kMaxTitleRescale = 16.0;

// Rate and scale form a fraction with the scale on top: 30000 / 1001 is about 29.97 frames a
// second. PasteTitleCopy uses the same convention.
constexpr unsigned kDefaultWidth = 1920, kDefaultHeight = 1080, kDefaultRate = 1001, kDefaultScale = 30000;

// Both ends of the range are allowed. Infinities and NaN are refused first, as they would spoil
// frame counts computed from the points.
bool UnitPoint(double p) { return std::isfinite(p) && p >= 0.0 && p <= 1.0; }

// An entry from outside is refused with 2 when its points, grid or length are not a real item's.
unsigned CheckPastedEntry(QBMediaPlayerPlayListEntry* e)
{
    // In and out may be equal; only an in point after the out point is refused.
    double in = 0.0, out = 1.0;
    if (e->GetNormalizedPointIn(&in) || e->GetNormalizedPointOut(&out)) return 2;
    if (!UnitPoint(in) || !UnitPoint(out) || in > out) return 2;
    if (auto* v = dynamic_cast<Visual*>(e)) {
        unsigned rate = 0, scale = 0, frames = 0;
        // Rate and scale are later used as divisors, so a zero in either is refused at this point.
        if (v->GetFrameRateAndScale(&rate, &scale) || rate == 0 || scale == 0) return 2;
        if (v->GetOriginalNumFrames(&frames) || frames == 0 || frames > kMaxPastedFrames) return 2;
        double aspect = 1.0;
        // The pixel aspect is judged only if the entry can tell it, and 0 is allowed. NaN,
        // infinity and negative values are refused.
        if (!v->GetPixelAspectRatio(&aspect) && !(std::isfinite(aspect) && aspect >= 0.0)) return 2;
    } else if (auto* a = dynamic_cast<Audible*>(e)) {
        unsigned sampleRate = 0, frames = 0;
        if (a->GetAudioSampleRate(&sampleRate) || sampleRate == 0 || sampleRate > 768000) return 2;
        // An audible entry that cannot give its length passes here, and so does a length of zero.
        // For music the playable length is tested again in PasteEntryItem.
        if (!a->GetOriginalNumPlayListFrames(&frames) && frames > kMaxPastedFrames) return 2;
    } else {
        return 2;
    }
    return 0;
}

// Accepts null, which answers false. Only silence marked as the system's own filler counts;
// silence without that mark does not.
bool IsPlaceholderSilence(Audible* a)
{
    auto* s = dynamic_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(a);
    return s && s->systemOwnedPlaceholder;
}

}  // namespace

// ---- Items made for a paste ----

unsigned Self::PasteTitleCopy(Visual* title, std::unique_ptr<Visual>* out, unsigned* length)
{
    // Makes a copy of the title that fits this storyboard: re-timed to its frame rate, then scaled
    // to its frame size. The copy reaches *out only at the very end, so a failure leaves *out
    // untouched and the copy is freed.
    unsigned rate = 0, scale = 0, frames = 0, width = 0, height = 0;
    if (playList_->GetPlayRateAndScale(&rate, &scale) || rate == 0 || scale == 0) return 5;
    if (playList_->GetFrameDimensions(&width, &height)) return 5;
    unsigned titleRate = 0, titleScale = 0;
    // A title without a frame rate cannot be re-timed: refused, not divided by.
    if (title->GetFrameRateAndScale(&titleRate, &titleScale) || titleRate == 0 || titleScale == 0) return 2;
    if (title->GetOriginalNumFrames(&frames)) return 2;
    std::unique_ptr<Visual> copy(Visual::Copy(title));
    if (!copy) return 5;
    // Keeps the duration and changes the count. 90 frames at 30000/1001 moved to 25/1 give 90 * 25
    // / 29.97, about 75.08, which rounds to 75.
    const double n = double(frames) * (double(scale) / rate) / (double(titleScale) / titleRate);
    // A negative or NaN value fails the comparison and becomes 0, which the next line refuses.
    // That also keeps the conversion to an integer away from values it cannot hold sensibly.
    const unsigned long long retimed = n >= 0 ? (unsigned long long)std::floor(n + 0.5) : 0;
    if (retimed == 0 || retimed > kMaxPastedFrames) return 2;
    // Only sources of variable length can be given another frame count, so other visuals are
    // refused with 2.
    auto* variable = dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(copy.get());
    if (!variable) return 2;
    if (const unsigned s = variable->SetFrameRateAndScale(rate, scale)) return s;
    if (const unsigned s = variable->SetOriginalNumFrames(unsigned(retimed))) return s;
    // Laid out for another frame size: the text and its place scale with the frame.
    auto* source = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(title);
    auto* target = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(copy.get());
    if (source && target) {
        unsigned bw = 0, bh = 0;
        if (const unsigned s = source->GetFrameSizeBaselines(&bw, &bh)) return s;
        // The baselines are cleared on the copy, while the size the title was laid out for is kept
        // in bw and bh for the scaling below.
        if (const unsigned s = target->SetFrameSizeBaselines(0, 0)) return s;
        // A baseline of 0 means the title does not tell its layout size. It is then left unscaled,
        // which also avoids a division by zero.
        if ((bw != width || bh != height) && bw != 0 && bh != 0) {
            const double rw = double(width) / bw, rh = double(height) / bh;
            if (rw > kMaxTitleRescale || rh > kMaxTitleRescale || rw < 1.0 / kMaxTitleRescale ||
                rh < 1.0 / kMaxTitleRescale)
                return 2;
            QBMediaPlayerStringAttribute attribute;
            if (const unsigned s = source->GetStringAttribute(&attribute)) return s;
            // Text has one size but the frame has two ratios, so their mean is used. From
            // 1440x1080 to 1920x1080 the ratios are 1.333 and 1, and the text grows by about
            // 1.167.
            if (const unsigned s = target->SetStringAttribute(attribute.AtScalingFactor((rw + rh) * 0.5))) return s;
            double ox = 0, oy = 0;
            if (const unsigned s = source->GetOrigin(&ox, &oy)) return s;
            // The origin follows each axis by itself. From 1280x720 to 1920x1080 both ratios are
            // 1.5, and an origin of 100, 40 becomes 150, 60.
            if (const unsigned s = target->SetOrigin(ox * rw, oy * rh)) return s;
        }
    }
    // Counted after the re-timing and on the storyboard's grid, because the secondary tracks place
    // the next title at this distance.
    if (const unsigned s = copy->GetNumPlayableFrames(rate, scale, length)) return s;
    *out = std::move(copy);
    return 0;
}

// Makes the silent partner that a visual needs on the storyboard track, where each cell is a
// visual with an attached audible. It starts out one video frame long and is then fitted to the
// visual.
unsigned Self::PasteSilenceFor(Visual* visual, std::unique_ptr<Audible>* out)
{
    unsigned rate = 0, scale = 0, sampleRate = 0;
    if (playList_->GetPlayRateAndScale(&rate, &scale) || playList_->GetAudioSampleRate(&sampleRate)) return 5;
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> silence(
        QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(rate, scale, 1, sampleRate));
    if (!silence || !silence->IsValid()) return 5;
    if (const unsigned s = visual->InitAnalogousSilence(silence.get())) return s;
    // The mark tells filler from silence somebody placed. MoveTo steps over entries marked this
    // way, and IsPlaceholderSilence tests for it.
    silence->systemOwnedPlaceholder = true;
    out->reset(silence.release());
    return 0;
}

// Gives the length of a music item in frames of the storyboard. An item with its own video frame
// rate is counted directly; one without is given the storyboard's rate on a copy first.
unsigned Self::PasteMusicLength(Audible* music, unsigned* length)
{
    unsigned rate = 0, scale = 0, own = 0, ownScale = 0;
    if (playList_->GetPlayRateAndScale(&rate, &scale)) return 5;
    if (music->GetVideoFrameRateAndScale(&own, &ownScale)) return 5;
    if (own && ownScale) return music->GetNumPlayablePlayListFrames(rate, scale, length);
    // Counted on the playlist's grid on a copy, which leaves the item as it came.
    std::unique_ptr<Audible> copy(Audible::Copy(music));
    // Only standalone audio can be given a frame rate here. A failed copy ends in the same answer,
    // as the cast of null gives null.
    auto* standalone = dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(copy.get());
    if (!standalone) return 5;
    if (const unsigned s = standalone->SetVideoFrameRateAndScale(rate, scale)) return s;
    return copy->GetNumPlayablePlayListFrames(rate, scale, length);
}

// ---- Placement ----

unsigned Self::PasteOnStoryboardTrack(PasteChain* chain, Visual* visual, Audible* audible, AcceptableDropType kind,
                                      unsigned x, Pickable* pick, QBMediaPlayerPlayListEntry** placed, bool* stop)
{
    // The first item of a chain works out the drop position, and later ones take the next cell
    // each. A chain starting at index 2 goes to 2, 3 and 4, without measuring a layout that the
    // inserts have already shifted.
    if (!chain->boardStarted) {
        unsigned track = 0, index = 0;
        InsertionType insertion = VideoTrackInsert;
        bool over = false;
        const unsigned s = CalculateDropPositionVideoTrack(chain->scrollX, chain->scrollY, x, 0, pick, kind, &track,
                                                           &index, &insertion, &over, false, false);
        // Status 40 ends the paste through stop. It is passed on as an error only for a single
        // item at the play head; otherwise the paste ends quietly with 0.
        if (s == 40) {
            *stop = true;
            return chain->single && chain->atPlayHead ? 40 : 0;
        }
        if (s) return s;
        // The storyboard row is visual track 0, and a position on another track is not accepted.
        if (track != 0) return 5;
        // At the play head the items follow the cell it stands on, on its first frame too: the
        // pointer's edge before the first cell is no place of the play head's, and pastes one
        // after another would otherwise go in backwards.
        if (chain->atPlayHead && insertion == VideoTrackInsert && index == 0) {
            // A storyboard without cells may not have its track yet: nothing to follow then.
            unsigned n = 0;
            if (playList_->GetNumberOfEntriesInPlayListTrackVisual(videoTrackIndex, &n) == 0 && n > 0) index = 1;
        }
        chain->boardStarted = true;
        chain->boardIndex = index;
        chain->boardInsertion = insertion;
    } else {
        ++chain->boardIndex;
    }
    const unsigned index = chain->boardIndex;
    if (chain->boardInsertion == Replace) {
        if (chain->boardReplaced) return 0;  // later items of a replacing drop place nothing
        chain->boardReplaced = true;
        // A cell can be replaced only as a pair, so both the visual and its attached audible must
        // be found before anything is touched.
        Visual* oldVisual = VisualAt(*playList_, 0, index);
        QBMediaPlayerPlayListEntry* attached = nullptr;
        if (!oldVisual || playList_->GetAttachedPlayListEntry(oldVisual, &attached) || !attached) return 5;
        auto* oldAudible = dynamic_cast<Audible*>(attached);
        if (!oldAudible) return 5;
        // A refusal of the template is no failure: nothing changes and the paste ends.
        if (!playList_->TemplateReplaceValid(oldVisual, visual, nullptr)) {
            *stop = true;
            return 0;
        }
        Visual* stored = nullptr;
        // It removes the old pair before it re-parses; a failure after that is undone by the
        // paste's snapshot.
        if (const unsigned s = playList_->TemplateReplaceEntryVisualAndAudible(oldVisual, oldAudible, visual, audible,
                                                                             &stored, nullptr))
            return s;
        // The old pair no longer exists after the replacement. Selection records that still point
        // at either half would dangle, so they are removed.
        std::erase_if(pickedObjects_,
                      [&](const Pickable& p) { return p.entry == oldVisual || p.entry == oldAudible; });
        *placed = stored;
        return 0;
    }
    // The cell in front loses its storyboard-style transition before something new comes between
    // it and its old neighbour. The test for 0 guards index - 1, which would wrap for an unsigned
    // index.
    if (index > 0)
        if (const unsigned s = playList_->RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(0, index - 1))
            return s;
    Visual* stored = nullptr;
    if (const unsigned s = playList_->SetPlayListEntryVisualAndAudible(visual, audible, 0, index, 0, &stored, nullptr))
        return s;
    // Tells PasteEntries that cells have moved, so that the associations saved before this item
    // are restored.
    chain->boardInserted = true;
    *placed = stored;
    return 0;
}

// Puts a title or a piece of music on visual or audible track 1 or 2. The two kinds keep separate
// chains, so a collection that mixes them lays titles after titles and music after music.
unsigned Self::PasteOnSecondaryTrack(PasteChain* chain, QBMediaPlayerPlayListEntry* item, unsigned length, float x,
                                     Pickable* pick, QBMediaPlayerPlayListEntry** placed)
{
    const bool visual = IsVisualType(item);
    // References into the chain let one body serve both kinds, and the writes at the end go
    // straight back to the right set of fields.
    bool& started = visual ? chain->titleStarted : chain->musicStarted;
    unsigned& chainTrack = visual ? chain->titleTrack : chain->musicTrack;
    unsigned& chainFrame = visual ? chain->titleFrame : chain->musicFrame;
    unsigned track = 0, frame = 0;
    if (started) {
        track = chainTrack;
        frame = chainFrame;
    } else if (chain->atPlayHead) {
        // At the play head the frame is fixed and only the track is open; the item's length is
        // part of the choice of track.
        frame = chain->playHeadFrame;
        const unsigned s = visual ? BestSecondaryTrackForDropVisual(frame, length, &track, false)
                                  : BestSecondaryTrackForDropAudible(frame, length, &track, false);
        if (s) return s;
    } else {
        InsertionType insertion = VideoTrackInsert;
        bool onRow = false;
        // A negative or NaN coordinate becomes 0, since converting it to unsigned directly has no
        // defined result.
        const unsigned xi = x > 0 ? unsigned(x) : 0u;
        if (const unsigned s = CalculateDropPositionSecondaryTrack(chain->scrollX, chain->scrollY, xi, 0, length, pick,
                                                                   visual ? Title : StandaloneAudio, &track, &frame,
                                                                   &insertion, &onRow, true, false))
            return s;
        if (insertion != SecondaryTrackPlace) return 5;
    }
    if (track != 1 && track != 2) return 5;
    // Added in 64 bits, because the 32-bit sum would wrap: frame 4294967290 with length 10 is
    // refused rather than continuing the chain near frame 0.
    if ((unsigned long long)frame + length > 0xFFFFFFFFull) return 2;
    // A locked template has its own placement calls, which take the same arguments as the plain
    // ones.
    const bool locked = playList_->IsTemplateLocked();
    unsigned s = 0;
    if (visual) {
        Visual* stored = nullptr;
        s = locked ? playList_->TemplateSetPlayListEntryVisualAtPlayListFrameIndex(static_cast<Visual*>(item), track,
                                                                                   frame, true, &stored)
                   : playList_->SetPlayListEntryVisualAtPlayListFrameIndex(static_cast<Visual*>(item), track, frame,
                                                                           true, &stored);
        *placed = stored;
    } else {
        Audible* stored = nullptr;
        s = locked ? playList_->TemplateSetPlayListEntryAudibleAtPlayListFrameIndex(static_cast<Audible*>(item), track,
                                                                                    frame, true, &stored)
                   : playList_->SetPlayListEntryAudibleAtPlayListFrameIndex(static_cast<Audible*>(item), track, frame,
                                                                            true, &stored);
        *placed = stored;
    }
    if (s) return s;
    if (locked) pickedObjects_.clear();
    // The chain moves on only after a successful placement. An item of 48 frames put at 100 makes
    // the next one start at 148 on the same track.
    started = true;
    chainTrack = track;
    chainFrame = frame + length;
    return 0;
}

// Sorts one clipboard item by what it contains and sends it to the storyboard track or a secondary
// track. It checks both halves before placing anything. A set *stop ends the loop in PasteEntries
// without being an error in itself.
unsigned Self::PasteEntryItem(PasteChain* chain, QBMediaPlayerClipboardRepresentationPlayListEntry* rep, float x,
                              float y, QBMediaPlayerPlayListEntry** placed, bool* stop)
{
    *placed = nullptr;
    Visual* visual = rep->GetVisualEntry();
    Audible* audible = rep->GetAudibleEntry();
    if (!visual && !audible) return 2;
    if (visual)
        if (const unsigned s = CheckPastedEntry(visual)) return s;
    if (audible)
        if (const unsigned s = CheckPastedEntry(audible)) return s;
    // TypeNone for a missing half makes the flags below false, so they can be tested without
    // looking at the pointers again.
    const Type vt = visual ? visual->GetType() : QBMediaPlayerPlayListEntry::TypeNone;
    const Type at = audible ? audible->GetType() : QBMediaPlayerPlayListEntry::TypeNone;
    const bool video = vt == QBMediaPlayerPlayListEntry::TypeVideo, title = vt == QBMediaPlayerPlayListEntry::TypeTitle,
               solid = vt == QBMediaPlayerPlayListEntry::TypeSolidColor;
    const bool clipAudio = at == QBMediaPlayerPlayListEntry::TypeClipAudio,
               silence = at == QBMediaPlayerPlayListEntry::TypeSilence,
               music = at == QBMediaPlayerPlayListEntry::TypeStandaloneAudio;
    // The play head may be scrolled out to the left and have a negative x. It is raised to 0
    // before the conversion, which would otherwise turn it into a huge position.
    const unsigned boardX =
        chain->atPlayHead ? unsigned(std::max(chain->playHeadX, 0)) : (x > 0 ? unsigned(x) : 0u);
    Pickable rowZero;  // the storyboard track's row, for placements at the play head
    rowZero.objectType = Pickable::Track;
    rowZero.subPart = Pickable::VisualTrack;
    rowZero.trackIndex = 0;
    Pickable empty;
    // At the play head no mouse position exists, so a made-up hit on row 0 takes the place of hit
    // detection.
    Pickable* boardPick = chain->atPlayHead ? &rowZero : &empty;
    const AcceptableDropType boardKind = solid ? SolidColor : title ? Title : Video;

    // A visual with its own sound on the storyboard track.
    if (visual && audible) {
        // At a point only video with its clip audio is taken as a pair. The wider choice below,
        // with silence, solid colours and titles, applies at the play head alone.
        if (!chain->atPlayHead) {
            if (!(video && clipAudio)) return 2;
            return PasteOnStoryboardTrack(chain, visual, audible, boardKind, boardX, boardPick, placed, stop);
        }
        if (!(clipAudio || silence)) return 2;
        if (video) return PasteOnStoryboardTrack(chain, visual, audible, boardKind, boardX, boardPick, placed, stop);
        if (solid) {
            if (!chain->single) return 2;
            return PasteOnStoryboardTrack(chain, visual, audible, boardKind, boardX, boardPick, placed, stop);
        }
        if (!title) return 2;
        if (chain->single) {
            // A title with real silence of its own is refused, because the title goes on alone
            // from here and that silence would be lost. Filler may be dropped.
            if (silence && !IsPlaceholderSilence(audible)) return 5;
            if (playList_->IsTemplateLocked()) {
                *stop = true;
                return 0;
            }
            // A title taken from the storyboard track goes back alone, as a title.
        } else {
            // In replace mode a title pair places nothing but keeps the chain going.
            if (chain->boardStarted && chain->boardInsertion == Replace) {
                // The index is advanced although nothing is placed, so the chain counts this item
                // like any other.
                ++chain->boardIndex;
                return 0;
            }
            // Within a collection a title pair keeps its place in the row. It goes in as a copy
            // fitted to this storyboard with newly made silence, and the sound it came with is not
            // used.
            std::unique_ptr<Visual> copy;
            unsigned length = 0;
            if (const unsigned s = PasteTitleCopy(visual, &copy, &length)) return s;
            std::unique_ptr<Audible> quiet;
            if (const unsigned s = PasteSilenceFor(copy.get(), &quiet)) return s;
            return PasteOnStoryboardTrack(chain, copy.get(), quiet.get(), Title, boardX, boardPick, placed, stop);
        }
        // Clearing the sound sends the single title into the branch for visuals alone just below.
        audible = nullptr;
    }
    if (visual && !audible) {
        if (video || solid) {
            // A video or solid colour without sound gets a filler partner, as the storyboard track
            // takes pairs.
            std::unique_ptr<Audible> quiet;
            if (const unsigned s = PasteSilenceFor(visual, &quiet)) return s;
            return PasteOnStoryboardTrack(chain, visual, quiet.get(), boardKind, boardX, boardPick, placed, stop);
        }
        if (!title) return 2;
        std::unique_ptr<Visual> copy;
        unsigned length = 0;
        if (const unsigned s = PasteTitleCopy(visual, &copy, &length)) return s;
        // At the play head a title alone goes over the picture on a secondary track and does not
        // become a cell of the row.
        if (chain->atPlayHead) return PasteOnSecondaryTrack(chain, copy.get(), length, 0, nullptr, placed);
        Pickable pick;
        // Only the first title dropped at a point is measured. It decides between the storyboard
        // row and a secondary track; once titleStarted is set, later ones follow on the secondary
        // track.
        if (!chain->titleStarted) {
            // Status 26 is tolerated here and the paste goes on with the pick as it stands. Other
            // errors end it.
            if (const unsigned s = MouseHitDetectPointForDrop(chain->scrollX, chain->scrollY, x, y, &pick))
                if (s != 26) return s;
            unsigned track = 0, index = 0;
            InsertionType insertion = VideoTrackInsert;
            bool over = false;
            const unsigned s = CalculateDropPositionVideoTrack(chain->scrollX, chain->scrollY, boardX, 0, &pick, Title,
                                                               &track, &index, &insertion, &over, false, false);
            // The answer is the reverse of the one in PasteOnStoryboardTrack: a single title ends
            // quietly with 0, while a collection reports 40 and is rolled back by EndPaste.
            if (s == 40) {
                *stop = true;
                return chain->single ? 0 : 40;
            }
            // The title is over the storyboard row, so it becomes a cell with filler silence. A
            // locked template does not allow that and stops the paste.
            if (!s && over) {
                if (playList_->IsTemplateLocked()) {
                    *stop = true;
                    return chain->single ? 0 : 40;
                }
                std::unique_ptr<Audible> quiet;
                if (const unsigned q = PasteSilenceFor(copy.get(), &quiet)) return q;
                return PasteOnStoryboardTrack(chain, copy.get(), quiet.get(), Title, boardX, &pick, placed, stop);
            }
        }
        return PasteOnSecondaryTrack(chain, copy.get(), length, x, &pick, placed);
    }
    // Sound alone: music only.
    if (!music) return 2;
    unsigned length = 0;
    if (const unsigned s = PasteMusicLength(audible, &length)) return s;
    // CheckPastedEntry lets an unknown or zero length of sound pass, so the playable length is
    // tested here, before it is added to a frame position.
    if (length == 0 || length > kMaxPastedFrames) return 2;
    Pickable pick;
    // The hit is needed for the first piece of music at a point only. The play head and a running
    // chain already give the position.
    if (!chain->atPlayHead && !chain->musicStarted)
        if (const unsigned s = MouseHitDetectPointForDrop(chain->scrollX, chain->scrollY, x, y, &pick))
            if (s != 26) return s;
    return PasteOnSecondaryTrack(chain, audible, length, x, &pick, placed);
}

// ---- The transaction around a paste ----

unsigned Self::BeginPaste(PasteChain* chain)
{
    {
        // Held for taking the snapshot only. PasteEntries takes all three locks after this method
        // has returned.
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        ClearRestorePlayList();
        // A snapshot handed over by PasteEntriesKeepingSnapshot is used as it is, with its four
        // fields in the same order: object type, play list type, track and entry index. Being
        // moved out, it serves one paste only.
        if (pasteSnapshotOverride_) {
            restorePlayList_ = std::move(pasteSnapshotOverride_);
            restoreObjectType_ = pasteSnapshotFields_[0];
            restorePlayListType_ = pasteSnapshotFields_[1];
            restoreTrackIndex_ = pasteSnapshotFields_[2];
            restoreEntryIndex_ = pasteSnapshotFields_[3];
        } else if (playList_) {
            // Without a storyboard there is nothing to save, and EndPaste then has nothing to put
            // back.
            if (const unsigned s = CreateRestorePlayList()) return s;
        }
    }
    // Read once for the whole chain, so that all items are placed against the same scroll
    // position.
    if (const unsigned s = GetScroll(&chain->scrollX, &chain->scrollY)) return s;
    return 0;
}

// Creates a storyboard for a paste into an empty control, shaped after the first item. A 1280x720
// video at 25/1 gives a storyboard of that size and rate; without a first item the defaults apply.
unsigned Self::MakePlayListForPaste(QBMediaPlayerClipboardRepresentationPlayListEntry* first)
{
    unsigned width = kDefaultWidth, height = kDefaultHeight, rate = kDefaultRate, scale = kDefaultScale,
             sampleRate = minimumAudioSampleRate;
    double aspect = 1.0;
    if (first) {
        if (Visual* v = first->GetVisualEntry()) {
            // Checked here as well, since this runs before PasteEntryItem and the item's values go
            // straight into the new storyboard.
            if (CheckPastedEntry(v)) return 2;
            if (v->GetFrameDimensions(&width, &height) || v->GetFrameRateAndScale(&rate, &scale) ||
                v->GetPixelAspectRatio(&aspect))
                return 5;
        }
        if (Audible* a = first->GetAudibleEntry()) {
            if (CheckPastedEntry(a)) return 2;
            if (a->GetAudioSampleRate(&sampleRate)) return 5;
        }
    }
    // Zero values (titles carry no frame size) take the defaults.
    if (width == 0 || height == 0) width = kDefaultWidth, height = kDefaultHeight;
    if (rate == 0 || scale == 0) rate = kDefaultRate, scale = kDefaultScale;
    // Written as a negated comparison so that NaN takes the default along with 0 and negative
    // values.
    if (!(aspect > 0.0)) aspect = 1.0;
    if (sampleRate < minimumAudioSampleRate) sampleRate = minimumAudioSampleRate;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> made(
        QBMediaPlayerPlayListStoryboard::Create(width, height, rate, scale, sampleRate, aspect));
    if (!made || !made->IsValid()) return 5;
    if (PlayListChangedNotify(made.get()) != 0) return 1;  // nobody took it: it goes
    // Ownership leaves the unique_ptr only after the notification was accepted.
    playList_ = made.release();
    backPlateDirty_ = true;
    return 0;
}

// Tidies up after the last item: transitions that lost their neighbour go, associations are
// restored, then the storyboard is re-timed if need be. For a collection the associations were
// already restored after each item, so associations is false there.
unsigned Self::FinishPaste(PasteChain* chain, bool associations, QBMediaPlayerPlayListEntry** candidate)
{
    if (const unsigned s = playList_->DeleteDanglingTransitions()) return s;
    if (associations && chain->boardInserted)
        if (const unsigned s = playList_->RestoreAssociations()) return s;
    bool replaced = false;
    // The candidate is passed by address, because a re-timing can exchange the storyboard and with
    // it the entry that the caller is to receive.
    return RetimeAfterEdit(candidate, &replaced, true);
}

// Releases the locks; on a failure the snapshot is put back. The restore copy goes either way,
// and a storyboard that changed is marked so.
unsigned Self::EndPaste(unsigned result, bool changed, std::unique_lock<std::mutex>& li,
                        std::unique_lock<std::mutex>& lp, std::unique_lock<std::mutex>& ls,
                        QBMediaPlayerPlayListEntry** out)
{
    if (result) {
        // No snapshot exists when the paste began without a storyboard, so nothing can be put back
        // in that case.
        if (restorePlayList_) {
            RestorePlayList();
            backPlateDirty_ = true;
        }
        if (out) *out = nullptr;
    }
    ClearRestorePlayList();
    // The locks belong to the caller and are released by hand, since the redraw below runs without
    // them and playListMutex_ is taken again after it. The caller's lock objects know they are
    // released and do not unlock twice.
    ls.unlock();
    lp.unlock();
    li.unlock();
    if (result) VisualizeWithBackPlateRefresh();
    else RequestRedraw(true);
    std::lock_guard g(playListMutex_);
    // Status 23 marks the storyboard as changed in the same way as success does; other errors do
    // not.
    if (playList_ && changed && (result == 0 || result == 23)) playList_->SetPlayListPropertiesHaveChanged(true);
    return result;
}

// The one path for single entries and collections, at a point or at the play head. It takes the
// snapshot, locks, makes a storyboard if there is none, places the items one by one through the
// shared chain, then finishes and lets EndPaste commit or roll back.
unsigned Self::PasteEntries(QBMediaPlayerClipboardRepresentationCollection* collection,
                            QBMediaPlayerClipboardRepresentationPlayListEntry* single, bool atPlayHead, float x,
                            float y, QBMediaPlayerPlayListEntry** out)
{
    PasteChain chain;
    chain.single = single != nullptr;
    chain.atPlayHead = atPlayHead;
    const unsigned count = single ? 1u : collection->NumPlayListEntries();
    auto item = [&](unsigned i) { return single ? single : collection->PlayListEntry(i); };
    autoscrollEvent_ = false;
    {
        std::lock_guard lp(playListMutex_);
        if (!playList_ && count == 0) return 5;
    }
    // Before the locks below, as BeginPaste takes two of them itself and would block if they were
    // held.
    if (const unsigned s = BeginPaste(&chain)) return s;
    std::unique_lock li(interactionMutex_);
    std::unique_lock lp(playListMutex_);
    std::unique_lock ls(selectionMutex_);
    unsigned result = 0;
    bool changed = false;
    if (!playList_) result = MakePlayListForPaste(count ? item(0) : nullptr);
    // Every exit after the locks are taken goes through EndPaste, which drops the snapshot and
    // restores it first on a failure.
    if (result) return EndPaste(result, false, li, lp, ls, out);
    // The entry selected before the paste is the answer if no item gets placed.
    QBMediaPlayerPlayListEntry* candidate = pickedObjects_.empty() ? nullptr : pickedObjects_.front().entry;
    result = ReleaseAssetEditingPlayListNotify();
    if (!result && !single && !atPlayHead) pickedObjects_.clear();
    if (!result && atPlayHead) {
        result = playList_->GetFrameIndexPlayHeadLocation(&chain.playHeadFrame);
        if (!result) result = GetScrolledPlayHeadX(chain.scrollX, chain.scrollY, &chain.playHeadX, false);
    }
    if (!result && !single && atPlayHead) {
        // Metadata and transitions went to the selection before; the entries follow at the play head.
        pickedObjects_.clear();
    }
    bool placedAny = false, stop = false;
    for (unsigned i = 0; !result && !stop && i < count; ++i) {
        auto* rep = item(i);
        // An empty slot in the collection is passed over and does not end the paste.
        if (!rep) continue;
        // Taken anew before each item, so that it describes the layout this item is about to
        // shift, including the items placed before it.
        result = playList_->CreateAssociationSnapShot({}, 0, 0);
        if (result) break;
        const bool insertedBefore = chain.boardInserted;
        // The flag is cleared to learn whether this one item inserted a cell, and combined with
        // its old value after the item. FinishPaste thus still sees whether any item did.
        chain.boardInserted = false;
        QBMediaPlayerPlayListEntry* placed = nullptr;
        result = PasteEntryItem(&chain, rep, x, y, &placed, &stop);
        if (placed) {
            changed = true;
            // The first item placed is the one handed back, whatever follows it.
            if (!placedAny) candidate = placed;
            placedAny = true;
        }
        if (!result && !single && chain.boardInserted) result = playList_->RestoreAssociations();
        chain.boardInserted = chain.boardInserted || insertedBefore;
    }
    // A locked template that stopped the paste leaves what was placed before as it is.
    if (!result && !stop) result = FinishPaste(&chain, single != nullptr, &candidate);
    if (out) *out = result ? nullptr : candidate;
    // A failure counts as changed too, which matters for status 23; for other errors EndPaste
    // ignores the flag.
    return EndPaste(result, changed || result != 0, li, lp, ls, out);
}

// ---- Metadata and transitions given to the selection ----

unsigned Self::PasteMetadataToSelection(QBMediaPlayerClipboardRepresentationQuorbeamMetadata* metadata,
                                        bool skipTemplateSources, QBMediaPlayerPlayListEntry** first, bool* changed)
{
    // Gives the metadata to the selected video entries and passes over other entries. A selected
    // object that is not an entry ends the loop with 4.
    for (const Pickable& record : pickedObjects_) {
        if (record.objectType != Pickable::Entry) return 4;
        if (record.subPart != Pickable::Body && record.subPart != Pickable::FXBadge) continue;
        auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(record.entry);
        if (!video) continue;
        // Only the paste of a collection asks for this, where a locked template keeps the metadata
        // of its own sources.
        if (skipTemplateSources && playList_->IsTemplateLocked() && video->IsTemplateSource()) continue;
        if (const unsigned s = video->SetImporterUserData(&metadata->GetMetadata())) return s;
        *changed = true;
        if (!*first) *first = video;
    }
    return 0;
}

unsigned Self::PasteTransitionToSelection(QBMediaPlayerClipboardRepresentationPlayListEntryTransition* transition,
                                          QBMediaPlayerPlayListEntry** first, bool* changed)
{
    // Sets both halves of the transition, on the visual and on its attached sound, then the
    // duration for the pair. Entries outside the storyboard row are skipped, and so are audible
    // ones.
    for (const Pickable& record : pickedObjects_) {
        if (record.objectType != Pickable::Entry && record.objectType != Pickable::Transition) return 4;
        auto* visual = dynamic_cast<Visual*>(record.entry);
        if (!visual) continue;
        unsigned track = 0, index = 0;
        if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true))
            return s;
        if (track != 0) continue;
        QBMediaPlayerPlayListEntry* attached = nullptr;
        // The status is not needed: on a failure attached stays null, and the test below answers
        // 5.
        playList_->GetAttachedPlayListEntry(visual, &attached);
        auto* audible = dynamic_cast<Audible*>(attached);
        if (!audible || !transition->GetVisualTransition() || !transition->GetAudibleTransition()) return 5;
        if (visual->SetTransition(transition->GetVisualTransition()) ||
            audible->SetTransition(transition->GetAudibleTransition()))
            return 5;
        *changed = true;
        // After both halves are in place, since this call sets the duration on the visual and its
        // attached entry together.
        if (const unsigned s = playList_->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(
                0, index, transition->GetDuration(), true))
            return s;
        if (!*first) *first = visual;
    }
    // Runs for the whole storyboard after the loop, and its status is the result.
    return playList_->DeleteDanglingTransitions();
}

// ---- Entry points ----

unsigned Self::SetClipboardRepresentationPlayListEntry(QBMediaPlayerClipboardRepresentationPlayListEntry* rep, float x,
                                                       float y, QBMediaPlayerPlayListEntry** out)
{
    if (!valid_) return 1;
    if (!rep) return 2;
    return PasteEntries(nullptr, rep, false, x, y, out);
}

unsigned Self::SetClipboardRepresentationPlayListEntry(QBMediaPlayerClipboardRepresentationPlayListEntry* rep,
                                                       QBMediaPlayerPlayListEntry** out)
{
    if (!valid_) return 1;
    if (!rep) return 2;
    return PasteEntries(nullptr, rep, true, 0, 0, out);
}

// Metadata and transitions go to a selection, not to a place, so both forms with a point answer 21
// and leave the out parameter alone.
unsigned Self::SetClipboardRepresentationQuorbeamMetadata(QBMediaPlayerClipboardRepresentationQuorbeamMetadata*,
                                                          float, float, QBMediaPlayerPlayListEntry**)
{
    return valid_ ? 21 : 1;
}

unsigned Self::SetClipboardRepresentationPlayListEntryTransition(
    QBMediaPlayerClipboardRepresentationPlayListEntryTransition*, float, float, QBMediaPlayerPlayListEntry**)
{
    return valid_ ? 21 : 1;
}

// Works on the selection under the play list and selection locks, without a snapshot. Without a
// storyboard it succeeds and gives a null entry.
unsigned Self::SetClipboardRepresentationQuorbeamMetadata(QBMediaPlayerClipboardRepresentationQuorbeamMetadata* rep,
                                                          QBMediaPlayerPlayListEntry** out)
{
    if (!valid_) return 1;
    if (!rep) return 2;
    QBMediaPlayerPlayListEntry* first = nullptr;
    bool changed = false;
    unsigned result = 0;
    {
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        if (playList_) result = PasteMetadataToSelection(rep, false, &first, &changed);
    }
    if (!result && out) *out = first;
    // The block above has released the mutex, so it can be taken again here; the flag is set in a
    // second, separate hold.
    std::lock_guard lp(playListMutex_);
    if (playList_ && changed && (result == 0 || result == 23)) playList_->SetPlayListPropertiesHaveChanged(true);
    return result;
}

unsigned Self::SetClipboardRepresentationPlayListEntryTransition(
    QBMediaPlayerClipboardRepresentationPlayListEntryTransition* rep, QBMediaPlayerPlayListEntry** out)
{
    if (!valid_) return 1;
    if (!rep) return 2;
    QBMediaPlayerPlayListEntry* first = nullptr;
    bool changed = false;
    unsigned result = 0;
    {
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        if (playList_) result = PasteTransitionToSelection(rep, &first, &changed);
    }
    if (!result && out) *out = first;
    // Requested between the two holds of the lock, and also after an error if some entry had
    // already taken the transition.
    if (changed) RequestRedraw(true);
    std::lock_guard lp(playListMutex_);
    if (playList_ && changed && (result == 0 || result == 23)) playList_->SetPlayListPropertiesHaveChanged(true);
    return result;
}

unsigned Self::SetClipboardRepresentationCollection(QBMediaPlayerClipboardRepresentationCollection* collection,
                                                    float x, float y, QBMediaPlayerPlayListEntry** out)
{
    if (!valid_) return 1;
    if (!collection) return 2;
    return PasteEntries(collection, nullptr, false, x, y, out);
}

unsigned Self::SetClipboardRepresentationCollection(QBMediaPlayerClipboardRepresentationCollection* collection,
                                                    QBMediaPlayerPlayListEntry** out)
{
    if (!valid_) return 1;
    if (!collection) return 2;
    // With entries alone the ordinary paste is enough, as it takes its own snapshot.
    if (collection->NumQuorbeamMetadatas() == 0 && collection->NumPlayListEntryTransitions() == 0)
        return PasteEntries(collection, nullptr, true, 0, 0, out);
    // Metadata and transitions first, to the selection, all in the one transaction.
    PasteChain chain;
    {
        std::lock_guard lp(playListMutex_);
        if (!playList_ && collection->NumPlayListEntries() == 0) return 5;
    }
    // The snapshot must come before the metadata and transitions, so that a later failure among
    // the entries undoes these as well.
    if (const unsigned s = BeginPaste(&chain)) return s;
    unsigned result = 0;
    {
        std::unique_lock li(interactionMutex_);
        std::unique_lock lp(playListMutex_);
        std::unique_lock ls(selectionMutex_);
        QBMediaPlayerPlayListEntry* first = nullptr;
        bool changed = false;
        if (playList_ && !pickedObjects_.empty()) {
            // Only the first metadata and the first transition of the collection are used. The
            // metadata goes first, and an error there leaves the transition out.
            if (auto* m = collection->QuorbeamMetadata(0)) result = PasteMetadataToSelection(m, true, &first, &changed);
            if (!result)
                if (auto* t = collection->PlayListEntryTransition(0))
                    result = PasteTransitionToSelection(t, &first, &changed);
        }
        // With no entries to follow, or after an error, the transaction ends here. The caller gets
        // the first entry changed, or else the first one selected.
        if (result || collection->NumPlayListEntries() == 0) {
            if (!result && out) *out = first ? first : (pickedObjects_.empty() ? nullptr : pickedObjects_.front().entry);
            return EndPaste(result, changed || result != 0, li, lp, ls, out);
        }
        // The snapshot stays for the entries that follow.
        ls.unlock();
        lp.unlock();
        li.unlock();
        // Moved out of the member because the BeginPaste of the entries clears it. The four fields
        // are saved with it, as they say what the snapshot's selection was.
        std::unique_ptr<QBMediaPlayerPlayListStoryboard> kept = std::move(restorePlayList_);
        const unsigned kept1 = restoreObjectType_, kept2 = restorePlayListType_, kept3 = restoreTrackIndex_,
                       kept4 = restoreEntryIndex_;
        result = PasteEntriesKeepingSnapshot(collection, std::move(kept), kept1, kept2, kept3, kept4, first, out);
    }
    return result;
}

unsigned Self::PasteEntriesKeepingSnapshot(QBMediaPlayerClipboardRepresentationCollection* collection,
                                           std::unique_ptr<QBMediaPlayerPlayListStoryboard> snapshot,
                                           unsigned objectType, unsigned playListType, unsigned track, unsigned index,
                                           QBMediaPlayerPlayListEntry* first, QBMediaPlayerPlayListEntry** out)
{
    // The entries' own paste takes a snapshot of the storyboard as it is now; a failure must go
    // back to the one from before the metadata and transitions, so that one is put in its place.
    pasteSnapshotOverride_ = std::move(snapshot);
    // The order has to match the one in which BeginPaste reads the array back.
    pasteSnapshotFields_ = {objectType, playListType, track, index};
    QBMediaPlayerPlayListEntry* placed = nullptr;
    const unsigned result = PasteEntries(collection, nullptr, true, 0, 0, &placed);
    // Leaves no override behind for a later, unrelated paste to pick up as its own snapshot.
    pasteSnapshotOverride_.reset();
    // An entry changed by the metadata or transition takes precedence over the first one placed.
    if (out) *out = result ? nullptr : (first ? first : placed);
    return result;
}
