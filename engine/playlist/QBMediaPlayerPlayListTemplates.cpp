// Template queries: the entries a template still needs replaced, whether it may be exported, the
// marking of a template copy before it is written, and the measures a template is fitted by.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"

#include <algorithm>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Template queries ----

unsigned QBMediaPlayerPlayList::GetNumberOfEntriesMarkedAsReplacementRequired(unsigned* count)
{
    if (!valid_) return NotValid;
    if (!count) return BadArgument;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    // Counted in a local so that an early error return leaves the caller's value untouched; only a
    // full pass over the visual tracks writes it.
    unsigned n = 0;
    for (auto& [i, t] : visualTracksMap_)
        for (Visual* e : t) {
            if (!e) return Failed;
            QBMediaPlayerPlayListEntry::TemplateRestriction r;
            // Status codes are zero on success, so a nonzero one both enters the branch and is
            // handed back unchanged.
            if (unsigned s = e->GetTemplateRestriction(&r)) return s;
            if (r == QBMediaPlayerPlayListEntry::ReplacementRequired) ++n;
        }
    *count = n;
    return Success;
}

// Audible tracks are not searched. The lock covers the search and is released before the caller
// gets the pointer.
QBMediaPlayerPlayListEntry* QBMediaPlayerPlayList::GetFirstEntryMarkedAsReplacementRequired()
{
    if (!valid_) return nullptr;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    QBMediaPlayerPlayListEntry* found = nullptr;
    for (auto& [i, t] : visualTracksMap_)
        for (Visual* e : t) {
            QBMediaPlayerPlayListEntry::TemplateRestriction r;
            if (!e || e->GetTemplateRestriction(&r)) return found;
            if (r == QBMediaPlayerPlayListEntry::ReplacementRequired) {
                found = e;  // a later track's first marked entry wins
                break;
            }
        }
    return found;
}

// A play list whose template is not locked may be exported whatever its entries are marked with.
// Once locked, it needs a count of zero, and a failed count also answers false.
bool QBMediaPlayerPlayList::AllRequirementsSatisfiedForExportability()
{
    if (!valid_) return false;
    if (templateLockState_ == TemplateNotLocked) return true;
    unsigned n = 0;
    // The counting method takes the visual tracks lock itself, so this method must not be called
    // with that lock held.
    return GetNumberOfEntriesMarkedAsReplacementRequired(&n) == Success && n == 0;
}

unsigned QBMediaPlayerPlayList::PrepareForStoryboardTemplateSerialization(unsigned visualTrack, unsigned audibleTrack)
{
    if (!valid_) return NotValid;
    // Visual lock before audible lock, the same order as in the transition methods that hold both;
    // reversing it in one place could deadlock.
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    for (auto& [i, t] : visualTracksMap_)
        for (Visual* e : t) {
            QBMediaPlayerPlayListEntry::TemplateRestriction r;
            if (unsigned s = e->GetTemplateRestriction(&r)) return s;
            // Outside the chosen visual track any restriction is cleared. Inside it only
            // unrestricted entries change: with visualTrack 0, a ReplacementRequired entry on
            // track 0 keeps its mark, while one on track 1 becomes None.
            if (i != visualTrack) {
                if (unsigned s = e->SetTemplateRestriction(QBMediaPlayerPlayListEntry::None)) return s;
            } else if (r == QBMediaPlayerPlayListEntry::None) {
                if (unsigned s = e->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementOptionalTemplateSource))
                    return s;
            }
            // File names are shortened on each visual track, not just the chosen one. Entries that
            // are not video have no such step.
            if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e))
                if (unsigned s = v->TruncateFileNameToShortName()) return s;
        }
    for (auto& [i, t] : audibleTracksMap_)
        for (Audible* e : t) {
            QBMediaPlayerPlayListEntry::TemplateRestriction r;
            if (unsigned s = e->GetTemplateRestriction(&r)) return s;
            // Unlike the visual pass, audible entries on other tracks keep the restriction they
            // had.
            if (i == audibleTrack && r == QBMediaPlayerPlayListEntry::None)
                if (unsigned s = e->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementOptionalTemplateSource))
                    return s;
            if (auto* f = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e))
                if (unsigned s = f->TruncateFileNameToShortName()) return s;
        }
    // Set last, so it is reached only when each entry was processed. From here on
    // AllRequirementsSatisfiedForExportability counts marks instead of answering true at once.
    templateLockState_ = TemplateLocked;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetNumberOfVideoStreams(unsigned* streams)
{
    if (!valid_) return NotValid;
    if (!streams) return BadArgument;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    // The result is the largest stream count of a single entry, not a sum: entries with 1, 2 and 1
    // streams give 2, and no entries give 0.
    unsigned most = 0;
    for (auto& [i, t] : visualTracksMap_)
        for (Visual* e : t) {
            unsigned n = 0;
            if (unsigned s = e->GetNumberOfStreams(&n)) return s;
            most = std::max(most, n);
        }
    *streams = most;
    return Success;
}

template <class E>
unsigned QBMediaPlayerPlayList::LongestUntrimmed(unsigned track, unsigned* frames)
{
    if (!valid_) return NotValid;
    using K = Kind<E>;
    std::lock_guard<std::mutex> g(K::lock(this));
    if (!frames) return Success;
    *frames = 0;
    // Durations are measured only when no track of this kind is waiting for a parse.
    if (!K::requiring(this).empty()) return NeedsParsing;
    auto& tracks = K::tracks(this);
    if (tracks.empty()) return Failed;
    // The map is ordered, so its last key is the highest track number. With tracks 0 and 2, asking
    // for 3 is a bad argument, while 1 is a gap and succeeds with 0 frames.
    if (track > tracks.rbegin()->first) return BadArgument;
    auto t = tracks.find(track);
    if (t == tracks.end() || !K::search(this).count(track)) return Success;
    unsigned most = 0;
    for (E* e : t->second) {
        // Placeholders are skipped so that their length can't become the track's longest.
        if (K::placeholder(e)) continue;
        unsigned n = 0;
        if (unsigned s = Untrimmed(e, &n)) return s;
        most = std::max(most, n);
    }
    *frames = most;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(
    unsigned track, unsigned* frames)
{
    return LongestUntrimmed<Visual>(track, frames);
}

unsigned QBMediaPlayerPlayList::GetAudibleTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(
    unsigned track, unsigned* frames)
{
    return LongestUntrimmed<Audible>(track, frames);
}
