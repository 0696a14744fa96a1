/*
 * Assembles a conversion from processes joined by channels, then starts, stops, joins and reads it
 * back. A derived pipe builds its chains with addEye, may join two with addStereoMux, and finishes
 * with addWriterAndStart, which creates the barrier and spawns what the earlier calls only queued.
 * The outcome object is shared by source, encoder and writer, so outcome_ must be set before
 * addEye copies it. Teardown goes through endProcesses, which works whether the pipe never
 * started, is still running or was already joined by cleanup.
 */
#include "libs/transcode/QBStagedConversionPipe.h"

#include "libs/sources/QBMediaSource.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/runtime/PipeMerge.h"
#include "libs/transcode/CapturePQTWrite.h"
#include "libs/transcode/CapturePipeQBEncode.h"
#include "libs/transcode/QBCommandInjector.h"
#include "libs/transcode/QBFrameBlendSkip.h"
#include "libs/transcode/QBSpatialResample.h"
#include "libs/transcode/QBStereoMux.h"

namespace qb::transcode {

using namespace qb::runtime;

QBStagedConversionPipe::~QBStagedConversionPipe() { endProcesses(); }

// The returned pointer stays good while channels_ grows, because the vector moves the unique_ptrs
// and not the channels. It dies when endProcesses clears the list.
PipeChannel* QBStagedConversionPipe::newChannel() {
    channels_.push_back(std::make_unique<PipeChannel>());
    return channels_.back().get();
}

namespace {
// The codec spreads each frame over every core; two frames in work keep the cores busy while
// one waits on its neighbours.
constexpr int kEncodeWorkers = 2;
}  // namespace

PipeChannel* QBStagedConversionPipe::addEye(const qb::Value& parameters, const char* side,
                                            qb::sources::QBMediaSource& source, PipeChannel* command,
                                            PipeChannel* audio, const DecoderMaker& decoder) {
    const qb::Value eyeParameters = dictionaryEntry(parameters, side);
    PipeChannel* compressed = newChannel();
    PipeChannel* decoded = newChannel();
    PipeChannel* resampled = newChannel();
    PipeChannel* lowered = newChannel();
    PipeChannel* encoded = newChannel();
    // Without an audio channel the source gets an empty PipeOut. The failure callback set next
    // holds its own share of the outcome, since the source belongs to the caller and must not
    // depend on this pipe's member.
    source.setParameters(eyeParameters, command->reader(), compressed->writer(), audio ? audio->writer() : PipeOut());
    // A clip that cannot be read whole fails the conversion: the writer then keeps no movie.
    source.setFailureReport([outcome = outcome_](const std::string& why) { outcome->fail(why); });
    processes_.push_back(decoder(eyeParameters, compressed->reader(), decoded->writer()));
    // Pictures are resized before blending so that blended frames are made at the output size.
    processes_.push_back(std::make_unique<QBPipeSpatialResample>(parameters, decoded->reader(), resampled->writer(), 1));
    processes_.push_back(std::make_unique<QBFrameBlendSkip>(parameters, resampled->reader(), lowered->writer()));
    processes_.push_back(std::make_unique<CapturePipeQBEncode>(parameters, lowered->reader(), encoded->writer(),
                                                               kEncodeWorkers, outcome_));
    return encoded;
}

PipeChannel* QBStagedConversionPipe::addStereoMux(const qb::Value& parameters, PipeChannel* right, PipeChannel* left) {
    // Flipping both ways is a half turn of the picture, so the readers change places. One flip
    // alone, or a missing entry, compares false and keeps left first.
    const bool flipped =
        intEntry(parameters, kRDCImageFlipVertical) == 1 && intEntry(parameters, kRDCImageFlipHorizontal) == 1;
    PipeChannel* joined = newChannel();
    processes_.push_back(std::make_unique<QBStereoMux>(parameters, flipped ? right->reader() : left->reader(),
                                                       flipped ? left->reader() : right->reader(), joined->writer()));
    return joined;
}

void QBStagedConversionPipe::addWriterAndStart(const qb::Value& parameters, std::vector<PipeOut> commands,
                                               std::vector<PipeIn> mergeInputs,
                                               const std::vector<CSPProc*>& sharedProcesses) {
    PipeChannel* merged = newChannel();
    PipeChannel* written = newChannel();
    // The raw pointers to the injector and status buffer are taken before ownership moves into
    // processes_; stopRender and the result getters reach the running stages through them.
    auto injector = std::make_unique<QBCommandInjector>(std::move(commands));
    injector_ = injector.get();
    auto status = std::make_unique<QBPipeStatusBuffer>(written->reader(), this);
    statusBuffer_ = status.get();
    processes_.push_back(std::move(status));
    processes_.push_back(std::make_unique<CapturePQTWrite>(parameters, merged->reader(), written->writer(), 1, outcome_));
    processes_.push_back(std::make_unique<PipeMerge>(PipePayload(), std::move(mergeInputs), merged->writer(), false));
    processes_.push_back(std::move(injector));

    barrier_ = std::make_unique<Barrier>(1);
    for (CSPProc* p : sharedProcesses) p->SpawnProcess(*barrier_);
    for (auto& p : processes_) p->SpawnProcess(*barrier_);
    injector_->startRender();
}

bool QBStagedConversionPipe::stopRender() {
    if (!injector_) return true;
    // The cancellation is recorded before the injector stops, so it is already in the outcome when
    // the stages see their input end.
    if (!renderDone()) outcome_->cancel();
    injector_->stopRunning();
    return true;
}

void QBStagedConversionPipe::endProcesses() {
    // No barrier means the pipe never started or was already torn down. That makes the second
    // call, from this class's destructor after a derived one, harmless.
    if (!barrier_) return;
    if (!joined_) {
        if (!fileClosed()) {
            // Torn down while running: the conversion is abandoned. The injector waits for
            // commands, not on a channel, so it is told to stop as well.
            outcome_->cancel();
            barrier_->stop();
            injector_->stopRunning();
        }
        // Processes must have ended before they are destroyed below, so this wait also covers a
        // pipe that was just told to stop.
        barrier_->BarrierSync(nullptr);
    }
    // Processes go before channels because they hold readers and writers on them. The injector was
    // owned by processes_, so its pointer is cleared too.
    processes_.clear();
    channels_.clear();
    barrier_.reset();
    injector_ = nullptr;
}

void QBStagedConversionPipe::cleanup() {
    // The barrier is synced once only: joined_ makes a repeated cleanup skip the wait, and
    // endProcesses then goes straight to freeing.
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
    // The pointer refers into the local result, so the path is returned as a copy.
    const std::string* path = textEntry(*result, kConversionFilePathCreated);
    if (!path || path->empty()) return std::nullopt;
    return *path;
}

std::optional<RgbaImage> QBStagedConversionPipe::lastEncodedThumbnail() {
    return statusBuffer_ ? statusBuffer_->lastEncodedImage() : std::nullopt;
}

std::string QBStagedConversionPipe::conversionError() const { return outcome_ ? outcome_->error() : std::string(); }

}  // namespace qb::transcode
