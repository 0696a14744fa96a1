// The exporter: its settings and records, the start of an export and the export thread's
// frame loop.
#include "engine/export/QBMediaPlayerExporter.h"

#include "engine/export/QBMediaPlayerExporterEncoderFileWriter.h"
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "platform/Allocator.h"
#include "platform/periodic/Clock.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <stop_token>

using namespace QBMediaPlayerStatus;

namespace {
// The two finish results ExportThread can choose itself, with the same values as Failed and
// Cancelled in QBMediaPlayerExportResult. DiskFull, 32, has no constant here because it arrives as
// a status or stored error and is passed through by range.
constexpr unsigned kExportFailed = 30;
constexpr unsigned kExportCancelled = 31;
}  // namespace

QBMediaPlayerExporter::QBMediaPlayerExporter() : visual_(QBMediaPlayerRendererVisual::RenderQualityLanczos)
{
    // Both renderers must have come up. When either did not, the setters, Export and CancelExport
    // answer NotValid before touching any state.
    valid_ = visual_.IsValid() && audible_.IsValid();
}

QBMediaPlayerExporter::~QBMediaPlayerExporter()
{
    // Answers 28 when nothing runs, which is fine here. The join is needed even then: a thread
    // that has ended stays joinable, and destroying a joinable std::thread terminates the process.
    CancelExport();
    if (thread_.joinable()) thread_.join();
    // The target may outlive this exporter: it must not reach back into it.
    std::lock_guard l(targetMutex_);
    // Done after the join, since the export thread uses its target up to the finish notice.
    if (target_) target_->UnlinkExporter(this);
}

// Works in two steps with targetMutex_ released between them. ExportThread takes that mutex to
// read target_, so joining the thread while holding it could wait forever; and Export takes
// stateMutex_ before targetMutex_, so calling CancelExport with targetMutex_ held would reverse
// the order.
void QBMediaPlayerExporter::DetachEncoderFileWriter(QBMediaPlayerExporterEncoderFileWriter* target)
{
    if (!target) return;
    {
        std::lock_guard l(targetMutex_);
        if (target_ != target) return;
    }
    CancelExport();
    // A thread cannot join itself, so a call from a finish notice skips the wait.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    std::lock_guard l(targetMutex_);
    // Compared again because the mutex was free during the join and another target may have been
    // set meanwhile. That newer one must stay.
    if (target_ == target) target_ = nullptr;
    target->UnlinkExporter(this);
}

// Holds stateMutex_ across apply(), so no export can start halfway through a change. The mutex is
// not recursive: apply() must not call a method that locks it, such as IsExporting or
// CancelExport. The answer is whatever apply() returns.
template <class F>
unsigned QBMediaPlayerExporter::WhenIdle(F&& apply)
{
    if (!valid_) return NotValid;
    std::lock_guard lock(stateMutex_);
    if (running_) return ExportRunning;
    return apply();
}

// Keeps a plain pointer without owning it. Null is accepted and clears the playlist; Export then
// answers NotValid.
unsigned QBMediaPlayerExporter::SetPlayList(QBMediaPlayerPlayList* playList)
{
    return WhenIdle([&] {
        std::lock_guard l(playListMutex_);
        playList_ = playList;
        return Success;
    });
}

unsigned QBMediaPlayerExporter::SetEncoderFileWriter(QBMediaPlayerExporterEncoderFileWriter* target)
{
    if (!valid_) return NotValid;
    if (!target) return BadArgument;
    return WhenIdle([&] {
        // The new target is linked before the old one is let go, so a refusal leaves the exporter
        // with its former target and link intact.
        if (const unsigned s = target->SetExporter(this); s != Success) return s;
        std::lock_guard l(targetMutex_);
        // The target let go keeps no link to this exporter, which may go before it.
        if (target_ && target_ != target) target_->UnlinkExporter(this);
        target_ = target;
        return Success;
    });
}

unsigned QBMediaPlayerExporter::ExportAudio(bool yes)
{
    return WhenIdle([&] {
        exportAudio_ = yes;
        return Success;
    });
}

// Read when the export thread starts. It sets both how far the visual renderer works ahead and how
// many images its pool keeps.
unsigned QBMediaPlayerExporter::SetAsyncRenderPipelineQueueDepth(unsigned depth)
{
    return WhenIdle([&] {
        queueDepth_ = depth;
        return Success;
    });
}

// Has its own mutex instead of WhenIdle, so it is accepted during an export. Export copies the
// list as it starts, so a change made later counts from the next export. Adding a visualizer twice
// keeps one entry and still answers Success.
unsigned QBMediaPlayerExporter::AddMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer)
{
    if (!valid_) return NotValid;
    if (!visualizer) return BadArgument;
    std::lock_guard l(visualizersMutex_);
    if (std::find(visualizers_.begin(), visualizers_.end(), visualizer) == visualizers_.end())
        visualizers_.push_back(visualizer);
    return Success;
}

unsigned QBMediaPlayerExporter::RemoveMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer)
{
    if (!valid_) return NotValid;
    if (!visualizer) return BadArgument;
    std::lock_guard l(visualizersMutex_);
    // Erasing a visualizer that is not in the list changes nothing and still answers Success.
    visualizers_.erase(std::remove(visualizers_.begin(), visualizers_.end(), visualizer), visualizers_.end());
    return Success;
}

// The record sets change only between exports, because Export gives the target pointers to the two
// progress sets and its threads raise them while it writes.
unsigned QBMediaPlayerExporter::AddNormalizedExportProgressNotificationRequest(
    const GlobalCallerCallType_double_Procedure& record)
{
    return WhenIdle([&] { return normalizedProgress_.Add(record) ? Success : Failed; });
}
unsigned QBMediaPlayerExporter::AddFrameIndexExportProgressNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    return WhenIdle([&] { return frameProgress_.Add(record) ? Success : Failed; });
}
unsigned QBMediaPlayerExporter::AddExportFinishedNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record)
{
    return WhenIdle([&] { return finished_.Add(record) ? Success : Failed; });
}
unsigned QBMediaPlayerExporter::RemoveNormalizedExportProgressNotificationRequest(
    const GlobalCallerCallType_double_Procedure& record)
{
    // Remove's outcome is not looked at: the answer is Success whether or not the record was
    // there.
    return WhenIdle([&] {
        normalizedProgress_.Remove(record);
        return Success;
    });
}
unsigned QBMediaPlayerExporter::RemoveFrameIndexExportProgressNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    return WhenIdle([&] {
        frameProgress_.Remove(record);
        return Success;
    });
}
unsigned QBMediaPlayerExporter::RemoveExportFinishedNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& record)
{
    return WhenIdle([&] {
        finished_.Remove(record);
        return Success;
    });
}
unsigned QBMediaPlayerExporter::RemoveAllNormalizedExportProgressNotificationRequests()
{
    return WhenIdle([&] {
        normalizedProgress_.RemoveAll();
        return Success;
    });
}
unsigned QBMediaPlayerExporter::RemoveAllFrameIndexExportProgressNotificationRequests()
{
    return WhenIdle([&] {
        frameProgress_.RemoveAll();
        return Success;
    });
}
unsigned QBMediaPlayerExporter::RemoveAllExportFinishedNotificationRequests()
{
    return WhenIdle([&] {
        finished_.RemoveAll();
        return Success;
    });
}

// Everything that can be refused is checked on the caller's thread, so the caller gets the reason
// as a status and no finish notice is raised. stateMutex_ is held to the end, and the new thread's
// first step locks it too, so the thread sees the range and flags set below.
unsigned QBMediaPlayerExporter::Export()
{
    if (!valid_) return NotValid;
    std::lock_guard lock(stateMutex_);
    if (running_) return ExportRunning;
    // With running_ false the old thread has at most its return left, so this is short. Assigning
    // to thread_ while it is still joinable would terminate the process.
    if (thread_.joinable()) thread_.join();  // past its last use of the state

    unsigned width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0, pointIn = 0, pointOut = 0;
    double aspect = 1.0;
    {
        std::lock_guard l(playListMutex_);
        if (!playList_) return NotValid;
        if (playList_->GetFrameDimensions(&width, &height) != Success ||
            playList_->GetPlayRateAndScale(&rate, &scale) != Success ||
            playList_->GetAudioSampleRate(&sampleRate) != Success ||
            playList_->GetPixelAspectRatio(&aspect) != Success ||
            playList_->GetFrameIndexPointIn(&pointIn) != Success ||
            playList_->GetFrameIndexPointOut(&pointOut) != Success)
            return Failed;
    }
    if (sampleRate != 44100 && sampleRate != 48000) return BadArgument;
    // Both points belong to the range: in 10 and out 12 give frames 10, 11 and 12, and equal
    // points give one frame.
    if (pointOut < pointIn) return Failed;

    // Held until Export returns, so the target cannot be swapped or detached between its checks,
    // its settings and its start.
    std::lock_guard t(targetMutex_);
    // The link must hold on both sides: target_ names the target, and the target must still know
    // this exporter.
    if (!target_ || !target_->ContainsLinkToExporter(this)) return NotValid;
    QBMediaPlayerEnums::ColorSpace cs{};
    if (const unsigned s = target_->GetColorSpace(&cs); s != Success) return s;
    if (cs != QBMediaPlayerEnums::ColorSpaceBGRA) return NotValid;
    // The target gets its format and range before Start. The chain stops at the first refusal.
    if (target_->SetFrameDimensions(width, height) != Success || target_->SetPlayRateAndScale(rate, scale) != Success ||
        target_->SetAudioSampleRate(sampleRate) != Success || target_->SetPixelAspectRatio(aspect) != Success ||
        target_->SetExportStartingPlayListFrameIndex(pointIn) != Success ||
        target_->SetExpectedExportLengthInPlayListFrameIndices(pointOut - pointIn) != Success)
        return Failed;
    std::vector<QBMediaPlayerVisualizer*> visualizers;
    {
        std::lock_guard v(visualizersMutex_);
        visualizers = visualizers_;
    }
    if (target_->SetNormalizedExportProgressNotificationSet(&normalizedProgress_) != Success ||
        target_->SetFrameIndexExportProgressNotificationSet(&frameProgress_) != Success ||
        target_->SetMediaPlayerVisualizerSet(&visualizers) != Success) {
        // Some of the three may have been accepted before one was refused, so they are all taken
        // back.
        target_->ClearAllCallbacksOpenGLPlayersAndVisualizers();
        return Failed;
    }
    if (const unsigned s = target_->Start(); s != Success) {
        target_->ClearAllCallbacksOpenGLPlayersAndVisualizers();
        return s;
    }
    pointIn_ = pointIn;
    pointOut_ = pointOut;
    running_ = true;
    continue_ = true;
    // Cleared for each export; an error left from the last one would otherwise decide this one's
    // result.
    storedError_ = 0;
    try {
        thread_ = std::thread([this] { ExportThread(); });
    } catch (...) {
        // std::thread throws when the system cannot make one. The target has already started, so
        // it is marked failed, stopped and cleared, and the flags go back so that a later Export
        // is not refused with 29.
        running_ = continue_ = false;
        target_->ErrorOut(Failed);
        target_->Stop();
        target_->ClearAllCallbacksOpenGLPlayersAndVisualizers();
        return Failed;
    }
    return Success;
}

unsigned QBMediaPlayerExporter::CancelExport()
{
    if (!valid_) return NotValid;
    std::lock_guard lock(stateMutex_);
    if (!running_) return NoExportRunning;
    // Just lowers a flag that the frame loop reads before each frame. The call does not wait; the
    // end comes with the finish notice.
    continue_ = false;
    return Success;
}

unsigned QBMediaPlayerExporter::ErrorOutExport(unsigned error)
{
    if (!valid_) return NotValid;
    std::lock_guard lock(stateMutex_);
    if (!running_) return NoExportRunning;
    // The first error wins, as later ones are often its consequences. Lowering continue_ ends the
    // loop as a cancel does, and the stored error is what tells the two apart afterwards.
    if (storedError_ == 0) storedError_ = error;
    continue_ = false;
    return Success;
}

bool QBMediaPlayerExporter::IsExporting()
{
    std::lock_guard lock(stateMutex_);
    return running_;
}

unsigned QBMediaPlayerExporter::ReleaseImage(QBMediaPlayerImage* image) { return visual_.ReleaseImage(image); }
unsigned QBMediaPlayerExporter::ReleaseImages(QBMediaPlayerImageSet* set) { return visual_.ReleaseImages(set); }
unsigned QBMediaPlayerExporter::ReleaseAudioChunk(QBMediaPlayerAudioChunk* chunk)
{
    return audible_.ReleaseAudioChunk(chunk);
}

// Returns no verdict: the frame may be complete, cancelled or simply late, so the caller asks for
// it again. When WatchCompletion answers true there is no sleep; otherwise a stop request on
// `ready` cuts the sleep short. The watch is ended on both paths.
void QBMediaPlayerExporter::AwaitFrame(unsigned frame, std::chrono::steady_clock::time_point until)
{
    std::stop_source ready;
    if (!visual_.WatchCompletion(frame, ready)) qb::platform::SteadyClock::instance().sleepUntil(until, ready.get_token());
    visual_.EndCompletionWatch();
}

void QBMediaPlayerExporter::ExportThread()
{
    QBMediaPlayerExporterEncoderFileWriter* target = nullptr;
    QBMediaPlayerPlayList* playList = nullptr;
    unsigned pointIn = 0, pointOut = 0, depth = 10;
    bool exportAudio = false;
    {
        // Settings are copied once, each group under its own mutex and one mutex at a time, so the
        // loop runs without holding any of them.
        std::lock_guard lock(stateMutex_);
        pointIn = pointIn_;
        pointOut = pointOut_;
        depth = queueDepth_;
        exportAudio = exportAudio_;
    }
    {
        std::lock_guard l(targetMutex_);
        target = target_;
    }
    {
        std::lock_guard l(playListMutex_);
        playList = playList_;
    }

    unsigned status = Success;
    QBMediaPlayerEnums::Resolution resolution{};
    QBMediaPlayerEnums::BitDepth bd{}, audioBd{};
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::Endian audioEndian{};
    std::uint32_t requirements = 0;
    unsigned channels = 0;
    bool swap = false;
    if (target->GetResolution(&resolution) != Success || target->GetBitDepth(&bd) != Success ||
        target->GetColorSpace(&cs) != Success || target->GetRenderRequirements(&requirements) != Success ||
        target->GetSwapChannels(&swap) != Success)
        status = Failed;
    // A target without sound turns the audio off instead of failing the export; the chunk handed
    // over with each frame is then null.
    exportAudio = exportAudio && target->SupportsAudio();
    if (status == Success && exportAudio &&
        (target->GetAudioNumChannels(&channels) != Success || target->GetAudioBitDepth(&audioBd) != Success ||
         target->GetAudioEndian(&audioEndian) != Success))
        status = Failed;
    if (status == Success &&
        (visual_.SetRenderResolution(resolution) != Success || visual_.SetRenderBitDepth(bd) != Success ||
         visual_.SetRenderColorSpace(cs) != Success ||
         visual_.SetExplicitRenderRequirementsFlagField(requirements) != Success ||
         visual_.SetSwapChannels(swap) != Success || visual_.SetPlayList(playList) != Success ||
         visual_.SetAsyncFailureCancelThreshold(2) != Success))
        status = Failed;
    if (status == Success && exportAudio &&
        (audible_.SetBitDepth(audioBd) != Success || audible_.SetNumChannels(channels) != Success ||
         audible_.SetEndian(audioEndian) != Success || audible_.SetPlayList(playList) != Success))
        status = Failed;

    // The pool keeps the images an export cycles through (the render-ahead frames with their
    // node and background images, and those the encoder still reads) instead of freeing and
    // allocating whole frames all the time; given back when the export ends.
    QBMediaPlayerImageManager* pool = visual_.ImagePool();
    unsigned keptImages = 0;
    pool->GetTargetImageQuantity(&keptImages);
    // With the default depth of 10 this is 4 * 10 + 8 = 48 images. A pool already set higher keeps
    // its own number.
    pool->SetTargetImageQuantity(std::max(keptImages, 4 * depth + 8));

    bool async = false;
    if (status == Success && !playList->PlayListVisualContentsRequireScaling()) {
        // No wait for the first frames: the loop below waits for each as it comes, while the
        // encoder starts on the first one the road completes.
        status = visual_.StartUpAsync(pointIn, depth, 0);
        async = status == Success;
    }

    unsigned i = pointIn;
    // Hits start at 1 so that the ratio below has a divisor even when the first frame is missed.
    unsigned hits = 1, misses = 0;
    while (status == Success && i <= pointOut) {
        {
            std::lock_guard lock(stateMutex_);
            if (!continue_) break;
        }
        // A new set for each frame, since EncodeAndWrite takes it over. Until then each way out of
        // the loop has to release its images and delete it.
        auto* set = new (std::nothrow) QBMediaPlayerImageSetAsyncPipeline;
        if (!set) {
            status = OutOfMemory;
            break;
        }
        if (async) {
            // A frame still on its way is waited for (a while) rather than drawn again here:
            // the road renders on its own threads while the target encodes. Waiting asks do not
            // wake the road, taking the frame wakes it once: it stays the render-ahead depth
            // deep instead of growing by a frame, and its images, at every frame it is late.
            // The wait sleeps until the road completes or cancels the frame (or stops), not in
            // short naps that wake this thread a thousand times a second.
            status = visual_.GetImageSetAsync(i, set, 1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (status == FrameNotReady && std::chrono::steady_clock::now() < until) {
                AwaitFrame(i, until);
                status = visual_.GetImageSetAsync(i, set, 1);
            }
            // Not there in time: the miss is the road's to handle (waking it, skipping ahead).
            if (status == FrameNotReady) status = visual_.GetImageSetAsync(i, set, 2);
            if (status == Success) {
                ++hits;
            } else {
                // BeforeRestartPoint is left out of the count, so it does not push the ratio
                // towards giving up the render-ahead.
                if (status != BeforeRestartPoint) ++misses;
                // Whatever the failed ask left in the set goes back first, so the same set can be
                // filled again.
                visual_.ReleaseImages(set);
                set->Clear();
                // A miss on the very first frame gives 1 / 1 = 1.0 and ends the render-ahead.
                // After three good frames hits is 4, so one miss gives 0.25: this frame alone is
                // rendered here and the render-ahead goes on.
                const double ratio = double(misses) / double(hits);
                if (ratio <= 0.3) status = visual_.GetImageSetSync(i, set);
                // Also reached when the ratio was fine but the render here failed: the frame gets
                // one more try with the render-ahead shut down.
                if (ratio > 0.3 || status != Success) {
                    // The road cannot keep up: every later frame is rendered here.
                    visual_.ShutDownAsync(true);
                    async = false;
                    visual_.ReleaseImages(set);
                    set->Clear();
                    status = visual_.GetImageSetSync(i, set);
                }
            }
        } else {
            status = visual_.GetImageSetSync(i, set);
        }
        QBMediaPlayerAudioChunk* chunk = nullptr;
        // Image set and audio chunk carry the same playlist frame index.
        if (status == Success) status = set->SetPlayListFrameIndex(i);
        if (status == Success && exportAudio) {
            status = audible_.GetAudioChunkSync(i, &chunk, false);
            if (status == Success) status = chunk->SetPlayListFrameIndex(i);
        }
        if (status != Success) {
            // The images go back to their renderer before the set that lists them is deleted.
            visual_.ReleaseImages(set);
            delete set;
            if (chunk) audible_.ReleaseAudioChunk(chunk);
            break;
        }
        status = target->EncodeAndWrite(set, chunk, 0);
        // Only NotValid leaves set and chunk with this loop. After any other failure they belong
        // to the target, and releasing them here would do it twice.
        if (status == NotValid) {
            // Refused before the target took them.
            visual_.ReleaseImages(set);
            delete set;
            if (chunk) audible_.ReleaseAudioChunk(chunk);
        }
        if (status != Success) break;
        // Counts a frame only once the target has taken it, so i passes pointOut exactly when the
        // whole range was handed over.
        ++i;
    }

    visual_.ShutDownAsync(true);
    pool->SetTargetImageQuantity(keptImages);
    pool->FlushAllAvailableImages();
    unsigned finalError = 0;
    {
        std::lock_guard lock(stateMutex_);
        // A stored error goes before the loop's own status: it came from outside the loop and
        // names the cause, such as a full disk, while the loop may have stopped with Success.
        finalError = storedError_ != 0 ? storedError_ : status;
    }
    // A cancel that comes after the last frame was handed over no longer matters: the loop ends by
    // its range and the movie is completed.
    const bool everyFrame = i > pointOut;
    if (everyFrame && finalError == 0) {
        // The movie is whole only when the target wrote all of it.
        if (const unsigned s = target->Stop(); s != Success) finalError = s;
    } else if (finalError != 0) {
        target->ErrorOut(finalError);
        // Its answer is ignored, as finalError already holds the reason.
        target->Stop();  // joins the writing thread
    } else {
        // No error and frames left over means the user cancelled.
        target->Cancel();
    }
    target->ClearAllCallbacksOpenGLPlayersAndVisualizers();
    // The frames, samples and codec scratch the export freed stay in the allocator until it is
    // asked: an idle program gives them back.
    qb::platform::releaseFreeMemory();

    unsigned result = 0;
    // 29 to 32 pass unchanged, so a full disk arrives as 32. Any other error is folded into one: a
    // 5 from a refused setting becomes 30.
    if (finalError >= 29 && finalError <= 32)
        result = finalError;
    else if (finalError != 0)
        result = kExportFailed;
    else
        result = everyFrame ? Success : kExportCancelled;
    // Raised before the export counts as ended: a handler that starts another export gets 29.
    finished_.Raise([result](GlobalCallerCallType_uint32_t_Procedure& r) { r.payload = result; });

    // Locked only after the notice, so a handler may call IsExporting or CancelExport without
    // deadlock. The thread stays joinable; the next Export, a detach or the destructor joins it.
    std::lock_guard lock(stateMutex_);
    continue_ = false;
    running_ = false;
}
