#include "app/document/UndoStepNames.h"

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

namespace qb::document {

namespace {

constexpr unsigned kPictureTrack = 0, kTitleTrack = 1, kMusicTrack = 1;

}  // namespace

StoryboardOutline outlineOf(QBObjCMediaPlayerPlayListStoryboard* board)
{
    StoryboardOutline o;
    QBMediaPlayerPlayList* engine = nullptr;
    if (!board || board->getCPPObject(&engine) != 0 || !engine) return o;
    // Undo states are copies of their own: nobody else holds their track locks.
    for (unsigned track : {kPictureTrack, kTitleTrack}) {
        unsigned count = 0;
        if (engine->GetNumVisualTrackEntries(track, &count) != 0) continue;
        for (unsigned i = 0; i < count; ++i) {
            const QBMediaPlayerPlayListEntryVisual* entry = engine->GetPlayListEntryVisual(track, i);
            if (!entry) continue;
            if (entry->GetType() == QBMediaPlayerPlayListEntry::TypeTitle)
                ++o.titles;
            else if (track == kPictureTrack)
                ++o.clips;
        }
    }
    unsigned music = 0;
    if (engine->GetNumAudibleTrackEntries(kMusicTrack, &music) == 0)
        for (unsigned i = 0; i < music; ++i)
            if (const auto* entry = engine->GetPlayListEntryAudible(kMusicTrack, i);
                entry && entry->GetType() != QBMediaPlayerPlayListEntry::TypeSilence)
                ++o.sounds;
    engine->GetTotalNumPlayableFrames(&o.frames);
    return o;
}

std::string undoStepName(const StoryboardOutline& before, const StoryboardOutline& after)
{
    // A split makes two clips of one and leaves the storyboard as long as it was (a title or a
    // sound added over the picture may too: those are told by their own counts).
    if (after.clips == before.clips + 1 && after.titles == before.titles && after.sounds == before.sounds &&
        after.frames == before.frames)
        return "Split";
    if (after.titles > before.titles) return "Add Title";
    if (after.titles < before.titles) return "Delete Title";
    if (after.clips > before.clips) return after.clips == before.clips + 1 ? "Add Clip" : "Add Clips";
    if (after.clips < before.clips) return before.clips == after.clips + 1 ? "Delete Clip" : "Delete Clips";
    if (after.sounds > before.sounds) return "Add Sound";
    if (after.sounds < before.sounds) return "Delete Sound";
    if (after.frames != before.frames) return "Trim";
    return "Change";
}

}  // namespace qb::document
