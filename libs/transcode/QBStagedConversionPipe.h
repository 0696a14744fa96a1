#pragma once
// What every conversion pipe built from stage processes shares: the processes joined by
// channels on one barrier, driven by a command injector and reported through a status buffer,
// and how such a pipe is stopped, joined and read back. A pipe only says which stages it
// builds (startRender) and, from its destructor, calls endProcesses.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/transcode/QBConversionPipe.h"

namespace qb::sources {
class QBMediaSource;
}

namespace qb::transcode {

class ConversionOutcome;
class QBCommandInjector;

class QBStagedConversionPipe : public QBConversionPipe {
public:
    using QBConversionPipe::QBConversionPipe;

    // Before the end of the video stream this stops the conversion (no movie is kept); after
    // it, it lets the pipe end normally.
    bool stopRender() override;
    // Waits for every process to end. Not from a delegate callback: those run on the pipe.
    void cleanup() override;

    std::optional<qb::Value> conversionResult() const override;
    std::optional<std::string> createdPath() const override;
    std::optional<qb::runtime::RgbaImage> lastEncodedThumbnail() override;
    std::string conversionError() const override;

protected:
    ~QBStagedConversionPipe() override;
    // Stops a pipe still running and waits for its processes; derived destructors call it
    // while their own stages' inputs are still alive.
    void endProcesses();
    qb::runtime::PipeChannel* newChannel();

    // Makes one eye's decode stage from that eye's parameters, reading compressed pictures from
    // `in` and writing decoded ones to `out`.
    using DecoderMaker = std::function<std::unique_ptr<qb::runtime::CSPProc>(
        const qb::Value& eyeParameters, qb::runtime::PipeIn in, qb::runtime::PipeOut out)>;
    // One eye's chain: `source` is given the eye's parameters (the `side` entry: "right" or
    // "left"), reads `command` and sends its audio to `audio` when there is one; then decode,
    // resample (size, crop, flip, fisheye), blend or skip, encode. The encoded pictures come out
    // of the returned channel. The source stays the caller's to start as a shared process.
    qb::runtime::PipeChannel* addEye(const qb::Value& parameters, const char* side, qb::sources::QBMediaSource& source,
                                     qb::runtime::PipeChannel* command, qb::runtime::PipeChannel* audio,
                                     const DecoderMaker& decoder);
    // The two eyes' encoded pictures side by side; a pair mounted upside down has its eyes exchanged.
    qb::runtime::PipeChannel* addStereoMux(const qb::Value& parameters, qb::runtime::PipeChannel* right,
                                           qb::runtime::PipeChannel* left);
    // The common tail: the inputs merged into the movie writer, its status buffer and the command
    // injector; then every process, the shared ones (the sources) first, is started and the
    // injector told to begin.
    void addWriterAndStart(const qb::Value& parameters, std::vector<qb::runtime::PipeOut> commands,
                           std::vector<qb::runtime::PipeIn> mergeInputs,
                           const std::vector<qb::runtime::CSPProc*>& sharedProcesses = {});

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
