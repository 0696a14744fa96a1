#pragma once
// The camera-movie conversion pipe: one clip (mono) or a left and right pair of the maker's
// H.264 movies become one movie of the intermediate codec. Per eye: movie source, H.264
// decode and encode; the right (or only) camera's audio is merged with the video and written.

#include <memory>

#include "libs/sources/MovieSource.h"
#include "libs/transcode/QBStagedConversionPipe.h"

namespace qb::zorvi {

class QB_ZORVI_Transcode : public qb::transcode::QBStagedConversionPipe {
public:
    QB_ZORVI_Transcode();
    explicit QB_ZORVI_Transcode(const qb::Value& configuration);
    // Null when no source is given: [right (or only), left].
    static std::unique_ptr<QB_ZORVI_Transcode> withSources(const MediaSources& sources);
    ~QB_ZORVI_Transcode() override;

    bool startRender(int mode, const qb::Value& parameters) override;

    bool stereo() const { return stereo_; }

private:
    std::shared_ptr<qb::sources::QBMediaSource> rightReader_, leftReader_;
    bool stereo_ = false;
};

}  // namespace qb::zorvi
