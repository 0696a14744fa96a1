#pragma once
// The editor of a title standing on the storyboard track itself (type 12), between clips and
// with its attached sound like every item of that track. It edits the same title properties as
// the title over the picture, but its duration in storyboard mode: the item's length is set on
// the entry, the storyboard's attachments surviving through an association snapshot.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground {
public:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack();
    // Null without the title, its sound or the playlist it lies in, when only one previous entry
    // is given, or when a pair disagrees on having a transition.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack* Create(
        QBMediaPlayerPlayListExtractable* original, Visual* visualPrevious, Audible* audiblePrevious, Title* title,
        Audible* attached, unsigned width, unsigned height);

    unsigned GetType() const override { return 12; }
    bool IsValid() const override { return onTrackValid_; }

    // Durations in storyboard mode.
    unsigned SetTotalNumFrames(unsigned frames) override { return SetTotalNumFramesStoryboard(frames, false); }
    unsigned SetDurationSeconds(double seconds) override { return SetDurationSecondsStoryboard(seconds, false); }
    unsigned GetMaximumNumFrames(unsigned* frames) override { return GetMaximumNumFramesStoryboard(frames); }
    unsigned GetMaximumDurationSeconds(double* seconds) override
    {
        return GetMaximumDurationSecondsStoryboard(seconds);
    }

private:
    bool onTrackValid_ = false;
};
