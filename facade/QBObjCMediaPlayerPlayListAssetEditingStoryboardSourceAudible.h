#pragma once
// Base wrapper of the editors of sound items (music, silence): the item's gain with its ramp
// (the shared source wrapper's) and its fades. Every operation answers 1 when the wrapper holds
// no audible source editor and otherwise the engine's status.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSource.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
class QBObjCMediaPlayerPlayListEntryAudible;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSource<QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible> {
public:
    int setFadeInDuration(double fadeIn, double fadeOut);
    int getFadeInDuration(double* fadeIn, double* fadeOut);
    // The rate and scale are truncated toward zero to whole numbers.
    int atNormalizedPositionGetFade(double position, double rate, double scale, double* value);
    int clearFade();
    // 2 when empty; the entry wrapper's lending status; 4 for a storyboard item.
    int releaseSourceBinAsset(QBObjCMediaPlayerPlayListEntryAudible* audible);

    // ---- Binding accessors: getters 0 on failure; the fade setters keep the other duration
    // and write nothing when the durations cannot be read ----
    double _gainFadeInDurationSeconds();
    void set_gainFadeInDurationSeconds(double seconds);
    double _gainFadeOutDurationSeconds();
    void set_gainFadeOutDurationSeconds(double seconds);
};
