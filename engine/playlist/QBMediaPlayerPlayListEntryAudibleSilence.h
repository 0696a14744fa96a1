#pragma once
// Silence on an audible track; the playlist also uses silences as system-owned placeholders
// that fill gaps.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"

class QBMediaPlayerPlayListEntryAudibleSilence : public QBMediaPlayerPlayListEntryAudibleVariableLengthSource {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryAudibleSilence";

    // No samples, no sample rate and no grid until they are set.
    QBMediaPlayerPlayListEntryAudibleSilence();
    // A silence lasting `frames` frames of (rate, scale); not valid when that has no sample count.
    QBMediaPlayerPlayListEntryAudibleSilence(unsigned rate, unsigned scale, unsigned frames, unsigned sampleRate);
    QBMediaPlayerPlayListEntryAudibleSilence(const QBMediaPlayerPlayListEntryAudibleSilence& other);
    QBMediaPlayerPlayListEntryAudibleSilence& operator=(const QBMediaPlayerPlayListEntryAudibleSilence& other);
    bool operator==(const QBMediaPlayerPlayListEntryAudibleSilence& other) const;
    ~QBMediaPlayerPlayListEntryAudibleSilence() override = default;

    static QBMediaPlayerPlayListEntryAudibleSilence* CreateUsingNumberOfVideoFrames(unsigned rate, unsigned scale,
                                                                                    unsigned frames,
                                                                                    unsigned sampleRate);
    static QBMediaPlayerPlayListEntryAudibleSilence* Create(unsigned samples, unsigned sampleRate);

    Type GetType() const override { return TypeSilence; }
    unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                        QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                                        QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    // Set and read by the playlist for the fillers it makes.
    bool systemOwnedPlaceholder = false;
};
