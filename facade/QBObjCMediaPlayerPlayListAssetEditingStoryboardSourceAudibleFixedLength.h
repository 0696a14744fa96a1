#pragma once
// Base wrapper of the editors of sound items with a length of their own (a music file): the
// item's trim by position or play head, sliding it, and its lengths as text (the shared
// fixed-length wrapper's).

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<
          QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible,
          QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength> {
public:
    // The editing playlist's own points (the item's trim is set by position or play head).
    int setFrameIndexPointIn(unsigned frame);
    int setFrameIndexPointOut(unsigned frame);
};

extern template class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible,
    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength>;
