#pragma once
// Canon MXF camera cards: CONTENTS holds a clips folder ("CLIPS001"), and each clip a folder of
// its own with the clip's XML file and its MXF files numbered from 01, one per spanned segment,
// each carrying picture and sound interleaved. The essence parameters come from the MXF files;
// the XML gives the device.

#include "libs/sources/mxf/MxfCardSource.h"

namespace qb::sources {

class CanonMxfClipSource : public MxfCardSource {
public:
    CanonMxfClipSource() { audioFlags_ = 4; }
    std::optional<std::filesystem::path> checkDirectory(const std::filesystem::path&) const override;
    qb::Value descriptionFor(const std::filesystem::path& path) const override {
        return mutableDescriptionFor(path, std::string());
    }
    // Null when the clip's folder or one of its MXF files cannot be read.
    qb::Value mutableDescriptionFor(const std::filesystem::path&, const std::optional<std::string>& reelName) const override;
    std::optional<std::string> reelNameForPath(const std::filesystem::path&) const override;
    std::unique_ptr<QBMediaSource> copy() const override;
    // The clip's own fields, one line each under an empty base block.
    std::string description() const override;

protected:
    bool assembleSegments(const std::filesystem::path& clipFile, const std::function<bool(float)>& status) override;
    bool videoIsSync() const override { return false; }
    bool canonPreRoll() const override { return true; }
};

}  // namespace qb::sources
