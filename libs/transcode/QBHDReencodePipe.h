#pragma once
// The conversion pipe that re-encodes a movie of the intermediate codec into a new one: movie
// source, decode, encode, merged with the source's audio, movie writer, status buffer, driven
// by a command injector. The parameters name the source ("SourceFilePath", a path) and the
// movie to write ("inputDestinationFolder"), with the usual encoding and range keys.

#include "libs/transcode/QBStagedConversionPipe.h"

namespace qb::transcode {

class QBHDReencodePipe : public QBStagedConversionPipe {
public:
    QBHDReencodePipe();
    explicit QBHDReencodePipe(const qb::Value& configuration);
    // Stops a pipe still running and waits for its processes.
    ~QBHDReencodePipe() override;

    // Builds and starts the pipe, returning at once; false when this pipe has run before.
    bool startRender(int mode, const qb::Value& parameters) override;
};

}  // namespace qb::transcode
