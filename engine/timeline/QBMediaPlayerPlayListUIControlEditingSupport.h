/*
 * Classifies playlist entries as visual or audible and fetches them by track and index under the
 * matching track-map lock. Counterpart combines these steps to carry an entry over to a copied
 * playlist: it takes the entry's position in the original, picks the lookup by the entry's type
 * and reads the same position in the copy.
 */
#pragma once
// Small lookups shared by the timeline's edit commands and its paste.

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"

namespace qbtimeline::editing {

// The entry must not be null. Types outside this list, audible ones included, give false.
inline bool IsVisualType(QBMediaPlayerPlayListEntry* e)
{
    switch (e->GetType()) {
    case QBMediaPlayerPlayListEntry::TypeVisual:
    case QBMediaPlayerPlayListEntry::TypeVideo:
    case QBMediaPlayerPlayListEntry::TypeTitle:
    case QBMediaPlayerPlayListEntry::TypeSolidColor:
    case QBMediaPlayerPlayListEntry::TypeGraphic:
        return true;
    default:
        return false;
    }
}

inline bool IsAudibleType(QBMediaPlayerPlayListEntry* e)
{
    switch (e->GetType()) {
    case QBMediaPlayerPlayListEntry::TypeAudible:
    case QBMediaPlayerPlayListEntry::TypeClipAudio:
    case QBMediaPlayerPlayListEntry::TypeStandaloneAudio:
    case QBMediaPlayerPlayListEntry::TypeSilence:
        return true;
    default:
        return false;
    }
}

inline QBMediaPlayerPlayListEntryVisual* VisualAt(QBMediaPlayerPlayList& p, unsigned track, unsigned index)
{
    // The lock covers only the lookup; it is already released when the caller uses the pointer.
    p.LockVisualTracksMapLock();
    auto* v = p.GetPlayListEntryVisual(track, index);
    p.UnlockVisualTracksMapLock();
    return v;
}

inline QBMediaPlayerPlayListEntryAudible* AudibleAt(QBMediaPlayerPlayList& p, unsigned track, unsigned index)
{
    p.LockAudibleTracksMapLock();
    auto* a = p.GetPlayListEntryAudible(track, index);
    p.UnlockAudibleTracksMapLock();
    return a;
}

// The entry at the same place in `copy` as `entry` has in `original`: 5 when there is none.
inline unsigned Counterpart(QBMediaPlayerPlayList& original, QBMediaPlayerPlayList& copy,
                            QBMediaPlayerPlayListEntry* entry, QBMediaPlayerPlayListEntry** out)
{
    unsigned track = 0, index = 0;
    // A failed position lookup passes its own status on, and out is left unwritten.
    if (const unsigned s = original.GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    QBMediaPlayerPlayListEntry* found = nullptr;
    if (IsVisualType(entry)) found = VisualAt(copy, track, index);
    else if (IsAudibleType(entry)) found = AudibleAt(copy, track, index);
    // Covers both an entry that is neither visual nor audible and a position the copy has no entry
    // for.
    if (!found) return 5;
    *out = found;
    return 0;
}

}  // namespace qbtimeline::editing
