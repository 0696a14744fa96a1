#pragma once
// The conversion pipe: the object through which the application drives one conversion. A
// subclass builds, in startRender, a pipe of processes joined by channels (sources, stages,
// writer, a command injector at the front and a status buffer at the end); this base gives
// the plug-in interface its neutral answers, keeps the progress counters and relays the
// status buffer's callbacks to the application's delegate.
//
// A pipe runs once: the application makes a new pipe for each conversion.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/videoFrame.h"
#include "libs/transcode/QBPipeStatusBuffer.h"

namespace qb::sources {
class QBMediaSource;
}

namespace qb::transcode {

class QBConversionPipe;

// Progress callbacks, each with the pipe as its argument, made on the pipe's status thread
// (never the main thread): a delegate that touches the user interface hands over itself.
class RenderPipeDelegate {
public:
    virtual ~RenderPipeDelegate() = default;
    virtual void renderPipeDidInputFrame(QBConversionPipe&) {}
    virtual void renderPipeDidInputEndStream(QBConversionPipe&) {}
    virtual void renderPipeDidInputEndPipe(QBConversionPipe&) {}
    virtual void renderPipeDidInputEndInit(QBConversionPipe&) {}
};

// The alert a plug-in operation answers through its error out-pointer.
struct PluginAlert {
    std::string messageText;
    std::string informativeText;
};

class QBConversionPipe : public PipeStatusDelegate {
public:
    using MediaSources = std::vector<std::shared_ptr<qb::sources::QBMediaSource>>;

    QBConversionPipe() = default;
    // Keeps a copy of the configuration.
    explicit QBConversionPipe(const qb::Value& configuration);
    // The base keeps no sources; subclasses keep theirs.
    explicit QBConversionPipe(const MediaSources& sources);
    // The last started pipe to go gives back what conversions keep for the next one (recycled
    // frame buffers, the allocator's free pages): an idle program holds none of it.
    ~QBConversionPipe() override;

    // --- plug-in class interface (neutral answers of the base)
    // Keeps the bundle and answers true when none is kept yet; false, changing nothing, else.
    static bool initializeClass(const std::filesystem::path& bundle);
    static void terminateClass();
    static std::optional<std::filesystem::path> bundle();
    static std::unique_ptr<QBConversionPipe> pluginFor(const qb::Value& configuration);
    static std::unique_ptr<QBConversionPipe> conversionPipeFor(const MediaSources& sources);
    static std::unique_ptr<QBConversionPipe> fileFilter();
    static qb::Value descriptionFor(const std::filesystem::path& path);  // null
    static qb::Value allowableInputFileTypes();                          // null
    static std::string menuItemName() { return "Unknown"; }
    static int version() { return 1; }

    // --- one conversion
    void setDelegate(RenderPipeDelegate* delegate) { delegate_.store(delegate); }
    // Resets frames done; the base builds nothing and answers false. The mode is passed
    // through for subclasses.
    virtual bool startRender(int mode, const qb::Value& parameters);
    virtual bool stopRender() { return true; }
    // The base releases the configuration; a subclass first waits for its processes.
    virtual void cleanup();

    bool renderDone() const { return renderDone_.load(); }
    bool fileClosed() const { return fileClosed_.load(); }
    std::int32_t frameNumber() const { return frameNumber_.load(); }
    // Thousandths of the clip's range (0 to 1000), as the source stamped the last frame.
    std::uint32_t percentComplete() const { return percentComplete_.load(); }
    std::uint32_t framesDone() const { return framesDone_.load(); }
    const qb::Value& configuration() const { return configurationParams_; }

    virtual std::optional<qb::Value> conversionResult() const { return std::nullopt; }
    virtual std::optional<std::string> createdPath() const { return std::nullopt; }
    virtual std::optional<qb::runtime::RgbaImage> lastEncodedThumbnail() { return std::nullopt; }
    // Why the conversion failed; empty when it did not (or has not ended).
    virtual std::string conversionError() const { return {}; }

    // Clip searches: not implemented by the base (false, with the "Not implemented" alert
    // stored when `error` is given; the clip lists are left alone).
    virtual bool processTreeAtPath(const std::filesystem::path& path, qb::Value* leftClips, qb::Value* rightClips,
                                   std::optional<PluginAlert>* error);
    virtual bool processDirectoryAtPath(const std::filesystem::path& path, unsigned eye, qb::Value* clips,
                                        std::optional<PluginAlert>* error);
    virtual bool processURLs(const qb::Value& urls, qb::Value* leftClips, qb::Value* rightClips,
                             std::optional<PluginAlert>* error);
    virtual qb::Value processLeftClips(const qb::Value&, const qb::Value&) { return {}; }
    virtual qb::Value processRightClips(const qb::Value&, const qb::Value&) { return {}; }
    virtual qb::Value pathsFromRoot(const qb::Value&) { return {}; }

    // --- the status buffer's callbacks (PipeStatusDelegate)
    void renderPipeDidInputFrame(QBPipeStatusBuffer& sender) override;
    void renderPipeDidInputEndStream(QBPipeStatusBuffer& sender) override;
    void renderPipeDidInputEndPipe(QBPipeStatusBuffer& sender) override;
    void renderPipeDidInputEndInit(QBPipeStatusBuffer& sender) override;

private:
    qb::Value configurationParams_;
    // Written by the status thread, read by the application's threads.
    std::atomic<bool> renderDone_{false};
    std::atomic<bool> fileClosed_{false};
    std::atomic<std::int32_t> frameNumber_{0};
    std::atomic<std::uint32_t> percentComplete_{0};
    std::atomic<std::uint32_t> framesDone_{0};
    std::atomic<RenderPipeDelegate*> delegate_{nullptr};
    bool started_ = false;  // counted among the pipes alive that have started a conversion
};

}  // namespace qb::transcode
