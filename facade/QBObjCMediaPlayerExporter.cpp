/*
 * Passes the application's export calls on to one engine exporter and hands the engine's status
 * back as an int. Wrapper arguments are first asked for the engine object they lend, and a failure
 * there is returned before the engine is called. Preview views are shared with the caller:
 * attaching one stores a reference in visualizers_, and removing it moves that reference to
 * retired_. No callback empties retired_ when an export ends, so the forwarding calls, the request
 * calls and the removal of a view sweep it on their way out.
 */
#include "facade/QBObjCMediaPlayerExporter.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/export/QBMediaPlayerExporter.h"
#include "facade/QBObjCMediaPlayerExporterEncoderFileWriter.h"
#include "facade/QBObjCMediaPlayerPlayList.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <new>

using namespace QBMediaPlayerStatus;

// A failed allocation leaves exporter_ null instead of throwing, which is why the public methods
// test it before anything else.
QBObjCMediaPlayerExporter::QBObjCMediaPlayerExporter() : exporter_(new (std::nothrow) QBMediaPlayerExporter) {}

// The order matches what the member declarations give anyway, since exporter_ is declared last and
// so destroyed first. Keep it that way if members are moved.
QBObjCMediaPlayerExporter::~QBObjCMediaPlayerExporter()
{
    // Cancels and joins a running export before its preview views can go.
    exporter_.reset();
    visualizers_.clear();
    retired_.clear();
}

// Uses exporter_ without a test, so callers must have checked it. The engine is asked only when a
// view is waiting, and the list is then emptied as a whole.
void QBObjCMediaPlayerExporter::releaseRetired()
{
    if (!retired_.empty() && !exporter_->IsExporting()) retired_.clear();
}

// Forms a whole method body, returns included. The status is stored before the sweep, so the
// caller gets the result of its own call. The sweep runs after the call: a view still waiting when
// Export() starts a new export is therefore held until a sweep that follows the end of that
// export.
#define QB_FORWARD(call)                  \
    if (!exporter_) return int(NotValid); \
    const unsigned s = exporter_->call;   \
    releaseRetired();                     \
    return int(s);

int QBObjCMediaPlayerExporter::export_() { QB_FORWARD(Export()) }
int QBObjCMediaPlayerExporter::cancelExport() { QB_FORWARD(CancelExport()) }
int QBObjCMediaPlayerExporter::exportAudio(bool yes) { QB_FORWARD(ExportAudio(yes)) }
int QBObjCMediaPlayerExporter::setAsyncRenderPipelineQueueDepth(unsigned depth)
{
    QB_FORWARD(SetAsyncRenderPipelineQueueDepth(depth))
}
int QBObjCMediaPlayerExporter::removeAllNormalizedExportProgressNotificationRequests()
{
    QB_FORWARD(RemoveAllNormalizedExportProgressNotificationRequests())
}
int QBObjCMediaPlayerExporter::removeAllFrameIndexExportProgressNotificationRequests()
{
    QB_FORWARD(RemoveAllFrameIndexExportProgressNotificationRequests())
}
int QBObjCMediaPlayerExporter::removeAllExportFinishedNotificationRequests()
{
    QB_FORWARD(RemoveAllExportFinishedNotificationRequests())
}

#undef QB_FORWARD

// An empty playlist wrapper is reported with the status of its own getCPPObject. No sweep happens
// here, so removed views wait for another call.
int QBObjCMediaPlayerExporter::setPlayList(QBObjCMediaPlayerPlayList* playList)
{
    if (!exporter_) return int(NotValid);
    if (!playList) return int(BadArgument);
    QBMediaPlayerPlayList* lent = nullptr;
    if (const int s = playList->getCPPObject(&lent); s != int(Success)) return s;
    return int(exporter_->SetPlayList(lent));
}

// Takes the lender interface and not one wrapper class, so any object that can lend an engine
// writer will do.
int QBObjCMediaPlayerExporter::setEncoderFileWriter(const WriterLender* writer)
{
    if (!exporter_) return int(NotValid);
    if (!writer) return int(BadArgument);
    QBMediaPlayerExporterEncoderFileWriter* lent = nullptr;
    if (const int s = writer->getCPPObject(&lent); s != int(Success)) return s;
    return int(exporter_->SetEncoderFileWriter(lent));
}

int QBObjCMediaPlayerExporter::addMediaPlayerVisualizer(const std::shared_ptr<QBObjCMediaPlayerVisualizer>& visualizer)
{
    if (!exporter_) return int(NotValid);
    if (!visualizer) return int(BadArgument);
    QBMediaPlayerVisualizer* lent = nullptr;
    if (const int s = visualizer->getCPPObject(&lent); s != int(Success)) return s;
    const unsigned s = exporter_->AddMediaPlayerVisualizer(lent);
    // Stored only once the engine has accepted the view, so a refused one is not kept alive.
    // Adding the same wrapper again leaves the existing entry alone: two accepted calls still hold
    // one reference, and the first successful removal takes it out.
    if (s == Success) visualizers_.emplace(visualizer.get(), visualizer);
    return int(s);
}

int QBObjCMediaPlayerExporter::removeMediaPlayerVisualizer(
    const std::shared_ptr<QBObjCMediaPlayerVisualizer>& visualizer)
{
    if (!exporter_) return int(NotValid);
    if (!visualizer) return int(BadArgument);
    QBMediaPlayerVisualizer* lent = nullptr;
    if (const int s = visualizer->getCPPObject(&lent); s != int(Success)) return s;
    const unsigned s = exporter_->RemoveMediaPlayerVisualizer(lent);
    // When the engine refuses the removal the entry stays in visualizers_, because the view may
    // still be drawn into.
    if (s != Success) return int(s);
    if (const auto it = visualizers_.find(visualizer.get()); it != visualizers_.end()) {
        // A running export draws into the views it started with until it ends: the view is
        // let go only then.
        retired_.push_back(std::move(it->second));
        // The entry's pointer has already been moved out, so erasing it does not release the view.
        visualizers_.erase(it);
    }
    // With no export running, the view just retired is let go at once; otherwise it stays in
    // retired_ for a later sweep.
    releaseRetired();
    return int(Success);
}

// The temporary record goes when the call returns; the exporter keeps its own copy.
#define QB_REQUEST(Record, kind, call)                 \
    if (!exporter_) return int(NotValid);              \
    if (!target) return int(BadArgument);              \
    const Record record(std::move(target), kind);      \
    const unsigned s = exporter_->call(record);        \
    releaseRetired();                                  \
    return int(s);

// The record type has to fit the value delivered: a double for normalized progress, a uint32_t for
// the frame index and for the end of the export.
int QBObjCMediaPlayerExporter::addNormalizedExportProgressNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_double_Procedure, GlobalCallerNormalizedExportProgress,
               AddNormalizedExportProgressNotificationRequest)
}
// Builds a new record from the target and kind, so the caller needs to keep only its target to
// withdraw a request.
int QBObjCMediaPlayerExporter::removeNormalizedExportProgressNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_double_Procedure, GlobalCallerNormalizedExportProgress,
               RemoveNormalizedExportProgressNotificationRequest)
}
int QBObjCMediaPlayerExporter::addFrameIndexExportProgressNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_uint32_t_Procedure, GlobalCallerFrameIndexExportProgress,
               AddFrameIndexExportProgressNotificationRequest)
}
int QBObjCMediaPlayerExporter::removeFrameIndexExportProgressNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_uint32_t_Procedure, GlobalCallerFrameIndexExportProgress,
               RemoveFrameIndexExportProgressNotificationRequest)
}
// Shares its record type with the frame index requests; only the kind tells the two apart.
int QBObjCMediaPlayerExporter::addExportFinishedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_uint32_t_Procedure, GlobalCallerExportFinished, AddExportFinishedNotificationRequest)
}
int QBObjCMediaPlayerExporter::removeExportFinishedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_uint32_t_Procedure, GlobalCallerExportFinished,
               RemoveExportFinishedNotificationRequest)
}

#undef QB_REQUEST
