#pragma once
// The visual renderer's import stage. On the asynchronous road its thread hands each import
// request to the codec importer of the request's playlist entry (one per entry, made on the
// first request and retired when it has been idle for 50 requests of other entries). On the
// synchronous road it starts the imports of every video node of a frame, one pseudo-synchronous
// importer per entry, and then waits for all of them.
//
// Its static operations (what a video file is, its thumbnails) come from the media layer below,
// where the playlist can reach them.
//
// Lock order: the request lock, then the importers mutex, then an importer's own locks.

#include "engine/foundation/QBMediaPlayerAsyncManager.h"
#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"
#include "engine/render/QBMediaPlayerRendererVisualImporter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QBMediaPlayerImage;

class QBMediaPlayerImporterPseudoSync;
class QBMediaPlayerRendererVisual;

class QBMediaPlayerImporterManager : public QBMediaPlayerAsyncManager,
                                     public QBMediaPlayerRendererVisualImporter,
                                     public QBMediaPlayerImporterManagerStatics {
public:
    explicit QBMediaPlayerImporterManager(QBMediaPlayerRendererVisual* renderer);
    ~QBMediaPlayerImporterManager() override;

    bool IsValid() override { return valid_ && QBMediaPlayerAsyncManager::IsValid(); }
    // 18 when started.
    unsigned StartUpAsync() override;
    // Always waits for the thread; every asynchronous importer is shut down and deleted.
    unsigned ShutDownAsync(bool wait) override;
    unsigned ShutDownAsync() override { return ShutDownAsync(true); }
    unsigned Pump(unsigned n) override { return QBMediaPlayerAsyncManager::Pump(n); }
    // Requests of one playlist frame: 2 at the first of another frame, 5 at a request GUID
    // already queued (those before it stay queued).
    unsigned QueueImportRequests(const std::vector<ImportRequest>& requests) override;
    unsigned Cancel(const std::set<std::string>& guids) override;
    // Every pseudo-synchronous importer closes its file.
    unsigned CloseAllFiles();
    unsigned ShutDownSyncImporters();
    // Imports every video node of one frame into the nodes' image slots: the first failure of
    // starting or finishing an import, 0 when all succeeded or none was started.
    unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info) override;
    // The node's frame decoded at once (white-balance measurements); 0 and nothing done for a
    // clip of another codec.
    unsigned GetImageForWhiteBalance(QBMediaPlayerPlayListRenderInfoVisualNodeVideo* node,
                                     QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                     QBMediaPlayerEnums::Resolution resolution, QBMediaPlayerImage* image,
                                     QBMediaPlayerEnums::ImageTypes imageType, bool linearDecodeHint);

private:
    struct Data;
    static void* ThreadProc(void* arg);

    QBMediaPlayerRendererVisual* renderer_;
    std::mutex importersMutex_;
    std::map<std::string, std::unique_ptr<QBMediaPlayerImporterPseudoSync>> syncImporters_;
    unsigned idleMultiplier_ = 1;
    bool valid_;
};
