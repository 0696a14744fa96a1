#pragma once
// The storyboard's cuts, as the export page's summary and the template description count them.

class QBObjCMediaPlayerPlayListStoryboard;

namespace qb::document {

// The entries of the storyboard's main picture track that the user put there; 0 without one.
unsigned cutCount(QBObjCMediaPlayerPlayListStoryboard* board);

}  // namespace qb::document
