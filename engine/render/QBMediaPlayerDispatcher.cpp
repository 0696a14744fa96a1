/*
 * Runs the thread that turns playlist frames into render descriptions, and keeps those
 * descriptions until they are pulled, cancelled or discarded at shutdown. On each pass Loop builds
 * one description, queues the image requests it needs, lists it, and only then wakes the source
 * stages. The list owns its descriptions and guards its two maps, frame to description and image
 * GUID to frame, with one mutex. Calls from other threads go through WithList, which reaches the
 * list only while the stage is running.
 */
#include "engine/render/QBMediaPlayerDispatcher.h"

#include "engine/foundation/QBMediaPlayerPlayListEntryEffect.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerCompositorUtilities.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"

#include <new>

using namespace QBMediaPlayerStatus;

// ---- Render list ----

void QBMediaPlayerDispatcherAsyncRenderList::UnmapUnsynced(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual* info)
{
    // The caller must hold mutex_, and the info must still be alive, because its keys say which
    // entries to look at. If frames 10 and 11 share an image that frame 10 listed first, the entry
    // reads 10, so unmapping frame 11 leaves it alone.
    std::set<std::string> keys;
    info->GetGUIDMapKeys(&keys, true);
    for (const auto& k : keys) {
        const auto it = guids_.find(k);
        if (it != guids_.end() && it->second == frame) guids_.erase(it);
    }
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::SetRenderInfoVisual(unsigned frame,
                                                                     QBMediaPlayerPlayListRenderInfoVisual** info)
{
    if (!info || !*info) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    // On refusal *info is left as it was, so the caller still owns the description and has to
    // delete it. Loop relies on this.
    if (infos_.count(frame)) return Failed;
    std::set<std::string> keys;
    (*info)->GetGUIDMapKeys(&keys, true);
    infos_.emplace(frame, *info);
    for (const auto& k : keys) guids_.emplace(k, frame);  // a key listed before keeps its frame
    *info = nullptr;
    return Success;
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::PullRenderInfoVisual(unsigned frame,
                                                                      QBMediaPlayerPlayListRenderInfoVisual** info)
{
    if (!info) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    const auto it = infos_.find(frame);
    if (it == infos_.end()) return Failed;
    // This has to come before the erase, while the entry still leads to the info. Afterwards the
    // caller owns the info and must delete it.
    UnmapUnsynced(frame, it->second);
    *info = it->second;
    infos_.erase(it);
    return Success;
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::RemoveRenderInfoVisual(unsigned frame)
{
    QBMediaPlayerPlayListRenderInfoVisual* info = nullptr;
    // An unlisted frame counts as removed, so the result is Success either way. The delete happens
    // after PullRenderInfoVisual has released the mutex.
    if (PullRenderInfoVisual(frame, &info) == Success) delete info;
    return Success;
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::RemoveAllRenderInfoVisual()
{
    std::lock_guard<std::mutex> g(mutex_);
    // The list owns these pointers. Both maps are emptied under the same lock, so no GUID is left
    // pointing at a deleted description.
    for (auto& [frame, info] : infos_) delete info;
    infos_.clear();
    guids_.clear();
    return Success;
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::GetPartialCopyOfRenderInfoVisualForCompositing(
    unsigned frame, QBMediaPlayerPlayListRenderInfoVisual* info)
{
    if (!info) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    const auto it = infos_.find(frame);
    if (it == infos_.end()) return Failed;
    // The copy is made with the mutex held, so no other thread can pull and delete the listed
    // description halfway through.
    return info->SoftCopyTransferForCompositing(it->second, true);
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::GetRenderInfoVisualNodeImageInfo(
    const std::string& guid, unsigned* frame, std::vector<QBMediaPlayerPlayListEntryEffect*>* effects, double* sx,
    double* sy)
{
    if (!frame || !effects || !sx || !sy) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    // The lookup takes two steps, GUID to frame and then frame to description, and ends with a
    // search of that frame's nodes for the one that uses the image.
    const auto at = guids_.find(guid);
    if (at == guids_.end()) return BadArgument;
    const auto it = infos_.find(at->second);
    if (it == infos_.end()) return BadArgument;
    QBMediaPlayerPlayListRenderInfoVisual* info = it->second;
    if (!info->IsValid()) return NotValid;
    // The node list is read without a lock of its own, so the info's lock is taken here. The order
    // is list mutex first, then info lock; taking them the other way round elsewhere could
    // deadlock.
    std::lock_guard<std::mutex> r(info->Lock());
    for (auto* node : info->NodesUnsynced()) {
        if (!node) continue;
        // Either eye's image identifies the node, so a stereo node is found from both of its
        // GUIDs.
        const bool mine = node->leftEyeImageGUID.Get() == guid || node->rightEyeImageGUID.Get() == guid;
        if (!mine) continue;
        *frame = at->second;
        *effects = node->effects;
        node->effects.clear();  // handed over once
        *sx = node->scaleX;
        *sy = node->scaleY;
        return Success;
    }
    return BadArgument;
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::GetFrontRenderInfoVisualPlayListFrameIndex(unsigned* frame)
{
    if (!frame) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    // The map is sorted by frame, so its first entry is the lowest index: with 12, 7 and 9 listed,
    // the answer is 7, whatever order they came in.
    if (infos_.empty()) return Failed;
    *frame = infos_.begin()->first;
    return Success;
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::Size(unsigned* count)
{
    if (!count) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    *count = unsigned(infos_.size());
    return Success;
}

unsigned QBMediaPlayerDispatcherAsyncRenderList::GetImageKeys(unsigned frame, std::set<std::string>* keys)
{
    if (!keys) return BadArgument;
    std::lock_guard<std::mutex> g(mutex_);
    const auto it = infos_.find(frame);
    if (it == infos_.end()) return Failed;
    return it->second->GetGUIDMapKeys(keys, true);
}

// ---- Dispatcher ----

struct QBMediaPlayerDispatcher::Data : QBMediaPlayerAsyncManagerMainThreadData {
    // Borrowed, not owned. The list below is part of the thread data, so its descriptions are
    // deleted with it at the latest.
    QBMediaPlayerRendererVisual* renderer = nullptr;
    QBMediaPlayerDispatcherAsyncRenderList list;
};

unsigned QBMediaPlayerDispatcher::StartUpAsync()
{
    // Loop uses the renderer without a null check, so a stage without one must not start.
    if (!IsValid() || !renderer_) return NotValid;
    return StartStage<Data>(&Loop, [&](Data& data) { data.renderer = renderer_; });
}

unsigned QBMediaPlayerDispatcher::ShutDownAsync(bool)
{
    // The request lock is held throughout, so no WithList call can touch the list during shutdown.
    // The thread is joined before the list is emptied; otherwise a last pass could list another
    // frame afterwards. The argument is ignored: shutdown always joins.
    std::lock_guard<std::mutex> g(RequestLock());
    const unsigned status = QBMediaPlayerAsyncManager::ShutDownAsync(true);
    if (auto* data = static_cast<Data*>(GetThreadData())) data->list.RemoveAllRenderInfoVisual();
    return status;
}

template <class Op>
unsigned QBMediaPlayerDispatcher::WithList(Op op)
{
    // The request lock alone does not protect the list, because Loop adds frames without taking
    // it. That is why the list's methods lock their own mutex as well.
    return WithRunningData<Data>([&](Data& data) { return op(data.list); });
}

unsigned QBMediaPlayerDispatcher::InitiateCancel(const std::set<unsigned>& frames, std::set<std::string>* guids)
{
    if (!guids) return BadArgument;
    // Cleared before anything can fail, so a caller never sees GUIDs from an earlier call. Frames
    // that are not listed are skipped without an error: cancelling 4, 5 and 6 when only 5 is
    // listed yields the GUIDs of 5 and Success.
    guids->clear();
    return WithList([&](QBMediaPlayerDispatcherAsyncRenderList& list) {
        for (unsigned frame : frames) {
            QBMediaPlayerPlayListRenderInfoVisual* info = nullptr;
            if (list.PullRenderInfoVisual(frame, &info) != Success) continue;
            // Once pulled, the description belongs to this function alone, so its keys are read
            // here, just before it is deleted.
            info->GetGUIDMapKeys(guids, true);
            delete info;
        }
        return Success;
    });
}

unsigned QBMediaPlayerDispatcher::GetRenderInfoVisualNodeImageInfo(const std::string& guid, unsigned* frame,
                                                                   std::vector<QBMediaPlayerPlayListEntryEffect*>* effects,
                                                                   double* sx, double* sy)
{
    return WithList([&](QBMediaPlayerDispatcherAsyncRenderList& list) {
        return list.GetRenderInfoVisualNodeImageInfo(guid, frame, effects, sx, sy);
    });
}

unsigned QBMediaPlayerDispatcher::GetPartialCopyOfRenderInfoVisualForCompositing(unsigned frame,
                                                                                 QBMediaPlayerPlayListRenderInfoVisual* info)
{
    if (!info) return BadArgument;
    return WithList([&](QBMediaPlayerDispatcherAsyncRenderList& list) {
        return list.GetPartialCopyOfRenderInfoVisualForCompositing(frame, info);
    });
}

unsigned QBMediaPlayerDispatcher::PullRenderInfoVisual(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual** info)
{
    if (!info) return BadArgument;
    return WithList([&](QBMediaPlayerDispatcherAsyncRenderList& list) { return list.PullRenderInfoVisual(frame, info); });
}

unsigned QBMediaPlayerDispatcher::GetAsyncRenderListCount(unsigned* count)
{
    if (!count) return BadArgument;
    return WithList([&](QBMediaPlayerDispatcherAsyncRenderList& list) { return list.Size(count); });
}

unsigned QBMediaPlayerDispatcher::GetLowestOrderedPlayListFrameIndex(unsigned* frame)
{
    if (!frame) return BadArgument;
    return WithList([&](QBMediaPlayerDispatcherAsyncRenderList& list) {
        return list.GetFrontRenderInfoVisualPlayListFrameIndex(frame);
    });
}

void* QBMediaPlayerDispatcher::Loop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerRendererVisual* renderer = data->renderer;
    // A return inside this lambda ends only the current pass, not the thread.
    RunPasses(data, [&] {
        auto* info = new (std::nothrow) QBMediaPlayerPlayListRenderInfoVisual();
        if (!info) return;
        // The chain below runs in order and stops at the first non-zero status, so the stereo flag
        // is already set on the description when the playlist fills it in.
        bool stereo = false;
        // A frame whose description cannot be built is skipped: its position is used up.
        if (renderer->GetStereoImageGenerationRequired(&stereo) || info->SetStereo(stereo) ||
            renderer->GetNextAsyncRenderInfoVisual(info)) {
            delete info;
            return;
        }
        unsigned frame = 0;
        info->GetPlayListFrameIndex(&frame);
        // Done before the request vectors are built, so that no image is requested for a node that
        // was dropped.
        QBMediaPlayerCompositorUtilities::DropCoveredSolidColorNodes(info);
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties> imports;
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties> solids;
        std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties> titles;
        if (info->GetFrameCreationVectors(&imports, &solids, &titles, true) != Success) {
            delete info;
            return;
        }
        // One refusal does not stop the other requests from being queued. It is only remembered,
        // and the frame is cancelled at the end, once it is listed and can be found.
        bool refused = false;
        if (!imports.empty()) refused |= renderer->QueueImporterManagerImportRequests(imports) != Success;
        if (!solids.empty()) refused |= renderer->QueueSolidColorGeneratorManagerGenerationRequests(solids) != Success;
        if (!titles.empty()) refused |= renderer->QueueTitleGeneratorManagerGenerationRequests(titles) != Success;
        // Listed before the stages wake, so that they find the nodes of their images.
        if (data->list.SetRenderInfoVisual(frame, &info) != Success) {
            // The list takes the pointer only on success, so it still has to be deleted here.
            delete info;
            return;
        }
        // From here the list owns the description and another thread may already have pulled it,
        // so only the local vectors and the frame number are used. Each stage is pumped by its
        // number of requests: two imports and one title give 2, 0 and 1.
        renderer->PumpImporterManager(unsigned(imports.size()));
        renderer->PumpSolidColorGeneratorManager(unsigned(solids.size()));
        renderer->PumpTitleGeneratorManager(unsigned(titles.size()));
        // A node image that will never come would hold the frame back for ever.
        if (refused) renderer->CancelFrameAsync(frame);
    });
    return nullptr;
}
