#pragma once
// A visual entry that shows one colour over the whole frame for a chosen number of frames. The
// playlist also makes such entries as system-owned placeholders for gaps.

#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"

class QBMediaPlayerPlayListEntryVisualSolidColor : public QBMediaPlayerPlayListEntryVisualVariableLengthSource {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryVisualSolidColor";

    QBMediaPlayerPlayListEntryVisualSolidColor() = default;
    QBMediaPlayerPlayListEntryVisualSolidColor(const QBMediaPlayerPlayListEntryVisualSolidColor& other);
    QBMediaPlayerPlayListEntryVisualSolidColor& operator=(const QBMediaPlayerPlayListEntryVisualSolidColor& other);
    bool operator==(const QBMediaPlayerPlayListEntryVisualSolidColor& other) const;
    ~QBMediaPlayerPlayListEntryVisualSolidColor() override = default;

    // Null when a component lies outside 0..1.
    static QBMediaPlayerPlayListEntryVisualSolidColor* Create(double red, double green, double blue, double alpha,
                                                              unsigned frames, unsigned rate, unsigned scale);
    Type GetType() const override { return TypeSolidColor; }
    unsigned SetColor(double red, double green, double blue, double alpha);
    unsigned GetColor(double* red, double* green, double* blue, double* alpha);
    unsigned GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                          QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, QBMediaPlayerImage* image,
                          bool lock) override;
    unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                        QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                                        QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    // Set and read by the playlist for the fillers it makes.
    bool systemOwnedPlaceholder = false;

private:
    double color_[4] = {0, 0, 0, 0};
};
