#pragma once
// The read-ahead stage of an asynchronous codec importer: one thread takes the importer's
// requests in order, reads each compressed sample from the clip's file straight into a pooled
// pipeline record, stamps the record with what the decoders need, queues it for the importer's
// master thread and wakes that thread once. Files stay open between requests; a reader not used
// for `ReaderIdleLimit` reads is closed.

#include "engine/foundation/QBMediaPlayerAsyncManager.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"

#include <set>
#include <string>

class QBMediaPlayerImporterAsync;
class QBMediaPlayerRendererVisual;
class QBMediaPlayerSampleBuffer;

class QBMediaPlayerAsyncSampleFetcherVideo : public QBMediaPlayerAsyncManager {
public:
    using ImportProperties = QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties;

    QBMediaPlayerAsyncSampleFetcherVideo(QBMediaPlayerRendererVisual* renderer, QBMediaPlayerImporterAsync* importer);
    ~QBMediaPlayerAsyncSampleFetcherVideo() override;

    // 18 when started already.
    unsigned StartUpAsync() override;
    // Queued samples go back to the renderer's pool.
    unsigned ShutDownAsync(bool wait) override;
    bool IsValid() override { return valid_ && QBMediaPlayerAsyncManager::IsValid(); }
    // 15 when not running; 5 for a request GUID already queued.
    unsigned QueueReadRequest(const ImportProperties& request);
    // The oldest read sample, taken out (24 when none): the caller owns it until it gives it back
    // to the renderer's pool.
    unsigned GetFrontSampleBuffer(QBMediaPlayerSampleBuffer** sample);
    // Drops the requests and read samples of these request GUIDs.
    unsigned Cancel(const std::set<std::string>& guids);
    // Requests not yet read plus samples not yet taken.
    unsigned GetInFlightCount(unsigned* count);
    unsigned SetReaderIdleLimit(unsigned limit);

private:
    struct Data;
    static void* ThreadProc(void* arg);
    Data* MainData();

    QBMediaPlayerRendererVisual* renderer_;
    QBMediaPlayerImporterAsync* importer_;
    unsigned readerIdleLimit_ = 5;
    bool valid_;
};
