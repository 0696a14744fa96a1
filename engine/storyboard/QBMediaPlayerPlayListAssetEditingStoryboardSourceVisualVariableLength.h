#pragma once
// Editor base of generated visual items of free length (titles, solid colours). The editor's
// timeline spans the item's largest allowed duration; the item occupies its first part. A
// duration is set either on the entry itself, the storyboard's attachments surviving through
// an association snapshot (storyboard mode), or through the original playlist's duration
// reset, which may limit it (NLE mode, for items on secondary tracks). Either way the item's
// transitions keep their place in time.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

class QBMediaPlayerPlayListEntryVisualVariableLengthSource;
class QBMediaPlayerPlayListEntryAudibleVariableLengthSource;

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual {
public:
    static constexpr unsigned TemplateLocked = 40;
    // The longest duration offered in storyboard mode.
    static constexpr unsigned kMaximumSeconds = 3600;

    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength();
    bool IsValid() const override { return variableValid_; }

    // 2 unless the entry is a variable-length visual source and the sound, when given, an
    // audible one; then the visual-source initialisation with no further neighbours.
    static unsigned Init(QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength* editor,
                         Visual* visualPrevious, Audible* audiblePrevious, Visual* visual, Audible* attached);
    static unsigned Init(QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength* editor,
                         Visual* visualPrevious, Audible* audiblePrevious, Visual* visual, Audible* attached,
                         unsigned width, unsigned height);

    // ---- Timing and duration of the item ----
    virtual unsigned SetFrameRateAndScale(unsigned rate, unsigned scale);
    virtual unsigned GetFrameRateAndScale(unsigned* rate, unsigned* scale);
    virtual unsigned GetTotalNumFrames(unsigned* frames);
    virtual unsigned GetDurationSeconds(double* seconds);
    // The duration as time code; the same text for formats 1 to 4, 2 for another.
    virtual unsigned GetDuration(unsigned format, std::string* text);
    virtual unsigned SetDurationToCurrentPlayHeadLocation();
    // Each concrete editor answers these in its mode.
    virtual unsigned SetTotalNumFrames(unsigned frames) = 0;
    virtual unsigned SetDurationSeconds(double seconds) = 0;
    virtual unsigned GetMaximumNumFrames(unsigned* frames) = 0;
    virtual unsigned GetMaximumDurationSeconds(double* seconds) = 0;
    // Stretches the preview to the largest duration allowed.
    virtual unsigned ReflectMaximumDuration();
    // `clamp` raises a duration too short for the item's transitions to the least allowed.
    virtual unsigned SetTotalNumFramesStoryboard(unsigned frames, bool clamp);
    virtual unsigned SetTotalNumFramesNLE(unsigned frames, bool clamp);
    virtual unsigned SetDurationSecondsStoryboard(double seconds, bool clamp);
    virtual unsigned SetDurationSecondsNLE(double seconds, bool clamp);
    virtual unsigned GetMaximumNumFramesStoryboard(unsigned* frames);
    virtual unsigned GetMaximumNumFramesNLE(unsigned* frames);
    virtual unsigned GetMaximumDurationSecondsStoryboard(double* seconds);
    virtual unsigned GetMaximumDurationSecondsNLE(double* seconds);

    unsigned NotifyOrgPlayListOfPlayHeadLocation() override;
    // The item spans [0, duration ÷ maximum] of the editor's timeline.
    unsigned SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p) override;
    unsigned GetOriginalPrimaryEntry(PrimaryEntry* primary) override;

protected:
    QBMediaPlayerPlayListEntryVisualVariableLengthSource* Variable() const;
    QBMediaPlayerPlayListEntryAudibleVariableLengthSource* VariableAudible() const;

private:
    unsigned SetTotalNumFramesIn(unsigned frames, bool clamp, bool nle);
    unsigned SecondsToFrames(double seconds, unsigned* frames);

    bool variableValid_ = false;
};
