/*
 * Counts the entries of visual track 0 that are not system-owned placeholders; a failed track
 * query gives 0, and an entry that cannot be read is left out.
 */
#include "app/document/StoryboardCuts.h"

#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

namespace qb::document {

unsigned cutCount(QBObjCMediaPlayerPlayListStoryboard* board)
{
    unsigned entries = 0, cuts = 0;
    if (!board || board->getPlayListTrackVisualNumEntries(0, &entries) != 0) return 0;
    for (unsigned i = 0; i < entries; ++i) {
        bool placeholder = false;
        if (board->getVisualEntryIsSystemOwnedPlaceholder(0, i, &placeholder) == 0 && !placeholder) ++cuts;
    }
    return cuts;
}

}  // namespace qb::document
