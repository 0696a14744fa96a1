#pragma once
// The editor of one video clip of the storyboard (or of the edit bin): its decoder settings,
// thumbnail and attached sound. Its attached sound is the clip's own (clip audio) or silence
// for a clip without sound; any other kind counts as missing.

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength.h"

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

protected:
    QBMediaPlayerPlayListEntryVisualVideo* EditedVideo();
    QBMediaPlayerPlayListEntryVisualVideo* LocalVideoCopy();

private:
    bool videoValid_ = false;
};
