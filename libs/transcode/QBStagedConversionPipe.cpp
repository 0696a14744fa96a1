#include "libs/transcode/QBStagedConversionPipe.h"

#include "libs/transcode/ConversionOutcome.h"
#include "libs/transcode/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/transcode/QBCommandInjector.h"

namespace qb::transcode {

using namespace qb::runtime;

QBStagedConversionPipe::~QBStagedConversionPipe() { endProcesses(); }

PipeChannel* QBStagedConversionPipe::newChannel() {
    channels_.push_back(std::make_unique<PipeChannel>());
    return channels_.back().get();
}

bool QBStagedConversionPipe::stopRender() {
    if (!injector_) return true;
    if (!renderDone()) outcome_->cancel();
    injector_->stopRunning();
    return true;
}

void QBStagedConversionPipe::endProcesses() {
    if (!barrier_) return;
    if (!joined_) {
        if (!fileClosed()) {
            // Torn down while running: the conversion is abandoned. The injector waits for
            // commands, not on a channel, so it is told to stop as well.
            outcome_->cancel();
            barrier_->stop();
            injector_->stopRunning();
        }
        barrier_->BarrierSync(nullptr);
    }
    processes_.clear();
    channels_.clear();
    barrier_.reset();
    injector_ = nullptr;
}

void QBStagedConversionPipe::cleanup() {
    if (barrier_ && !joined_) barrier_->BarrierSync(nullptr);
    joined_ = true;
    // The status buffer's result and thumbnail stay readable; the rest of the pipe goes.
    QBConversionPipe::cleanup();
}

std::optional<qb::Value> QBStagedConversionPipe::conversionResult() const {
    return statusBuffer_ ? statusBuffer_->conversionResult() : std::nullopt;
}

std::optional<std::string> QBStagedConversionPipe::createdPath() const {
    const auto result = conversionResult();
    if (!result) return std::nullopt;
    const std::string* path = textEntry(*result, kConversionFilePathCreated);
    if (!path || path->empty()) return std::nullopt;
    return *path;
}

std::optional<RgbaImage> QBStagedConversionPipe::lastEncodedThumbnail() {
    return statusBuffer_ ? statusBuffer_->lastEncodedImage() : std::nullopt;
}

std::string QBStagedConversionPipe::conversionError() const { return outcome_ ? outcome_->error() : std::string(); }

}  // namespace qb::transcode
