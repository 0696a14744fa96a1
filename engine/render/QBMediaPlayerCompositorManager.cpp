/*
 * Lays the node images of a frame one after another into an image set, on either of two roads.
 * GetImageSetSync does it within the call, with images already attached to the nodes. On the
 * asynchronous road MasterLoop files incoming images by GUID and opens a record for each new
 * frame, while a sweep thread composites whatever has become possible and hands complete sets to
 * the finisher; these two threads and Cancel share the records under stateMutex. Both roads begin
 * with PrepareImageSet, which may put off the background fill, and end with LayDeferredBackground.
 */
#include "engine/render/QBMediaPlayerCompositorManager.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerCompositorUtilities.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSolidColorGeneratorManager.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <new>
#include <set>
#include <thread>

using namespace QBMediaPlayerStatus;

QBMediaPlayerCompositorManager::QBMediaPlayerCompositorManager(QBMediaPlayerRendererVisual* renderer, unsigned workers)
    : renderer_(renderer), syncWorkers_(workers)
{
    // The team in syncWorkers_ composites for GetImageSetSync alone; the sweep thread starts its
    // own team with the same worker count.
    valid_ = renderer_ && syncWorkers_.IsValid();
}

QBMediaPlayerCompositorManager::~QBMediaPlayerCompositorManager() { ShutDownAsync(true); }

// ---- Asynchronous road ----

// The queue holds the node images that came in and are not filed yet.
struct QBMediaPlayerCompositorManager::Data : Queue<QBMediaPlayerImage*> {
    // What one frame needs on its way: info lists the nodes still to be laid and set takes the
    // result. The sweep passes over a record with a null set until the frame is cancelled.
    struct Record {
        QBMediaPlayerPlayListRenderInfoVisual* info = nullptr;  // owned
        QBMediaPlayerImageSetAsyncPipeline* set = nullptr;     // owned, null until prepared
        QBMediaPlayerCompositorUtilities::DeferredBackground background;
        bool cancelled = false;
    };
    QBMediaPlayerCompositorManager* manager = nullptr;
    QBMediaPlayerRendererVisual* renderer = nullptr;
    unsigned workers = 4;
    // Records in order of arrival of each frame's first image, their sets, the filed node images
    // and the frames cancelled since the last frame completed: all under one mutex.
    std::mutex stateMutex;
    // Holds the same frames as records. The drop loops rely on this: a frame listed here without a
    // record would never be erased, and they would not end.
    std::deque<unsigned> order;
    std::map<unsigned, Record> records;
    // Keyed by image GUID. An image waits here until its node is at the front of its frame's list.
    std::map<std::string, QBMediaPlayerImage*> pending;
    std::set<unsigned> cancelledFrames;
    std::mutex sweepMutex;
    std::condition_variable sweepCondition;
    // Counts the wakes not yet served. The sweep sets it back to 0 before a pass, so three posts
    // made during one pass lead to one more pass, not three.
    unsigned sweepPosts = 0;
    bool sweepRunning = false;

    void PostSweep()
    {
        {
            std::lock_guard<std::mutex> g(sweepMutex);
            ++sweepPosts;
        }
        sweepCondition.notify_one();
    }
    // The caller holds stateMutex, or is the destructor. Images of nodes still listed in info are
    // released with the record; those of nodes already laid have left pending before. The frame
    // number must stay a by-value parameter: callers pass order.front(), an element that the erase
    // below removes.
    void DropRecordUnsynced(unsigned frame)
    {
        auto it = records.find(frame);
        if (it == records.end()) return;
        if (it->second.set) {
            renderer->ReleaseImages(it->second.set);
            delete it->second.set;
        }
        std::set<std::string> keys;
        it->second.info->GetGUIDMapKeys(&keys, true);
        for (const auto& k : keys)
            if (auto p = pending.find(k); p != pending.end()) {
                renderer->ReleaseImage(p->second);
                pending.erase(p);
            }
        delete it->second.info;
        records.erase(it);
        std::erase(order, frame);
    }
    ~Data() override
    {
        // Images can sit in the incoming queue, in the records' sets and in pending. Dropping a
        // record also erases its images from pending, so the last loop releases just those that no
        // record claimed.
        for (QBMediaPlayerImage* image : items) renderer->ReleaseImage(image);
        while (!order.empty()) DropRecordUnsynced(order.front());
        for (auto& [k, image] : pending) renderer->ReleaseImage(image);
    }
};

unsigned QBMediaPlayerCompositorManager::StartUpAsync()
{
    if (!IsValid()) return NotValid;
    return StartStage<Data>(&MasterLoop, [&](Data& data) {
        data.manager = this;
        data.renderer = renderer_;
        data.workers = syncWorkers_.WorkerCount();
    });
}

// The flag plays no part: the stop is the same for true and false.
unsigned QBMediaPlayerCompositorManager::ShutDownAsync(bool)
{
    // Node images that came in but were never filed go back too.
    return StopStage<Data>([&](Data&, QBMediaPlayerImage* image) { renderer_->ReleaseImage(image); });
}

unsigned QBMediaPlayerCompositorManager::QueueImage(QBMediaPlayerImage* image) { return QueueNodeImage<Data>(image); }

// An image to cancel may still be queued or already be filed, so both places are searched, one
// lock after the other. Records are only flagged here; the sweep thread drops them, and the post
// at the end makes that happen without waiting for another image. A pass holds stateMutex while it
// composites, so this call can block for that long.
unsigned QBMediaPlayerCompositorManager::Cancel(const std::set<unsigned>& frames, const std::set<std::string>& guids)
{
    return WithRunningData<Data>([&](Data& data) {
        {
            std::lock_guard<std::mutex> q(data.mutex);
            RemoveKeyed(data, guids, ImageKey, [&](QBMediaPlayerImage* image) { renderer_->ReleaseImage(image); });
        }
        {
            std::lock_guard<std::mutex> s(data.stateMutex);
            data.cancelledFrames.insert(frames.begin(), frames.end());
            for (const auto& k : guids)
                if (auto p = data.pending.find(k); p != data.pending.end()) {
                    renderer_->ReleaseImage(p->second);
                    data.pending.erase(p);
                }
            for (unsigned f : frames)
                if (auto r = data.records.find(f); r != data.records.end()) r->second.cancelled = true;
        }
        data.PostSweep();
        return Success;
    });
}

void* QBMediaPlayerCompositorManager::MasterLoop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    QBMediaPlayerRendererVisual* renderer = data->renderer;
    // Set before the thread starts, as SweepLoop could otherwise see false and leave at once.
    data->sweepRunning = true;
    std::thread sweep;
    try {
        sweep = std::thread(SweepLoop, data);
    } catch (const std::system_error&) {
        data->sweepRunning = false;
    }
    RunQueue(data, [&](QBMediaPlayerImage* image) {
        auto* pipeline = dynamic_cast<QBMediaPlayerImageAsyncPipeline*>(image);
        unsigned frame = 0;
        // An image of another kind, or without a frame index, belongs to no record and goes back.
        // Without a sweep thread nothing could be composited, so then each image goes back, and
        // the pause slows the loop down.
        if (!sweep.joinable() || !pipeline || pipeline->GetPlayListIndex(&frame) != Success) {
            renderer->ReleaseImage(image);
            if (!sweep.joinable()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        bool prepareFailed = false;
        {
            std::lock_guard<std::mutex> s(data->stateMutex);
            auto it = data->records.find(frame);
            if (it == data->records.end()) {
                // The frame's first image: its record and its background set.
                auto* info = new (std::nothrow) QBMediaPlayerPlayListRenderInfoVisual();
                // No record is made when the render info cannot be copied, so the frame's next
                // image tries again.
                if (!info || renderer->GetPartialCopyOfRenderInfoVisualForCompositing(frame, info) != Success) {
                    delete info;
                    renderer->ReleaseImage(image);
                    return;
                }
                Data::Record record;
                record.info = info;
                auto* set = new (std::nothrow) QBMediaPlayerImageSetAsyncPipeline();
                if (set && data->manager->PrepareImageSet(info, set, &record.background) == Success) {
                    // The render time runs from the frame's dispatch to its completion.
                    QBMediaPlayerOSUtilities::Time made = info->GetTime();
                    set->SetPlayListFrameIndex(frame);
                    set->SetTime(&made);
                    record.set = set;
                } else {
                    delete set;
                    prepareFailed = true;
                }
                // The record is stored even with a null set, so later images of the frame find it
                // and do not prepare the frame a second time.
                it = data->records.emplace(frame, record).first;
                data->order.push_back(frame);
            }
            // A GUID that is already filed has to be caught here: emplace would leave the map
            // unchanged and the second image would have no owner.
            if (prepareFailed || it->second.cancelled || !image->IsAllocated() ||
                data->pending.count(image->GetGUID().Get()))
                renderer->ReleaseImage(image);
            else
                data->pending.emplace(image->GetGUID().Get(), image);
        }
        // A frame without a set would wait for ever holding its node images: cancel it.
        if (prepareFailed) renderer->CancelFrameAsync(frame);
        // Posted once stateMutex is free, so the pass it starts need not wait for this thread.
        data->PostSweep();
    });
    {
        // Cleared under sweepMutex so that a sweep thread about to wait cannot miss it. The join
        // must come before the records are dropped, since the sweep thread works on them.
        std::lock_guard<std::mutex> g(data->sweepMutex);
        data->sweepRunning = false;
    }
    data->sweepCondition.notify_one();
    if (sweep.joinable()) sweep.join();
    std::lock_guard<std::mutex> s(data->stateMutex);
    while (!data->order.empty()) data->DropRecordUnsynced(data->order.front());
    return nullptr;
}

void QBMediaPlayerCompositorManager::SweepLoop(Data* data)
{
    QBMediaPlayerBandWorkerPool workers(data->workers);
    bool safetyRunning = true;
    std::mutex safetyMutex;
    std::condition_variable safetyCondition;
    // Posts a sweep every 500 ms, so a frame whose wake was missed is looked at again after about
    // half a second. The thread uses this function's locals by reference and must be joined before
    // they go.
    std::thread safety([&] {
        std::unique_lock<std::mutex> g(safetyMutex);
        while (safetyRunning) {
            if (!safetyCondition.wait_for(g, std::chrono::milliseconds(500), [&] { return !safetyRunning; }))
                data->PostSweep();
        }
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> g(data->sweepMutex);
            data->sweepCondition.wait(g, [&] { return data->sweepPosts > 0 || !data->sweepRunning; });
            // The stop is tested before the posts are cleared: wakes still open at that point are
            // not served, and MasterLoop drops the records that are left.
            if (!data->sweepRunning) break;
            data->sweepPosts = 0;
        }
        SweepPass(data, &workers);
    }
    {
        std::lock_guard<std::mutex> g(safetyMutex);
        safetyRunning = false;
    }
    safetyCondition.notify_one();
    safety.join();
}

// Goes through the frames in order of arrival and carries each as far as its filed images allow.
// The index stays on a frame while it moves forward and advances when the frame has to wait.
// Dropping a record shortens order and ends the life of the record reference, so the scan starts
// again from 0. The state lock is held for the whole scan, compositing included, which keeps
// records and pending steady but makes filing and Cancel wait.
void QBMediaPlayerCompositorManager::SweepPass(Data* data, QBMediaPlayerBandWorkerPool* workers)
{
    QBMediaPlayerRendererVisual* renderer = data->renderer;
    std::set<unsigned> failed;
    {
        std::lock_guard<std::mutex> s(data->stateMutex);
        std::size_t i = 0;
        while (i < data->order.size()) {
            const unsigned frame = data->order[i];
            Data::Record& record = data->records[frame];
            if (record.cancelled) {
                data->DropRecordUnsynced(frame);
                i = 0;
                continue;
            }
            // A failed frame still has its record at this point; passing over it keeps a restarted
            // scan from compositing it again.
            if (!record.set || failed.count(frame)) {
                ++i;
                continue;
            }
            QBMediaPlayerPlayListRenderInfoVisualNode* node = nullptr;
            bool stereo = false;
            record.info->GetStereo(&stereo);
            {
                std::lock_guard<std::mutex> r(record.info->Lock());
                // Only the front node is looked at, so nodes are laid in list order whatever order
                // their images arrive in. With nodes A and B and B's image first, B's image waits
                // in pending; once A is laid and popped, the next turn finds B at the front and
                // lays it.
                if (!record.info->NodesUnsynced().empty()) node = record.info->NodesUnsynced().front();
            }
            bool progressed = false, broken = false;
            // Lays one eye if its image is there. A missing image is no failure: the flag stays
            // false and a later pass tries again. The image leaves pending before the call because
            // CompositeNodeEye takes charge of it.
            auto eye = [&](bool* done, const QBMediaPlayerCrossPlatformGUID& guid, QBMediaPlayerEnums::ImageTypes type) {
                if (*done || broken) return;
                auto p = data->pending.find(guid.Get());
                if (p == data->pending.end()) return;
                QBMediaPlayerImage* image = p->second;
                data->pending.erase(p);
                if (QBMediaPlayerCompositorUtilities::CompositeNodeEye(record.set, type, node, image, workers,
                                                                       renderer->ImagePool(),
                                                                       &record.background) == Success) {
                    *done = true;
                    progressed = true;
                } else {
                    broken = true;
                }
            };
            if (node) {
                eye(&node->leftEyeComposited, node->leftEyeImageGUID, QBMediaPlayerEnums::ImageTypeLeftEye);
                if (stereo) eye(&node->rightEyeComposited, node->rightEyeImageGUID, QBMediaPlayerEnums::ImageTypeRightEye);
                if (broken) {
                    failed.insert(frame);
                    ++i;
                    continue;
                }
                // With only the left image of a stereo node in, the left eye is laid and
                // remembered in the node, which stays at the front until the right one has been
                // laid too.
                if (node->leftEyeComposited && (!stereo || node->rightEyeComposited))
                    record.info->PopFrontRenderInfoVisualNode(true);
                bool more = false;
                {
                    std::lock_guard<std::mutex> r(record.info->Lock());
                    more = !record.info->NodesUnsynced().empty();
                }
                if (more) {
                    // After progress the same frame is tried again at once, as the image for its
                    // next step may already be filed. Without progress the scan moves on, which is
                    // what lets it end.
                    if (!progressed) ++i;
                    continue;
                }
            }
            // Every node is laid: the frame is complete.
            QBMediaPlayerPlayListRenderInfoVisual* listed = nullptr;
            // Takes the renderer's own entry for the frame out and frees it; record.info is a
            // separate copy and goes with the record.
            if (renderer->PullRenderInfoVisual(frame, &listed) == Success) delete listed;
            QBMediaPlayerImageSetAsyncPipeline* set = record.set;
            // Cleared before DropRecordUnsynced runs, which would otherwise release and delete a
            // set that the finisher has been given.
            record.set = nullptr;
            const bool cancelled = data->cancelledFrames.count(frame) > 0;
            data->cancelledFrames.clear();
            // Tested from left to right: a cancelled frame skips the fill, and the background is
            // laid before the finisher can get the set. If one part fails, the set is still owned
            // here and is freed.
            if (cancelled || QBMediaPlayerCompositorUtilities::LayDeferredBackground(set, &record.background) != Success ||
                renderer->QueueImageSetOnFinisherManager(frame, set) != Success) {
                renderer->ReleaseImages(set);
                delete set;
            } else {
                renderer->PumpFinisherManager(1);
            }
            data->DropRecordUnsynced(frame);
            i = 0;
        }
    }
    // Sent only after stateMutex is released, since a cancel that led back to Cancel would need
    // the same mutex.
    for (unsigned frame : failed) renderer->CancelFrameAsync(frame);
}

// Gives an empty set its images in the frame's size and format. When the background can be put
// off, the eye images are only allocated and marked as waiting for it. If filling or allocating
// fails, the images go back to the pool, while info and set themselves stay the caller's to
// delete.
unsigned QBMediaPlayerCompositorManager::PrepareImageSet(QBMediaPlayerPlayListRenderInfoVisual* info,
                                                         QBMediaPlayerImageSet* set,
                                                         QBMediaPlayerCompositorUtilities::DeferredBackground* deferred)
{
    if (!valid_) return NotValid;
    if (!info || !set || !set->Empty()) return BadArgument;
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    double r = 0, g = 0, b = 0, a = 0;
    unsigned w = 0, h = 0;
    bool stereo = false;
    // A frame whose format cannot be read has nothing to show: that is a failure, not an
    // empty success.
    if (info->GetColorSpace(&cs) || info->GetBitDepth(&bd) || info->GetBackgroundColor(&r, &g, &b, &a) ||
        info->GetFrameDimensionsAtResolution(&w, &h) || info->GetStereo(&stereo))
        return Failed;
    if (unsigned s = info->TransformNodeOriginsToResolution(true)) return s;
    // Mono needs the left eye alone. Stereo takes what the renderer asks for plus both eyes, which
    // compositing writes to; the std::set absorbs a type named twice.
    std::set<QBMediaPlayerEnums::ImageTypes> types;
    QBMediaPlayerEnums::ImageTypes display = QBMediaPlayerEnums::ImageTypeLeftEye;
    if (stereo) {
        if (unsigned s = renderer_->GetImageTypesRequired(&types, &display)) return s;
        types.insert(QBMediaPlayerEnums::ImageTypeLeftEye);
        types.insert(QBMediaPlayerEnums::ImageTypeRightEye);
    } else {
        types.insert(QBMediaPlayerEnums::ImageTypeLeftEye);
    }
    if (unsigned s = renderer_->AcquireAvailableImages(types, set)) return s;
    set->SetDisplayType(display);
    unsigned status = Success;
    if (deferred && BackgroundFillable(w, h, cs, bd, r, g, b, a)) {
        // The eye images wait for their fill; the display types the finisher draws get it now.
        *deferred = {r, g, b, a, false, false};
        for (const auto& [type, image] : set->GetImages()) {
            if (type == QBMediaPlayerEnums::ImageTypeLeftEye || type == QBMediaPlayerEnums::ImageTypeRightEye) {
                status = image->Alloc(w, h, cs, bd, QBMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(cs));
                (type == QBMediaPlayerEnums::ImageTypeLeftEye ? deferred->left : deferred->right) = true;
            } else {
                status = QBMediaPlayerSolidColorGeneratorManager::Fill(image, w, h, cs, bd, r, g, b, a);
            }
            if (status != Success) break;
        }
    } else {
        // The reset leaves no fill marked as waiting. One image is then filled and the others copy
        // it; the left eye is requested for mono and stereo alike, so at least one image was asked
        // for.
        if (deferred) *deferred = {};
        QBMediaPlayerImage* first = set->GetImages().begin()->second;
        status = QBMediaPlayerSolidColorGeneratorManager::Fill(first, w, h, cs, bd, r, g, b, a);
        for (const auto& [type, image] : set->GetImages()) {
            if (status != Success) break;
            if (image != first) status = image->Copy(first);
        }
    }
    if (status != Success) renderer_->ReleaseImages(set);
    return status;
}

bool QBMediaPlayerCompositorManager::BackgroundFillable(unsigned w, unsigned h, QBMediaPlayerEnums::ColorSpace cs,
                                                        QBMediaPlayerEnums::BitDepth bd, double r, double g, double b,
                                                        double a)
{
    // A fill that could fail is laid at once, so that a frame fails where it always did.
    if (w == 0 || h == 0) return false;
    // Tries colour and format on a single pixel of a local image: for a 3840 by 2160 frame that is
    // one pixel instead of 8,294,400.
    QBMediaPlayerImage probe;
    return QBMediaPlayerSolidColorGeneratorManager::Fill(&probe, 1, 1, cs, bd, r, g, b, a) == Success;
}

// Once the set's old images are released, this call uses up the nodes of info and their images, on
// success and on failure alike. If it returns before that, info is untouched.
unsigned QBMediaPlayerCompositorManager::GetImageSetSync(QBMediaPlayerPlayListRenderInfoVisualSync* info,
                                                         QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    if (!info || !set) return BadArgument;
    // PrepareImageSet accepts only an empty set, so images left from an earlier use go back first.
    if (unsigned s = renderer_->ReleaseImages(set)) return s;
    // The way out for each later failure: images still on nodes, the nodes and the set's images
    // are all given up. Images already passed on were cleared from their node, so they are not
    // released twice.
    auto fail = [&](unsigned status) {
        renderer_->ReleaseImages(info);
        while (info->PopFrontRenderInfoVisualNode(true) == Success) {
        }
        renderer_->ReleaseImages(set);
        return status;
    };
    QBMediaPlayerCompositorUtilities::DeferredBackground background;
    if (unsigned s = PrepareImageSet(info, set, &background)) return fail(s);
    QBMediaPlayerImage* main = nullptr;
    if (set->GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &main) != Success) return fail(Failed);
    QBMediaPlayerImage* right = nullptr;
    const bool hasRight = set->GetImage(QBMediaPlayerEnums::ImageTypeRightEye, &right) == Success;
    for (;;) {
        QBMediaPlayerPlayListRenderInfoVisualNode* node = nullptr;
        {
            std::lock_guard<std::mutex> g(info->Lock());
            if (info->NodesUnsynced().empty()) break;
            node = info->NodesUnsynced().front();
        }
        auto* sync = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(node);
        // A left image is required on each node; a missing right one is allowed and simply skips
        // that eye.
        if (!sync || !sync->leftEyeImage) return fail(Failed);
        // The step gives each node image to the set or back to the pool: the node lets go.
        QBMediaPlayerImage* leftImage = sync->leftEyeImage;
        QBMediaPlayerImage* rightImage = sync->rightEyeImage;
        sync->leftEyeImage = sync->rightEyeImage = nullptr;
        unsigned s = QBMediaPlayerCompositorUtilities::CompositeNodeEye(set, QBMediaPlayerEnums::ImageTypeLeftEye, node,
                                                                        leftImage, &syncWorkers_,
                                                                        renderer_->ImagePool(), &background);
        // The right image needs an owner in every case: it is laid if the left eye succeeded and
        // the set has a right eye, and released otherwise.
        if (rightImage) {
            if (s == Success && hasRight)
                s = QBMediaPlayerCompositorUtilities::CompositeNodeEye(set, QBMediaPlayerEnums::ImageTypeRightEye,
                                                                       node, rightImage, &syncWorkers_,
                                                                       renderer_->ImagePool(), &background);
            else
                renderer_->ReleaseImage(rightImage);
        }
        if (s != Success) return fail(s);
        info->PopFrontRenderInfoVisualNode(true);
    }
    // A frame without nodes comes here directly, with eye images that may be only allocated, so
    // the background has to be settled before Success is answered.
    if (unsigned s = QBMediaPlayerCompositorUtilities::LayDeferredBackground(set, &background)) return fail(s);
    return Success;
}
