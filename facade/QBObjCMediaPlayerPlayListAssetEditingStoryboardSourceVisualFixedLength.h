#pragma once
// Base wrapper of the editors of picture items with a length of their own (a clip): trims by
// frame, position or play head, sliding the trim, and the lengths as text (the shared
// fixed-length wrapper's).

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<
          QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual,
          QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength> {
public:
    // The item's trim (not clamped: an out-of-range point is refused).
    int setFrameIndexPointIn(unsigned frame);
    int setFrameIndexPointOut(unsigned frame);
    // A clip of a template-locked storyboard: its source window moves, its length stays.
    int transposeTemplateLockedNormalizedTerminalPoints(double shift);
    int getExtentOfNormedSourceCoverageOfLiveArea(double* low, double* high);

protected:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength* fixedLength() const;
};

extern template class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceFixedLength<
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual,
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength>;
