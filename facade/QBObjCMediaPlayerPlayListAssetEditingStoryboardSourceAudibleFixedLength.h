#pragma once
// Base wrapper of the editors of sound items with a length of their own (a music file): the
// item's trim by position or play head, sliding it, and its lengths as text.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible {
public:
    // The editing playlist's own points (the item's trim is set by position or play head).
    int setFrameIndexPointIn(unsigned frame);
    int setFrameIndexPointOut(unsigned frame);
    int setNormalizedPointIn(double point);
    int setNormalizedPointOut(double point);
    int transposeFrameIndexTerminalPoints(unsigned frame);
    int transposeNormalizedTerminalPoints(double point);
    int setPointInToCurrentPlayHeadLocation();
    int setPointOutToCurrentPlayHeadLocation();
    // ---- Text: 1 empty, 2 null out, 5 another editor class ----
    int getPointIn(std::string* text, unsigned format);
    int getPointOut(std::string* text, unsigned format);
    int getTotalNumPlayListFrames(std::string* text, unsigned format);
    int getNumPlayablePlayListFrames(std::string* text, unsigned format);
};
