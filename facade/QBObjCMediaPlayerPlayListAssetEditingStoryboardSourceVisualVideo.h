#pragma once
// The wrapper of the editor of one video clip, on the storyboard or in the edit bin: the
// clip's file facts and codec metadata, the eye swap, speed with its multiplier, the speed ramp
// and the keyframes at the play head, the maps between playback and source positions, the
// template flags, the clip audio and an edit-bin clip's clipboard payload. Unless noted: 1 when
// empty, 5 when the object is not a video editor, else the engine's status.

#include "engine/foundation/QBMediaPlayerMath.h"
#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"

#include <memory>
#include <string>

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
class QBObjCMediaPlayerPlayListEntryVisual;
class QBObjCMediaPlayerPlayListEntryAudible;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength {
public:
    // The speed binding's "no value".
    static constexpr double kNoSpeed = double(QBMediaPlayerMath::INF);

    // An editor of copies of an edit-bin clip and its clip audio (may be null); null for other
    // entry kinds or when the editor is not valid.
    static std::unique_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo> CreateFromSourceBinAssetVideo(
        QBObjCMediaPlayerPlayListEntryVisual* video, QBObjCMediaPlayerPlayListEntryAudible* audio = nullptr);

    // Hands the held playlist over to the caller, who owns it from then on; the wrapper is
    // empty afterwards. Null when empty.
    QBMediaPlayerPlayList* takeCPPObject();

    // 2 null out; the text cleared first; 5 without text.
    int getFileName(std::string* name);
    int getCodecFourCC(unsigned* code);
    int getStartingUniqueFrameNumber(unsigned* number);
    // 2 null out; written only on success.
    int getVideoEncodeFormat(int* format);
    // Null clears the metadata; a wrapper that lends nothing answers its own status.
    int setImporterUserData(const QBObjCMediaPlayerImporterUserData* userData);
    // The clip's codec metadata as a new wrapper; 0 and nothing changed for a null out or one
    // already holding a wrapper; 5 for metadata of another codec.
    int getImporterUserData(std::unique_ptr<QBObjCMediaPlayerImporterUserData>* userData);
    int setImporterUserDataIsTrivial();
    int setSwapChannels(bool swap);
    int getSwapChannels(bool* swap);

    int addRampedSpeedNodeAfterExistingNodeIndex(unsigned node);
    int setRampedSpeedNodeAtIndexWithNormedPosition(unsigned node, double position);
    int setRampedSpeedNodeAtIndexWithSpeed(unsigned node, double speed);
    int setRampedSpeedNodeAtIndex(unsigned node, double position, double speed);
    int getRampedSpeedNodeAtIndex(unsigned node, double* position, double* speed);
    int removeRampedSpeedNodeAtNodeIndex(unsigned node);
    int getRampedSpeedNodeCount(unsigned* count);
    int resetRampedSpeedToDefault();
    // On a template-locked storyboard only the multiplier changes, to the speed's magnitude.
    // Otherwise the speed, then (only when it was taken) the multiplier back to 1: a refused
    // speed changes nothing and answers the engine's refusal.
    virtual int setSpeed(double speed);
    // The speed times the multiplier (the multiplier alone on a template-locked storyboard).
    int getSpeed(double* speed);
    // True when empty, false for another editor class.
    bool rampedSpeedIsTrivial();
    bool rampedSpeedIsTrivialUnequivocal();
    int setSpeedMultiplier(double multiplier);
    int getSpeedMultiplier(double* multiplier);
    int setPlaybackBeginsInForwardDirection(bool forward);
    int getPlaybackBeginsInForwardDirection(bool* forward);
    // ---- Maps over the clip's whole span: 2 for a null out ----
    int mapFullSpanPlaybackFrameIndexToSourceFrameIndex(unsigned frame, unsigned* sourceFrame);
    int mapFullSpanPlaybackLocationToSourceFrameIndexAllowingSubframes(double location, unsigned* sourceFrame);
    int mapFullSpanPlaybackLocationToSourceLocation(double location, double* sourceLocation);
    int mapFullSpanSourceFrameIndexToNormalizedPlaybackLocation(unsigned sourceFrame, double* location);
    int mapFullSpanSourceLocationToNormalizedPlaybackLocation(double sourceLocation, double* location);
    // ---- Keyframes at the play head ----
    int setSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(double speed);
    int getSpeedAtCurrentPlayheadLocationUnequivocal(double* speed);
    int usingDirectionGetPlaybackLocationOfNextSpeedNodeUnequivocal(int direction, double* location);
    // Kept for the binding; false when empty.
    bool currentPlayheadLocationIsSpeedKeyframeUnequivocal();
    // 0 when empty.
    int removeSpeedKeyframeAtCurrentPlayheadLocationUnequivocal();
    // ---- Template flags (false when empty) ----
    int setTemplateSourceIgnoresSpeed(bool on);
    bool templateSourceIgnoresSpeed();
    int setTemplateEntryOptionalReplaceIgnoresSpeedRamp(bool on);
    bool templateEntryOptionalReplaceIgnoresSpeedRamp();
    bool templateEntryOptionalReplaceIgnoresSpeedRampConditional();
    int setTemplateSourceIgnoresImporterUserData(bool on);
    bool templateSourceIgnoresImporterUserData();
    // ---- Clip audio ----
    int getAudioDataFormat(unsigned* format);
    int getAudioTrackIndex(unsigned* index);
    int getAudioSampleRate(unsigned* rate);
    int setAudioNormalizedMasterGain(double gain);
    int getAudioNormalizedMasterGain(double* gain);
    int setAudioMuted(bool muted);
    int getAudioMuted(bool* muted);
    // ---- Edit-bin clips only; null otherwise ----
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> clipboardRepresentation();
    // The payload made with other codec metadata (marked as the default when `trivial`).
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> clipboardRepresentation(
        const QBObjCMediaPlayerImporterUserData* userData, bool trivial);

    // ---- Binding accessors: getters answer their default on failure ----
    std::string _fileName();
    unsigned _videoCodecFourCC();
    // 1 on failure.
    unsigned _startingUniqueFrameNumber();
    int _videoEncodeFormat();
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> _importerUserData();
    void set_importerUserData(const QBObjCMediaPlayerImporterUserData* userData) { setImporterUserData(userData); }
    bool _swapChannels();
    void set_swapChannels(bool swap) { setSwapChannels(swap); }
    unsigned _audioDataFormat();
    unsigned _audioTrackIndex();
    unsigned _audioSampleRate();
    double _audioNormalizedMasterGain();
    // The clip-audio gain of the visual source.
    void set_audioNormalizedMasterGain(double gain) { setNormalizedMasterGain(gain); }
    bool _audioMuted();
    void set_audioMuted(bool muted) { setAudioMuted(muted); }
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> _clipboardRepresentation()
    {
        return clipboardRepresentation();
    }
    // kNoSpeed on failure; setting kNoSpeed changes nothing.
    double _speed();
    void set_speed(double speed);
    double _speedMultiplier();
    void set_speedMultiplier(double multiplier) { setSpeedMultiplier(multiplier); }
    bool _playbackBeginsInForwardDirection();
    void set_playbackBeginsInForwardDirection(bool forward) { setPlaybackBeginsInForwardDirection(forward); }
    // 1.0 on failure.
    double _speedKeyframeAtCurrentPlayheadLocationUnequivocal();
    void set_speedKeyframeAtCurrentPlayheadLocationUnequivocal(double speed)
    {
        setSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(speed);
    }
    bool _removeSpeedKeyframeAtCurrentPlayheadLocationUnequivocal() { return true; }
    void set_removeSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(bool)
    {
        removeSpeedKeyframeAtCurrentPlayheadLocationUnequivocal();
    }
    bool _currentPlayheadLocationIsSpeedKeyframeUnequivocal() { return currentPlayheadLocationIsSpeedKeyframeUnequivocal(); }
    void set_currentPlayheadLocationIsSpeedKeyframeUnequivocal(bool on) { isSpeedKeyframe_ = on; }
    bool _templateSourceIgnoresSpeed() override { return templateSourceIgnoresSpeed(); }
    void set_templateSourceIgnoresSpeed(bool on) override { setTemplateSourceIgnoresSpeed(on); }
    bool _templateEntryOptionalReplaceIgnoresSpeedRamp() override { return templateEntryOptionalReplaceIgnoresSpeedRamp(); }
    void set_templateEntryOptionalReplaceIgnoresSpeedRamp(bool on) override
    {
        setTemplateEntryOptionalReplaceIgnoresSpeedRamp(on);
    }
    bool _templateSourceIgnoresImporterUserData() override { return templateSourceIgnoresImporterUserData(); }
    void set_templateSourceIgnoresImporterUserData(bool on) override { setTemplateSourceIgnoresImporterUserData(on); }
    bool _templateSourceHidePropertiesBakedIn() override { return false; }
    // Turning the restriction off also turns the baked-in switch off and disables it.
    void set_templateRestriction(int restriction);
    bool _rampedSpeedIsTrivial() override { return rampedSpeedIsTrivial(); }
    bool _rampedSpeedIsTrivialUnequivocal() override { return rampedSpeedIsTrivialUnequivocal(); }
    unsigned _rampedSpeedNodeCount();

protected:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* video() const;

private:
    bool isSpeedKeyframe_ = false;
};
