/*
 * Finishes composited image sets: it swaps the two eyes if asked and draws each extra display
 * image, such as an anaglyph or interleaved picture, from the eye pair. Sets wait in a queue that
 * owns them; the master thread finishes them with a pool of band workers and hands them to the
 * renderer as completed images. A set that fails or is cancelled has its images released and is
 * deleted. FinishImageSetSync does the same drawing in the caller's thread, with a separate pool.
 */
#include "engine/render/QBMediaPlayerFinisherManager.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"
#include "engine/render/QBMediaPlayerCompositorUtilities.h"

#include "engine/render/QBMediaPlayerRendererVisual.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using namespace QBMediaPlayerStatus;
using D = QBMediaPlayer3DDisplayTypeUtilities;

namespace {

using Eye = QBMediaPlayerCompositorUtilities::PixelsBGRA8;

// An eye the row functions can read: 8-bit BGRA (four bytes a pixel), not empty.
bool readEye(QBMediaPlayerImage* image, Eye* e)
{
    // Empty images are refused because band uses h - 1 as the last row, which would wrap round to
    // a huge number for a height of 0.
    return image && QBMediaPlayerCompositorUtilities::ReadBGRA8(image, e) && e->width != 0 && e->height != 0;
}

// Output rows [first, end) of one display image.
void band(unsigned type, const Eye& l, const Eye& r, const Eye& o, unsigned first, unsigned end)
{
    // The output's size and pitch are used for the eyes too, so the caller must have checked that
    // all three agree.
    const unsigned w = o.width, h = o.height;
    const std::size_t pitch = o.pitch;
    // Eye rows past the end repeat the last row, so the row pairs read below stay inside the
    // image.
    auto lrow = [&](unsigned i) { return l.data + std::min(i, h - 1) * pitch; };
    auto rrow = [&](unsigned i) { return r.data + std::min(i, h - 1) * pitch; };
    auto orow = [&](unsigned i) { return o.data + std::size_t(i) * pitch; };
    end = std::min(end, h);
    using Fn = unsigned (*)(D::Row, D::Row, D::Out, unsigned, unsigned, unsigned, unsigned, unsigned);
    // Types with a function here make each output row from the same row of both eyes. The types
    // left null either have their own branch in the loop or draw nothing.
    Fn fn = nullptr;
    switch (type) {
    case D::RedCyan: fn = D::RedCyan_RGBA_SSE_8To8; break;
    case D::RedCyanBW: fn = D::RedCyanBW_RGBA_SSE_8To8; break;
    case D::Optimized: fn = D::Optimized_RGBA_SSE_8To8; break;
    case D::AmberBlue: fn = D::AmberBlue_RGBA_SSE_8To8; break;
    case D::AmberBlueBW: fn = D::AmberBlueBW_RGBA_SSE_8To8; break;
    case D::GreenMagenta: fn = D::GreenMagenta_RGBA_SSE_8To8; break;
    case D::GreenMagentaBW: fn = D::GreenMagentaBW_RGBA_SSE_8To8; break;
    case D::OnionSkin: fn = D::OnionSkin_RGBA_SSE_8To8; break;
    case D::Difference: fn = D::Difference_RGBA_SSE_8To8; break;
    case D::SideBySide: fn = D::SideBySide_RGBA_SSE_8To8; break;
    default: break;
    }
    for (unsigned i = first; i < end; ++i) {
        if (fn) {
            // The right eye's row comes first here, while the FreeView call takes the left eye
            // first. A non-zero result abandons the rest of the band.
            if (fn(rrow(i), lrow(i), orow(i), w, 2, 1, 0, 3)) return;
        } else if (type == D::RowInterleave) {
            // Even rows come from the left eye and odd rows from the right. The row number counts
            // from the top of the image, not of the band, so the pattern does not depend on where
            // bands are cut.
            std::memcpy(orow(i), (i % 2 == 0 ? lrow(i) : rrow(i)), pitch);
        } else if (type == D::TopAndBottom) {
            // An odd height's last pair repeats the last row instead of reading past it.
            const bool top = i < h / 2;
            // Each half squeezes one eye to half height, and j is the row pair within that half.
            // With 1080 rows, output row 539 reads left rows 1078 and 1079, and row 540 starts
            // again with right rows 0 and 1.
            const unsigned j = top ? i : i - h / 2;
            auto src = [&](unsigned k) { return top ? lrow(k) : rrow(k); };
            if (D::AverageRows_RGBA_SSE_8To8(src(2 * j), src(2 * j + 1), orow(i), w, 2, 1, 0, 3)) return;
        } else if (type == D::FreeView) {
            std::memset(orow(i), 0, pitch);
            // The picture fills the middle half of the height and the other rows stay zeroed. With
            // 1080 rows that is rows 270 to 809; row 270 reads eye rows 0 and 1, row 809 reads
            // 1078 and 1079.
            if (i >= h / 4 && i < h / 4 + h / 2) {
                const unsigned j = i - h / 4;
                if (D::FreeView_RGBA_SSE_8To8(lrow(2 * j), lrow(2 * j + 1), rrow(2 * j), rrow(2 * j + 1), orow(i), w,
                                              2, 1, 0, 3))
                    return;
            }
        } else {
            return;
        }
    }
}

}  // namespace

QBMediaPlayerFinisherManager::QBMediaPlayerFinisherManager(QBMediaPlayerRendererVisual* renderer, unsigned workers)
    : renderer_(renderer), syncWorkers_(workers)
{
    valid_ = syncWorkers_.IsValid();
}

// The master thread uses this manager and its renderer, so it has to be stopped before the members
// go away.
QBMediaPlayerFinisherManager::~QBMediaPlayerFinisherManager() { ShutDownAsync(true); }

// The queue holds the composited sets still to be finished.
struct QBMediaPlayerFinisherManager::Data : Queue<QBMediaPlayerImageSetAsyncPipeline*> {
    QBMediaPlayerFinisherManager* manager = nullptr;
    QBMediaPlayerRendererVisual* renderer = nullptr;
    unsigned workers = 4;
    // Frames cancelled while their set may already be in the master's hands. Guarded by the
    // queue's mutex.
    std::set<unsigned> cancelled;
    void Drop(QBMediaPlayerImageSetAsyncPipeline* set)
    {
        // The images go back to the renderer first, while the set still exists to name them.
        renderer->ReleaseImages(set);
        delete set;
    }
    ~Data() override
    {
        // Sets still queued are owned by the queue. This body runs before the base class is
        // destroyed, so items is still usable.
        for (auto* set : items) Drop(set);
    }
};

unsigned QBMediaPlayerFinisherManager::StartUpAsync()
{
    if (!IsValid()) return NotValid;
    return StartStage<Data>(&MasterLoop, [&](Data& data) {
        data.manager = this;
        data.renderer = renderer_;
        // The master builds a pool of its own, with as many workers as the synchronous one.
        data.workers = syncWorkers_.WorkerCount();
    });
}

unsigned QBMediaPlayerFinisherManager::ShutDownAsync(bool)
{
    return StopStage<Data>([](Data& data, QBMediaPlayerImageSetAsyncPipeline* set) { data.Drop(set); });
}

unsigned QBMediaPlayerFinisherManager::QueueImageSet(unsigned frame, QBMediaPlayerImageSetAsyncPipeline* set)
{
    if (!IsValid()) return NotValid;
    if (!set) return BadArgument;
    return WithRunningData<Data>([&](Data& data) {
        std::lock_guard<std::mutex> q(data.mutex);
        // A frame may be queued only once. On refusal the set is neither changed nor taken over,
        // so the caller still owns it.
        for (auto* queued : data.items) {
            unsigned f = 0;
            queued->GetPlayListFrameIndex(&f);
            if (f == frame) return Failed;
        }
        set->SetPlayListFrameIndex(frame);
        data.items.push_back(set);
        return Success;
    });
}

unsigned QBMediaPlayerFinisherManager::Cancel(const std::set<unsigned>& frames)
{
    return WithRunningData<Data>([&](Data& data) {
        std::lock_guard<std::mutex> q(data.mutex);
        // The predicate also disposes of the set: it is dropped here, and returning true removes
        // the dangling pointer from the queue.
        std::erase_if(data.items, [&](QBMediaPlayerImageSetAsyncPipeline* set) {
            unsigned f = 0;
            set->GetPlayListFrameIndex(&f);
            if (!frames.count(f)) return false;
            data.Drop(set);
            return true;
        });
        // Noted as well, because a set being finished is no longer in the queue. If frame 8 is in
        // work and 9 is waiting, cancelling both drops 9 at once and 8 when its drawing is done.
        data.cancelled.insert(frames.begin(), frames.end());
        return Success;
    });
}

void* QBMediaPlayerFinisherManager::MasterLoop(void* arg)
{
    auto* data = static_cast<Data*>(arg);
    // Built once and kept for the life of the thread, not for each set. If it is not valid, every
    // set is dropped below.
    QBMediaPlayerBandWorkerPool workers(data->workers);
    RunQueue(data, [&](QBMediaPlayerImageSetAsyncPipeline* set) {
        bool swap = false;
        data->manager->GetSwapChannels(&swap);
        if (!workers.IsValid() || FinishImageSet(set, swap, &workers) != Success) {
            data->Drop(set);
            return;
        }
        unsigned frame = 0;
        set->GetPlayListFrameIndex(&frame);
        bool cancelled = false;
        {
            // The lock covers only the look at the cancelled frames, not the call into the
            // renderer that follows. The notes are cleared after each finished set.
            std::lock_guard<std::mutex> q(data->mutex);
            cancelled = data->cancelled.count(frame) > 0;
            data->cancelled.clear();
        }
        // A cancelled set is never offered to the renderer. If the renderer refuses a set, it is
        // still owned here and must be dropped.
        if (cancelled || data->renderer->InsertCompletedImage(frame, set) != Success) data->Drop(set);
    });
    return nullptr;
}

unsigned QBMediaPlayerFinisherManager::FinishImageSet(QBMediaPlayerImageSet* set, bool swap,
                                                      QBMediaPlayerBandWorkerPool* workers)
{
    if (!set || !workers) return BadArgument;
    QBMediaPlayerImage *left = nullptr, *right = nullptr;
    const bool pair = set->GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left) == Success &&
                      set->GetImage(QBMediaPlayerEnums::ImageTypeRightEye, &right) == Success;
    if (swap && pair) {
        // Both slots are emptied before either is refilled, so neither insert meets the image it
        // is meant to replace.
        set->RemoveImage(QBMediaPlayerEnums::ImageTypeLeftEye);
        set->RemoveImage(QBMediaPlayerEnums::ImageTypeRightEye);
        if (set->InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, right) != Success ||
            set->InsertImage(QBMediaPlayerEnums::ImageTypeRightEye, left) != Success)
            return Failed;
        // Keeps the local names in step with the set, so the display images below are drawn from
        // the swapped eyes.
        std::swap(left, right);
    }
    // Without both eyes, or with nothing besides them, there is nothing to draw, and the set
    // passes as finished.
    if (!pair || set->NumImages() <= 2) return Success;
    std::vector<std::pair<int, QBMediaPlayerImage*>> displays;
    for (const auto& [type, image] : set->GetImages())
        if (type != 0 && type != QBMediaPlayerEnums::ImageTypeLeftEye && type != QBMediaPlayerEnums::ImageTypeRightEye)
            displays.emplace_back(type, image);
    for (const auto& [type, image] : displays) {
        Eye l, r, o;
        // All three must share one layout, pitch included, for one row address to fit all.
        if (!left->IsSimilar(right) || !left->IsSimilar(image) || !readEye(left, &l) || !readEye(right, &r) ||
            !readEye(image, &o) || l.pitch != r.pitch || l.pitch != o.pitch)
            continue;
        // Each call writes only its own output rows and merely reads the eyes, so separate bands
        // can run at the same time. The lambda refers to l, r and o of this loop pass, so Run must
        // not return before the last band is done.
        workers->Run(o.height, [&, t = unsigned(type)](unsigned first, unsigned end) {
            band(t, l, r, o, first, end);
            return Success;
        });
    }
    return Success;
}

unsigned QBMediaPlayerFinisherManager::FinishImageSetSync(QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    if (!set) return BadArgument;
    // Uses the manager's own pool, so it works without the master thread. The set stays with the
    // caller, even on failure.
    return FinishImageSet(set, swapChannels_, &syncWorkers_);
}

unsigned QBMediaPlayerFinisherManager::SetSwapChannels(bool swap)
{
    if (!valid_) return NotValid;
    swapChannels_ = swap;  // read by the master at its next set
    return Success;
}

unsigned QBMediaPlayerFinisherManager::GetSwapChannels(bool* swap)
{
    if (!valid_) return NotValid;
    if (!swap) return BadArgument;
    *swap = swapChannels_;
    return Success;
}
