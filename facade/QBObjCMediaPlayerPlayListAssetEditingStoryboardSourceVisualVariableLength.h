#pragma once
// Base wrapper of the editors of generated picture items, whose length is set (titles, solid
// colours): the grid the duration is counted in, the duration and its largest allowed value.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual {
public:
    static double getRecommendedMaximumDurationSeconds() { return 3600.0; }

    // The editing playlist's own point in.
    int setFrameIndexPointIn(unsigned frame);
    int setFrameRate(unsigned rate, unsigned scale);
    int getFrameRate(unsigned* rate, unsigned* scale);
    int getTotalNumFrames(unsigned* frames);
    int getDurationSeconds(double* seconds);
    int getMaximumNumFrames(unsigned* frames);
    int getMaximumDurationSeconds(double* seconds);
    int setDurationToCurrentPlayHeadLocation();
    // 1 empty, 2 null out, 5 another editor class.
    int getDuration(std::string* text, unsigned format);

    // ---- Binding accessors ----
    // The setters keep the other value, and write nothing when the pair cannot be read.
    unsigned _frameRate();
    void set_frameRate(unsigned rate);
    unsigned _frameScale();
    void set_frameScale(unsigned scale);
    unsigned _totalNumFrames();
    double _durationSeconds();
    unsigned _maximumNumFrames();
    double _maximumDurationSeconds();

protected:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength* variableLength() const;
};
