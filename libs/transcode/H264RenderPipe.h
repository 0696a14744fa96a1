#pragma once
// The conversion pipe that renders a movie of the intermediate codec as H.264: movie source,
// decode, resize/crop/flip, H.264 encode, merged with the source's audio, movie writer, status
// buffer, driven by a command injector. The parameters name the source ("SourceFilePath") and
// the movie to write ("inputDestinationFolder"), with the resize, flip and range keys.

#include "libs/transcode/QBStagedConversionPipe.h"

namespace qb::transcode {

class H264RenderPipe : public QBStagedConversionPipe {
public:
    H264RenderPipe();
    explicit H264RenderPipe(const qb::Value& configuration);
    // Stops a pipe still running and waits for its processes.
    ~H264RenderPipe() override;

    // Builds and starts the pipe, returning at once; false when this pipe has run before.
    bool startRender(int mode, const qb::Value& parameters) override;
    // Always empty: the status buffer makes thumbnails of the intermediate codec only.
    std::optional<qb::runtime::RgbaImage> lastEncodedThumbnail() override;
};

}  // namespace qb::transcode
