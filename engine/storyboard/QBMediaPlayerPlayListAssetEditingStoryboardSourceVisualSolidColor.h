#pragma once
// The editor of a solid-colour item of the storyboard track with its attached sound (type 13):
// its colour and thumbnail, and its duration in storyboard mode.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"

class QBMediaPlayerPlayListEntryVisualSolidColor;

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength {
public:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor();
    // Null without the item, its sound or the playlist it lies in, when only one previous entry
    // is given, or when a pair disagrees on having a transition.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor* Create(
        QBMediaPlayerPlayListExtractable* original, Visual* visualPrevious, Audible* audiblePrevious,
        QBMediaPlayerPlayListEntryVisualSolidColor* solid, Audible* attached, unsigned width, unsigned height);

    unsigned GetType() const override { return 13; }
    bool IsValid() const override { return solidValid_; }

    // To the storyboard's item, then the preview's; the first failure stops and is answered.
    virtual unsigned SetColor(double r, double g, double b, double a);
    virtual unsigned GetColor(double* r, double* g, double* b, double* a);
    unsigned GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                          QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                          QBMediaPlayerImage* image) override;

    // Durations in storyboard mode.
    unsigned SetTotalNumFrames(unsigned frames) override { return SetTotalNumFramesStoryboard(frames, false); }
    unsigned SetDurationSeconds(double seconds) override { return SetDurationSecondsStoryboard(seconds, false); }
    unsigned GetMaximumNumFrames(unsigned* frames) override { return GetMaximumNumFramesStoryboard(frames); }
    unsigned GetMaximumDurationSeconds(double* seconds) override
    {
        return GetMaximumDurationSecondsStoryboard(seconds);
    }

private:
    bool solidValid_ = false;
};
