#pragma once
// One preset: its name, its settings, the codec tags they apply (as a metadata set holding
// only the main eye, and as a tuple stream for rendering) and a tile picture of a clip frame
// rendered with them. The stream also switches on the codec's processing of the preset's
// groups, which a clip keeps in its own state; the metadata set leaves the clip's switches be.

#include "libs/corrections/EyeMetadataSet.h"
#include "libs/common/Value.h"

#include <QImage>

#include <optional>
#include <string>

namespace qb::corrections {

class PresetItem {
public:
    static constexpr int kThumbnailWidth = 240;
    static constexpr int kThumbnailHeight = 135;

    // Named `name`, or by the settings' "presetName" when no name is given; nothing when
    // neither names it.
    static std::optional<PresetItem> make(const std::optional<std::string>& name, const Dictionary& settings);

    const std::string& presetName() const { return name_; }
    const Dictionary& presetSettings() const { return settings_; }
    const EyeMetadataSet& presetMetadataDictionary() const { return metadataSet_; }
    const Data& presetMetadata() const { return metadata_; }

    // A blank tile until a frame is rendered; null when rendering failed or there is no movie.
    const QImage& presetThumbnail() const { return thumbnail_; }
    const std::string& filePath() const { return filePath_; }
    void setFilePath(std::string path) { filePath_ = std::move(path); }
    int frameNumber() const { return frameNumber_; }
    // Renders frame `frame` of the movie with the preset's tags; without a movie the tile is
    // emptied and the frame kept.
    void setFrameNumber(int frame);

private:
    PresetItem() = default;

    std::string name_;
    Dictionary settings_;
    EyeMetadataSet metadataSet_;
    Data metadata_;
    QImage thumbnail_;
    std::string filePath_;
    int frameNumber_ = 0;
};

}  // namespace qb::corrections
