#pragma once
// Panasonic MXF camera cards: CONTENTS holds CLIP (one XML clip file per clip), VIDEO (one
// OP-Atom picture file per clip) and AUDIO (one OP-Atom file per sound channel). A clip
// recorded across several files is a chain of clip files linked by their Relation elements.

#include "libs/sources/mxf/MxfCardSource.h"

namespace qb::sources {

class PanasonicMxfSource : public MxfCardSource {
public:
    std::optional<std::filesystem::path> checkDirectory(const std::filesystem::path&) const override;
    qb::Value descriptionFor(const std::filesystem::path& path) const override {
        return mutableDescriptionFor(path, std::string());
    }
    // An empty dictionary when the file cannot be read as XML.
    qb::Value mutableDescriptionFor(const std::filesystem::path&, const std::optional<std::string>& reelName) const override;
    std::optional<std::string> reelNameForPath(const std::filesystem::path&) const override;
    std::unique_ptr<QBMediaSource> copy() const override;

protected:
    bool assembleSegments(const std::filesystem::path& clipFile, const std::function<bool(float)>& status) override;
    bool videoIsSync() const override { return true; }
    bool canonPreRoll() const override { return false; }
};

}  // namespace qb::sources
