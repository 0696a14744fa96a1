/*
 * Holds the base behaviour of a conversion pipe: progress counters that the status callbacks write
 * and other threads read, and neutral answers for the plug-in operations. Two items are shared by
 * the whole process, each under its own mutex: the class bundle and the number of started pipes.
 * startRender adds a pipe to that number once and the destructor takes it off again.
 */
#include "libs/transcode/QBConversionPipe.h"

#include <mutex>

#include "libs/runtime/RuntimeLog.h"
#include "platform/Allocator.h"

namespace qb::transcode {

namespace {
std::mutex bundleMutex;
std::optional<std::filesystem::path> classBundle;

std::mutex startedMutex;
int startedPipes = 0;

// Returns false so that callers can pass the result straight on; the alert is stored only when the
// caller gave a place for it.
bool notImplemented(std::optional<PluginAlert>* error) {
    if (error) *error = PluginAlert{"Not implemented", "Plugin not implemented"};
    return false;
}
}  // namespace

QBConversionPipe::QBConversionPipe(const qb::Value& configuration) : configurationParams_(configuration) {}

QBConversionPipe::QBConversionPipe(const MediaSources&) {}

// After the subclass's members: its stages, channels and frames are gone by now.
QBConversionPipe::~QBConversionPipe() {
    if (!started_) return;
    // The lock is held through the release, so a pipe starting for the first time on another
    // thread waits until it is done. With two started pipes, the first to go takes the count from
    // 2 to 1 and returns; the second takes it to 0 and frees the memory.
    std::lock_guard lock(startedMutex);
    if (--startedPipes > 0) return;
    qb::runtime::videoFrame::releaseRecycledBuffers();
    qb::platform::releaseFreeMemory();
}

bool QBConversionPipe::initializeClass(const std::filesystem::path& bundle) {
    std::lock_guard lock(bundleMutex);
    if (classBundle) return false;
    classBundle = bundle;
    return true;
}

void QBConversionPipe::terminateClass() {
    std::lock_guard lock(bundleMutex);
    classBundle.reset();
}

std::optional<std::filesystem::path> QBConversionPipe::bundle() {
    std::lock_guard lock(bundleMutex);
    return classBundle;
}

std::unique_ptr<QBConversionPipe> QBConversionPipe::pluginFor(const qb::Value& configuration) {
    return std::make_unique<QBConversionPipe>(configuration);
}

std::unique_ptr<QBConversionPipe> QBConversionPipe::conversionPipeFor(const MediaSources& sources) {
    return std::make_unique<QBConversionPipe>(sources);
}

std::unique_ptr<QBConversionPipe> QBConversionPipe::fileFilter() { return std::make_unique<QBConversionPipe>(); }

qb::Value QBConversionPipe::descriptionFor(const std::filesystem::path&) { return {}; }

qb::Value QBConversionPipe::allowableInputFileTypes() { return {}; }

bool QBConversionPipe::startRender(int, const qb::Value&) {
    framesDone_.store(0);
    // A repeated call resets framesDone_ but doesn't count the pipe again: the destructor
    // subtracts one only, so a double count would never get back to zero.
    if (!started_) {
        started_ = true;
        std::lock_guard lock(startedMutex);
        ++startedPipes;
    }
    return false;
}

void QBConversionPipe::cleanup() {
    qb::runtime::runtimeLog("** In cleanup");
    configurationParams_ = {};
    qb::runtime::runtimeLog("Exit cleanup");
}

bool QBConversionPipe::processTreeAtPath(const std::filesystem::path&, qb::Value*, qb::Value*,
                                         std::optional<PluginAlert>* error) {
    return notImplemented(error);
}

bool QBConversionPipe::processDirectoryAtPath(const std::filesystem::path&, unsigned, qb::Value*,
                                              std::optional<PluginAlert>* error) {
    return notImplemented(error);
}

bool QBConversionPipe::processURLs(const qb::Value&, qb::Value*, qb::Value*, std::optional<PluginAlert>* error) {
    return notImplemented(error);
}

void QBConversionPipe::renderPipeDidInputFrame(QBPipeStatusBuffer& sender) {
    const TranscodeStatus status = sender.getStatus();
    frameNumber_.store(status.frameNumber());
    percentComplete_.store(status.percentComplete());
    framesDone_.fetch_add(1);
    // The counters are stored first, so a delegate that reads them sees this frame's values.
    // Loading the pointer once into d means a concurrent setDelegate(nullptr) can't slip in
    // between the test and the call.
    if (RenderPipeDelegate* d = delegate_.load()) d->renderPipeDidInputFrame(*this);
}

void QBConversionPipe::renderPipeDidInputEndStream(QBPipeStatusBuffer&) {
    renderDone_.store(true);
    if (RenderPipeDelegate* d = delegate_.load()) d->renderPipeDidInputEndStream(*this);
}

void QBConversionPipe::renderPipeDidInputEndPipe(QBPipeStatusBuffer&) {
    // Set here as well as at the end of the stream, and before fileClosed_, so whoever sees the
    // file closed also sees the render done.
    renderDone_.store(true);
    fileClosed_.store(true);
    if (RenderPipeDelegate* d = delegate_.load()) d->renderPipeDidInputEndPipe(*this);
}

void QBConversionPipe::renderPipeDidInputEndInit(QBPipeStatusBuffer&) {}

}  // namespace qb::transcode
