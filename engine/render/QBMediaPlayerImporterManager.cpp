// The importer manager's instance side (its static file services are in
// QBMediaPlayerImporterManagerStatics.cpp).
#include "engine/render/QBMediaPlayerImporterManager.h"

#include "engine/foundation/QBMediaPlayerKeyedQueueStackObjects.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"
#include "engine/render/QBMediaPlayerImporterQBHDAsync.h"
#include "engine/render/QBMediaPlayerImporterQBHDPseudoSync.h"

#include <algorithm>
#include <new>

using namespace QBMediaPlayerStatus;

// The state the worker thread works on, passed to ThreadProc as its argument. importersMutex in
// here guards the asynchronous importers, while the manager's importersMutex_ guards the
// pseudo-synchronous ones; they are separate locks.
struct QBMediaPlayerImporterManager::Data : QBMediaPlayerAsyncManagerMainThreadData {
    explicit Data(QBMediaPlayerRendererVisual* r) : renderer(r) {}
    ~Data() override { ShutDownImporters(); }
    // Each importer is stopped before the map deletes it. The manager's ShutDownAsync and the
    // destructor both come here, and the later call finds the map empty.
    void ShutDownImporters()
    {
        std::lock_guard<std::mutex> g(importersMutex);
        for (auto& [entry, importer] : importers) importer->ShutDownAsync(true);
        importers.clear();
    }
    QBMediaPlayerRendererVisual* renderer;
    QBMediaPlayerKeyedQueueStackObjects<std::string, ImportRequest> requests;
    std::mutex importersMutex;
    std::map<std::string, std::unique_ptr<QBMediaPlayerImporterAsync>> importers;
    unsigned idleMultiplier = 1;
};

// A null renderer still gives an object, but an invalid one, and the methods that check IsValid
// then answer NotValid.
QBMediaPlayerImporterManager::QBMediaPlayerImporterManager(QBMediaPlayerRendererVisual* renderer)
    : renderer_(renderer), valid_(renderer != nullptr)
{
}

QBMediaPlayerImporterManager::~QBMediaPlayerImporterManager()
{
    ShutDownAsync(true);
    ShutDownSyncImporters();
}

unsigned QBMediaPlayerImporterManager::StartUpAsync()
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (MainThreadIsRunning()) return 18;
    auto* data = new (std::nothrow) Data(renderer_);
    if (!data) return OutOfMemory;
    if (!data->IsValid()) {
        delete data;
        return Failed;
    }
    data->idleMultiplier = idleMultiplier_;
    // Until SetThreadData accepts the data, this method has to delete it on failure. Afterwards it
    // no longer does, not even when starting the thread fails.
    if (!SetThreadData(data)) {
        delete data;
        return 18;
    }
    return QBMediaPlayerAsyncManager::StartUpAsync(&ThreadProc);
}

unsigned QBMediaPlayerImporterManager::ShutDownAsync(bool)
{
    std::lock_guard<std::mutex> g(RequestLock());
    // The thread is waited for with the request lock held. ThreadProc must therefore never take
    // that lock; it locks Data's importersMutex instead.
    const unsigned status = QBMediaPlayerAsyncManager::ShutDownAsync(true);
    // The thread data stays until the next start: its importers go now.
    if (auto* data = static_cast<Data*>(GetThreadData())) data->ShutDownImporters();
    return status;
}

// Queues without waking the thread, which is left to Pump. An empty list succeeds, as front() is
// read only inside the loop. With requests for frames 7, 7 and 8 the first two are queued and the
// third returns BadArgument.
unsigned QBMediaPlayerImporterManager::QueueImportRequests(const std::vector<ImportRequest>& requests)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return NotValid;
    for (const ImportRequest& r : requests) {
        if (r.playListFrameIndex != requests.front().playListFrameIndex) return BadArgument;
        ImportRequest copy(r);
        if (unsigned s = data->requests.PushBack(copy, true)) return s;
    }
    return Success;
}

unsigned QBMediaPlayerImporterManager::Cancel(const std::set<std::string>& guids)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(RequestLock());
    if (!MainThreadIsRunning()) return WorkerNotRunning;
    auto* data = static_cast<Data*>(GetThreadData());
    if (!data) return NotValid;
    // A request may still wait in this queue or may already be with its importer, so both places
    // are told. A GUID that is not queued here is no error: the result of Pop is ignored.
    for (const std::string& guid : guids) data->requests.Pop(guid);
    std::lock_guard<std::mutex> i(data->importersMutex);
    for (auto& [entry, importer] : data->importers) importer->Cancel(guids);
    return Success;
}

// Each pass takes one request, finds or makes the importer of its playlist entry, hands the
// request over and then ages all importers. A step that fails ends the pass early, so no ageing
// happens in it.
void* QBMediaPlayerImporterManager::ThreadProc(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    const unsigned idleLimit = 50 * data->idleMultiplier;
    for (;;) {
        data->WaitForWork();
        if (!data->IsRunning()) break;
        ImportRequest request;
        if (data->requests.GetFront(&request, true, false) != Success) continue;
        const std::string entry = request.entryGUID.Get();
        // Held to the end of the pass, because the iterator and the importer pointer below are
        // valid only while Cancel and ShutDownImporters are kept out. It is released before the
        // next WaitForWork.
        std::lock_guard<std::mutex> g(data->importersMutex);
        auto at = data->importers.find(entry);
        if (at == data->importers.end()) {
            if (!QBMediaPlayerImporterQBHD::SupportsFourcc(request.codecFourCC)) continue;
            std::unique_ptr<QBMediaPlayerImporterAsync> made(
                new (std::nothrow) QBMediaPlayerImporterQBHDAsync(data->renderer, entry, request.fileName));
            if (!made) continue;
            // An importer that does not start never enters the map, so the next request for this
            // entry tries with a new one.
            if (made->StartUpAsync() != Success) {
                made->ShutDownAsync(true);
                continue;
            }
            at = data->importers.emplace(entry, std::move(made)).first;
        }
        QBMediaPlayerImporterAsync* importer = at->second.get();
        if (importer->QueueImportRequest(request) != Success || importer->Pump(1) != Success) continue;
        importer->counter = 0;
        for (auto it = data->importers.begin(); it != data->importers.end();) {
            // The importer just served goes from 0 to 1. With a limit of 50, fifty further
            // requests handed to other entries bring it to 51 and retire it. A busy one is kept
            // whatever its count, and is asked again on the next pass.
            if (++it->second->counter > idleLimit && !it->second->Busy()) {
                it->second->ShutDownAsync(true);
                it = data->importers.erase(it);
            } else {
                ++it;
            }
        }
    }
    return nullptr;
}

unsigned QBMediaPlayerImporterManager::CloseAllFiles()
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(importersMutex_);
    for (auto& [entry, importer] : syncImporters_) importer->CloseAllFiles();
    return Success;
}

// The importers go along with their files, and GetImagesSync makes new ones when it next needs
// them. Asynchronous importers are not touched.
unsigned QBMediaPlayerImporterManager::ShutDownSyncImporters()
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(importersMutex_);
    for (auto& [entry, importer] : syncImporters_) importer->CloseAllFiles();
    syncImporters_.clear();
    return Success;
}

// importersMutex_ stays locked for the whole frame, so frames are imported one at a time and no
// importer can be closed between the start of its decode and the wait for it.
unsigned QBMediaPlayerImporterManager::GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info)
{
    if (!info) return Success;
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(importersMutex_);
    if (!info->IsValid()) return NotValid;
    // The node list is read under the record's lock; the images the importers lend come from the
    // pool, which takes its own lock before the record's.
    std::vector<QBMediaPlayerPlayListRenderInfoVisualNode*> nodes;
    {
        std::lock_guard<std::mutex> r(info->Lock());
        nodes = info->NodesUnsynced();
    }
    unsigned result = Success;
    std::set<std::string> used, started;
    // A frame of one clip has nothing to decode beside it: its import runs on this thread.
    const auto videoNodes = std::count_if(nodes.begin(), nodes.end(), [](QBMediaPlayerPlayListRenderInfoVisualNode* n) {
        return dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync*>(n) != nullptr;
    });
    for (auto* n : nodes) {
        auto* node = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync*>(n);
        if (!node) continue;
        const std::string entry = node->entryGUID.Get();
        auto at = syncImporters_.find(entry);
        if (at == syncImporters_.end()) {
            // A clip of another codec is passed over without changing the result. It was still
            // counted in videoNodes, so one supported clip beside it takes the parallel path.
            if (!QBMediaPlayerImporterQBHD::SupportsFourcc(node->codecFourCC)) continue;
            std::unique_ptr<QBMediaPlayerImporterPseudoSync> made(
                new (std::nothrow) QBMediaPlayerImporterQBHDPseudoSync(renderer_, entry, node->fileName));
            if (!made) continue;
            at = syncImporters_.emplace(entry, std::move(made)).first;
        }
        QBMediaPlayerEnums::ColorSpace cs{};
        QBMediaPlayerEnums::BitDepth bd{};
        bool stereo = false;
        if (info->GetColorSpace(&cs) || info->GetBitDepth(&bd) || info->GetStereo(&stereo)) continue;
        unsigned imported = Success;
        // The direct call reports twice: its return value covers the start and imported the
        // decode. The parallel call reports only the start, and its decode status comes from
        // ImportPseudoSyncWait below.
        const unsigned s =
            videoNodes == 1
                ? at->second->ImportPseudoSyncHere(node, cs, bd, node->decodeResolution, stereo, &imported)
                : at->second->ImportPseudoSync(node, cs, bd, node->decodeResolution, stereo);
        if (s != Success) {
            result = s;
            continue;
        }
        // Only entries whose import started count as used; the importer of any other entry is
        // removed at the end of this call.
        used.insert(entry);
        if (videoNodes != 1)
            started.insert(entry);
        else if (imported != Success && result == Success)
            result = imported;
    }
    // Started together, waited for together: the nodes of one frame decode in parallel. A
    // failed decode is the frame's failure too, or it would pass as a frame without that clip.
    for (const std::string& entry : started) {
        // The entry is sure to be in the map, since nothing is erased between the start and this
        // wait. The loop goes on after a failure so that no started decode is left running.
        const unsigned s = syncImporters_[entry]->ImportPseudoSyncWait();
        if (s != Success && result == Success) result = s;
    }
    // Only importers used by this frame survive it. If one frame shows entries A and B and the
    // next only B, A's importer is deleted here. This has to follow the waits, when the started
    // decodes have ended.
    for (auto it = syncImporters_.begin(); it != syncImporters_.end();)
        it = used.count(it->first) ? std::next(it) : syncImporters_.erase(it);
    return result;
}

// Decodes through a static call, without the cached importers. It therefore takes no
// importersMutex_, does not wait for a frame in progress and leaves the set of importers as it
// was.
unsigned QBMediaPlayerImporterManager::GetImageForWhiteBalance(QBMediaPlayerPlayListRenderInfoVisualNodeVideo* node,
                                                               QBMediaPlayerEnums::ColorSpace cs,
                                                               QBMediaPlayerEnums::BitDepth bd,
                                                               QBMediaPlayerEnums::Resolution resolution,
                                                               QBMediaPlayerImage* image,
                                                               QBMediaPlayerEnums::ImageTypes imageType,
                                                               bool linearDecodeHint)
{
    if (!IsValid()) return NotValid;
    if (!node || !image) return BadArgument;
    if (!QBMediaPlayerImporterQBHD::SupportsFourcc(node->codecFourCC)) return Success;
    return QBMediaPlayerImporterQBHD::ImportSingleImageImmediate(node->fileName, node->sourceFrameIndex, cs, bd,
                                                                  resolution, image, imageType, linearDecodeHint);
}
