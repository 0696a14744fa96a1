#pragma once
// The still-sequence conversion pipe: one JPEG still sequence (mono) or a left and right pair
// becomes one movie of the intermediate codec. Per eye: still-sequence source, JPEG decode,
// blend or skip, encode; the sources' audio outputs carry only the protocol into the merge.

#include <memory>

#include "libs/sources/StillSequenceSource.h"
#include "libs/transcode/QBStagedConversionPipe.h"

namespace qb::jpg {

class QB_JPG_Transcode : public qb::transcode::QBStagedConversionPipe {
public:
    QB_JPG_Transcode();
    explicit QB_JPG_Transcode(const qb::Value& configuration);
    // [right (or only), left]; with no source the pipe is made but refuses to start.
    static std::unique_ptr<QB_JPG_Transcode> withSources(const MediaSources& sources);
    ~QB_JPG_Transcode() override;

    bool startRender(int mode, const qb::Value& parameters) override;
    std::string conversionError() const override;

    bool stereo() const { return stereo_; }
    bool hasLeftSource() const { return leftReader_ != nullptr; }

private:
    std::shared_ptr<qb::sources::QBMediaSource> rightReader_, leftReader_;
    bool stereo_ = false;
    std::string refusal_;
};

}  // namespace qb::jpg
