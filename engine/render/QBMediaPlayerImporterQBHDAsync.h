#pragma once
// The asynchronous codec importer of one playlist entry: its sample fetcher reads the requested
// samples ahead; its master thread hands each one to a free decode lane on the process's task
// pool (several samples in flight, a bounded number), which decodes its eyes and queues the
// images on the renderer's image originator. A failed decode cancels the frame through the
// renderer's cancel manager.

#include "engine/foundation/QBMediaPlayerAsyncManager.h"
#include "engine/render/QBMediaPlayerImporter.h"
#include "engine/render/QBMediaPlayerImporterQBHDWorker.h"

#include <memory>

class QBMediaPlayerAsyncSampleFetcherVideo;
class QBMediaPlayerSampleBufferAsyncPipeline;

class QBMediaPlayerImporterQBHDAsync : public QBMediaPlayerImporterAsync, public QBMediaPlayerAsyncManager {
public:
    QBMediaPlayerImporterQBHDAsync(QBMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                                   const std::string& fileName);
    ~QBMediaPlayerImporterQBHDAsync() override;

    // 18 when started; 5 when the fetcher cannot start.
    unsigned StartUpAsync() override;
    unsigned ShutDownAsync(bool wait) override;
    unsigned QueueImportRequest(const ImportProperties& request) override;
    // Lets the fetcher read up to n more requests.
    unsigned Pump(unsigned n) override;
    unsigned PumpDecoder(unsigned n) override;
    // Drops queued requests and samples of these request GUIDs; an image with one of these GUIDs
    // that is being decoded is dropped when its decode ends.
    unsigned Cancel(const std::set<std::string>& guids) override;
    bool Busy() override;
    unsigned CloseAllFiles() override { return 0; }
    bool IsValid() const override { return QBMediaPlayerImporterAsync::IsValid(); }
    bool IsValid() override { return QBMediaPlayerImporterAsync::IsValid() && QBMediaPlayerAsyncManager::IsValid(); }

private:
    struct Data;
    static void* MasterThreadProc(void* arg);
    static void DecodeOnLane(Data* data, QBMediaPlayerSampleBufferAsyncPipeline* sample,
                             QBMediaPlayerImporterQBHDDecodeLanes::Lane& lane);

    std::unique_ptr<QBMediaPlayerAsyncSampleFetcherVideo> fetcher_;
};
