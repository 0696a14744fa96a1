#pragma once
// The application's exporter: renders a lent playlist (normally a re-timed copy of the
// storyboard) on threads of its own into a lent export target, and reports progress and the
// end through notification requests. The wrapper makes its engine exporter and deletes it,
// which cancels and joins a running export. Neither the playlist nor the target is kept alive
// here; preview visualizers are, while attached. Statuses: 1 empty, 2 a null argument, every
// other one the engine's (29 while an export runs, 28 when none does).

#include "engine/export/QBMediaPlayerExportResult.h"
#include "engine/media/GlobalCallerCallType.h"
#include "facade/QBObjCMediaPlayerLender.h"

#include <map>
#include <memory>
#include <vector>

class QBMediaPlayerExporter;
class QBMediaPlayerExporterEncoderFileWriter;
class QBObjCMediaPlayerPlayList;
class QBObjCMediaPlayerVisualizer;

class QBObjCMediaPlayerExporter {
public:
    QBObjCMediaPlayerExporter();
    ~QBObjCMediaPlayerExporter();
    QBObjCMediaPlayerExporter(const QBObjCMediaPlayerExporter&) = delete;
    QBObjCMediaPlayerExporter& operator=(const QBObjCMediaPlayerExporter&) = delete;

    // Starts the export and returns at once: 1 without a playlist or a writer linked to this
    // exporter, 2 for a sound rate other than 44100 or 48000 Hz, 5 when the writer cannot be
    // prepared. (The name `export` is a C++ keyword.)
    int export_();
    // The end still comes as a finish notice (31).
    int cancelExport();
    // Lent; null does not detach.
    int setPlayList(QBObjCMediaPlayerPlayList* playList);
    // Lent by any lender of an export target; links the target to this exporter.
    using WriterLender = QBObjCMediaPlayerLender<QBMediaPlayerExporterEncoderFileWriter>;
    int setEncoderFileWriter(const WriterLender* writer);
    int setEncoderFileWriterCocoaStub(const WriterLender* writer) { return setEncoderFileWriter(writer); }
    int exportAudio(bool yes);
    int setAsyncRenderPipelineQueueDepth(unsigned depth);

    // Preview views of the exported frames, held while attached.
    int addMediaPlayerVisualizer(const std::shared_ptr<QBObjCMediaPlayerVisualizer>& visualizer);
    int removeMediaPlayerVisualizer(const std::shared_ptr<QBObjCMediaPlayerVisualizer>& visualizer);

    // ---- Notification requests: kinds 3 (progress 0..1), 4 (frames done) and 5 (the end: 0
    // every frame written, 31 cancelled, 29 to 32 unchanged, any other failure 30; the failures
    // are named in QBMediaPlayerExportResult) ----
    int addNormalizedExportProgressNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeNormalizedExportProgressNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int addFrameIndexExportProgressNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeFrameIndexExportProgressNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int addExportFinishedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeExportFinishedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeAllNormalizedExportProgressNotificationRequests();
    int removeAllFrameIndexExportProgressNotificationRequests();
    int removeAllExportFinishedNotificationRequests();

private:
    // Lets go of removed views once no export can still draw into them.
    void releaseRetired();

    // Released after the exporter, which may be drawing into them until it is joined.
    std::map<QBObjCMediaPlayerVisualizer*, std::shared_ptr<QBObjCMediaPlayerVisualizer>> visualizers_;
    std::vector<std::shared_ptr<QBObjCMediaPlayerVisualizer>> retired_;
    std::unique_ptr<QBMediaPlayerExporter> exporter_;
};
