#pragma once
// Base wrapper of the editors of picture items with a length of their own (a clip): trims by
// frame, position or play head, sliding the trim, and the lengths as text.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual {
public:
    // The item's trim (not clamped: an out-of-range point is refused).
    int setFrameIndexPointIn(unsigned frame);
    int setFrameIndexPointOut(unsigned frame);
    int setNormalizedPointIn(double point);
    int setNormalizedPointOut(double point);
    int transposeFrameIndexTerminalPoints(unsigned frame);
    int transposeNormalizedTerminalPoints(double point);
    // A clip of a template-locked storyboard: its source window moves, its length stays.
    int transposeTemplateLockedNormalizedTerminalPoints(double shift);
    int setPointInToCurrentPlayHeadLocation();
    int setPointOutToCurrentPlayHeadLocation();
    // ---- Text: 1 empty, 2 null out, 5 another editor class ----
    int getPointIn(std::string* text, unsigned format);
    int getPointOut(std::string* text, unsigned format);
    int getTotalNumPlayListFrames(std::string* text, unsigned format);
    int getNumPlayablePlayListFrames(std::string* text, unsigned format);
    int getExtentOfNormedSourceCoverageOfLiveArea(double* low, double* high);

protected:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength* fixedLength() const;
};
