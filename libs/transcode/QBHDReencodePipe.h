#pragma once
// The conversion pipe that re-encodes a movie of the intermediate codec into a new one: movie
// source, decode, encode, merged with the source's audio, movie writer, status buffer, driven
// by a command injector. The parameters name the source ("SourceFilePath", a path) and the
// movie to write ("inputDestinationFolder"), with the usual encoding and range keys.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/transcode/QBConversionPipe.h"

namespace qb::transcode {

class ConversionOutcome;
class QBCommandInjector;

class QBHDReencodePipe : public QBConversionPipe {
public:
    QBHDReencodePipe();
    explicit QBHDReencodePipe(const qb::Value& configuration);
    // Stops a pipe still running and waits for its processes.
    ~QBHDReencodePipe() override;

    // Builds and starts the pipe, returning at once; false when this pipe has run before.
    bool startRender(int mode, const qb::Value& parameters) override;
    // Before the end of the video stream this stops the conversion (no movie is kept); after
    // it, it lets the pipe end normally.
    bool stopRender() override;
    // Waits for every process to end. Not from a delegate callback: those run on the pipe.
    void cleanup() override;

    std::optional<qb::Value> conversionResult() const override;
    std::optional<std::string> createdPath() const override;
    std::optional<qb::runtime::RgbaImage> lastEncodedThumbnail() override;
    std::string conversionError() const override;

private:
    void endProcesses();

    bool started_ = false;
    bool joined_ = false;  // every process has ended (the barrier was synced)
    std::shared_ptr<ConversionOutcome> outcome_;
    std::unique_ptr<qb::runtime::Barrier> barrier_;
    std::vector<std::unique_ptr<qb::runtime::PipeChannel>> channels_;
    std::vector<std::unique_ptr<qb::runtime::CSPProc>> processes_;
    QBCommandInjector* injector_ = nullptr;
    QBPipeStatusBuffer* statusBuffer_ = nullptr;
};

}  // namespace qb::transcode
