#pragma once
// The exporter: renders a playlist's point-in to point-out range frame by frame, on a thread of
// its own and with renderers of its own, and hands every frame's image set (and its audio
// chunk) to an export target, which encodes and writes the movie. Progress comes from the
// target's writing thread; the end of an export from the exporter's ExportFinished records.
#include "engine/media/GlobalCallerCallHolder.h"
#include "engine/render/QBMediaPlayerRendererAudible.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

class QBMediaPlayerAudioChunk;
class QBMediaPlayerExporterEncoderFileWriter;
class QBMediaPlayerImage;
class QBMediaPlayerImageSet;
class QBMediaPlayerPlayList;
class QBMediaPlayerVisualizer;

class QBMediaPlayerExporter {
public:
    QBMediaPlayerExporter();
    ~QBMediaPlayerExporter();
    QBMediaPlayerExporter(const QBMediaPlayerExporter&) = delete;
    QBMediaPlayerExporter& operator=(const QBMediaPlayerExporter&) = delete;

    bool IsValid() const { return valid_; }

    // Every setter and record operation answers 29 while an export runs.
    unsigned SetPlayList(QBMediaPlayerPlayList* playList);
    unsigned SetEncoderFileWriter(QBMediaPlayerExporterEncoderFileWriter* target);
    // For a target about to be destroyed: when it is this exporter's, a running export is
    // cancelled and ended (its finish notice raised) before the target is forgotten. Never
    // waits when called from the export's own thread (a finish notice), which no longer uses
    // the target by then.
    void DetachEncoderFileWriter(QBMediaPlayerExporterEncoderFileWriter* target);
    unsigned ExportAudio(bool yes);
    unsigned SetAsyncRenderPipelineQueueDepth(unsigned depth);
    unsigned AddMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer);
    unsigned RemoveMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer);
    unsigned AddNormalizedExportProgressNotificationRequest(const GlobalCallerCallType_double_Procedure& record);
    unsigned AddFrameIndexExportProgressNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned AddExportFinishedNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned RemoveNormalizedExportProgressNotificationRequest(const GlobalCallerCallType_double_Procedure& record);
    unsigned RemoveFrameIndexExportProgressNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned RemoveExportFinishedNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned RemoveAllNormalizedExportProgressNotificationRequests();
    unsigned RemoveAllFrameIndexExportProgressNotificationRequests();
    unsigned RemoveAllExportFinishedNotificationRequests();

    // Starts an export: 1 without playlist or linked target, 2 for a sound rate other than 44100
    // or 48000 Hz, 5 when the playlist or the target refuses its settings, 29 while one runs.
    unsigned Export();
    // 28 when no export runs. The frame in hand is finished first.
    unsigned CancelExport();
    unsigned ErrorOutExport(unsigned error);
    bool IsExporting();

    // From the target's threads: images and chunks go back to the renderers that made them.
    unsigned ReleaseImage(QBMediaPlayerImage* image);
    unsigned ReleaseImages(QBMediaPlayerImageSet* set);
    unsigned ReleaseAudioChunk(QBMediaPlayerAudioChunk* chunk);

private:
    void ExportThread();
    // Sleeps until the road completes or cancels `frame`, stops, or `until` passes.
    void AwaitFrame(unsigned frame, std::chrono::steady_clock::time_point until);
    // Calls apply() under the state mutex unless an export runs (29).
    template <class F>
    unsigned WhenIdle(F&& apply);

    QBMediaPlayerRendererVisual visual_;
    QBMediaPlayerRendererAudible audible_;
    bool exportAudio_ = true;
    std::mutex targetMutex_;
    QBMediaPlayerExporterEncoderFileWriter* target_ = nullptr;
    std::mutex playListMutex_;
    QBMediaPlayerPlayList* playList_ = nullptr;
    GlobalCallerCallSet<GlobalCallerCallType_double_Procedure> normalizedProgress_;
    GlobalCallerCallSet<GlobalCallerCallType_uint32_t_Procedure> frameProgress_;
    GlobalCallerCallSet<GlobalCallerCallType_uint32_t_Procedure> finished_;
    std::mutex visualizersMutex_;
    std::vector<QBMediaPlayerVisualizer*> visualizers_;

    std::mutex stateMutex_;  // guards the fields below
    bool running_ = false;
    bool continue_ = false;
    unsigned storedError_ = 0;
    unsigned queueDepth_ = 10;
    unsigned pointIn_ = 0, pointOut_ = 0;

    std::thread thread_;
    bool valid_ = false;
};
