#pragma once
// The editor of one video clip of the storyboard (or of the edit bin): its decoder settings,
// thumbnail and attached sound. Its attached sound is the clip's own (clip audio) or silence
// for a clip without sound; any other kind counts as missing.

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"

#include <functional>

class QBMediaPlayerPlayListEntryVisualVideo;

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength {
public:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo();
    // A new editor of `video` with its attached sound and their neighbours; null when the video
    // or its sound is missing, a neighbour pair is half given, or a pair disagrees on having a
    // transition.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* Create(
        Visual* visualPrevious2, Audible* audiblePrevious2, Visual* visualPrevious, Audible* audiblePrevious,
        QBMediaPlayerPlayListEntryVisualVideo* video, Audible* attached, Visual* visualNext, Audible* audibleNext);

    unsigned GetType() const override { return 10; }
    bool IsValid() const override { return videoValid_; }
    bool SupportsSubframeRendering() override { return true; }

    // ---- The clip's decoder settings (5 when the edited entry is not a video entry) ----
    virtual unsigned GetFileName(std::string* name);
    virtual unsigned GetCodecFourCC(unsigned* code);
    virtual unsigned GetStartingUniqueFrameNumber(unsigned* number);
    virtual unsigned GetVideoEncodeFormat(unsigned* format);
    // Flags the storyboard only when the settings really change.
    virtual unsigned SetImporterUserData(const QBMediaPlayerImporterUserData* data);
    virtual unsigned GetImporterUserData(QBMediaPlayerImporterUserData* data, int* subtype);
    virtual unsigned SetImporterUserDataIsTrivial();
    virtual unsigned SetSwapChannels(bool swap);
    virtual unsigned GetSwapChannels(bool* swap);
    virtual unsigned SetTemplateSourceIgnoresImporterUserData(bool ignores);
    virtual bool TemplateSourceIgnoresImporterUserData();
    unsigned GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                          QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                          QBMediaPlayerImage* image) override;

    // ---- The attached sound: clip audio, or silence (format, track and gain 0, muted) ----
    virtual unsigned GetAudioDataFormat(unsigned* format);
    virtual unsigned GetAudioTrackIndex(unsigned* index);
    // The sound's sample rate, or the editor's own without sound.
    unsigned GetAudioSampleRate(unsigned* rate) override;
    virtual unsigned SetAudioNormalizedMasterGain(double gain);
    virtual unsigned GetAudioNormalizedMasterGain(double* gain);
    virtual unsigned SetAudioMuted(bool muted);
    virtual unsigned GetAudioMuted(bool* muted);

    // ---- Speed and re-timing: every write reaches the storyboard's clip and its sound and the
    // preview's copies, keeps the transitions around the clip at their durations where it
    // changes the clip's length, and puts the play head back where it was ----
    virtual unsigned AddRampedSpeedNode(unsigned node);
    virtual unsigned SetRampedSpeedNodeNormedPosition(unsigned node, double position);
    virtual unsigned SetRampedSpeedNodeSpeed(unsigned node, double speed);
    virtual unsigned SetRampedSpeedNodeNormedPositionAndSpeed(unsigned node, double position, double speed);
    virtual unsigned GetRampedSpeedNodeNormedPositionAndSpeed(unsigned node, double* position, double* speed);
    virtual unsigned RemoveRampedSpeedNode(unsigned node);
    virtual unsigned GetRampedSpeedNodeCount(unsigned* count);
    virtual unsigned ResetRampedSpeedToDefault();
    virtual bool RampedSpeedIsNontrivial();
    virtual bool RampedSpeedIsTrivial();
    virtual bool RampedSpeedIsConstantUnitySpeed();
    virtual bool RampedSpeedIsTrivialUnequivocal();
    virtual unsigned MapPlaybackFrameIndexToSourceFrameIndex(double windowIn, double windowOut, unsigned frame,
                                                             unsigned* sourceFrame);
    virtual unsigned MapPlaybackLocationToSourceFrameIndexAllowingSubframes(double location, unsigned* sourceFrame);
    virtual unsigned MapPlaybackLocationToSourceLocation(double location, double* sourceLocation);
    virtual unsigned MapSourceFrameIndexToNormalizedPlaybackLocation(unsigned sourceFrame, double* location);
    virtual unsigned MapNormalizedSourceLocationToNormalizedPlaybackLocation(double sourceLocation, double* location);
    virtual unsigned SetPlaybackBeginsInForwardDirection(bool forward);
    virtual unsigned GetPlaybackBeginsInForwardDirection(bool* forward);
    virtual unsigned SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(double speed);
    virtual unsigned GetSpeedAtCurrentPlayheadLocationUnequivocal(double* speed);
    virtual unsigned RemoveSpeedKeyframeAtCurrentPlayheadLocationUnequivocal();
    virtual unsigned GetNormalizedPlaybackLocationOfNextSpeedKeyframeUnequivocal(int direction, double* location);
    virtual bool CurrentPlayheadLocationIsSpeedKeyframeUnequivocal();
    virtual unsigned SetTemplateSourceIgnoresSpeed(bool ignores);
    virtual bool TemplateSourceIgnoresSpeed();
    virtual unsigned SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(bool on);
    virtual bool TemplateEntryOptionalReplaceIgnoresSpeedRamp();
    virtual bool TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
    // 2 for a speed of 0 or below; nothing happens for the speed the clip has.
    virtual unsigned SetSpeed(double speed);
    virtual unsigned GetSpeed(double* speed);
    // On a template-locked storyboard the clip keeps the length of its window.
    virtual unsigned SetSpeedMultiplier(double multiplier);
    virtual unsigned GetSpeedMultiplier(double* multiplier);
    virtual unsigned ReverseRampedSpeed(bool lock);

    // The durations in playlist frames of the transitions from two before to previous, from
    // previous into the clip, from the clip to the next and out of the next.
    unsigned GetCurrentTransitionDurations(unsigned rate, unsigned scale, double* d1, double* d2, double* d3,
                                           double* d4);
    // Puts those durations back after the clip's length changed, shrinking the two at the clip
    // when it became too short for them and removing transitions of no duration.
    unsigned UpdateTransitionDurations(unsigned rate, unsigned scale, double d1, double d2, double d3, double d4);

protected:
    QBMediaPlayerPlayListEntryVisualVideo* EditedVideo();
    QBMediaPlayerPlayListEntryVisualVideo* LocalVideoCopy();

private:
    struct Retiming;
    // The re-timing protocol around `apply`, which is given each of the four objects (the
    // clip, the preview's clip, the sound, the preview's sound) in turn with the grid.
    unsigned Retime(const Retiming& how,
                    const std::function<unsigned(QBMediaPlayerPlayListEntry*, unsigned, unsigned)>& apply,
                    double* location = nullptr);
    unsigned NodeForm(const std::function<unsigned(QBMediaPlayerPlayListEntry*)>& op);
    unsigned KeyframeForm(bool set, double speed);

    bool videoValid_ = false;
};
