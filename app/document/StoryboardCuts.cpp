#include "app/document/StoryboardCuts.h"

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

namespace qb::document {

unsigned cutCount(QBObjCMediaPlayerPlayListStoryboard* board)
{
    QBMediaPlayerPlayList* engine = nullptr;
    unsigned entries = 0, cuts = 0;
    if (!board || board->getCPPObject(&engine) != 0 || !engine) return 0;
    if (board->getPlayListTrackVisualNumEntries(0, &entries) != 0) return 0;
    for (unsigned i = 0; i < entries; ++i) {
        bool placeholder = false;
        if (engine->GetVisualEntryIsSystemOwnedPlaceholder(0, i, &placeholder) == 0 && !placeholder) ++cuts;
    }
    return cuts;
}

}  // namespace qb::document
